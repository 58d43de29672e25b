#pragma once
// A grid model over a dataset: one row per visible record, one column per chosen field. The
// model follows the dataset (reopen, filter, post) through its change listener.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace ui {

class VUZ_PLATFORM_EXPORT QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
        QString name;        // component name of the column (e.g. "R1_tid")
        bool visible = true;
        int decimals = -1;   // numbers shown with grouping and up to this many decimals
    };

    explicit QueryModel(db::TUniQuery &query, QObject *parent = nullptr);
    ~QueryModel() override;

    // Without columns set, every field of the dataset is a column captioned by its name.
    void setColumns(const QVector<Column> &columns);
    const QVector<Column> &columns() const { return m_columns; }
    int columnByName(const QString &name) const;   // -1 when missing

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    db::TUniQuery &query() { return m_q; }

private:
    void reset();
    db::TUniQuery &m_q;
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex;
    bool m_autoColumns = true;
    int m_listener = 0;
    std::weak_ptr<void> m_queryAlive;
};

} // namespace ui
