// A run of Taobao calls against the stand-in: one connection for the whole run, the download's
// progress and a cancel between pages, a cancel of the call in flight, the two ways of waiting,
// and the refused authorisation handled in one place.
#include "../orders/OrdersTestSupport.h"

#include "common/DBFun.h"
#include "platform/db/UniQuery.h"
#include "platform/host/HostSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Clock.h"
#include "orders/TradeStore.h"
#include "taobao/TaobaoCalls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using namespace testing_orders;

host::TaobaoAppSettings settingsOf(const Shop &shop)
{
    host::TaobaoAppSettings s;
    s.restEndpoint = shop.server.restEndpoint();
    s.caBundle = SharedCA().caFile();
    return s;
}

// The client ports of the REST calls the stand-in logged, in order.
std::vector<int> peerPorts(const Shop &shop)
{
    std::vector<int> ports;
    for (const auto &line : shop.server.requests())
        if (line.value("path", std::string()) == "/router/rest")
            ports.push_back(line.value("peer_port", 0));
    return ports;
}

const QStringList kCompaniesItems = {QStringLiteral("&fields=id,code,name,reg_mail_no")};

struct LoginState {
    LoginState()
    {
        GTopSession = QString::fromUtf8(kToken);
        GIsLogin = true;
    }
    ~LoginState()
    {
        GTopSession.clear();
        GIsLogin = false;
    }
};

// Every call of a run shares its client, so they travel on one connection; the next run has a
// client of its own. The token is the login's at each call unless the run was given one.
TEST(TaobaoCallsRun, OneClientPerRun)
{
    QTemporaryDir dir;
    Shop shop(WriteShop(dir, Json::array()));
    LoginState login;
    for (TCallWait wait : {TCallWait::InCaller, TCallWait::OffThread}) {
        const size_t before = peerPorts(shop).size();
        {
            TTaobaoCalls first(settingsOf(shop), wait);
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(first.Call(QStringLiteral("taobao.logistics.companies.get"), kCompaniesItems).ok());
            TTaobaoCalls second(settingsOf(shop), wait);
            second.SetToken(QStringLiteral("6201no0such0token"));
            EXPECT_EQ(second.Send(QStringLiteral("taobao.logistics.companies.get"), kCompaniesItems).errorCode, 27);
        }
        const std::vector<int> ports = peerPorts(shop);
        ASSERT_EQ(ports.size(), before + 4);
        EXPECT_GT(ports[before], 0);
        EXPECT_EQ(ports[before + 1], ports[before]);
        EXPECT_EQ(ports[before + 2], ports[before]);
        EXPECT_NE(ports[before + 3], ports[before]);
    }
}

// A refused authorisation, as the command line (no handler) and the window (a login that works,
// one that is given up, one whose new token is refused too) meet it; other failures are answers.
TEST(TaobaoCallsRun, SessionErrorsAreMappedOnce)
{
    QTemporaryDir dir;
    Shop shop(WriteShop(dir, Json::array()), {QStringLiteral("--fail-method"), QStringLiteral("taobao.logistics.address.search")});
    struct Case {
        const char *name;
        bool handler;
        const char *tokenAfterLogin;   // nullptr: the handler gives up
        int calls;                     // REST calls made
        bool ok;
    };
    const Case cases[] = {
        {"no handler", false, nullptr, 1, false},
        {"login works", true, kToken, 2, true},
        {"login given up", true, nullptr, 1, false},
        {"new token refused too", true, "6201still0wrong", 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GTopSession = QStringLiteral("6201revoked");
        GIsLogin = true;
        const size_t before = shop.server.requests().size();
        TTaobaoCalls calls(settingsOf(shop), TCallWait::InCaller);
        int asked = 0;
        QString said;
        if (c.handler)
            calls.SetSessionHandler([&](const TTopAnswer &refused) {
                ++asked;
                said = SessionErrorText(refused);
                EXPECT_FALSE(GIsLogin);
                if (!c.tokenAfterLogin)
                    return false;
                GTopSession = QString::fromUtf8(c.tokenAfterLogin);
                GIsLogin = true;
                return true;
            });
        try {
            const TTopAnswer answer = calls.Call(QStringLiteral("taobao.logistics.companies.get"), kCompaniesItems);
            EXPECT_TRUE(c.ok);
            EXPECT_TRUE(answer.ok()) << answer.text.toStdString();
            EXPECT_TRUE(GIsLogin);
        } catch (const TTopSessionError &e) {
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(e.message(), QStringLiteral("淘宝授权已过期或已失效，请重新登陆淘宝。\n(错误代码:27,错误信息:SessionKey非法或已过期)"));
            EXPECT_FALSE(GIsLogin);
        }
        EXPECT_EQ(asked, c.handler ? 1 : 0);
        if (c.handler) {
            EXPECT_TRUE(said.startsWith(QStringLiteral("淘宝授权已过期或已失效"))) << said.toStdString();
        }
        EXPECT_EQ(shop.server.requests().size() - before, size_t(c.calls));
    }

    // A failure that is not about the authorisation is the caller's answer to read.
    GTopSession = QString::fromUtf8(kToken);
    TTaobaoCalls calls(settingsOf(shop), TCallWait::InCaller);
    calls.SetSessionHandler([](const TTopAnswer &) -> bool { throw std::logic_error("no login expected"); });
    const TTopAnswer failed = calls.Call(QStringLiteral("taobao.logistics.address.search"), {QStringLiteral("&rdef=send_def")});
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(IsSessionError(failed));
    GTopSession.clear();
    GIsLogin = false;
}

// Off the thread the caller's event loop runs while the call is on its way and the answer comes
// back on the calling thread; in the caller's thread nothing else runs meanwhile. A cancel stops
// a read in flight at once, while a call that changes something at Taobao is answered.
TEST(TaobaoCallsRun, WaitingAndCancelInFlight)
{
    QTemporaryDir dir;
    Shop shop(WriteShop(dir, Json::array()), {QStringLiteral("--delay-ms"), QStringLiteral("1000")});
    LoginState login;
    for (TCallWait wait : {TCallWait::InCaller, TCallWait::OffThread}) {
        SCOPED_TRACE(wait == TCallWait::InCaller ? "in caller" : "off thread");
        TTaobaoCalls calls(settingsOf(shop), wait);
        bool ticked = false;
        QTimer::singleShot(100, [&] { ticked = true; });
        const TTopAnswer answer = calls.Call(QStringLiteral("taobao.logistics.companies.get"), kCompaniesItems);
        EXPECT_TRUE(answer.ok());
        EXPECT_EQ(ticked, wait == TCallWait::OffThread);
        QCoreApplication::processEvents();
    }

    TTaobaoCalls calls(settingsOf(shop), TCallWait::OffThread);
    QTimer::singleShot(150, [&] { calls.Cancel(); });
    QElapsedTimer t;
    t.start();
    try {
        calls.Call(QStringLiteral("taobao.logistics.companies.get"), kCompaniesItems);
        ADD_FAILURE() << "the read was not stopped";
    } catch (const net::HttpError &e) {
        EXPECT_TRUE(e.cancelled()) << e.what();
    }
    EXPECT_LT(t.elapsed(), 800);   // well before the answer
    EXPECT_TRUE(calls.Cancelled());
    EXPECT_FALSE(calls.Progress(1, 2, QString()));
    // A write of the cancelled run still gets its answer.
    t.restart();
    const TTopAnswer sent = calls.Call(QStringLiteral("taobao.logistics.address.add"),
                                       {QStringLiteral("&contact_name=王建国"), QStringLiteral("&province=浙江省"),
                                        QStringLiteral("&city=杭州市"), QStringLiteral("&addr=文三路478号")});
    EXPECT_GE(t.elapsed(), 950);
    EXPECT_FALSE(sent.text.isEmpty());
}

class TaobaoCallsDownload : public testing_support::HostFixture {
protected:
    int stored()
    {
        db::TUniQuery q(&conn());
        return OpenSQL(q, QStringLiteral("select tid from t_taoOrderForm"));
    }
    QTemporaryDir dir;
};

// The download tells each stored page (page of pages, and a line with the window and the count);
// a cancel from the progress hook ends it after that page, whole pages kept, no page asked after.
TEST_P(TaobaoCallsDownload, ProgressAndCancelBetweenPages)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 11, 30), QTime(12, 0)));
    Json list = Json::array();
    const QDateTime first(QDate(2026, 11, 2), QTime(10, 0));
    for (int i = 0; i < 250; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, first.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
    Shop shop(WriteShop(dir, list));
    LoginState login;
    using Seen = std::tuple<int, int, QString>;
    for (int cancelAfter : {0, 1}) {
        SCOPED_TRACE(cancelAfter);
        exec(QStringLiteral("delete from t_taoOrderList"));
        exec(QStringLiteral("delete from t_taoOrderForm"));
        const size_t before = shop.server.requests().size();
        TTaobaoCalls calls(settingsOf(shop), TCallWait::OffThread);
        std::vector<Seen> seen;
        calls.SetProgressHook([&](int done, int total, const QString &text) {
            seen.emplace_back(done, total, text);
            if (done == cancelAfter)
                calls.Cancel();
        });
        const TDownloadResult r = DownloadTrades(calls, conn(), isSQLite(), QStringLiteral("WAIT_SELLER_SEND_GOODS"),
                                                       QStringLiteral("2026-09-01 00:00:00"), QStringLiteral("2026-11-30 12:00:00"));
        if (cancelAfter == 0) {
            // Page 2 asks from the second of page 1's oldest trade on, which is not stored twice.
            EXPECT_FALSE(r.cancelled);
            EXPECT_EQ(seen, (std::vector<Seen>{{1, 3, QStringLiteral("时段 1 / 1, 第 1 / 3 页, 100 条")},
                                               {2, 3, QStringLiteral("时段 1 / 1, 第 2 / 3 页, 199 条")},
                                               {3, 3, QStringLiteral("时段 1 / 1, 第 3 / 3 页, 250 条")}}));
            EXPECT_EQ(stored(), 250);
            EXPECT_EQ(shop.server.requests().size() - before, 3u);
        } else {
            EXPECT_TRUE(r.cancelled);
            EXPECT_EQ(seen, (std::vector<Seen>{{1, 3, QStringLiteral("时段 1 / 1, 第 1 / 3 页, 100 条")}}));
            EXPECT_EQ(r.stored, 100);
            EXPECT_EQ(stored(), 100);
            EXPECT_EQ(shop.server.requests().size() - before, 1u);
        }
        EXPECT_EQ(calls.DownloadProgress().page, cancelAfter == 0 ? 3 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Db, TaobaoCallsDownload, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
