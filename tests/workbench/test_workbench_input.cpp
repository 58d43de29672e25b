// The workbench by mouse and keyboard: the courier picker chosen from its open list, with the
// arrow keys and by typing; the order list sorted by a click on a title and newest first; the
// columns fitting what they show and keeping a width the user dragged, also at the next start;
// the smaller refusals of the filter bar, the waybill bar and the receiver panel.

#include "tests/support/TestDb.h"
#include "../ui/InputEvents.h"

#include "platform/ui/GridBinder.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_input;

// Which way the sort arrow on a column's title points, as the screen shows it: +1 up (▲, the
// widest row of the arrow at its foot), -1 down (▼), 0 when no arrow is drawn. The arrow is
// the dark shape between the title's text and the right end of the title.
int SortArrowDirection(QTableView *view, int column)
{
    QHeaderView *h = view->horizontalHeader();
    const QImage img = h->grab().toImage();
    const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
    const int x0 = h->sectionViewportPosition(column), w = h->sectionSize(column);
    const int left = std::max(x0 + h->fontMetrics().horizontalAdvance(title) + 8, x0 + w - 24), right = x0 + w - 3;
    QList<int> widths;   // dark pixels of each row that has some
    for (int y = 2; y < img.height() - 2; ++y) {
        int dark = 0;
        for (int x = left; x < right; ++x)
            dark += qGray(img.pixel(x, y)) < 150;
        if (dark > 0)
            widths << dark;
    }
    if (widths.size() < 2)
        return 0;
    return widths.last() > widths.first() ? 1 : widths.last() < widths.first() ? -1 : 0;
}

class WorkbenchInput : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        exec(QStringLiteral("insert into t_comitem(FID,FTypeID,FNo,FName,FCode) values(1,4,'001','顺丰速运','SF')"));
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,Fcode,reg_mail_no) values('1','SF','顺丰速运','顺丰速运',''),"
                            "('2','YTO','圆通速递','圆通速递',''),('3','ZTO','中通快递','中通快递','^[0-9]{12}$')"));
    }
    void TearDown() override
    {
        w.reset();
        HostFixture::TearDown();
    }
    void open()
    {
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->resize(1280, 800);
        w->show();
        QApplication::processEvents();
    }
    // A waiting order; the later `day`, the higher in the list.
    void order(const QString &tid, int day, const QString &buyer, const QString &expressNo = QString())
    {
        exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,receiver_name,FExpress_No,"
                            "FExpress_Name,FIsPrint,FIsSendGood,FIsMoreSend) values(%1,'WAIT_SELLER_SEND_GOODS','店',%2,'2026-11-%3 "
                            "10:00:00','收货人',%4,'',0,0,0)")
                 .arg(db::QuotedStr(tid), db::QuotedStr(buyer))
                 .arg(day, 2, 10, QLatin1Char('0'))
                 .arg(db::QuotedStr(expressNo)));
    }
    QStringList column(const char *name)
    {
        QStringList out;
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            out << ui::CellByName(w->grdOrder, r, QLatin1String(name)).toString();
        return out;
    }
    QString saved(const QString &tid, const char *field)
    {
        db::TUniQuery q(&conn());
        return OpenSQL(q, QStringLiteral("select %1 from t_taoOrderForm where tid=%2").arg(QLatin1String(field), db::QuotedStr(tid))) > 0
                   ? q.Value(0).toString()
                   : QStringLiteral("<none>");
    }
    int width(const char *name) { return w->grdOrder->columnWidth(ui::ColumnByName(w->grdOrder, QLatin1String(name))); }
    std::unique_ptr<TFBaseForm_TaobaoList> w;
};

// Chosen with the mouse from the open list, with the arrow keys and Enter, and by typing the
// start of a name: each time the company shows, the list keeps "快递公司" first and 保存 takes it.
TEST_P(WorkbenchInput, CourierPickedByMouseKeysAndTyping)
{
    order(QStringLiteral("9001"), 3, QStringLiteral("甲"));
    open();
    QComboBox *picker = w->edt_FExpressName;
    const auto fullList = [picker] {
        QStringList items;
        for (int i = 0; i < picker->count(); ++i)
            items << picker->itemText(i);
        return items;
    };
    const QStringList all = {QStringLiteral("快递公司"), QStringLiteral("顺丰速运"), QStringLiteral("圆通速递"), QStringLiteral("中通快递")};
    ASSERT_EQ(fullList(), all);
    const auto saveWith = [&](const QString &number) {
        ClickRow(w->grdOrder, 0);
        w->edt_expno->setText(number);
        QTest::mouseClick(w->btn_save, Qt::LeftButton);
        QApplication::processEvents();
    };

    // The mouse.
    PickWithMouse(picker, QStringLiteral("中通快递"));
    QTest::qWait(20);
    EXPECT_EQ(picker->currentText(), QStringLiteral("中通快递"));
    EXPECT_EQ(fullList(), all);
    saveWith(QStringLiteral("788000000001"));
    EXPECT_EQ(saved(QStringLiteral("9001"), "FExpress_Name"), QStringLiteral("中通快递"));
    EXPECT_EQ(saved(QStringLiteral("9001"), "FExpress_No"), QStringLiteral("788000000001"));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();

    // The keys: the list opened with F4, two rows up, Enter; then a step down on the closed box.
    exec(QStringLiteral("update t_taoOrderForm set FExpress_Name='' where tid='9001'"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_F4);
    QTest::qWait(50);
    ASSERT_TRUE(picker->view()->isVisible());
    QTest::keyClick(picker->view(), Qt::Key_Up);
    QTest::keyClick(picker->view(), Qt::Key_Up);
    QTest::keyClick(picker->view(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(picker->currentText(), QStringLiteral("顺丰速运"));
    QTest::keyClick(picker, Qt::Key_Down);
    QTest::qWait(20);
    EXPECT_EQ(picker->currentText(), QStringLiteral("圆通速递"));
    EXPECT_EQ(fullList(), all) << "a company stepped to does not narrow the list";
    saveWith(QStringLiteral("YT100"));
    EXPECT_EQ(saved(QStringLiteral("9001"), "FExpress_Name"), QStringLiteral("圆通速递"));

    // Typing: the list narrows to what was typed (a code in lower case, the start of a name);
    // Enter completes it to the one company left.
    exec(QStringLiteral("update t_taoOrderForm set FExpress_Name='' where tid='9001'"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    picker->lineEdit()->selectAll();
    TypeText(picker->lineEdit(), QStringLiteral("sf"));
    EXPECT_EQ(picker->count(), 1);
    QTest::keyClick(picker->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(picker->currentText(), QStringLiteral("顺丰速运"));
    EXPECT_EQ(fullList(), all);
    picker->lineEdit()->selectAll();
    TypeText(picker->lineEdit(), QStringLiteral("中"));
    EXPECT_EQ(picker->count(), 1) << "narrowed to the companies holding the typed text";
    QTest::keyClick(picker->lineEdit(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(picker->currentText(), QStringLiteral("中通快递"));
    // Opening and closing the list keeps the choice.
    ASSERT_TRUE(OpenPopup(picker));
    QTest::keyClick(picker->view(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(fullList(), all);
    EXPECT_EQ(picker->currentText(), QStringLiteral("中通快递"));
    // A number the courier's pattern refuses is refused as a save, nothing written.
    dialogs().clear();
    saveWith(QStringLiteral("123"));
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("订单号:9001 快递单号与中通快递的单号规则不符,未保存!")});
    EXPECT_EQ(saved(QStringLiteral("9001"), "FExpress_No"), QStringLiteral("YT100"));
    saveWith(QStringLiteral("788000000002"));
    EXPECT_EQ(saved(QStringLiteral("9001"), "FExpress_Name"), QStringLiteral("中通快递"));
    EXPECT_EQ(saved(QStringLiteral("9001"), "FExpress_No"), QStringLiteral("788000000002"));
}

// Newest first; a click on a title sorts the whole list by the database, a second click turns
// it round; the footer counts the orders.
TEST_P(WorkbenchInput, ListSortedNewestFirstAndByATitle)
{
    order(QStringLiteral("9001"), 1, QStringLiteral("丙"));
    order(QStringLiteral("9002"), 3, QStringLiteral("甲"));
    order(QStringLiteral("9003"), 2, QStringLiteral("乙"));
    open();
    EXPECT_EQ(column("R1_tid"), (QStringList{QStringLiteral("9002"), QStringLiteral("9003"), QStringLiteral("9001")}));
    EXPECT_EQ(w->orderBinder->footerText(QStringLiteral("R1_tid")), QStringLiteral("合计: 3 单"));
    // Newest first: the date's arrow points down.
    EXPECT_EQ(SortArrowDirection(w->grdOrder, ui::ColumnByName(w->grdOrder, QStringLiteral("R1_created"))), -1);
    const int tid = ui::ColumnByName(w->grdOrder, QStringLiteral("R1_tid"));
    ClickTitle(w->grdOrder, tid);
    EXPECT_EQ(column("R1_tid"), (QStringList{QStringLiteral("9001"), QStringLiteral("9002"), QStringLiteral("9003")}));
    EXPECT_EQ(w->grdOrder->horizontalHeader()->sortIndicatorSection(), tid);
    EXPECT_EQ(SortArrowDirection(w->grdOrder, tid), 1) << "ascending: up";
    ClickTitle(w->grdOrder, tid);
    EXPECT_EQ(column("R1_tid"), (QStringList{QStringLiteral("9003"), QStringLiteral("9002"), QStringLiteral("9001")}));
    EXPECT_EQ(SortArrowDirection(w->grdOrder, tid), -1) << "descending: down";
    // The buyers by their pinyin: 丙 bing, 甲 jia, 乙 yi.
    const int buyer = ui::ColumnByName(w->grdOrder, QStringLiteral("R1_buyer_nick"));
    ASSERT_GE(buyer, 0);
    ClickTitle(w->grdOrder, buyer);
    EXPECT_EQ(column("R1_buyer_nick"), (QStringList{QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_EQ(SortArrowDirection(w->grdOrder, buyer), 1);
    // The filter bar's conditions still hold under the order.
    w->edt_tid->setText(QStringLiteral("900"));
    QTest::keyClick(w->edt_tid, Qt::Key_Return);
    EXPECT_EQ(column("R1_tid").size(), 3);
    w->edt_tid->setText(QStringLiteral("9002"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    EXPECT_EQ(column("R1_tid"), QStringList{QStringLiteral("9002")});
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
}

// The first start: an empty list of a shop without trades says what to do first; once there
// are trades the list shows them and says nothing more.
TEST_P(WorkbenchInput, AShopWithoutTradesIsToldTheFirstStep)
{
    open();
    auto *hint = w->grdOrder->viewport()->findChild<QLabel *>(QStringLiteral("lbl_firstStep"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QStringLiteral("第一步：点击工具栏的“订单下载”"))) << hint->text().toStdString();
    EXPECT_EQ(hint->geometry(), w->grdOrder->viewport()->rect());
    order(QStringLiteral("9001"), 3, QStringLiteral("甲"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    EXPECT_EQ(column("R1_tid"), QStringList{QStringLiteral("9001")});
    EXPECT_FALSE(hint->isVisible());
    // A search that finds nothing in a shop with trades is no first start.
    w->edt_tid->setText(QStringLiteral("没有这个"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    EXPECT_TRUE(column("R1_tid").isEmpty());
    EXPECT_FALSE(hint->isVisible());
}

// Columns fit what they show after a search and after a save; a width the user dragged stays
// through refreshes and comes back at the next start.
TEST_P(WorkbenchInput, ColumnsFitTheirContentAndKeepADraggedWidth)
{
    open();
    const int emptyTid = width("R1_tid"), emptyNo = width("R1_FExpress_No");
    const QString tid = QStringLiteral("3981204557000530812");
    const QString longNo = QStringLiteral("75181234567890123456");
    order(tid, 5, QStringLiteral("一位名字很长的买家"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    const QFontMetrics fm = w->grdOrder->fontMetrics();
    EXPECT_GT(width("R1_tid"), emptyTid);
    EXPECT_GE(width("R1_tid"), fm.horizontalAdvance(tid));
    EXPECT_GE(width("R1_buyer_nick"), fm.horizontalAdvance(QStringLiteral("一位名字很长的买家")));

    // A save refreshes the list: the new number fits.
    w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("顺丰速运")));
    ClickRow(w->grdOrder, 0);
    w->edt_expno->setText(longNo);
    QTest::mouseClick(w->btn_save, Qt::LeftButton);
    ASSERT_EQ(ui::CellByName(w->grdOrder, 0, QStringLiteral("R1_FExpress_No")).toString(), longNo);
    EXPECT_GT(width("R1_FExpress_No"), emptyNo);
    EXPECT_GE(width("R1_FExpress_No"), fm.horizontalAdvance(longNo));

    // Dragged narrower by hand: kept through a refresh, and at the next start.
    const int nick = ui::ColumnByName(w->grdOrder, QStringLiteral("R1_buyer_nick"));
    DragColumnWidth(w->grdOrder, nick, 70);
    EXPECT_EQ(width("R1_buyer_nick"), 70);
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    w->actrefresh();
    EXPECT_EQ(width("R1_buyer_nick"), 70);
    EXPECT_GE(width("R1_tid"), fm.horizontalAdvance(tid)) << "the other columns still fit";
    w->close();
    w.reset();
    open();
    EXPECT_EQ(width("R1_buyer_nick"), 70);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
}

// A date range that ends before it starts is named instead of listing nothing; 修改 is off on
// an empty list; the postcode takes six digits only.
TEST_P(WorkbenchInput, DateRangeEmptyListAndPostcode)
{
    order(QStringLiteral("9001"), 3, QStringLiteral("甲"));
    open();
    ASSERT_EQ(w->qryOrder.RecordCount(), 1);
    w->edt_dateStart->setDate(QDate(2026, 11, 1));
    w->edt_dateEnd->setDate(QDate(2026, 11, 10));
    w->edt_date->setCurrentIndex(w->edt_date->findText(QStringLiteral("自定义")));
    ASSERT_EQ(w->qryOrder.RecordCount(), 1);
    w->edt_dateStart->setDate(QDate(2026, 11, 20));
    dialogs().clear();
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("开始日期不能晚于结束日期，请重新选择日期!")});
    EXPECT_EQ(w->qryOrder.RecordCount(), 1) << "the list stays as it was";

    // The receiver panel: 修改, then a postcode typed with letters and too many digits.
    w->edt_date->setCurrentIndex(0);
    ClickRow(w->grdOrder, 0);
    ASSERT_TRUE(w->Btn_ExpEdit->isEnabled());
    QTest::mouseClick(w->Btn_ExpEdit, Qt::LeftButton);
    ASSERT_FALSE(w->edt_receiver_zip->isReadOnly());
    w->edt_receiver_zip->clear();
    QTest::keyClicks(w->edt_receiver_zip, QStringLiteral("610431bc12"));
    EXPECT_EQ(w->edt_receiver_zip->text(), QStringLiteral("610431"));
    QTest::mouseClick(w->Btn_ExpEdit, Qt::LeftButton);
    EXPECT_EQ(saved(QStringLiteral("9001"), "receiver_zip"), QStringLiteral("610431"));

    // A search that finds nothing leaves nothing to edit.
    w->edt_tid->setText(QStringLiteral("没有这个"));
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    EXPECT_EQ(w->qryOrder.RecordCount(), 0);
    EXPECT_FALSE(w->Btn_ExpEdit->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Db, WorkbenchInput, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
