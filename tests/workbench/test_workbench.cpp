// The order workbench window on both databases: its opening, the download through the dialog
// into the tabs, the receiver panel, and the login window with a scripted browser.

#include "../orders/OrdersTestSupport.h"
#include "../ui/InputEvents.h"

#include "platform/host/HostSettings.h"
#include "platform/ui/Clock.h"
#include "platform/ui/GridBinder.h"
#include "taobao/cvTaobaoLogin.h"
#include "workbench/TaobaoBrowser.h"
#include "workbench/cvFBaseForm_TaobaoList.h"
#include "workbench/cvFBaseForm_TaobaoList_OrderFilter.h"
#include "workbench/cvFBaseForm_Taobao_Login.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QAbstractItemView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

// A browser the test drives by hand. Navigate appends each address to visited and makes it
// current, so a test can also assign current directly to act as a redirect. ClearSession only
// counts its calls in cleared.
class ScriptedBrowser : public ITaobaoBrowser {
public:
    QWidget *widget() override { return &m_widget; }
    void Navigate(const QString &address) override { visited << address, current = address; }
    QString CurrentAddress() const override { return current; }
    void ClearSession() override { ++cleared; }
    QString current;
    QStringList visited;
    int cleared = 0;
    // Owned by the browser object; widget() hands out its address, so the widget lives exactly as
    // long as this browser.
    QWidget m_widget;
};

// Each test of this fixture runs once per database backend, through the INSTANTIATE_TEST_SUITE_P
// at the end of the file, so the backend checks use isSQLite().
class Workbench : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // After a skip or a fatal failure in the base setup, the globals below are left untouched.
        // TearDown restores the factory only when a saved one tests true.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window expects loading.gif in the home directory. The copy's result is not checked,
        // so a file already there is kept.
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        // The login flag and session are globals, so they are cleared here to keep one test's
        // login from carrying into the next.
        GIsLogin = false;
        GTopSession.clear();
        // Saves the process-wide browser factory, so a test that replaces it can have it put back
        // in TearDown.
        m_factory = TaobaoBrowserFactory();
    }
    void TearDown() override
    {
        // The window is destroyed first, so its closing runs before the globals are reset and
        // before the host fixture tears down.
        w.reset();
        GIsLogin = false;
        if (m_factory)
            TaobaoBrowserFactory() = m_factory;
        HostFixture::TearDown();
    }
    TBrowserFactory m_factory;
    void open()
    {
        // Shown at 1280x800 because several checks use isVisible() and heights, which only mean
        // something on a shown window.
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->resize(1280, 800);
        w->show();
    }
    void useShop(Shop &shop)
    {
        // Every API method the window calls is answered by the shop, which is captured by
        // reference.
        w->topCall = [&shop](const QString &m, const QStringList &items) { return shop.call(m, items); };
        // Login succeeds at once without any browser, so a download goes straight to the order
        // dialog and the fetching.
        w->loginRunner = [](TFBaseForm_TaobaoList &) { GIsLogin = true; };
    }
    // Answers the download dialog with a choice of window and status.
    void chooseInDialog(QRadioButton *TFBaseForm_TaobaoList_OrderFilter::*time, QRadioButton *TFBaseForm_TaobaoList_OrderFilter::*status)
    {
        // Queues the answer for the next modal dialog. The dynamic_cast on a reference throws
        // std::bad_cast if a different dialog comes first. The lambda ticks the time and status
        // radio buttons through member pointers, presses 保存, and returns the dialog's result as
        // its exec value.
        dialogs().expectModal([=](QDialog &d) {
            auto &f = dynamic_cast<TFBaseForm_TaobaoList_OrderFilter &>(d);
            f.show();
            (f.*time)->setChecked(true);
            (f.*status)->setChecked(true);
            QTest::mouseClick(f.btnSave, Qt::LeftButton);
            return f.result();
        });
    }
    // The message boxes shown, without the modal windows.
    QStringList messages()
    {
        // dialogs().texts() lists modal windows with a "[modal]" prefix; dropping those leaves the
        // message texts in the order they appeared.
        QStringList out;
        for (const QString &t : dialogs().texts())
            if (!t.startsWith(QStringLiteral("[modal]")))
                out << t;
        return out;
    }
    std::unique_ptr<TFBaseForm_TaobaoList> w;
    // Holds the shop data written by WriteShop for each test.
    QTemporaryDir dir;
};

TEST_P(Workbench, OpensWithItsPartsAndDefaults)
{
    open();
    // With no settings yet, opening must show no message at all; the join prints whatever did
    // appear.
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(QLatin1Char('|')).toStdString();
    QStringList captions;
    // Only visible actions are collected, because on SQLite the 生成发货单 and 查看出货单 actions are hidden
    // rather than removed.
    for (QAction *a : w->ToolBar1->actions())
        if (a->isVisible())
            captions << a->text();
    const QString all = isSQLite() ? QStringLiteral("店铺设置 订单下载 查看快递 快递模板设计 出货单打印 出货单预览 电子面单 扫描发货 帮助 退出")
                                   : QStringLiteral("店铺设置 订单下载 查看快递 快递模板设计 生成发货单 出货单打印 出货单预览 查看出货单 电子面单 扫描发货 帮助 退出");
    EXPECT_EQ(captions.join(QLatin1Char(' ')), all);
    EXPECT_EQ(w->act_help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(w->act_Close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(w->act_Close->toolTip(), QStringLiteral("退出(Ctrl + Q)"));

    QStringList tabs;
    for (int i = 0; i < w->rzpg_top->count(); ++i)
        tabs << QLatin1Char('[') + w->rzpg_top->tabText(i) + QLatin1Char(']');
    EXPECT_EQ(tabs.join(QString()), QStringLiteral("[   所有订单   ][   待发货    ][   已发货   ][   交易成功   ][   交易关闭   ]"));
    // No corv.ini: layout 1, no company chosen, increment 1; the waiting tab with its bar.
    EXPECT_EQ(w->rzpg_top->currentIndex(), 1);
    EXPECT_TRUE(w->gb_print->isVisible());
    // 73 with the print bar on the waiting tab; switching to tab 0 hides the bar and shrinks the
    // panel to 38.
    EXPECT_EQ(w->pnl_top->height(), 73);
    EXPECT_TRUE(w->PN1->isChecked());
    EXPECT_EQ(w->edt_FExpressName->currentText(), QStringLiteral("快递公司"));
    EXPECT_EQ(w->edt_expAddNum->value(), 1);
    EXPECT_EQ(w->cb_seller->currentText(), QStringLiteral("全部"));
    for (const char *name : {"R1_tid", "R1_buyer_nick", "R1_FExpress_Name", "R1_FExpress_No", "R1_seller_nick", "R1_FSaleOut_No"})
        EXPECT_GE(ui::ColumnByName(w->grdOrder, QLatin1String(name)), 0) << name;
    // The sale-out number column is shown only on the non-SQLite backend.
    EXPECT_EQ(w->orderBinder->columnVisible(QStringLiteral("R1_FSaleOut_No")), !isSQLite());
    EXPECT_FALSE(w->orderBinder->columnVisible(QStringLiteral("R1_FExpress_BillNo")));

    w->rzpg_top->setCurrentIndex(0);
    EXPECT_FALSE(w->gb_print->isVisible());
    EXPECT_FALSE(w->act_designer->isVisible());
    EXPECT_EQ(w->pnl_top->height(), 38);

    // 查看快递 without a selected order asks for one and does nothing else.
    w->act_ExpView->trigger();
    // Exactly one message and nothing else, so no order lookup or modal window follows.
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("请选择记录!")});

    // Closing writes the settings; the next opening takes them.
    w->edt_expAddNum->setValue(3);
    // The increment and print style 2 are written on close; reopening must read back 3 and PN2.
    w->SetPrintStyle(2);
    w->close();
    w.reset();
    open();
    EXPECT_EQ(w->edt_expAddNum->value(), 3);
    EXPECT_TRUE(w->PN2->isChecked());
    EXPECT_FALSE(w->PN1->isChecked());
}

TEST_P(Workbench, DownloadFillsTheTabsAndThePanel)
{
    // The clock is fixed so that the dialog's date window, and the message texts, do not depend on
    // the day the test runs.
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Json list = Json::array();
    // 120 trades; each one with i % 4 == 0 (0, 4, …, 116) is finished, giving 30 finished and 90
    // waiting. The creation day cycles through 1..28.
    for (int i = 0; i < 120; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, QStringLiteral("2026-11-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toStdString(),
                                 i % 4 == 0 ? "TRADE_FINISHED" : "WAIT_SELLER_SEND_GOODS"));
    // The second trade's message carries a single quote, which must reach the panel unchanged.
    list[1]["buyer_message"] = "请发顺丰 O'Neil";
    Shop shop(WriteShop(dir, list));
    open();
    useShop(shop);
    // The answer is queued before the action, because the dialog is modal and opens inside
    // trigger().
    chooseInDialog(&TFBaseForm_TaobaoList_OrderFilter::rzRB_AllDate, &TFBaseForm_TaobaoList_OrderFilter::rzRB_Trade);
    w->act_OtherDownOrder_->trigger();
    // ASSERT stops the test if the dialog never came, since every check below would then fail for
    // the same reason.
    ASSERT_TRUE(dialogs().allAnswersUsed());
    // The database was empty, so all 120 trades count as new and none as updated.
    EXPECT_EQ(messages().value(0), QStringLiteral("下载订单120条\n\r新增订单120条\n\r更新订单0条"));
    EXPECT_FALSE(w->pnl_download->isVisible());
    EXPECT_FALSE(w->Busy());

    // The list was refreshed on the waiting tab; the other tabs filter by status.
    w->act_search();
    // Tab 1, waiting: 90. Tab 3, finished: 30. Tab 0, all: 120, matching the status split above.
    EXPECT_EQ(w->qryOrder.RecordCount(), 90);
    w->rzpg_top->setCurrentIndex(3);
    EXPECT_EQ(w->qryOrder.RecordCount(), 30);
    w->rzpg_top->setCurrentIndex(0);
    EXPECT_EQ(w->qryOrder.RecordCount(), 120);

    // The current trade's lines, footer and receiver.
    ASSERT_TRUE(w->qryOrder.Locate(QStringLiteral("tid"), QString::number(kTidBase + 1)));
    // Lets the row-change handling fill the item lines, the footer and the receiver panel for the
    // located trade.
    QApplication::processEvents();
    EXPECT_EQ(w->qryOrderList.RecordCount(), 2);
    EXPECT_EQ(w->listBinder->footerText(QStringLiteral("R2_title")), QStringLiteral("合计: 2 行"));
    EXPECT_EQ(w->edt_receiver_name->text(), QStringLiteral("收货人1"));
    EXPECT_EQ(w->edt_buyer_message->toPlainText(), QStringLiteral("请发顺丰 O'Neil"));
    EXPECT_TRUE(w->edt_receiver_name->isReadOnly());
    EXPECT_EQ(w->Btn_ExpEdit->text(), QStringLiteral("修改"));

    // A search that finds nothing empties the panel and the waybill box.
    w->edt_tid->setText(QStringLiteral("没有这个"));
    // RzBitBtn1 runs the search with the filter bar's conditions, including edt_tid.
    QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
    EXPECT_EQ(w->qryOrder.RecordCount(), 0);
    EXPECT_EQ(w->qryOrderList.RecordCount(), 0);
    EXPECT_TRUE(w->edt_receiver_name->text().isEmpty());
    EXPECT_TRUE(w->edt_expno->text().isEmpty());

    // Logistics companies were fetched after the download (the cache was empty).
    db::TUniQuery q(&conn());
    // The logistics table was empty before, so rows here show that the companies were fetched
    // after the download.
    EXPECT_GT(OpenSQL(q, QStringLiteral("select * from t_taologisticscompany")), 0);
}

TEST_P(Workbench, ADownloadCanBeCancelledAfterAPage)
{
    Json list = Json::array();
    // 250 trades; page 1 of a failed download later holds 100, so this makes three pages.
    for (int i = 0; i < 250; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, "2026-11-02 10:00:00"));
    Shop shop(WriteShop(dir, list));
    open();
    useShop(shop);
    QStringList progress;
    // Replaces useShop's answer for sold.get only. Before each page request it records the
    // progress label and checks that the window is busy with its toolbar off, and it presses
    // cancel during the second request.
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m != QStringLiteral("taobao.trades.sold.get"))
            return shop.call(m, items);
        progress << w->lbl_progress->text();
        if (progress.size() == 2)
            QTest::mouseClick(w->btn_cancelDownload, Qt::LeftButton);   // while page 2 is on its way
        EXPECT_TRUE(w->Busy());
        EXPECT_FALSE(w->ToolBar1->isEnabled());
        return shop.call(m, items);
    };
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    chooseInDialog(&TFBaseForm_TaobaoList_OrderFilter::rzRB_AllDate, &TFBaseForm_TaobaoList_OrderFilter::rzRB_SendGoods);
    w->act_OtherDownOrder_->trigger();
    // During the second request the label still reads page 1 of 3: 250 trades at 100 per page,
    // rounded up.
    EXPECT_EQ(progress.value(1), QStringLiteral("第 1 / 3 页"));
    EXPECT_TRUE(messages().value(0).startsWith(QStringLiteral("下载订单200条"))) << messages().value(0).toStdString();
    // Cancelling must give back the toolbar that was disabled during the pages.
    EXPECT_TRUE(w->ToolBar1->isEnabled());
}

TEST_P(Workbench, AFailedPageIsNamedAndNothingElseRuns)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Json list = Json::array();
    for (int i = 0; i < 150; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, "2026-11-02 10:00:00"));
    // The shop fails the sold.get request for page 2 with code 15; page 1 is served normally.
    const Json failures = Json::array({{{"method", "taobao.trades.sold.get"}, {"page_no", 2},
                                        {"error", {{"code", 15}, {"msg", "Remote service error"}}}}});
    Shop shop(WriteShop(dir, list, failures));
    open();
    useShop(shop);
    chooseInDialog(&TFBaseForm_TaobaoList_OrderFilter::rzRB_AllDate, &TFBaseForm_TaobaoList_OrderFilter::rzRB_SendGoods);
    w->act_OtherDownOrder_->trigger();
    // Only the message naming page 2 and the error appears, with no download summary after it.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("第 2 页下载订单失败,错误代码:15,错误信息:Remote service error")});
    EXPECT_FALSE(w->pnl_download->isVisible());
    EXPECT_FALSE(w->Busy());
    // Page 1 is kept and listed; the logistics companies are not fetched after a failure.
    EXPECT_EQ(w->qryOrder.RecordCount(), 100);
    db::TUniQuery q(&conn());
    // Zero rows: after a failed page the logistics companies are not fetched.
    EXPECT_EQ(OpenSQL(q, QStringLiteral("select * from t_taologisticscompany")), 0);

    // A clock behind the last download date is refused before anything is fetched.
    dialogs().clear();
    // The last download date lies after the fixed clock (2026-11-30). GTaoUserID points the window
    // at this row, so act_DownOrder_ refuses before any call.
    exec(QStringLiteral("insert into t_taoUser(user_id,nick,Last_GetDate) values('9','店','2027-01-01 00:00:00')"));
    GTaoUserID = QStringLiteral("9");
    w->act_DownOrder_->trigger();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("您检查操作系统时间是否正确！")});
}

TEST_P(Workbench, DownloadDialogChoices)
{
    // Shop 1 has a last download date; shop 2 has NULL, so it takes the same start as the
    // all-dates case.
    exec(QStringLiteral("insert into t_taoUser(user_id,nick,Last_GetDate) values('1','店一','2026-10-05 08:30:00'),('2','店二',NULL)"));
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 34, 56)));
    open();
    struct Case {
        QString seller;
        QRadioButton *TFBaseForm_TaobaoList_OrderFilter::*time;
        QRadioButton *TFBaseForm_TaobaoList_OrderFilter::*status;
        QString chosen, start, end, code;
    };
    using F = TFBaseForm_TaobaoList_OrderFilter;
    // Worked values with now at 2026-11-30 12:34:56. The last date 2026-10-05 08:30 starts at that
    // day's midnight. No date, or all dates, starts at 2026-08-30. A custom date starts at
    // 2026-11-29. The end is now to the second. "全部" resolves to 店一. Each status button maps to
    // its API code.
    const Case cases[] = {
        {QStringLiteral("店一"), &F::rzRB_LastGetDate, &F::rzRB_SendGoods, QStringLiteral("店一"), QStringLiteral("2026-10-05 00:00:00"),
         QStringLiteral("2026-11-30 12:34:56"), QStringLiteral("WAIT_SELLER_SEND_GOODS")},
        {QStringLiteral("店二"), &F::rzRB_LastGetDate, &F::rzRB_Finished, QStringLiteral("店二"), QStringLiteral("2026-08-30 00:00:00"),
         QStringLiteral("2026-11-30 12:34:56"), QStringLiteral("TRADE_FINISHED")},
        {QStringLiteral("全部"), &F::rzRB_AllDate, &F::rzRB_Trade, QStringLiteral("店一"), QStringLiteral("2026-08-30 00:00:00"),
         QStringLiteral("2026-11-30 12:34:56"), QStringLiteral("ALL_WAIT_PAY")},
        {QStringLiteral("店二"), &F::rzRB_CustomDate, &F::rzRB_Closed, QStringLiteral("店二"), QStringLiteral("2026-11-29 00:00:00"),
         QStringLiteral("2026-11-30 12:34:56"), QStringLiteral("TRADE_CLOSED")},
    };
    for (const Case &c : cases) {
        // The dialog is built directly, as the window would, with the chosen seller and the
        // window's shop query.
        F f(w.get());
        f.Seller = c.seller;
        f.qryshop = &w->qryshop;
        f.show();
        (f.*c.time)->setChecked(true);
        (f.*c.status)->setChecked(true);
        QTest::mouseClick(f.btnSave, Qt::LeftButton);
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_EQ(f.Seller, c.chosen);
        EXPECT_EQ(f.start_created, c.start) << c.seller.toStdString();
        EXPECT_EQ(f.end_created, c.end);
        EXPECT_EQ(f.Status_Type, c.code);
    }
    // Cancel: nothing is downloaded.
    w->loginRunner = [](TFBaseForm_TaobaoList &) { GIsLogin = true; };
    // Any API call after a cancelled dialog throws and fails the test.
    w->topCall = [](const QString &, const QStringList &) -> TTopAnswer { throw std::logic_error("no call expected"); };
    dialogs().expectModal([](QDialog &d) {
        QTest::mouseClick(dynamic_cast<F &>(d).btnCancel, Qt::LeftButton);
        return d.result();
    });
    w->act_OtherDownOrder_->trigger();
    EXPECT_TRUE(dialogs().allAnswersUsed());
    // Cancelling leaves no message: the dialog answer was used and nothing was downloaded.
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

TEST_P(Workbench, LoginWithAScriptedBrowser)
{
    Shop shop(WriteShop(dir, Json::array()));
    // Points OAuth, REST and the redirect at the shop's local server, trusting the shared CA
    // bundle.
    host::TaobaoAppSettings &s = dm().Settings.taobao;
    s.oauthHost = shop.server.baseUrl();
    s.restEndpoint = shop.server.restEndpoint();
    s.redirectUri = shop.server.baseUrl() + QStringLiteral("/callback");
    s.caBundle = SharedCA().caFile();
    ScriptedBrowser *browser = nullptr;
    // Each login window gets a new scripted browser, and browser follows the latest one while that
    // window lives.
    TaobaoBrowserFactory() = [&](QWidget *) {
        auto b = std::make_unique<ScriptedBrowser>();
        browser = b.get();
        return b;
    };
    open();
    QString nickShown;
    // Round 0 logs in without "remember" and round 1 with it, so the token file is written only by
    // the second round.
    for (int round = 0; round < 2; ++round) {
        TFBaseForm_Taobao_Login login(w.get());
        login.onSellerStored = [&](const QString &nick) { w->refreshSeller(nick); nickShown = nick; };
        ASSERT_NE(browser, nullptr);
        // The first address opened is the authorize address built from the settings.
        EXPECT_EQ(browser->visited.value(0), AuthorizeAddress(s));
        EXPECT_TRUE(login.Timer1->isActive());
        EXPECT_EQ(login.Timer1->interval(), 500);
        // Still on Taobao's page: the watch goes on.
        login.TimerTick();
        EXPECT_TRUE(login.Timer1->isActive());
        // The "授权" button's redirect, with the code among other items.
        QString location;
        try {
            // The grant answers with a redirect, which arrives as an HttpError carrying the
            // location. If nothing is thrown, location stays empty.
            shop.http->Get(s.oauthHost + QStringLiteral("/authorize/grant?client_id=") + s.appKey + QStringLiteral("&seller=0&state=1&redirect_uri=")
                           + URLEncode(s.redirectUri, false));
        } catch (const net::HttpError &e) {
            location = e.location();
        }
        // Puts another item before code in the query, so the code is not the first query item.
        browser->current = location.replace(QStringLiteral("?code="), QStringLiteral("?id=240&code="));
        login.chk_remember->setChecked(round == 1);
        login.TimerTick();
        // The tick found the code on the callback address, exchanged it, stopped the timer and set
        // the login flag.
        EXPECT_FALSE(login.Timer1->isActive());
        EXPECT_TRUE(GIsLogin);
        EXPECT_TRUE(login.lbl_result->text().startsWith(QStringLiteral("卖家昵称:[博士软件旗舰店] 所属地址：[")))
            << login.lbl_result->text().toStdString();
        // onSellerStored called refreshSeller, so the seller list now shows the logged-in nick.
        EXPECT_EQ(w->cb_seller->currentText(), QString::fromUtf8(kSeller));
    }
    EXPECT_EQ(nickShown, QString::fromUtf8(kSeller));
    db::TUniQuery q(&conn());
    // Two logins of the same seller leave a single t_taoUser row.
    EXPECT_EQ(OpenSQL(q, QStringLiteral("select * from t_taoUser")), 1);
    // Remembered on the second round; "重新登陆" forgets it and the session.
    EXPECT_EQ(LoadRememberedToken(home()), GTopSession);
    TFBaseForm_Taobao_Login again(w.get());
    // This login window's browser is the one browser now points at; Relogin clears its session
    // once, logs out and deletes the remembered token.
    again.Relogin();
    EXPECT_EQ(browser->cleared, 1);
    EXPECT_FALSE(GIsLogin);
    EXPECT_EQ(LoadRememberedToken(home()), QString());
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(QLatin1Char('|')).toStdString();
}

TEST_P(Workbench, PickerSellersAndRefresh)
{
    // The host's own company, SF, is also in the cache under the same name, which is how the
    // picker's dropping of duplicates is checked.
    exec(QStringLiteral("insert into t_comitem(FID,FTypeID,FNo,FName,FCode) values(1,4,'001','顺丰速运','SF')"));
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,Fcode) values('1','SF','顺丰速运','顺丰速运'),"
                        "('2','YTO','圆通速递','圆通速递'),('3','ZTO','中通快递','中通快递')"));
    exec(QStringLiteral("insert into t_taoUser(user_id,nick) values('1','店一'),('2','店二')"));
    exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,receiver_name,FExpress_No) "
                        "values('1001','WAIT_SELLER_SEND_GOODS','店一','张三','')"));
    open();
    // The host's company first; the cached one of the same name is not listed again.
    QStringList items;
    for (int i = 0; i < w->edt_FExpressName->count(); ++i)
        items << w->edt_FExpressName->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("快递公司"), QStringLiteral("顺丰速运"), QStringLiteral("圆通速递"), QStringLiteral("中通快递")}));
    // Typing a code in lower case narrows the list; closing it brings the whole list back.
    w->edt_FExpressName->lineEdit()->selectAll();
    // Typed in lower case, "sf" still matches the code SF, narrowing the list to one company.
    QTest::keyClicks(w->edt_FExpressName->lineEdit(), QStringLiteral("sf"));
    EXPECT_EQ(w->edt_FExpressName->count(), 1);
    EXPECT_EQ(w->edt_FExpressName->itemText(0), QStringLiteral("顺丰速运"));
    ASSERT_TRUE(testing_input::OpenPopup(w->edt_FExpressName));
    QTest::keyClick(w->edt_FExpressName->view(), Qt::Key_Escape);
    // Closing the popup with Escape restores all four items with 快递公司 first.
    QTest::qWait(20);
    EXPECT_EQ(w->edt_FExpressName->count(), 4);
    EXPECT_EQ(w->edt_FExpressName->itemText(0), QStringLiteral("快递公司"));

    // A nick that is not listed selects nothing new and is still remembered.
    w->refreshSeller(QStringLiteral("店二"));
    // 店二 is in the list, so it becomes the current seller.
    EXPECT_EQ(w->cb_seller->currentText(), QStringLiteral("店二"));
    // The list is filled again; an unknown nick picks nothing in it.
    w->refreshSeller(QStringLiteral("别人的店"));
    // An unknown nick shows 全部, yet GSeller keeps the nick.
    EXPECT_EQ(w->cb_seller->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(w->GSeller, QStringLiteral("别人的店"));

    // A refresh that empties the list hides "修改" and clears the panel.
    w->cb_seller->setCurrentIndex(0);
    // Index 0 lists every seller's orders, here the single one inserted above, which fills the
    // panel.
    ASSERT_EQ(w->qryOrder.RecordCount(), 1);
    EXPECT_EQ(w->edt_receiver_name->text(), QStringLiteral("张三"));
    exec(QStringLiteral("delete from t_taoOrderForm"));
    w->actrefresh();
    EXPECT_EQ(w->qryOrder.RecordCount(), 0);
    // After a refresh that empties the list, 修改 is hidden and the receiver fields are cleared.
    EXPECT_FALSE(w->Btn_ExpEdit->isVisible());
    EXPECT_TRUE(w->edt_receiver_name->text().isEmpty());
}

// The waybill bar's 保存: the company check, the courier's pattern, the number stored with the
// picker's company, and a merged parcel sent to its express record.
TEST_P(Workbench, SavingAWaybillNumber)
{
    // The courier's pattern accepts exactly twelve digits.
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,Fcode,reg_mail_no) "
                        "values('1','SF','顺丰速运','顺丰速运','^[0-9]{12}$')"));
    exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,receiver_name,FExpress_No,FExpress_Name) "
                        "values('2001','WAIT_SELLER_SEND_GOODS','店','李四','','')"));
    open();
    ASSERT_EQ(w->qryOrder.RecordCount(), 1);
    w->grdOrder->selectRow(0);
    w->edt_expno->setText(QStringLiteral(" 123 "));
    // Three presses: no company gives the first message, "123" fails the pattern, and the
    // twelve-digit number is saved. No message follows the save.
    QTest::mouseClick(w->btn_save, Qt::LeftButton);   // no company chosen yet
    w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("顺丰速运")));
    QTest::mouseClick(w->btn_save, Qt::LeftButton);   // the pattern refuses "123"
    w->edt_expno->setText(QStringLiteral("123456789012"));
    QTest::mouseClick(w->btn_save, Qt::LeftButton);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("请选择快递公司!"), QStringLiteral("订单号:2001 快递单号与顺丰速运的单号规则不符,未保存!")}))
        << messages().join(QLatin1Char('|')).toStdString();
    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select FExpress_No, FExpress_Name from t_taoOrderForm where tid='2001'"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FExpress_No")).AsString(), QStringLiteral("123456789012"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FExpress_Name")).AsString(), QStringLiteral("顺丰速运"));

    // A merged parcel is edited in its express record: the question, and no change here.
    exec(QStringLiteral("update t_taoOrderForm set FIsMoreSend=1, FExpress_BillNo='P1' where tid='2001'"));
    w->actrefresh();
    w->grdOrder->selectRow(0);
    dialogs().clear();
    // Answers the question "No", so no express record window opens.
    dialogs().expectQuestion(false);
    w->edt_expno->setText(QStringLiteral("999999999999"));
    QTest::mouseClick(w->btn_save, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("该订单是合并发货,只能在快递单修改\n\r是否链接到快递单?")});
    q.Open();
    // The number from before stays, since a merged order's number is not changed here.
    EXPECT_EQ(q.FieldByName(QStringLiteral("FExpress_No")).AsString(), QStringLiteral("123456789012"));
}

// The login window itself with the real WebEngine view: the stand-in's page, its "授权" button,
// the 500 ms watch, the token, the seller row and the seller list.
TEST_P(Workbench, LoginWindowWithTheRealBrowser)
{
    // Set this variable to skip the test where WebEngine cannot run.
    if (qEnvironmentVariableIsSet("VUZIV_SKIP_WEBENGINE"))
        GTEST_SKIP() << "VUZIV_SKIP_WEBENGINE set";
    Shop shop(WriteShop(dir, Json::array()));
    host::TaobaoAppSettings &s = dm().Settings.taobao;
    s.oauthHost = shop.server.baseUrl();
    s.restEndpoint = shop.server.restEndpoint();
    s.redirectUri = shop.server.baseUrl() + QStringLiteral("/callback");
    s.caBundle = SharedCA().caFile();
    open();
    TFBaseForm_Taobao_Login login(w.get());
    login.onSellerStored = [this](const QString &nick) { w->refreshSeller(nick); };
    login.show();
    // The login window's WebEngine view, found as a child of the window.
    auto *view = login.findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    bool loaded = false;
    // loaded latches true once any load succeeds, so a later failed load cannot reset it.
    QObject::connect(view, &QWebEngineView::loadFinished, view, [&](bool ok) { loaded = loaded || ok; });
    QElapsedTimer t;
    t.start();
    // Up to 30 s for the page, then up to 60 s in all, counted from the same timer, for the login.
    while (!loaded && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(loaded);
    // Presses the page's element with id "authorize", as a user would.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('authorize').click()"));
    while (!GIsLogin && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(GIsLogin);
    EXPECT_FALSE(login.Timer1->isActive());
    EXPECT_TRUE(login.lbl_result->text().startsWith(QStringLiteral("卖家昵称:[博士软件旗舰店]"))) << login.lbl_result->text().toStdString();
    EXPECT_EQ(w->cb_seller->currentText(), QString::fromUtf8(kSeller));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

// One instance per backend from Backends(), named by BackendName.
INSTANTIATE_TEST_SUITE_P(Db, Workbench, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
