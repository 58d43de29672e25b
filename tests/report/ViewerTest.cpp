// The print viewer: pages shown, zoom and fitting, page navigation, printing and the close
// button. Set REPORT_SHOTS_DIR to keep a screenshot of the viewer.
#include "TestSupport.h"

#include "platform/report/GRPrintViewer.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Loads the shipped bill template and sets three parameters. It then replaces ds with a 19-column
// data set holding `rows` rows that differ only in the product number (P001, P002, …). FFormAmount
// is 99 × rows on every row. The data set is passed to the report by address, so the caller keeps
// ds alive as long as r.
void billReport(TGridppReport &r, TMemoryDataSet &ds, int rows)
{
    ASSERT_TRUE(r.LoadFromFile(rt::defaultTemplate(QStringLiteral("Bill/出货单(中).grf"))));
    r.SetParameterValue(QStringLiteral("Title"), QStringLiteral("出货单"));
    r.SetParameterValue(QStringLiteral("CompanyName"), QStringLiteral("杭州西湖小店"));
    r.SetParameterValue(QStringLiteral("CompanyAddr"), QStringLiteral("地址:杭州市西湖区文三路100号   电话:0571-88886666"));
    ds = TMemoryDataSet({QStringLiteral("FBillNo"), QStringLiteral("FBillDate"), QStringLiteral("FClientName"),
                         QStringLiteral("FClientContact"), QStringLiteral("FClientPhone"), QStringLiteral("FSaleEmpName"),
                         QStringLiteral("FStorehouseName"), QStringLiteral("FExpressName"), QStringLiteral("FExpressNo"),
                         QStringLiteral("FAddr"), QStringLiteral("FProductNo"), QStringLiteral("FProductName"),
                         QStringLiteral("FUnitName"), QStringLiteral("FNumber"), QStringLiteral("FPrice"),
                         QStringLiteral("FAmount"), QStringLiteral("FDiscountRate"), QStringLiteral("FDiscountAmount"),
                         QStringLiteral("FFormAmount")},
                        {});
    for (int i = 1; i <= rows; ++i)
        ds.AddRow({QStringLiteral("XS20261200012"), QStringLiteral("2026-12-12"), QStringLiteral("淘宝买家小王"),
                   QStringLiteral("王小明"), QStringLiteral("13800138000"), QStringLiteral("张三"), QStringLiteral("总仓"),
                   QStringLiteral("圆通速递"), QStringLiteral("YT1234567890"), QStringLiteral("浙江省杭州市西湖区文三路100号"),
                   QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("纯棉短袖T恤 白色 XL"),
                   QStringLiteral("件"), QStringLiteral("2"), QStringLiteral("49.5"), QStringLiteral("99"),
                   QStringLiteral("100"), QStringLiteral("99"), QString::number(99 * rows)});
    r.SetDataSet(&ds);
}

} // namespace

TEST(Viewer, ShowsZoomsNavigatesPrintsAndCloses)
{
    // The script answers modal dialogs for the test. unexpected() at the end must be empty, so no
    // dialog may appear that was not expected.
    ui::ScopedDialogs script;
    QTemporaryDir dir;

    TGridppReport r;
    TMemoryDataSet ds;
    billReport(r, ds, 40);
    int inits = 0, ends = 0;
    r.OnInitialize = [&] { ++inits; };
    r.OnPrintEnd = [&] { ++ends; };
    // Printing goes to this PDF file, which lets the printed page count be checked with pdfinfo.
    r.SetPrintToFile(dir.filePath(QStringLiteral("viewer.pdf")));

    TGRPrintViewer v;
    v.resize(1000, 700);
    v.SetReport(&r);
    v.AddToolbarControl(vcPageNavigator);
    v.AddToolbarControl(vcZoomBox);
    // The second add must change nothing: only one zoom combo box is expected on the toolbar.
    v.AddToolbarControl(vcZoomBox);   // once only
    v.AddToolbarControl(vcClose);
    v.UpdateToolbar();
    v.show();
    v.Start();
    EXPECT_EQ(inits, 1);
    // 40 rows of this template fill three pages.
    ASSERT_EQ(v.PageCount(), 3);
    EXPECT_EQ(v.CurrentPage(), 1);
    EXPECT_EQ(v.findChildren<QComboBox *>().size(), 1);

    const double z0 = v.Zoom();
    v.ZoomIn();
    // One step in followed by two steps out must leave the zoom below its starting value.
    EXPECT_GT(v.Zoom(), z0);
    v.ZoomOut();
    v.ZoomOut();
    EXPECT_LT(v.Zoom(), z0);
    // Fitting: the page fills the visible width, or the visible height.
    auto *area = v.findChild<QScrollArea *>();
    v.ZoomToWidth();
    // A page 24.0 cm wide in pixels is cm × logical dpi / 2.54 × zoom. Fitting must keep the page
    // inside the viewport and leave at most 60 pixels unused; the height check below allows 40.
    const double pageW = 24.0 * v.logicalDpiX() / 2.54 * v.Zoom();
    EXPECT_LE(pageW, area->viewport()->width());
    EXPECT_GE(pageW, area->viewport()->width() - 60);
    v.ZoomToHeight();
    const double pageH = 13.9 * v.logicalDpiX() / 2.54 * v.Zoom();
    EXPECT_LE(pageH, area->viewport()->height());
    EXPECT_GE(pageH, area->viewport()->height() - 40);

    v.GotoPage(3);
    EXPECT_EQ(v.CurrentPage(), 3);
    EXPECT_EQ(v.findChild<QSpinBox *>()->value(), 3);
    v.GotoPage(2);
    r.SetParameterValue(QStringLiteral("CompanyName"), QStringLiteral("新名字"));
    v.Refresh();
    // Refresh runs initialisation again, so inits becomes 2, and it keeps the viewer on the page
    // it was showing.
    EXPECT_EQ(v.CurrentPage(), 2);
    EXPECT_EQ(inits, 2);

    if (!qEnvironmentVariableIsEmpty("REPORT_SHOTS_DIR")) {
        v.SetZoom(1.0);
        v.GotoPage(1);
        v.grab().save(QDir(qEnvironmentVariable("REPORT_SHOTS_DIR")).filePath(QStringLiteral("viewer.png")));
    }

    // The print dialog is accepted, so Print(true) goes on to write the PDF. The OnPrintEnd
    // handler and the printed signal must each fire once.
    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });
    int printedSignals = 0;
    QObject::connect(&v, &TGRPrintViewer::printed, [&] { ++printedSignals; });
    EXPECT_TRUE(v.Print(true));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(printedSignals, 1);
    EXPECT_EQ(rt::pdfPageCount(dir.filePath(QStringLiteral("viewer.pdf"))), 3);

    int closes = 0;
    QObject::connect(&v, &TGRPrintViewer::closeButtonClicked, [&] { ++closes; });
    // The close action is found by its caption 关闭. Triggering it must emit closeButtonClicked
    // once.
    for (QAction *a : v.Toolbar()->actions())
        if (a->text() == QStringLiteral("关闭")) a->trigger();
    EXPECT_EQ(closes, 1);

    v.Stop();
    // Stop leaves the viewer with no pages.
    EXPECT_EQ(v.PageCount(), 0);
    EXPECT_TRUE(script->unexpected().isEmpty());
}
