// The workbench's Taobao calls driven by mouse and keyboard: an expired authorisation leading to
// the login window and the download going on, the login's outcome, 取消 stopping a call in
// flight, the list after a lost connection, and closing while calls run.

#include "../orders/OrdersTestSupport.h"

#include "platform/host/HostSettings.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Clock.h"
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
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;
using Filter = TFBaseForm_TaobaoList_OrderFilter;

class ScriptedBrowser : public ITaobaoBrowser {
public:
    QWidget *widget() override { return &m_widget; }
    void Navigate(const QString &address) override { current = address; }
    QString CurrentAddress() const override { return current; }
    void ClearSession() override {}
    QString current;
    QWidget m_widget;
};

// A stand-in of the host's main window: it answers the workbench's close request as the host
// does, by asking the workbench to close.
class HostStandIn : public QWidget {
public:
    TFBaseForm_TaobaoList *workbench = nullptr;
    bool closed = false;
    bool event(QEvent *e) override
    {
        if (e->type() == host::HostMessageEvent::eventType()
            && static_cast<host::HostMessageEvent *>(e)->msg == host::MSG_CLOSE_WORKBENCH) {
            if (workbench && !closed)
                closed = workbench->qmClose();
            return true;
        }
        return QWidget::event(e);
    }
};

class TaobaoCalls : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        GIsLogin = false;
        GTopSession.clear();
        GTaoUserID.clear();
        GTaoNick.clear();
        m_factory = TaobaoBrowserFactory();
        TaobaoBrowserFactory() = [this](QWidget *) {
            auto b = std::make_unique<ScriptedBrowser>();
            browser = b.get();
            return b;
        };
    }
    void TearDown() override
    {
        if (w && !w->Busy())
            w->close();
        w.reset();
        GIsLogin = false;
        GTopSession.clear();
        if (m_factory)
            TaobaoBrowserFactory() = m_factory;
        HostFixture::TearDown();
    }
    // Calls go the real way: off the thread, through the settings' endpoint, to the stand-in.
    void pointAt(Shop &shop)
    {
        host::TaobaoAppSettings &s = dm().Settings.taobao;
        s.oauthHost = shop.server.baseUrl();
        s.restEndpoint = shop.server.restEndpoint();
        s.redirectUri = shop.server.baseUrl() + QStringLiteral("/callback");
        s.caBundle = SharedCA().caFile();
    }
    void open()
    {
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->resize(1280, 800);
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    void click(QToolBar *bar, QAction *action) { QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton); }
    // The download dialog answered with all of three months and the trades waiting for shipment.
    void chooseAllWaiting()
    {
        dialogs().expectModal([](QDialog &d) {
            auto &f = dynamic_cast<Filter &>(d);
            f.show();
            QTest::mouseClick(f.rzRB_AllDate, Qt::LeftButton);
            QTest::mouseClick(f.rzRB_SendGoods, Qt::LeftButton);
            QTest::mouseClick(f.btnSave, Qt::LeftButton);
            return f.result();
        });
    }
    // The address the stand-in's "授权" button leads to, with a fresh code.
    QString grantedAddress(Shop &shop)
    {
        const host::TaobaoAppSettings &s = dm().Settings.taobao;
        try {
            shop.http->Get(s.oauthHost + QStringLiteral("/authorize/grant?client_id=") + s.appKey
                           + QStringLiteral("&seller=0&redirect_uri=") + URLEncode(s.redirectUri, false));
        } catch (const net::HttpError &e) {
            return e.location();
        }
        ADD_FAILURE() << "the grant did not redirect";
        return QString();
    }
    QStringList messages()
    {
        QStringList out;
        for (const QString &t : dialogs().texts())
            if (!t.startsWith(QStringLiteral("[modal]")))
                out << t;
        return out;
    }
    int stored()
    {
        db::TUniQuery q(&conn());
        return OpenSQL(q, QStringLiteral("select tid from t_taoOrderForm"));
    }

    TBrowserFactory m_factory;
    ScriptedBrowser *browser = nullptr;
    std::unique_ptr<TFBaseForm_TaobaoList> w;
    QTemporaryDir dir;
};

// A remembered login makes the window logged in from the start; Taobao refusing its token says
// so in Chinese, opens the login window, and the download goes on with the new token.
TEST_P(TaobaoCalls, AnExpiredTokenLeadsToTheLoginAndTheDownloadGoesOn)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Json list = Json::array();
    for (int i = 0; i < 150; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, "2026-11-02 10:00:00"));
    Shop shop(WriteShop(dir, list));
    pointAt(shop);
    exec(QStringLiteral("insert into t_taoUser(user_id,nick) values('9','旧店')"));
    ASSERT_TRUE(SaveRememberedLogin(home(), QStringLiteral("6201revoked"), QStringLiteral("9")));
    open();
    EXPECT_TRUE(GIsLogin);
    EXPECT_EQ(GTaoNick, QStringLiteral("旧店"));
    EXPECT_EQ(GTopSession, QStringLiteral("6201revoked"));

    chooseAllWaiting();
    bool busyDuringLogin = false, rememberTicked = false;
    dialogs().expectModal([&](QDialog &d) {
        auto &login = dynamic_cast<TFBaseForm_Taobao_Login &>(d);
        busyDuringLogin = w->Busy();
        rememberTicked = login.chk_remember->isChecked();
        login.show();
        browser->current = grantedAddress(shop);
        // The 500 ms watch finds the code, logs in and closes the window by itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !login.isVisible(); }, 20000));
        EXPECT_TRUE(login.lbl_result->text().contains(QStringLiteral("您已成功登陆"))) << login.lbl_result->text().toStdString();
        return login.result();
    });
    click(w->ToolBar1, w->act_OtherDownOrder_);
    EXPECT_TRUE(dialogs().allAnswersUsed());
    EXPECT_TRUE(busyDuringLogin);
    const QStringList seen = messages();
    ASSERT_GE(seen.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(seen.value(0), QStringLiteral("淘宝授权已过期或已失效，请重新登陆淘宝。\n(错误代码:27,错误信息:SessionKey非法或已过期)"));
    EXPECT_EQ(seen.value(1), QStringLiteral("下载订单150条\n\r新增订单150条\n\r更新订单0条"));
    EXPECT_EQ(stored(), 150);
    EXPECT_TRUE(GIsLogin);
    EXPECT_EQ(GTaoNick, QString::fromUtf8(kSeller));
    EXPECT_NE(GTopSession, QStringLiteral("6201revoked"));
    // The login window opened with 记住登陆 ticked (the token was remembered), and the new login
    // replaced the refused token: the command line's downloads go on with it.
    EXPECT_TRUE(rememberTicked);
    EXPECT_EQ(LoadRememberedToken(home()), GTopSession);
    EXPECT_FALSE(w->Busy());
}

// Through the test transport: a session refusal whose login window is closed stops the download
// with its reason, and the next download asks for a login first instead of failing again.
TEST_P(TaobaoCalls, ASessionErrorWithoutANewLoginStopsAndTheNextDownloadLogsInFirst)
{
    open();
    GIsLogin = true;
    GTopSession = QStringLiteral("old");
    int calls = 0;
    w->topCall = [&](const QString &, const QStringList &) {
        ++calls;
        return answerOf(R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isv.session-expired","sub_msg":"会话已过期"}})");
    };
    chooseAllWaiting();
    dialogs().expectModal([&](QDialog &d) {
        auto &login = dynamic_cast<TFBaseForm_Taobao_Login &>(d);
        login.show();
        QTest::mouseClick(login.ToolBar1->widgetForAction(login.btn_exit), Qt::LeftButton);
        return login.result();
    });
    click(w->ToolBar1, w->act_OtherDownOrder_);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("淘宝授权已过期或已失效，请重新登陆淘宝。\n(错误代码:15,错误信息:会话已过期)"),
                                       QStringLiteral("淘宝授权已过期，未重新登陆，操作已停止。")}));
    EXPECT_FALSE(GIsLogin);

    // Not logged in now: the next 订单下载 opens the login window before anything else.
    dialogs().clear();
    int logins = 0;
    w->loginRunner = [&](TFBaseForm_TaobaoList &) { ++logins; };
    click(w->ToolBar1, w->act_OtherDownOrder_);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dialogs().allAnswersUsed());
}

// "您已成功登陆" only after the token exchange and the seller lookup worked; then the window
// closes by itself. A code Taobao refuses leaves the window open and nobody logged in, even
// with a token of an earlier login still at hand.
TEST_P(TaobaoCalls, TheLoginSucceedsOnlyWithATokenAndThenCloses)
{
    Shop shop(WriteShop(dir, Json::array()));
    pointAt(shop);
    open();
    GTopSession = QString::fromUtf8(kToken);   // an earlier login's, still valid at Taobao
    dialogs().expectModal([&](QDialog &d) {
        auto &login = dynamic_cast<TFBaseForm_Taobao_Login &>(d);
        login.show();
        browser->current = dm().Settings.taobao.redirectUri + QStringLiteral("?code=not-a-code&state=1");
        EXPECT_TRUE(QTest::qWaitFor([&] { return login.lbl_result->text().startsWith(QStringLiteral("登陆失败")); }, 20000));
        EXPECT_FALSE(login.lbl_result->text().contains(QStringLiteral("成功"))) << login.lbl_result->text().toStdString();
        EXPECT_TRUE(login.isVisible());
        EXPECT_FALSE(GIsLogin);
        QTest::mouseClick(login.ToolBar1->widgetForAction(login.btn_exit), Qt::LeftButton);
        return login.result();
    });
    click(w->ToolBar1, w->act_TaoShop);
    EXPECT_FALSE(GIsLogin);
    EXPECT_TRUE(dialogs().allAnswersUsed());

    dialogs().expectModal([&](QDialog &d) {
        auto &login = dynamic_cast<TFBaseForm_Taobao_Login &>(d);
        login.show();
        browser->current = grantedAddress(shop);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !login.isVisible(); }, 20000));
        EXPECT_TRUE(login.lbl_result->text().contains(QStringLiteral("您已成功登陆"))) << login.lbl_result->text().toStdString();
        return login.result();
    });
    click(w->ToolBar1, w->act_TaoShop);
    EXPECT_TRUE(GIsLogin);
    EXPECT_EQ(w->cb_seller->currentText(), QString::fromUtf8(kSeller));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(QLatin1Char('|')).toStdString();
}

// 取消 stops the page on its way, not only the pages after it: the stand-in takes 20 s to answer.
TEST_P(TaobaoCalls, CancelStopsTheCallInFlight)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Json list = Json::array({MakeTrade(kTidBase, 0, "2026-11-02 10:00:00")});
    Shop shop(WriteShop(dir, list), {QStringLiteral("--delay-ms"), QStringLiteral("20000")});
    pointAt(shop);
    open();
    GIsLogin = true;
    GTopSession = QString::fromUtf8(kToken);
    chooseAllWaiting();
    QTimer::singleShot(500, w.get(), [this] {
        EXPECT_TRUE(w->pnl_download->isVisible());
        QTest::mouseClick(w->btn_cancelDownload, Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    click(w->ToolBar1, w->act_OtherDownOrder_);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("下载订单0条\n\r已取消，其余页未下载")});
    EXPECT_EQ(stored(), 0);
    EXPECT_FALSE(w->Busy());
    EXPECT_TRUE(w->ToolBar1->isEnabled());
}

// A connection lost on page 2: the message names the page, and page 1 is listed.
TEST_P(TaobaoCalls, ALostConnectionStillListsTheStoredPages)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Json list = Json::array();
    for (int i = 0; i < 150; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, "2026-11-02 10:00:00"));
    Shop shop(WriteShop(dir, list));
    open();
    GIsLogin = true;
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.trades.sold.get") && items.contains(QStringLiteral("&page_no=2")))
            throw net::HttpError(QStringLiteral("网络请求失败（传输失败）：GET https://127.0.0.1/router/rest"), net::HttpError::Kind::Transport);
        return shop.call(m, items);
    };
    chooseAllWaiting();
    click(w->ToolBar1, w->act_OtherDownOrder_);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().value(0).startsWith(QStringLiteral("第 2 页下载订单失败,之前的页已保存:网络请求失败"))) << messages().value(0).toStdString();
    EXPECT_EQ(w->qryOrder.RecordCount(), 100);
    EXPECT_FALSE(w->Busy());
}

// Ctrl+Q while the logistics companies are fetched after a download: the window is busy, so it
// asks instead of going under the running call. "No" goes on; "Yes" closes once the call is done.
TEST_P(TaobaoCalls, CtrlQDuringTheLogisticsRefreshAsksAndClosesOnlyAfterTheCall)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Shop shop(WriteShop(dir, Json::array({MakeTrade(kTidBase, 0, "2026-11-02 10:00:00")})));
    open();
    HostStandIn hostWindow;
    hostWindow.workbench = w.get();
    const int handle = host::RegisterWindow(&hostWindow);
    w->FMainHandle = std::uint32_t(handle);
    GIsLogin = true;
    bool answer = false;
    bool busyInCall = false;
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.companies.get")) {
            busyInCall = w->Busy();
            dialogs().expectQuestion(answer);
            // The download dialog had the focus last.
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
            w->grdOrder->setFocus();
            QTest::keyClick(w->grdOrder, Qt::Key_Q, Qt::ControlModifier);
            // What the call's event loop would deliver meanwhile.
            QApplication::processEvents();
            EXPECT_FALSE(hostWindow.closed);
        }
        return shop.call(m, items);
    };
    for (bool yes : {false, true}) {
        answer = yes;
        exec(QStringLiteral("delete from t_taologisticscompany"));
        dialogs().clear();
        chooseAllWaiting();
        click(w->ToolBar1, w->act_OtherDownOrder_);
        EXPECT_TRUE(busyInCall);
        EXPECT_TRUE(dialogs().allAnswersUsed());
        EXPECT_TRUE(dialogs().texts().contains(QStringLiteral("正在下载淘宝订单，是否取消并关闭？")))
            << dialogs().texts().join(QLatin1Char('|')).toStdString();
        db::TUniQuery q(&conn());
        EXPECT_GT(OpenSQL(q, QStringLiteral("select * from t_taologisticscompany")), 0);
        if (!yes) {
            QTest::qWait(300);
            EXPECT_FALSE(hostWindow.closed);
            EXPECT_TRUE(w->isVisible());
        }
    }
    // After "Yes" the window asks the host to close it once the run has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hostWindow.closed; }, 5000));
    host::UnregisterWindow(handle);
    w.release();   // closed by qmClose, deleted by the event loop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Db, TaobaoCalls, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
