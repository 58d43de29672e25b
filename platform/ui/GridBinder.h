#pragma once
// Grids bound to datasets. A GridBinder puts a QueryModel over a dataset into a table view and
// keeps the two in step both ways:
//   - moving the grid's current row moves the dataset (its after-scroll handler runs once);
//     moving the dataset (Locate, Next, a posted append, a delete) moves the grid's current row;
//   - the selection survives posting, deleting other rows and Refresh: a refresh selects again
//     the records that were selected, found by their FID;
//   - the selected rows are given in grid order or in the order the user selected them, as
//     bookmarks of the dataset;
//   - columns are found by their component name, hidden and shown;
//   - a footer under the grid shows summaries ("合计: # 行") aligned with the columns.
// A MasterDetailLink reloads a detail dataset when the master's current record changes.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"
#include "platform/ui/QueryModel.h"

#include <QPointer>
#include <QTableView>
#include <QWidget>

#include <functional>

namespace ui {

// The column of a grid whose component name is given, -1 when it has none. The grid's model
// must be a QueryModel.
VUZ_PLATFORM_EXPORT int ColumnByName(const QTableView *view, const QString &name);
// The value of a row (visible position) in the column of the given component name; an invalid
// value when there is no such column or row.
VUZ_PLATFORM_EXPORT QVariant CellByName(const QTableView *view, int row, const QString &name);

class GridFooter;

class VUZ_PLATFORM_EXPORT GridBinder : public QObject {
    Q_OBJECT
public:
    // The binder belongs to the view and goes with it; the dataset must outlive neither, but a
    // dataset destroyed first is noticed.
    GridBinder(QTableView *view, db::TUniQuery &query);
    ~GridBinder() override;

    QTableView *view() const { return m_view; }
    QueryModel *model() const { return m_model; }
    db::TUniQuery &query() const { return m_q; }

    void setColumns(const QVector<QueryModel::Column> &columns);
    void setColumnVisible(const QString &name, bool visible);
    bool columnVisible(const QString &name) const;

    // Selected rows (visible positions) in grid order.
    QList<int> selectedRows() const;
    // Selected records as bookmarks, in grid order and in the order they were selected.
    QList<db::TUniQuery::TBookmark> selectedBookmarks() const;
    QList<db::TUniQuery::TBookmark> selectedBookmarksInSelectionOrder() const;
    int selectedCount() const;

    enum class Summary { Count, Sum };
    // A footer summary under a column: format is a number picture (FormatFloat) such as
    // "合计: # 行" or ",0.00". The footer widget is made on first use; put it under the grid.
    void setFooterSummary(const QString &columnName, Summary kind, const QString &format);
    GridFooter *footer();
    // The text the footer shows under a column.
    QString footerText(const QString &columnName) const;

private:
    struct Picked {
        db::TUniQuery::TBookmark bookmark;
        QVariant key;   // FID, to find the record again after a refresh
    };
    void onDataSetChange(const db::DataSetChange &change);
    void onCurrentRowChanged(const QModelIndex &current);
    void onSelectionChanged();
    void followDataSet();
    void reselectByKey();
    void applyColumnVisibility();
    QVariant keyOfRow(int row) const;

    QPointer<QTableView> m_view;
    db::TUniQuery &m_q;
    std::weak_ptr<void> m_queryAlive;
    QueryModel *m_model = nullptr;
    int m_listener = 0;
    bool m_syncing = false;
    QVector<Picked> m_picked;   // selection order
    struct FooterItem {
        QString column;
        Summary kind;
        QString format;
    };
    void scheduleFooter();
    void updateFooter();
    QVector<FooterItem> m_summaries;
    QPointer<GridFooter> m_footer;
    bool m_footerScheduled = false;
};

// The footer strip under a grid: one text per column, painted in the column's place.
class VUZ_PLATFORM_EXPORT GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(QTableView *view, QWidget *parent = nullptr);
    void setText(int column, const QString &text);
    QString text(int column) const { return m_texts.value(column); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QTableView> m_view;
    QHash<int, QString> m_texts;
};

// Reloads the detail (reload) whenever the master's current record changes: another record
// (by FID, else by bookmark), a new result, or none. Moves made with the master's after-scroll
// handler or controls switched off do not reload; the caller reloads after such work.
class VUZ_PLATFORM_EXPORT MasterDetailLink {
public:
    MasterDetailLink(db::TUniQuery &master, std::function<void()> reload);
    ~MasterDetailLink();
    MasterDetailLink(const MasterDetailLink &) = delete;
    MasterDetailLink &operator=(const MasterDetailLink &) = delete;

private:
    void check(bool force);
    db::TUniQuery &m_master;
    std::weak_ptr<void> m_alive;
    std::function<void()> m_reload;
    int m_listener = 0;
    QVariant m_lastKey;
    bool m_hadRecord = false;
};

} // namespace ui
