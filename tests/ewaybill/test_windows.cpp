// The electronic waybill window and the packing table's scan window, driven with real input
// events: a subscription picked from the open list, 取号 with its stop button, and scanner input
// (digits, then Enter) with the feedback of each outcome, the undo key and the batch shipment.

#include "EWaybillTestSupport.h"

#include "platform/ui/Clock.h"
#include "taobao/cvTaobaoFun.h"
#include "workbench/cvFBaseForm_EWaybill.h"
#include "workbench/cvFBaseForm_ScanShip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_ewaybill;

// Opens the combo's list with a click and walks down to the row in the open list, then Enter.
void pick(QComboBox *box, int row)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QApplication::processEvents();
    QAbstractItemView *view = box->view();
    ASSERT_TRUE(view->isVisible());
    for (int i = box->currentIndex(); i < row; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
}

class Windows : public EWaybillFixture {};

TEST_P(Windows, TheWaybillWindowTakesNumbersForTheChosenBranchAndStops)
{
    Json trades = Json::array();
    for (int i = 0; i < 6; ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades));
    TFBaseForm_EWaybill *w = nullptr;
    int gets = 0;
    // The stop button is pressed while the third number is on its way.
    TTopCaller call = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("cainiao.waybill.ii.get") && ++gets == 3) {
            EXPECT_TRUE(w->btn_stop->isEnabled());
            EXPECT_FALSE(w->btn_close->isEnabled());
            QTest::mouseClick(w->btn_stop, Qt::LeftButton);
        }
        return shop.call(m, items);
    };
    TFBaseForm_EWaybill window(nullptr, desk(), call, {TidAt(0), TidAt(1), TidAt(2), TidAt(3), TidAt(4), TidAt(5)}, ShopSender());
    w = &window;
    window.LoadSubscriptions();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.cb_subscription->count(), 5);
    EXPECT_EQ(window.cb_subscription->itemText(1), QStringLiteral("中通快递 · 杭州余杭分部 · 浙江省杭州市余杭区仓前街道良睦路 1399 号 3 号仓 · 余量 300"));

    pick(window.cb_subscription, 3);   // 韵达
    EXPECT_EQ(window.cb_subscription->currentIndex(), 3);
    QTest::mouseClick(window.btn_take, Qt::LeftButton);
    const TEWaybillResult &r = window.LastResult();
    EXPECT_EQ(r.stopReason, QStringLiteral("已取消，其余订单未取号"));
    EXPECT_EQ(r.numbersTaken, 3);
    EXPECT_EQ(r.count(TEWaybillLine::Outcome::NotTried), 3);
    EXPECT_TRUE(window.txt_result->toPlainText().startsWith(QStringLiteral("已取消，其余订单未取号\n订单号:") + TidAt(0) + QStringLiteral(" 取号成功:43")));
    // The branch's quantity as the platform answers it after the run.
    EXPECT_EQ(window.lbl_progress->text(), QStringLiteral("取号 3 个，补打 0 单，失败 0 单，网点余量 497"));
    EXPECT_TRUE(window.cb_subscription->currentText().endsWith(QStringLiteral(" · 余量 497")));
    EXPECT_TRUE(window.btn_close->isEnabled());
    EXPECT_EQ(value(QStringLiteral("select FExpress_Name from t_taoorderform where tid=") + db::QuotedStr(TidAt(0))), QStringLiteral("韵达快递"));

    // Again: the three kept, the rest taken.
    QTest::mouseClick(window.btn_take, Qt::LeftButton);
    EXPECT_EQ(window.LastResult().count(TEWaybillLine::Outcome::Kept), 3);
    EXPECT_EQ(window.LastResult().count(TEWaybillLine::Outcome::Taken), 3);

    // 取消面单号 asks first, then gives every number back.
    dialogs().expectQuestion(true);
    QTest::mouseClick(window.btn_cancelNo, Qt::LeftButton);
    EXPECT_EQ(window.lbl_progress->text(), QStringLiteral("已取消 6 个面单号"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where state=1")), 0);
    EXPECT_TRUE(dialogs().allAnswersUsed());
}

// The window opens on the courier, branch and sending address used last time.
TEST_P(Windows, TheWaybillWindowChoosesTheBranchUsedLastTime)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1)})));
    {
        TFBaseForm_EWaybill window(nullptr, desk(), caller(shop), {TidAt(0)}, ShopSender());
        window.LoadSubscriptions();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.cb_subscription->currentIndex(), 0);
        pick(window.cb_subscription, 1);   // 中通's warehouse branch
        QTest::mouseClick(window.btn_take, Qt::LeftButton);
        EXPECT_EQ(window.LastResult().numbersTaken, 1);
    }
    TFBaseForm_EWaybill again(nullptr, desk(), caller(shop), {TidAt(1)}, ShopSender());
    again.LoadSubscriptions();
    EXPECT_EQ(again.cb_subscription->currentIndex(), 1);
    EXPECT_EQ(again.cb_subscription->currentText(),
              QStringLiteral("中通快递 · 杭州余杭分部 · 浙江省杭州市余杭区仓前街道良睦路 1399 号 3 号仓 · 余量 299"));
}

// While a number is given back the window is busy: 取号 pressed then does nothing, so no second
// call shares the platform's connection.
TEST_P(Windows, NothingElseIsAskedOfThePlatformWhileANumberIsGivenBack)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1)})));
    TFBaseForm_EWaybill *w = nullptr;
    bool takeEnabled = true;
    std::vector<QString> calls;
    TTopCaller call = [&](const QString &m, const QStringList &items) {
        calls.push_back(m);
        if (m == QStringLiteral("cainiao.waybill.ii.cancel") && takeEnabled) {
            takeEnabled = w->btn_take->isEnabled();
            QTest::mouseClick(w->btn_take, Qt::LeftButton);
        }
        return shop.call(m, items);
    };
    TFBaseForm_EWaybill window(nullptr, desk(), call, {TidAt(0), TidAt(1)}, ShopSender());
    w = &window;
    window.LoadSubscriptions();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.btn_take, Qt::LeftButton);
    ASSERT_EQ(window.LastResult().numbersTaken, 2);

    calls.clear();
    dialogs().expectQuestion(true);
    QTest::mouseClick(window.btn_cancelNo, Qt::LeftButton);
    EXPECT_FALSE(takeEnabled);
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("cainiao.waybill.ii.cancel"), QStringLiteral("cainiao.waybill.ii.cancel")}));
    EXPECT_EQ(window.lbl_progress->text(), QStringLiteral("已取消 2 个面单号"));
    EXPECT_TRUE(window.btn_take->isEnabled());
    EXPECT_TRUE(dialogs().allAnswersUsed());
}

class ScanWindow : public EWaybillFixture {
protected:
    void typed(int i)
    {
        addOrder(i);
        exec(QStringLiteral("update t_taoorderform set FExpress_Name='顺丰速运',FExpress_No=") + db::QuotedStr(number(i))
             + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(i)));
    }
    static QString number(int i) { return QStringLiteral("SF10000000000%1").arg(i, 2, 10, QLatin1Char('0')); }
    // A scanner: the characters, then Enter, into whatever has the focus.
    static void scan(QWidget *window, const QString &code)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClicks(target, code);
        QTest::keyClick(target, Qt::Key_Return);
    }
};

TEST_P(ScanWindow, ScannerInputGivesFeedbackCountsUndoesAndShipsInOneBatch)
{
    Json trades = Json::array();
    for (int i = 0; i < 4; ++i) {
        typed(i);
        trades.push_back(MakeTrade(kTidBase + i, i, "2026-11-20 10:00:00"));
    }
    exec(QStringLiteral("update t_taoorderform set status='TRADE_CLOSED_BY_TAOBAO' where tid=") + db::QuotedStr(TidAt(3)));
    Shop shop(WriteShop(dir, trades));
    GTaoNick = QString::fromUtf8(kSeller);
    TSellerCompany company;
    company.FContactMan = QStringLiteral("王建国");
    company.FAddress = QStringLiteral("文三路 478 号");
    company.FTel = QStringLiteral("0571-88123456");
    company.FProvinceName = QStringLiteral("浙江省");
    company.FCityName = QStringLiteral("杭州市");
    company.FDistrictName = QStringLiteral("西湖区");

    TFBaseForm_ScanShip window(nullptr, conn(), caller(shop), QStringLiteral("包装台1"), company, fun);
    std::vector<TScanOutcome::Kind> sounds;
    window.sound = [&](TScanOutcome::Kind k) { sounds.push_back(k); };
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), window.edt_scan);
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("idle"));

    const struct {
        QString code;
        QString state;
        QString text;
        int count;
    } steps[] = {
        {number(0), QStringLiteral("found"), QStringLiteral("已扫描 ") + number(0) + QStringLiteral("  收货人0"), 1},
        {number(1), QStringLiteral("found"), QStringLiteral("已扫描 ") + number(1) + QStringLiteral("  收货人1"), 2},
        {number(0), QStringLiteral("duplicate"), QStringLiteral("重复扫描 ") + number(0) + QStringLiteral("：包装台1 已于 "), 2},
        {QStringLiteral("SF999"), QStringLiteral("unknown"), QStringLiteral("未知单号 SF999"), 2},
        {number(3), QStringLiteral("closed"), QStringLiteral("不能发货 ") + number(3) + QStringLiteral("：交易已关闭"), 2},
        {number(2), QStringLiteral("found"), QStringLiteral("已扫描 ") + number(2) + QStringLiteral("  收货人2"), 3},
    };
    for (const auto &s : steps) {
        scan(&window, s.code);
        EXPECT_EQ(window.FeedbackState(), s.state) << s.code.toStdString();
        EXPECT_EQ(window.lbl_feedback->property("state").toString(), s.state);
        EXPECT_TRUE(window.lbl_feedback->text().startsWith(s.text)) << window.lbl_feedback->text().toStdString();
        EXPECT_EQ(window.ScannedCount(), s.count);
        EXPECT_EQ(window.lbl_count->text(), QStringLiteral("已扫描待发货：%1 个包裹").arg(s.count));
        EXPECT_TRUE(window.edt_scan->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), window.edt_scan);
    }
    EXPECT_EQ(sounds, (std::vector<TScanOutcome::Kind>{TScanOutcome::Kind::Found, TScanOutcome::Kind::Found,
                                                       TScanOutcome::Kind::AlreadyScanned, TScanOutcome::Kind::Unknown,
                                                       TScanOutcome::Kind::Closed, TScanOutcome::Kind::Found}));
    // Stored at once, not when the window closes.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 3);

    // F2 takes the last scan back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("undone"));
    EXPECT_EQ(window.lbl_feedback->text(), QStringLiteral("已撤销 ") + number(2));
    EXPECT_EQ(window.ScannedCount(), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan where tid=") + db::QuotedStr(TidAt(2))), 0);

    // F9 ships the scanned parcels in one batch: one send per order, the usual summary.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    const QString end = QStringLiteral("\n\r");
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 发货成功!") + end + QStringLiteral("订单号:")
                                             + TidAt(1) + QStringLiteral(" 发货成功!") + end});
    const auto sends = RequestsOf(shop, "taobao.logistics.offline.send");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0]["params"].value("out_sid", ""), number(0).toStdString());
    EXPECT_EQ(sends[1]["params"].value("tid", ""), TidAt(1).toStdString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FIsSendGood=1")), 2);
    EXPECT_EQ(window.ScannedCount(), 0);

    // A shipped parcel scanned again is said so; nothing is left to ship.
    scan(&window, number(1));
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("duplicate"));
    dialogs().clear();
    QTest::mouseClick(window.btn_confirm, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("没有已扫描待发货的包裹")});
}

INSTANTIATE_TEST_SUITE_P(Db, Windows, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, ScanWindow, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
