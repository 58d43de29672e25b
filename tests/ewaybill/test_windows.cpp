// The electronic waybill window and the packing table's scan window, driven with real input
// events: a subscription picked from the open list, 取号 with its stop button, and scanner input
// (digits, then Enter) with the feedback of each outcome, the undo key and the batch shipment.

#include "EWaybillTestSupport.h"
#include "../ui/InputEvents.h"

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
#include <QTableWidget>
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
    void SetUp() override
    {
        EWaybillFixture::SetUp();
        GTaoNick = QString::fromUtf8(kSeller);
        company.FContactMan = QStringLiteral("王建国");
        company.FAddress = QStringLiteral("文三路 478 号");
        company.FTel = QStringLiteral("0571-88123456");
        company.FProvinceName = QStringLiteral("浙江省");
        company.FCityName = QStringLiteral("杭州市");
        company.FDistrictName = QStringLiteral("西湖区");
    }
    // Orders 0..n-1 with typed 顺丰 numbers, in the store and at the stand-in.
    Json typed(int n)
    {
        Json trades = Json::array();
        for (int i = 0; i < n; ++i) {
            addOrder(i);
            exec(QStringLiteral("update t_taoorderform set FExpress_Name='顺丰速运',FExpress_No=") + db::QuotedStr(number(i))
                 + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(i)));
            trades.push_back(MakeTrade(kTidBase + i, i, "2026-11-20 10:00:00"));
        }
        return trades;
    }
    static QString number(int i) { return QStringLiteral("SF10000000000%1").arg(i, 2, 10, QLatin1Char('0')); }
    // A scanner: the characters, then Enter, into whatever has the focus.
    static void scan(QWidget *window, const QString &code)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClicks(target, code);
        QTest::keyClick(target, Qt::Key_Return);
    }
    static void press(QWidget *window, Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
    }
    // Opens the window as the workbench does, with the sounds recorded.
    std::unique_ptr<TFBaseForm_ScanShip> open(TTopCaller call, const QString &table = QStringLiteral("包装台1"))
    {
        auto w = std::make_unique<TFBaseForm_ScanShip>(nullptr, conn(), std::move(call), table, company, fun);
        w->sound = [this](TScanOutcome::Kind k) { sounds.push_back(k); };
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        EXPECT_EQ(QApplication::focusWidget(), w->edt_scan);
        return w;
    }
    QStringList listed(const TFBaseForm_ScanShip &w)
    {
        QStringList numbers;
        for (int r = 0; r < w.tbl_scanned->rowCount(); ++r)
            numbers << w.tbl_scanned->item(r, 1)->text();
        return numbers;
    }
    int marks(int i) { return count(QStringLiteral("select count(*) from t_parcelscan where tid=") + db::QuotedStr(TidAt(i))); }

    TSellerCompany company;
    std::vector<TScanOutcome::Kind> sounds;
    const QString end = QStringLiteral("\n\r");
};

TEST_P(ScanWindow, ScannerInputGivesFeedbackCountsUndoesAndShipsInOneBatch)
{
    Json trades = typed(4);
    exec(QStringLiteral("update t_taoorderform set status='TRADE_CLOSED_BY_TAOBAO' where tid=") + db::QuotedStr(TidAt(3)));
    Shop shop(WriteShop(dir, trades));
    auto w = open(caller(shop));
    TFBaseForm_ScanShip &window = *w;
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("idle"));

    const struct {
        QString code;
        QString state;
        QString text;
        int count;
    } steps[] = {
        {number(0), QStringLiteral("found"), QStringLiteral("已扫描 ") + number(0) + QStringLiteral("  收货人0"), 1},
        {TidAt(1), QStringLiteral("found"), QStringLiteral("已扫描 ") + number(1) + QStringLiteral("  收货人1（订单号 ") + TidAt(1), 2},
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
    // Stored at once, not when the window closes; listed newest first.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 3);
    EXPECT_EQ(listed(window), (QStringList{number(2), number(1), number(0)}));

    // F2 with no row picked takes the newest scan back.
    press(&window, Qt::Key_F2);
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("undone"));
    EXPECT_EQ(window.lbl_feedback->text(), QStringLiteral("已撤销 ") + number(2));
    EXPECT_EQ(window.ScannedCount(), 2);
    EXPECT_EQ(marks(2), 0);

    // F9 says what will go and asks; No sends nothing.
    dialogs().expectQuestion(false);
    press(&window, Qt::Key_F9);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("将向淘宝发货 2 个包裹（2 个订单），确定发货吗？")});
    EXPECT_TRUE(RequestsOf(shop, "taobao.logistics.offline.send").empty());
    EXPECT_EQ(window.ScannedCount(), 2);

    // Yes ships the scanned parcels in one batch: one send per order, the usual summary.
    dialogs().clear();
    dialogs().expectQuestion(true);
    press(&window, Qt::Key_F9);
    EXPECT_EQ(dialogs().texts(), (QStringList{QStringLiteral("将向淘宝发货 2 个包裹（2 个订单），确定发货吗？"),
                                              QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 发货成功!") + end + QStringLiteral("订单号:")
                                                  + TidAt(1) + QStringLiteral(" 发货成功!") + end}));
    const auto sends = RequestsOf(shop, "taobao.logistics.offline.send");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0]["params"].value("out_sid", ""), number(0).toStdString());
    EXPECT_EQ(sends[1]["params"].value("tid", ""), TidAt(1).toStdString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FIsSendGood=1")), 2);
    EXPECT_EQ(window.ScannedCount(), 0);
    EXPECT_EQ(window.tbl_scanned->rowCount(), 0);

    // A shipped parcel scanned again is said to be shipped; nothing is left to ship.
    scan(&window, number(1));
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("shipped"));
    EXPECT_EQ(window.lbl_feedback->text(), QStringLiteral("已发货 ") + number(1));
    dialogs().clear();
    QTest::mouseClick(window.btn_confirm, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("没有已扫描待发货的包裹")});
    EXPECT_TRUE(dialogs().allAnswersUsed());
}

// Another seller's parcel is refused at the scan and never marked; a mark of one made before
// (or a number the courier's pattern refuses) no longer holds back the batch: F9 ships every
// order it can and names the rest.
TEST_P(ScanWindow, AnotherSellersParcelIsRefusedAndF9ShipsWhatItCan)
{
    Json trades = typed(4);
    exec(QStringLiteral("update t_taoorderform set seller_nick='云上小铺' where tid in(") + db::QuotedStr(TidAt(2)) + u','
         + db::QuotedStr(TidAt(3)) + u')');
    // Order 3 was marked by this table before scans were checked for the seller.
    exec(QStringLiteral("insert into t_parcelscan(tid,FExpress_No,FScanTime,FOperator) values(") + db::QuotedStr(TidAt(3)) + u','
         + db::QuotedStr(number(3)) + QStringLiteral(",'2026-12-12 17:00:00','包装台1')"));
    Shop shop(WriteShop(dir, trades));
    auto w = open(caller(shop));
    TFBaseForm_ScanShip &window = *w;
    EXPECT_EQ(listed(window), QStringList{number(3)});

    scan(&window, number(2));
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("other-seller"));
    EXPECT_EQ(window.lbl_feedback->text(),
              QStringLiteral("非本店包裹 ") + number(2) + QStringLiteral("：卖家 云上小铺，当前登陆 ") + QString::fromUtf8(kSeller));
    EXPECT_EQ(marks(2), 0);
    EXPECT_EQ(sounds, std::vector<TScanOutcome::Kind>{TScanOutcome::Kind::OtherSeller});
    scan(&window, number(0));
    scan(&window, number(1));
    EXPECT_EQ(window.ScannedCount(), 3);

    dialogs().expectQuestion(true);
    press(&window, Qt::Key_F9);
    EXPECT_EQ(dialogs().texts(), (QStringList{QStringLiteral("将向淘宝发货 3 个包裹（3 个订单），确定发货吗？"),
                                              QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 发货成功!") + end + QStringLiteral("订单号:")
                                                  + TidAt(1) + QStringLiteral(" 发货成功!") + end + QStringLiteral("订单号:") + TidAt(3)
                                                  + QStringLiteral(" 卖家不是登陆用户") + QString::fromUtf8(kSeller) + QStringLiteral(",发货失败!") + end}));
    EXPECT_EQ(dialogs().seen().back().kind, ui::MsgKind::Warning);
    EXPECT_EQ(RequestsOf(shop, "taobao.logistics.offline.send").size(), 2u);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FIsSendGood=1")), 2);
    // The one left stays listed, and can be taken back.
    EXPECT_EQ(listed(window), QStringList{number(3)});
    press(&window, Qt::Key_F2);
    EXPECT_EQ(marks(3), 0);
    EXPECT_EQ(window.ScannedCount(), 0);
}

// The list is the operator's stored marks: a reopened window shows them, and any row picked
// with the mouse is taken back with F2 or the button, while the scanner keeps its line.
TEST_P(ScanWindow, AnyScanIsUndoneFromTheListAlsoAfterReopening)
{
    typed(4);
    {
        auto first = open([](const QString &, const QStringList &) -> TTopAnswer { throw std::runtime_error("no call expected"); });
        for (int i = 0; i < 3; ++i)
            scan(first.get(), number(i));
        EXPECT_EQ(first->ScannedCount(), 3);
        QTest::mouseClick(first->btn_close, Qt::LeftButton);
        EXPECT_FALSE(first->isVisible());
    }
    // Another table's scan is not this table's to take back.
    ASSERT_EQ(ScanParcel(conn(), number(3), QStringLiteral("包装台2"), QString::fromUtf8(kSeller)).kind, TScanOutcome::Kind::Found);

    auto w = open([](const QString &, const QStringList &) -> TTopAnswer { throw std::runtime_error("no call expected"); });
    TFBaseForm_ScanShip &window = *w;
    ASSERT_EQ(listed(window), (QStringList{number(2), number(1), number(0)}));
    EXPECT_EQ(window.tbl_scanned->item(0, 3)->text(), QStringLiteral("收货人2"));
    EXPECT_EQ(window.tbl_scanned->item(0, 4)->text(), TidAt(2));

    testing_input::ClickRow(window.tbl_scanned, 2);   // the oldest
    EXPECT_EQ(QApplication::focusWidget(), window.edt_scan);
    press(&window, Qt::Key_F2);
    EXPECT_EQ(window.lbl_feedback->text(), QStringLiteral("已撤销 ") + number(0));
    EXPECT_EQ(marks(0), 0);
    EXPECT_EQ(listed(window), (QStringList{number(2), number(1)}));

    testing_input::ClickRow(window.tbl_scanned, 1);
    QTest::mouseClick(window.btn_undo, Qt::LeftButton);
    EXPECT_EQ(marks(1), 0);
    EXPECT_EQ(marks(2), 1);
    EXPECT_EQ(marks(3), 1);
    EXPECT_EQ(listed(window), QStringList{number(2)});

    // The scanner goes on in the line; the number taken back scans again.
    scan(&window, number(0));
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("found"));
    EXPECT_EQ(listed(window), (QStringList{number(0), number(2)}));
}

// Scans made while F9's batch is on its way to Taobao are queued and scanned when it ends:
// none is lost. The window cannot be closed or shipped again meanwhile.
TEST_P(ScanWindow, ScansDuringShipmentAreQueuedAndScannedAfter)
{
    Json trades = typed(5);
    Shop shop(WriteShop(dir, trades));
    TFBaseForm_ScanShip *w = nullptr;
    bool typedDuringRun = false;
    QStringList queuedMeanwhile;
    // The first send is slow: the packer scans two parcels and presses F9 and Esc meanwhile.
    TTopCaller call = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send") && !typedDuringRun) {
            typedDuringRun = true;
            scan(w, number(2));
            scan(w, number(3));
            press(w, Qt::Key_F9);
            press(w, Qt::Key_Escape);
            QApplication::processEvents();
            queuedMeanwhile = w->QueuedScans();
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->lbl_count->text().contains(QStringLiteral("已排队 2 个单号")));
        }
        return shop.call(m, items);
    };
    auto window = open(call);
    w = window.get();
    scan(w, number(0));
    scan(w, number(1));
    dialogs().expectQuestion(true);
    press(w, Qt::Key_F9);

    ASSERT_TRUE(typedDuringRun);
    EXPECT_EQ(queuedMeanwhile, (QStringList{number(2), number(3)}));
    EXPECT_TRUE(w->QueuedScans().isEmpty());
    // The batch shipped what was scanned when F9 was pressed, and only that.
    EXPECT_EQ(RequestsOf(shop, "taobao.logistics.offline.send").size(), 2u);
    EXPECT_EQ(dialogs().texts().size(), 2);   // the question and the summary: F9 was not run twice
    // The queued scans were made after it, each with its sound, and wait for the next batch.
    EXPECT_EQ(marks(2), 1);
    EXPECT_EQ(marks(3), 1);
    EXPECT_EQ(sounds, (std::vector<TScanOutcome::Kind>(4, TScanOutcome::Kind::Found)));
    EXPECT_EQ(listed(*w), (QStringList{number(3), number(2)}));
    EXPECT_EQ(w->FeedbackState(), QStringLiteral("found"));
    EXPECT_EQ(QApplication::focusWidget(), w->edt_scan);
    EXPECT_TRUE(w->btn_confirm->isEnabled());
}

// What the window shows of data is plain text: markup in a receiver's name, the operator's name
// or the scanned text paints nothing; and a scan of 10,000 characters leaves the window as wide
// as it was.
TEST_P(ScanWindow, FeedbackIsPlainTextAndALongScanDoesNotWidenTheWindow)
{
    typed(2);
    const QString fakeGreen = QStringLiteral("<span style=\"background:#2e7d32;color:white\">已扫描 OK</span>");
    exec(QStringLiteral("update t_taoorderform set receiver_name=") + db::QuotedStr(fakeGreen) + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(0)));
    auto w = open([](const QString &, const QStringList &) -> TTopAnswer { throw std::runtime_error("no call expected"); },
                  QStringLiteral("<b>包装台1</b>"));
    TFBaseForm_ScanShip &window = *w;
    const int width = window.width();
    auto noMarkup = [&] {
        for (QLabel *l : window.findChildren<QLabel *>()) {
            if (Qt::mightBeRichText(l->text())) {
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString() << ": " << l->text().toStdString();
            }
        }
    };
    noMarkup();

    scan(&window, number(0));
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("found"));
    EXPECT_EQ(window.FeedbackText(), QStringLiteral("已扫描 ") + number(0) + QStringLiteral("  ") + fakeGreen);
    noMarkup();
    scan(&window, QStringLiteral("<i style=\"color:green\">OK</i>"));
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("unknown"));
    EXPECT_EQ(window.lbl_feedback->text(), QStringLiteral("未知单号 <i style=\"color:green\">OK</i>"));
    noMarkup();

    // A long sentence wraps and keeps every character; only runs that cannot break are shortened.
    const QString longName = QStringLiteral("欧阳") + QString(40, u'娜') + QStringLiteral("（放门卫室，勿电联）");
    exec(QStringLiteral("update t_taoorderform set receiver_name=") + db::QuotedStr(longName) + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(1)));
    scan(&window, number(1));
    EXPECT_EQ(window.lbl_feedback->text(), QStringLiteral("已扫描 ") + number(1) + QStringLiteral("  ") + longName);

    const QString longScan(10000, u'7');
    scan(&window, longScan);
    QApplication::processEvents();
    EXPECT_EQ(window.FeedbackState(), QStringLiteral("unknown"));
    EXPECT_EQ(window.FeedbackText(), QStringLiteral("未知单号 ") + longScan);
    EXPECT_EQ(window.width(), width);
    EXPECT_LE(window.minimumSizeHint().width(), width);
    EXPECT_LE(window.lbl_feedback->width(), width);
    EXPECT_TRUE(window.lbl_feedback->text().contains(QStringLiteral("…")));
    EXPECT_LT(window.lbl_feedback->text().size(), 200);
    // A resize fits the shortened text to the new width.
    window.resize(width + 200, window.height());
    QApplication::processEvents();
    EXPECT_LE(window.lbl_feedback->fontMetrics().horizontalAdvance(window.lbl_feedback->text().section(u' ', 1)),
              window.lbl_feedback->width());
}

INSTANTIATE_TEST_SUITE_P(Db, Windows, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, ScanWindow, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
