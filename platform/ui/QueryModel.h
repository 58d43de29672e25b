#pragma once
// A grid model over a dataset: one row per visible record, one column per chosen field.
//
// The model follows the dataset's typed changes: a posted edit is dataChanged, an append or
// rows fetched later are rowsInserted, a delete is rowsRemoved, and only opening, refreshing
// and filtering reset it, so that a view keeps its selection and current row across writes.
// The model keeps its own row count, changed only between the begin/end calls Qt asks for.
//
// A dataset opened with rows still to fetch shows its first rows at once; the model reads the
// rest in slices from the event loop (and at once when the view scrolls to the end).

#include "platform/Export.h"
#include "platform/db/UniQuery.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace ui {

class VUZ_PLATFORM_EXPORT QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        Column() = default;
        Column(QString field, QString caption, QString name = {}, bool visible = true, int decimals = -1,
               QString displayFormat = {})
            : field(std::move(field)), caption(std::move(caption)), name(std::move(name)), visible(visible),
              decimals(decimals), displayFormat(std::move(displayFormat))
        {
        }
        QString field;
        QString caption;
        QString name;            // component name of the column (e.g. "R1_tid")
        bool visible = true;
        int decimals = -1;       // numbers shown with up to this many decimals (no grouping)
        QString displayFormat;   // a number picture (FormatFloat); wins over decimals
    };

    explicit QueryModel(db::TUniQuery &query, QObject *parent = nullptr);
    ~QueryModel() override;

    // Without columns set, every field of the dataset is a column captioned by its name.
    void setColumns(const QVector<Column> &columns);
    const QVector<Column> &columns() const { return m_columns; }
    int columnByName(const QString &name) const;   // -1 when missing
    // The dataset field index behind a column, -1 when the result has no such field.
    int fieldOfColumn(int column) const { return m_fieldIndex.value(column, -1); }

    // Rows read per slice in the background; 0 stops reading in the background.
    void setBackgroundSlice(int rows) { m_slice = rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    db::TUniQuery &query() { return m_q; }
    bool queryAlive() const { return !m_queryAlive.expired(); }
    // The text a cell shows.
    QString displayText(int row, int column) const;
    // True while the model takes a change of the dataset in (between its begin and end calls):
    // the view then moves its current row and selection by itself, not by the user's hand.
    bool changing() const { return m_changing > 0; }

signals:
    // Every row of the dataset has been read.
    void fetchFinished();

private:
    void onChange(const db::DataSetChange &change);
    void reset();
    void mapColumns();
    void scheduleBackgroundFetch();
    void backgroundFetch();

    db::TUniQuery &m_q;
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex;
    bool m_autoColumns = true;
    int m_rows = 0;
    int m_changing = 0;
    int m_slice = 5000;
    bool m_fetchScheduled = false;
    int m_listener = 0;
    std::weak_ptr<void> m_queryAlive;
};

} // namespace ui
