#pragma once
// Grids bound to datasets. A GridBinder puts a QueryModel over a dataset into a table view and
// keeps the two in step both ways:
//   - moving the grid's current row moves the dataset (its after-scroll handler runs once);
//     moving the dataset (Locate, Next, a posted append, a delete) moves the grid's current row;
//   - the selection survives posting, deleting other rows and Refresh: a refresh selects again
//     the records that were selected, found by their FID, and nothing else (none of them left:
//     no row selected);
//   - the selected rows are given in grid order or in the order the user selected them, as
//     bookmarks of the dataset;
//   - columns are found by their component name, hidden and shown;
//   - columns fit their content after every new result (a sample of its rows), except those
//     whose width the user dragged; those widths can be saved and given back;
//   - a click on a column's title can ask the owner to sort (by the database, not the rows read);
//   - a footer under the grid shows summaries ("合计: # 行") aligned with the columns.
// A MasterDetailLink reloads a detail dataset when the master's current record changes.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"
#include "platform/ui/QueryModel.h"

#include <QHash>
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

    // Column widths. With fitting on, every new result (open, refresh, filter) fits each visible
    // column to its title, the footer's text under it and the cells of the first sampleRows rows.
    // A width the user dragged on the header is kept as it is from then on.
    void setFitColumns(bool on, int sampleRows = 200);
    void fitColumns();
    // The widths the user dragged, by column component name; given back at the next start.
    QHash<QString, int> userColumnWidths() const { return m_userWidths; }
    void setUserColumnWidths(const QHash<QString, int> &widths);

    // Sorting by a click on a column's title: the header shows the order and sort() is asked to
    // load the rows again in that order (by column component name). setSortIndicator shows an
    // order without asking.
    void setSortHandler(std::function<void(const QString &name, Qt::SortOrder order)> sort);
    void setSortIndicator(const QString &name, Qt::SortOrder order);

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

signals:
    // The user dragged a column to a new width.
    void userColumnWidthChanged(const QString &name, int width);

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
    bool m_keepSelection = false;   // a refresh is ending: the dataset's moves select nothing
    QVector<Picked> m_picked;   // selection order
    bool eventFilter(QObject *watched, QEvent *event) override;
    void onSectionResized(int column, int oldSize, int newSize);
    bool m_fit = false;
    int m_fitSample = 200;
    bool m_fitting = false;
    bool m_headerPressed = false;   // a mouse button is down on the header: resizes are the user's
    QHash<QString, int> m_userWidths;
    std::function<void(const QString &, Qt::SortOrder)> m_sort;
    bool m_settingSort = false;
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
