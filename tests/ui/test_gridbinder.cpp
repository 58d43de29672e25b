// Grids bound to datasets: current row and record in step both ways, selection across writes
// and refreshes, columns by component name, footers, master-detail, number pictures.
#include "tests/support/TestDb.h"

#include "platform/ui/FormatFloat.h"
#include "platform/ui/GridBinder.h"
#include "InputEvents.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>

using namespace db;
using testing_support::HostFixture;

namespace {

// Each case pairs a number picture with a value and the text it must give. ';' splits the picture
// into positive, negative and optional zero sections. Quoted text is printed as is. An empty
// picture prints the plain number. For example, 999.999 at two places rounds up to 1,000.00 and
// gains a group separator, and 0.1 + 0.2 prints as 0.3 once its extra binary digits are dropped.
TEST(FormatFloat, Pictures)
{
    struct Case {
        const char *format;
        double value;
        const char *shown;
    };
    const Case cases[] = {
        {",0.######;-,0.######", 1234567.5, "1,234,567.5"},
        {",0.######;-,0.######", -1234.125, "-1,234.125"},
        {",0.######;-,0.######", 0, "0"},
        {",0.######;-,0.######", 0.1 + 0.2, "0.3"},
        {",0.00;-,0.00", 12, "12.00"},
        {",0.00;-,0.00", -0.001, "0.00"},          // shows as zero: no minus sign
        {",0.00;-,0.00", 999.999, "1,000.00"},
        {"0.00", -3.5, "-3.50"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, "0"},
        {"合计: # 行", 12, "合计: 12 行"},
        {"合计: # 行", 0, "合计: 0 行"},
        {"0.00;(0.00);零", -2, "(2.00)"},
        {"0.00;(0.00);零", 0, "零"},
        {"\"¥\",0.00", 1234.5, "¥1,234.50"},
        {"", 2.5, "2.5"},
    };
    // The streamed format and value name the failing case, because a table-driven loop otherwise
    // reports only the two strings that differ.
    for (const Case &c : cases)
        EXPECT_EQ(ui::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.shown))
            << c.format << " of " << c.value;
}

class GridTest : public HostFixture {
protected:
    // Every test in the suite starts from the same twelve rows.
    void SetUp() override
    {
        HostFixture::SetUp();
        // A backend that is not available skips the test, and setup stops here so nothing is
        // inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The rows get FID 9100001..9100012, FNo T1..T12 and FParentID 10..120. The FParentID
        // values add up to 780, which the footer test checks.
        for (int i = 1; i <= 12; ++i)
            exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (%1,'T%2','地区%2',%3)")
                     .arg(9100000 + i)
                     .arg(i)
                     .arg(i * 10));
    }
    // fetchRows limits how many rows the first fetch brings. The default of 500 is above twelve,
    // so every row arrives at once.
    void open(TUniQuery &q, int fetchRows = 500)
    {
        q.SetFetchRows(fetchRows);
        q.SetSQL(QStringLiteral("select FID, FNo, FName, FParentID from t_comarea where FID between 9100000 and 9199999 order by FID"));
        q.Open();
    }
    // The order grid's way of naming columns.
    QVector<ui::QueryModel::Column> columns()
    {
        // The fourth member is visibility: R1_FID starts hidden, which the first test checks. The
        // third member is the component name that ColumnByName, CellByName and the footers look
        // up.
        return {{QStringLiteral("FNo"), QStringLiteral("编号"), QStringLiteral("R1_FNo"), true, -1, {}},
                {QStringLiteral("FName"), QStringLiteral("名称"), QStringLiteral("R1_FName"), true, -1, {}},
                {QStringLiteral("FParentID"), QStringLiteral("数量"), QStringLiteral("R1_num"), true, -1,
                 QStringLiteral(",0.######;-,0.######")},
                {QStringLiteral("FID"), QStringLiteral("FID"), QStringLiteral("R1_FID"), false, -1, {}}};
    }
    // Select | Rows adds each row to the current selection, so separate calls build up a selection
    // whose order is the call order.
    void select(QTableView &view, std::initializer_list<int> rows)
    {
        for (int r : rows)
            view.selectionModel()->select(view.model()->index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Bookmarks, not row numbers, identify the selected records. Each bookmark is turned back into
    // its current row and then read for FNo, so the result still holds after rows shift.
    QStringList selectedNos(ui::GridBinder &b, bool inSelectionOrder = false)
    {
        QStringList out;
        const auto marks = inSelectionOrder ? b.selectedBookmarksInSelectionOrder() : b.selectedBookmarks();
        for (auto m : marks)
            out << b.query().RowValue(b.query().BookmarkToRow(m), b.query().FieldIndex(QStringLiteral("FNo"))).toString();
        return out;
    }
};

TEST_P(GridTest, CurrentRowAndRecordMoveTogether)
{
    TUniQuery q(&conn());
    int scrolls = 0;
    // Counting after-scroll calls shows whether a grid move reaches the dataset exactly once.
    q.SetAfterScroll([&](TUniQuery &) { ++scrolls; });
    open(q);
    QTableView view;
    ui::GridBinder binder(&view, q);
    binder.setColumns(columns());
    EXPECT_EQ(view.currentIndex().row(), 0);

    // The grid moves the dataset, with one after-scroll call.
    scrolls = 0;
    // Row index 4 is zero-based, while RecNo is one-based, so the record becomes 5.
    view.setCurrentIndex(view.model()->index(4, 1));
    EXPECT_EQ(q.RecNo(), 5);
    EXPECT_EQ(scrolls, 1);
    // The dataset moves the grid.
    ASSERT_TRUE(q.Locate(QStringLiteral("FNo"), QStringLiteral("T9")));
    // T9 is the ninth row, at grid row 8.
    EXPECT_EQ(view.currentIndex().row(), 8);
    q.Prior();
    EXPECT_EQ(view.currentIndex().row(), 7);
    EXPECT_EQ(binder.selectedRows(), QList<int>{7}) << "a lone selection follows the current row";

    // Columns by component name; hidden and shown.
    EXPECT_EQ(ui::ColumnByName(&view, QStringLiteral("r1_fname")), 1);
    EXPECT_EQ(ui::ColumnByName(&view, QStringLiteral("R1_nope")), -1);
    EXPECT_EQ(ui::CellByName(&view, 2, QStringLiteral("R1_FName")).toString(), QStringLiteral("地区3"));
    EXPECT_FALSE(binder.columnVisible(QStringLiteral("R1_FID")));
    binder.setColumnVisible(QStringLiteral("R1_FID"), true);
    EXPECT_FALSE(view.isColumnHidden(3));
    // Row 9 is T10, whose FParentID of 100 passes through the ',0.######' picture as "100".
    EXPECT_EQ(view.model()->index(9, 2).data().toString(), QStringLiteral("100"));
}

TEST_P(GridTest, SelectionSurvivesPostDeleteAndRefresh)
{
    TUniQuery q(&conn());
    open(q);
    QTableView view;
    ui::GridBinder binder(&view, q);
    binder.setColumns(columns());
    EXPECT_EQ(binder.selectedRows(), QList<int>{0}) << "the current row starts selected";
    view.clearSelection();
    select(view, {6});
    select(view, {2});
    select(view, {9});
    EXPECT_EQ(selectedNos(binder), (QStringList{QStringLiteral("T3"), QStringLiteral("T7"), QStringLiteral("T10")}));
    // selectedBookmarks gives the records in row order. The selection-order list keeps the order
    // of the clicks above: rows 6, 2, 9.
    EXPECT_EQ(selectedNos(binder, true), (QStringList{QStringLiteral("T7"), QStringLiteral("T3"), QStringLiteral("T10")}));
    // NoUpdate moves the current row without touching the selection, yet the record still follows
    // to RecNo 7.
    view.selectionModel()->setCurrentIndex(view.model()->index(6, 0), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(q.RecNo(), 7);

    // Post of the current record.
    q.Edit();
    q.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("改名"));
    q.Post();
    EXPECT_EQ(binder.selectedCount(), 3);
    EXPECT_EQ(view.currentIndex().row(), 6);
    EXPECT_EQ(view.model()->index(6, 1).data().toString(), QStringLiteral("改名"));

    // Delete of another record (T2, not selected): the rows after it move up, still selected.
    q.SetRecNo(2);
    q.Delete();
    // Once T2 is gone, T3, T7 and T10 sit one row higher but stay selected, because the selection
    // is kept by record.
    EXPECT_EQ(selectedNos(binder, true), (QStringList{QStringLiteral("T7"), QStringLiteral("T3"), QStringLiteral("T10")}));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FNo")).AsString(), QStringLiteral("T3"));
    EXPECT_EQ(view.currentIndex().row(), q.RecNo() - 1);

    // Refresh from a middle row: new rows before it, the same records selected, in order.
    q.Locate(QStringLiteral("FNo"), QStringLiteral("T7"));
    // FID 9100000 falls inside the query's range and sorts first, so after the refresh every
    // earlier row moves down by one.
    exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (9100000,'T0','地区0',0)"));
    // FID > 9100000 limits the update to rows in the fixture's range.
    exec(QStringLiteral("update t_comarea set FName='外部改' where FNo='T10' and FID > 9100000"));
    q.Refresh();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FNo")).AsString(), QStringLiteral("T7"));
    EXPECT_EQ(view.currentIndex().row(), q.RecNo() - 1);
    EXPECT_EQ(selectedNos(binder, true), (QStringList{QStringLiteral("T7"), QStringLiteral("T3"), QStringLiteral("T10")}));
    // Row 9 now holds T10: after T2's delete and T0's insert the rows read T0, T1, T3 … T10.
    EXPECT_EQ(ui::CellByName(&view, 9, QStringLiteral("R1_FName")).toString(), QStringLiteral("外部改"));

    // A new select is a new list: nothing stays selected but the current row.
    open(q);
    // Opening the query again starts a new list, so the old bookmarks are dropped.
    EXPECT_EQ(binder.selectedRows(), QList<int>{0});
}

TEST_P(GridTest, FirstRowsAtOnceTheRestInTheBackgroundAndFooter)
{
    TUniQuery q(&conn());
    // Only three rows come with the first fetch, and the rest must arrive while events run.
    open(q, 3);
    QTableView view;
    ui::GridBinder binder(&view, q);
    binder.setColumns(columns());
    binder.model()->setBackgroundSlice(4);
    binder.setFooterSummary(QStringLiteral("R1_FNo"), ui::GridBinder::Summary::Count, QStringLiteral("合计: # 行"));
    // The Sum footer adds FParentID over all twelve rows: 10 + 20 + … + 120 = 780, shown as
    // "780.00".
    binder.setFooterSummary(QStringLiteral("R1_num"), ui::GridBinder::Summary::Sum, QStringLiteral(",0.00"));
    EXPECT_EQ(view.model()->rowCount(), 3);
    view.clearSelection();
    select(view, {1});
    // The loop is capped at twenty passes, so a fetch that never ends fails the test instead of
    // hanging it.
    for (int i = 0; i < 20 && q.MoreToFetch(); ++i)
        QApplication::processEvents();
    // One more pass lets work queued by the last fetch run before the row count and footers are
    // checked.
    QApplication::processEvents();
    EXPECT_FALSE(q.MoreToFetch());
    EXPECT_EQ(view.model()->rowCount(), 12);
    EXPECT_EQ(binder.selectedRows(), QList<int>{1}) << "rows arriving later keep the selection";
    EXPECT_EQ(binder.footerText(QStringLiteral("R1_FNo")), QStringLiteral("合计: 12 行"));
    EXPECT_EQ(binder.footerText(QStringLiteral("R1_num")), QStringLiteral("780.00"));
}

TEST_P(GridTest, MasterDetailReloadsWhenTheRecordChanges)
{
    TUniQuery master(&conn()), detail(&conn());
    open(master);
    QStringList loaded;
    // The callback records each reload. It is set up after the master opened, so the first record
    // does not count.
    ui::MasterDetailLink link(master, [&] {
        const QString no = master.FieldByName(QStringLiteral("FNo")).AsString();
        loaded << no;
        detail.SetSQL(QStringLiteral("select FID, FName from t_comarea where FNo=") + QuotedStr(no));
        detail.Open();
    });
    QTableView view;
    ui::GridBinder binder(&view, master);
    view.setCurrentIndex(view.model()->index(3, 0));
    EXPECT_EQ(detail.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("地区4"));
    // Moving to another cell of the same row must not reload.
    view.setCurrentIndex(view.model()->index(3, 1));   // same row, another cell
    master.Edit();
    master.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("x"));
    master.Post();                                     // same record
    {
        // While this guard lives, master moves send no after-scroll calls, so Last loads nothing.
        AfterScrollOff off(master);
        master.Last();                                 // work with the handler off: no reload
    }
    master.First();
    // Only the move to row 3 and the final First reloaded, giving T4 then T1.
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("T4"), QStringLiteral("T1")}));
}

// Clicks with Ctrl and Shift: the grid moves the record with the click and the selection is the
// one the user made, in either direction; a selection of several rows survives the move.
TEST_P(GridTest, CtrlAndShiftClicksSelectAndTheRecordFollows)
{
    using namespace testing_input;
    TUniQuery q(&conn());
    int scrolls = 0;
    q.SetAfterScroll([&](TUniQuery &) { ++scrolls; });
    open(q);
    QTableView view;
    ui::GridBinder binder(&view, q);
    binder.setColumns(columns());
    // The view is sized and shown so the rows have on-screen places for the clicks.
    view.resize(500, 400);
    view.show();
    ClickRow(&view, 1);
    ClickRow(&view, 4, Qt::ControlModifier);
    EXPECT_EQ(binder.selectedRows(), (QList<int>{1, 4}));
    EXPECT_EQ(q.RecNo(), 5);
    // A Ctrl click on a row that is already selected deselects it and leaves row 4.
    ClickRow(&view, 1, Qt::ControlModifier);
    EXPECT_EQ(binder.selectedRows(), QList<int>{4});
    ClickRow(&view, 4);
    ClickRow(&view, 6, Qt::ShiftModifier);
    EXPECT_EQ(binder.selectedRows(), (QList<int>{4, 5, 6}));
    // Shift from row 4 to row 6 keeps the record picked first (T5) at the head of the selection
    // order.
    EXPECT_EQ(selectedNos(binder, true).first(), QStringLiteral("T5")) << "the rows already picked come first";
    ClickRow(&view, 8);
    // A Shift click upward selects from row 5 to row 8, and the record moves to the clicked row,
    // RecNo 6.
    ClickRow(&view, 5, Qt::ShiftModifier);
    EXPECT_EQ(binder.selectedRows(), (QList<int>{5, 6, 7, 8}));
    EXPECT_EQ(selectedNos(binder), (QStringList{QStringLiteral("T6"), QStringLiteral("T7"), QStringLiteral("T8"), QStringLiteral("T9")}));
    EXPECT_EQ(q.RecNo(), 6);
    // The dataset moved by the program: a selection of several rows stays, a lone one follows.
    q.Locate(QStringLiteral("FNo"), QStringLiteral("T7"));
    EXPECT_EQ(binder.selectedCount(), 4);
    EXPECT_EQ(view.currentIndex().row(), 6);
    ClickRow(&view, 2);
    // After a plain click leaves one row selected, that lone selection moves with Next to row 3.
    q.Next();
    EXPECT_EQ(binder.selectedRows(), QList<int>{3});
}

// Columns fit their content at every new result; a width dragged on the header stays, and the
// widths given back (a saved layout) win over fitting.
TEST_P(GridTest, ColumnsFitAndDraggedWidthsStay)
{
    using namespace testing_input;
    TUniQuery q(&conn());
    open(q);
    QTableView view;
    ui::GridBinder binder(&view, q);
    binder.setColumns(columns());
    // With fitting on, each new result resizes the columns to their content.
    binder.setFitColumns(true);
    view.resize(600, 400);
    view.show();
    QStringList dragged;
    QObject::connect(&binder, &ui::GridBinder::userColumnWidthChanged, [&](const QString &name, int width) {
        dragged << QStringLiteral("%1=%2").arg(name).arg(width);
    });
    const QString longName = QStringLiteral("一个名字特别特别长的地区");
    exec(QStringLiteral("update t_comarea set FName=") + QuotedStr(longName) + QStringLiteral(" where FNo='T3' and FID > 9100000"));
    const int before = view.columnWidth(1);
    q.Refresh();
    // After the refresh, the long name of T3 widens column 1 at least to the width of its text.
    EXPECT_GT(view.columnWidth(1), before);
    EXPECT_GE(view.columnWidth(1), view.fontMetrics().horizontalAdvance(longName));

    DragColumnWidth(&view, 1, 60);
    EXPECT_EQ(view.columnWidth(1), 60);
    ASSERT_FALSE(dragged.isEmpty());
    // The signal names the column by its component name and gives the new width.
    EXPECT_EQ(dragged.last(), QStringLiteral("R1_FName=60"));
    const qsizetype drags = dragged.size();
    q.Refresh();
    // Both a refresh and a fresh open would refit, yet the dragged width wins.
    open(q);
    EXPECT_EQ(view.columnWidth(1), 60);
    EXPECT_EQ(binder.userColumnWidths().value(QStringLiteral("R1_FName")), 60);
    // Hiding and showing a column is no drag.
    binder.setColumnVisible(QStringLiteral("R1_FNo"), false);
    binder.setColumnVisible(QStringLiteral("R1_FNo"), true);
    EXPECT_EQ(dragged.size(), drags);

    QTableView other;
    ui::GridBinder again(&other, q);
    again.setColumns(columns());
    again.setFitColumns(true);
    // Given widths beat fitting for the columns they name. Column 1, which is not given here, is
    // still fitted.
    again.setUserColumnWidths({{QStringLiteral("R1_FNo"), 90}, {QStringLiteral("R1_nope"), 30}});
    EXPECT_EQ(other.columnWidth(0), 90);
    EXPECT_GE(other.columnWidth(1), other.fontMetrics().horizontalAdvance(longName));
}

// The suite runs once for each backend that Backends lists, and each run is named by BackendName.
INSTANTIATE_TEST_SUITE_P(Ui, GridTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
