// The REST client against the local Taobao stand-in over HTTPS with a test CA.
#include "FakeTaobaoServer.h"

#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "taobao/SellerAddress.h"
#include "taobao/cvTaobaoFun.h"
#include "taobao/cvTaobaoTrades.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

// gtest finds PrintTo by argument-dependent lookup, so it has to live in the namespace that
// QString is declared in. Placed there, failing EXPECT_EQ on QStrings print the text in quotes
// instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using testing_taobao::FakeTaobaoServer;
using testing_taobao::TestCA;

namespace {

// Every call made through context() carries this token. Several tests search error texts, the
// request log and the raw log for it, to prove that it is masked wherever it could appear.
const QString kToken = QStringLiteral("6201demo0seller0one0000000000000000000001");   // first sample seller
const QString kSecret = QStringLiteral("5cd624073510c9bd2b5e6b7a5fd22415");
// Goes percent-encoded into the authorize and grant addresses and unencoded into the token form.
// The Location of the grant's redirect must start with this value followed by "?code=".
const QString kRedirect = QStringLiteral("https://vuziv.example.com/taobao/callback");

// Per-test fixture. The two test CAs live for the whole suite, while each test gets a fresh
// fixture and so its own lazily made HTTP client. Any progress hook set on that client lasts until
// the test ends.
class TaobaoClient : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so ca and otherCa exist before any http() or
    // FakeTaobaoServer needs them. otherCa is only used to sign a server the client must refuse.
    static void SetUpTestSuite()
    {
        ca = new TestCA;
        otherCa = new TestCA;
    }
    // Deletes both CAs after the last test and nulls the pointers, so a later suite cannot reach
    // freed CAs through them.
    static void TearDownTestSuite()
    {
        delete ca;
        delete otherCa;
        ca = otherCa = nullptr;
    }

    // Creates the client on first use and returns the same one afterwards. Every context() call
    // and every direct Get or Post in a test therefore shares one client, its options and its
    // hook. It trusts only ca's bundle, with a 3 s connect limit and a 10 s total limit.
    net::THttpClient &http()
    {
        if (!m_http) {
            net::HttpOptions o;
            o.caBundle = ca->caFile();
            o.connectTimeoutMs = 3000;
            o.totalTimeoutMs = 10000;
            m_http = std::make_unique<net::THttpClient>(o);
        }
        return *m_http;
    }
    // Pairs the server's REST endpoint with a token and the fixture's client. The context holds a
    // pointer to m_http, so it must not outlive the fixture. The token defaults to kToken; tests
    // pass other tokens for the bad-token and OAuth cases.
    TTopContext context(const FakeTaobaoServer &server, const QString &token = kToken)
    {
        return TTopContext{server.restEndpoint(), token, &http()};
    }
    // Runs f, expects an HttpError, and checks its text names the address but no secret.
    template <typename F>
    std::string expectTransportError(F f, const QString &where)
    {
        // Only net::HttpError is caught here. Any other exception leaves the test and gtest
        // reports it as an error. A call that returns normally adds a failure and yields an empty
        // string, so the caller's later find() checks fail as well.
        try {
            f();
        } catch (const net::HttpError &e) {
            const std::string text = e.what();
            // The error text must name the address it failed on, so that a user can tell which
            // server was meant.
            EXPECT_NE(text.find(where.toStdString()), std::string::npos) << text;
            // The literal "access_token" is checked too, so even the name of the query parameter
            // must be kept out of the text, not just its value.
            for (const QString &secret : {kToken, kSecret, QStringLiteral("access_token")})
                EXPECT_EQ(text.find(secret.toStdString()), std::string::npos) << text;
            return text;
        }
        ADD_FAILURE() << "no transport error";
        return {};
    }

    // Shared by all tests and owned by the suite hooks above. A test must never delete either of
    // them.
    static TestCA *ca;
    static TestCA *otherCa;
    // Null until http() is first called. It is destroyed with the fixture after the test's
    // servers, which are locals of the test body.
    std::unique_ptr<net::THttpClient> m_http;
};

// Static members need one definition outside the class. They stay null until SetUpTestSuite runs.
TestCA *TaobaoClient::ca = nullptr;
TestCA *TaobaoClient::otherCa = nullptr;

TEST_F(TaobaoClient, DownloadCallReachesTheServerSortedAndEncoded)
{
    FakeTaobaoServer server(ca);
    const QStringList own = {
        QStringLiteral("&fields=tid,status,payment,buyer_message,orders.oid,orders.title"),
        QStringLiteral("&status=WAIT_SELLER_SEND_GOODS"),
        QStringLiteral("&start_created=2026-09-01 00:00:00"), QStringLiteral("&end_created=2026-12-01 00:00:00")};
    // The method's own parameters are given as "&key=value" strings. CallTop adds the system
    // parameters (method, v, format, access_token), which the log check below verifies.
    const TTopAnswer answer = CallTop(context(server), QStringLiteral("taobao.trades.sold.get"), own);
    ASSERT_TRUE(answer.ok()) << answer.text.toStdString();
    // Format takes a dotted path between percent signs and returns the value as text, here
    // converted to int.
    const int total = answer.Format("%trades_sold_get_response.total_results%").toInt();
    const TSuperArray trades = answer.json.O("trades_sold_get_response.trades.trade").AsArray();
    EXPECT_GT(total, 0);
    // Without a page_size the page holds at most 40 trades. With 25 matching trades it would hold
    // 25; with 300 it holds 40.
    EXPECT_EQ(trades.Length(), std::min(total, 40));   // Taobao's default page size
    for (int i = 0; i < trades.Length(); ++i) {
        EXPECT_EQ(trades[i].Format("%status%"), QStringLiteral("WAIT_SELLER_SEND_GOODS"));
        // Trade ids are 19-character strings.
        EXPECT_EQ(trades[i].Format("%tid%").size(), 19);
        EXPECT_EQ(trades[i].O("payment").DataType(), TSuperType::stString);   // prices as strings
        // Orders are read back as text through Format and parsed again, so every trade must carry
        // a nested order list with at least one entry.
        EXPECT_GE(ParseString(trades[i].Format("%orders%")).O("order").AsArray().Length(), 1);
    }

    const auto log = server.requests();
    // Exactly one request: the client neither retried nor made any extra call.
    ASSERT_EQ(log.size(), 1u);
    const auto &p = log[0]["params"];
    EXPECT_EQ(p["method"], "taobao.trades.sold.get");
    EXPECT_EQ(p["v"], "2.0");
    EXPECT_EQ(p["format"], "json");
    EXPECT_EQ(p["start_created"], "2026-09-01 00:00:00");
    EXPECT_EQ(p["access_token"], "***");
    EXPECT_FALSE(server.rawLog().contains(kToken.toUtf8()));
}

// Whatever a value holds, Taobao reads the value that was given: every value the plug-in sends
// (waybill number, trade id, the address book's fields, the download's dates and status) goes
// through the call form once and is compared with the stand-in's request log.
TEST_F(TaobaoClient, EveryValueReachesTaobaoAsGiven)
{
    FakeTaobaoServer server(ca);
    const QString hostile = QStringLiteral("EA'1+2%41\"CN &=#;x ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("%2B+");
    // Returns the params of the first logged request with this method. If there is none, it
    // reports a failure and returns an empty object, so the checks that follow fail by key instead
    // of crashing.
    auto sent = [&](const char *method) {
        for (const auto &line : server.requests())
            if (line.value("method", std::string()) == method)
                return line["params"];
        ADD_FAILURE() << "no call of " << method;
        return nlohmann::json::object();
    };
    // A key that is absent reads as "<missing>", which cannot match any expected value. A dropped
    // parameter therefore shows in the message rather than comparing as empty.
    auto value = [](const nlohmann::json &params, const char *key) {
        return QString::fromStdString(params.value(key, std::string("<missing>")));
    };
    // Captures server by reference and goes through context(), so every call here uses kToken and
    // the fixture's shared client. The same lambda is handed to AddSellerAddress as its transport.
    auto call = [&](const QString &method, const QStringList &items) { return CallTop(context(server), method, items); };

    // Shipment: the waybill number and the trade id.
    call(QStringLiteral("taobao.logistics.offline.send"),
         {QStringLiteral("&tid=") + hostile, QStringLiteral("&out_sid=") + hostile, QStringLiteral("&company_code=ZTO"),
          QStringLiteral("&sender_id=") + hostile, QStringLiteral("&cancel_id=1")});
    // Only the three fields built from hostile are compared. company_code and cancel_id are plain
    // values.
    const auto send = sent("taobao.logistics.offline.send");
    for (const char *key : {"tid", "out_sid", "sender_id"})
        EXPECT_EQ(value(send, key), hostile) << key;

    // The address book: every field of the company as the call builds them.
    TSellerCompany company;
    // Each field mixes fixed text with hostile, so a mix-up between two fields would also show.
    company.FContactMan = QStringLiteral("王") + hostile;
    company.FAddress = QStringLiteral("文三路 1+2 号") + hostile;
    company.FPostCode = QStringLiteral("31%30") + hostile;
    company.FTel = QStringLiteral("+86 571") + hostile;
    company.FPhone = QStringLiteral("+86 138") + hostile;
    company.FProvinceName = QStringLiteral("浙江省") + hostile;
    company.FCityName = QStringLiteral("杭州市") + hostile;
    company.FDistrictName = QStringLiteral("西湖区") + hostile;
    // AddSellerAddress builds the parameter list from the company and sends it through call.
    // done() reports that the add went through.
    EXPECT_TRUE(AddSellerAddress(call, company).done());
    const auto add = sent("taobao.logistics.address.add");
    EXPECT_EQ(value(add, "contact_name"), company.FContactMan);
    EXPECT_EQ(value(add, "addr"), company.FAddress);
    EXPECT_EQ(value(add, "zip_code"), company.FPostCode);
    EXPECT_EQ(value(add, "phone"), company.FTel);
    EXPECT_EQ(value(add, "mobile_phone"), company.FPhone);
    EXPECT_EQ(value(add, "province"), company.FProvinceName);
    EXPECT_EQ(value(add, "city"), company.FCityName);
    EXPECT_EQ(value(add, "country"), company.FDistrictName);
    // get_def is set by the call itself, not taken from the company.
    EXPECT_EQ(value(add, "get_def"), QStringLiteral("true"));

    // The download: dates as written, the status (refused by Taobao, but read as sent).
    call(QStringLiteral("taobao.trades.sold.get"),
         TradesRequestItems(hostile, QStringLiteral("2026-09-01 00:00:00"), QStringLiteral("2026-12-01 23:59:59"), 2, 100));
    // TradesRequestItems built the items from the status, the two dates and the two numbers. Only
    // page_no's value, 2, is checked among the numbers.
    const auto trades = sent("taobao.trades.sold.get");
    EXPECT_EQ(value(trades, "status"), hostile);
    EXPECT_EQ(value(trades, "start_created"), QStringLiteral("2026-09-01 00:00:00"));
    EXPECT_EQ(value(trades, "end_created"), QStringLiteral("2026-12-01 23:59:59"));
    EXPECT_EQ(value(trades, "page_no"), QStringLiteral("2"));
    // Only the start of the field list is fixed here, so fields may be added at its end without
    // breaking this test.
    EXPECT_TRUE(value(trades, "fields").startsWith(QStringLiteral("seller_memo,buyer_message,")));
}

TEST_F(TaobaoClient, ErrorAnswersKeepTaobaosShape)
{
    FakeTaobaoServer server(ca);
    const TTopAnswer badToken = CallTop(context(server, QStringLiteral("not-a-token")), QStringLiteral("taobao.trades.sold.get"),
                                        {QStringLiteral("&fields=tid")});
    EXPECT_EQ(badToken.errorCode, 27);
    EXPECT_FALSE(badToken.Format("%error_response.msg%").isEmpty());

    // An unknown method name gives code 22.
    const TTopAnswer unknown = CallTop(context(server), QStringLiteral("taobao.no.such.method"), {});
    EXPECT_EQ(unknown.errorCode, 22);

    // taobao.trade.get without tid gives code 40, and the sub_code names the missing parameter
    // after a colon.
    const TTopAnswer missing = CallTop(context(server), QStringLiteral("taobao.trade.get"), {QStringLiteral("&fields=status")});
    EXPECT_EQ(missing.errorCode, 40);
    EXPECT_EQ(missing.Format("%error_response.sub_code%"), QStringLiteral("isv.missing-parameter:tid"));

    // Shipping refusals: unknown company, empty waybill number, then a trade no longer waiting.
    const TTopAnswer waiting = CallTop(context(server), QStringLiteral("taobao.trades.sold.get"),
                                       {QStringLiteral("&fields=tid"), QStringLiteral("&status=WAIT_SELLER_SEND_GOODS")});
    // Takes the first waiting trade. The send below changes its state, so the order of the calls
    // that follow matters.
    const QString tid = waiting.json.O("trades_sold_get_response.trades.trade").AsArray()[0].Format("%tid%");
    ASSERT_EQ(tid.size(), 19);
    // The trade id stays fixed while the company code and waybill vary. sender_id and cancel_id
    // are sent empty.
    auto send = [&](const QString &company, const QString &waybill) {
        return CallTop(context(server), QStringLiteral("taobao.logistics.offline.send"),
                       {QStringLiteral("&tid=") + tid, QStringLiteral("&out_sid=") + waybill,
                        QStringLiteral("&company_code=") + company, QStringLiteral("&sender_id="), QStringLiteral("&cancel_id=")});
    };
    // An unknown company code must be refused with code 15 before the trade changes state,
    // otherwise the later successful send would fail.
    const TTopAnswer badCompany = send(QStringLiteral("NOPE"), QStringLiteral("SF1234567890123"));
    EXPECT_EQ(badCompany.errorCode, 15);
    EXPECT_FALSE(badCompany.Format("%error_response.sub_msg%").isEmpty());
    // An empty waybill number is refused too, with any non-zero code. Like the refusal above, it
    // must leave the trade waiting.
    EXPECT_NE(send(QStringLiteral("SF"), QString()).errorCode, 0);
    // The one accepted send. It moves the trade to WAIT_BUYER_CONFIRM_GOODS, which the next query
    // confirms.
    const TTopAnswer sent = send(QStringLiteral("SF"), QStringLiteral("123456789012"));
    ASSERT_TRUE(sent.ok()) << sent.text.toStdString();
    EXPECT_EQ(sent.Format("%logistics_offline_send_response.shipping.is_success%"), QStringLiteral("true"));
    const TTopAnswer status = CallTop(context(server), QStringLiteral("taobao.trade.get"),
                                      {QStringLiteral("&fields=status"), QStringLiteral("&tid=") + tid});
    EXPECT_EQ(status.Format("%trade_get_response.trade.status%"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
    // The same send again is refused with 15 because the trade is no longer waiting for shipment.
    const TTopAnswer again = send(QStringLiteral("SF"), QStringLiteral("123456789012"));
    EXPECT_EQ(again.errorCode, 15);
}

TEST_F(TaobaoClient, AnswerThatIsNotJsonIsAFailedCall)
{
    FakeTaobaoServer server(ca, {QStringLiteral("--non-json-method"), QStringLiteral("taobao.logistics.companies.get")});
    const TTopAnswer answer = CallTop(context(server), QStringLiteral("taobao.logistics.companies.get"),
                                      {QStringLiteral("&fields=id,code,name,reg_mail_no")});
    // A readable HTTP answer that cannot be parsed is a failed call, not a transport error, so
    // CallTop returns instead of throwing.
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(answer.errorCode, TopNotJsonCode);
    // json is empty, while text keeps the raw body. The 502 page's wording is still there for the
    // user to see.
    EXPECT_FALSE(answer.json);
    EXPECT_TRUE(answer.text.contains(QStringLiteral("502 Bad Gateway")));
    // With no JSON, Format yields an empty string instead of failing.
    EXPECT_EQ(answer.Format("%error_response.msg%"), QString());
}

TEST_F(TaobaoClient, RefusedConnectionIsATransportError)
{
    // A port that was free a moment ago and has no listener now.
    int port = 0;
    {
        // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then
        // reports. The socket is closed without ever listening, so a connection to that port is
        // refused.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        ::close(s);
    }
    const QString endpoint = QStringLiteral("https://127.0.0.1:%1/router/rest?").arg(port);
    const std::string text = expectTransportError(
        [&] { CallTop(TTopContext{endpoint, kToken, &http()}, QStringLiteral("taobao.user.seller.get"), {QStringLiteral("&fields=nick")}); },
        QStringLiteral("https://127.0.0.1:%1/router/rest").arg(port));
    // The text must also carry the client's wording for a connection that could not be made.
    EXPECT_NE(text.find("无法连接"), std::string::npos) << text;
}

// An answer that never ends, plain or packed, is cut at the client's limit (of decoded bytes)
// and raised as a transport failure long before the time-out.
TEST_F(TaobaoClient, AnAnswerPastTheLimitIsRefused)
{
    // Eight MiB of zeros packed into a few kB of deflate ("deflate" is the zlib format).
    const QByteArray packed = qCompress(QByteArray(8 << 20, '0'), 9).mid(4);
    // The packed body must stay small, so the client's limit is reached by decoding and not by the
    // bytes on the wire. qCompress puts a 4-byte length before the zlib stream, and mid(4) drops
    // it.
    ASSERT_LT(packed.size(), 64 * 1024);
    // A raw HTTP answer served by a one-shot thread. endless repeats the body until the client
    // hangs up; otherwise it is sent once.
    struct Case {
        const char *name;
        QByteArray head;
        QByteArray body;
        bool endless;
    } cases[] = {
        {"endless plain", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", QByteArray(64 * 1024, ' '), true},
        {"packed", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: deflate\r\nContent-Length: "
                       + QByteArray::number(packed.size()) + "\r\n\r\n",
         packed, false},
    };
    // Each case gets its own listener, thread and client, so a hang in one case cannot leak into
    // the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Plain HTTP on a kernel-chosen loopback port. The client below is built without a CA,
        // which is fine because no TLS is used.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        // Serves exactly one connection: reads the request once, then sends the head and body.
        // MSG_NOSIGNAL keeps a client hang-up from raising SIGPIPE and turns it into a failed
        // send, which ends the loop.
        std::thread server([&] {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                return;
            char request[4096];
            (void)::recv(peer, request, sizeof request, 0);
            // 16384 sends of 64 KiB add up to the 1 GiB cap noted below.
            bool ok = ::send(peer, c.head.constData(), size_t(c.head.size()), MSG_NOSIGNAL) > 0;
            // Endless: until the client hangs up (at most 1 GiB, so that a broken client ends too).
            for (int i = 0; ok && i < (c.endless ? 16384 : 1); ++i)
                ok = ::send(peer, c.body.constData(), size_t(c.body.size()), MSG_NOSIGNAL) > 0;
            ::close(peer);
        });
        net::HttpOptions o;
        // The total limit is far above the 20 s checked below, so a failure that is only raised at
        // the time-out would fail the test.
        o.totalTimeoutMs = 60000;
        // The limit is 1048576 bytes of decoded body, and the error text must name that number.
        o.maxBodyBytes = 1 << 20;
        net::THttpClient client(o);
        QElapsedTimer t;
        t.start();
        try {
            // The token in this address is dummy text, but its parameter name must still not
            // appear in the error.
            client.Get(QStringLiteral("http://127.0.0.1:%1/router/rest?access_token=x").arg(ntohs(a.sin_port)));
            ADD_FAILURE() << "the answer was taken whole";
        } catch (const net::HttpError &e) {
            // Going over the body limit is reported as a transport failure, not as a status error.
            EXPECT_EQ(e.kind(), net::HttpError::Kind::Transport);
            EXPECT_NE(std::string(e.what()).find("1048576"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("access_token"), std::string::npos) << e.what();
        }
        // Must finish well before the 60 s time-out, which shows the limit cut the transfer off.
        EXPECT_LT(t.elapsed(), 20000);
        // Joining before closing the listener lets the thread finish its accept and sends. A
        // client that never connected would leave accept waiting.
        server.join();
        ::close(listener);
    }
    // Without options, the limit is 64 MiB, not unlimited.
    EXPECT_EQ(net::HttpOptions().maxBodyBytes, 64LL << 20);   // a finite limit by default
}

// The calls of the windows take the endpoint and CA bundle from the host settings and the token
// from the login state; a transport failure becomes the one standard error box of the action.
TEST_F(TaobaoClient, HostSettingsAndTheStandardErrorMessage)
{
    FakeTaobaoServer server(ca);
    // Installs a data module as the host's global, so CallTop overloads that take the host's
    // settings can find it. It must be removed again before this test returns.
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    dm.Settings.taobao.restEndpoint = server.restEndpoint();
    dm.Settings.taobao.caBundle = ca->caFile();
    // GTopSession is the global login token read by the settings-based CallTop. It is cleared
    // again below.
    GTopSession = kToken;
    // This overload takes the endpoint and CA bundle from the settings and the token from
    // GTopSession, not from a context.
    const TTopAnswer seller = CallTop(dm.Settings.taobao, QStringLiteral("taobao.user.seller.get"), {QStringLiteral("&fields=nick")});
    EXPECT_EQ(seller.Format("%user_seller_get_response.user.nick%"), QStringLiteral("博士软件旗舰店"));

    // Scripted dialogs record each message box instead of showing it. installDialogs returns the
    // previous set so that it can be put back.
    auto dialogs = std::make_shared<ui::ScriptedDialogs>();
    const auto previous = ui::installDialogs(dialogs);
    // Stopping the server makes the next call fail at the transport.
    server.stop();
    // RunAction catches the failure, shows one error box, and returns false.
    const bool ran = ui::RunAction([&dm] { CallTop(dm.Settings.taobao, QStringLiteral("taobao.user.seller.get"), {QStringLiteral("&fields=nick")}); });
    // Dialogs, data module and session are restored before any ASSERT, because a failed ASSERT
    // returns early and would otherwise leave them set for later tests.
    ui::installDialogs(previous);
    host::SetDMBase(nullptr);
    GTopSession.clear();
    EXPECT_FALSE(ran);
    ASSERT_EQ(dialogs->seen().size(), 1u);
    EXPECT_EQ(dialogs->seen()[0].kind, ui::MsgKind::Error);
    const QString text = dialogs->seen()[0].text;
    // The box names the REST address. baseUrl() can still be read after stop().
    EXPECT_TRUE(text.contains(server.baseUrl() + QStringLiteral("/router/rest"))) << text.toStdString();
    EXPECT_FALSE(text.contains(kToken)) << text.toStdString();
}

TEST_F(TaobaoClient, ServerOutsideTheTrustedCaIsRefused)
{
    // This server's certificate comes from the second CA, which the fixture's client does not
    // trust.
    const TestCA &stranger = *otherCa;
    FakeTaobaoServer server(&stranger);
    const std::string text = expectTransportError(
        [&] { CallTop(context(server), QStringLiteral("taobao.user.seller.get"), {QStringLiteral("&fields=nick")}); },
        server.baseUrl() + QStringLiteral("/router/rest"));
    EXPECT_NE(text.find("TLS 证书"), std::string::npos) << text;
    // The handshake failed before any HTTP request was sent, so the router logged nothing.
    EXPECT_TRUE(server.requests().empty());   // nothing reached the router

    // Without a CA bundle the system's CAs do not know the test CA either.
    net::THttpClient systemCas;
    expectTransportError([&] { systemCas.Get(server.restEndpoint() + QStringLiteral("method=x")); },
                         server.baseUrl() + QStringLiteral("/router/rest"));
}

TEST_F(TaobaoClient, TimeOutAndHttpStatusAreTransportErrors)
{
    FakeTaobaoServer slow(ca, {QStringLiteral("--delay-ms"), QStringLiteral("2000")});
    net::HttpOptions o;
    o.caBundle = ca->caFile();
    o.totalTimeoutMs = 300;
    net::THttpClient impatient(o);
    const std::string text = expectTransportError(
        [&] { CallTop(TTopContext{slow.restEndpoint(), kToken, &impatient}, QStringLiteral("taobao.user.seller.get"), {}); },
        slow.baseUrl() + QStringLiteral("/router/rest"));
    // The text must carry the client's time-out wording, beyond the address already checked.
    EXPECT_NE(text.find("超时"), std::string::npos) << text;

    // An unknown client gets an error page with status 400.
    try {
        // The shared client with the 10 s limit is used here, so the delay does not cut this call
        // short. A 400 answer is an HttpError that carries the status.
        http().Get(slow.baseUrl() + QStringLiteral("/authorize?response_type=code&client_id=1&redirect_uri=x"));
        ADD_FAILURE() << "no error for status 400";
    } catch (const net::HttpError &e) {
        EXPECT_EQ(e.httpStatus(), 400);
    }
}

// The authorisation page, its button's redirect, the token exchange by POST, then a call with
// the new token: the road the login window takes.
TEST_F(TaobaoClient, AuthorisationCodeFlow)
{
    FakeTaobaoServer server(ca);
    // The redirect URI is encoded as a whole, so its own ':' and '/' do not end the authorize
    // query early.
    const QString authorize = server.baseUrl() + QStringLiteral("/authorize?response_type=code&client_id=40917263&redirect_uri=")
                              + URLEncode(kRedirect, false) + QStringLiteral("&state=s1");
    // Get returns raw bytes, so the page is decoded as UTF-8 before it is searched.
    const QString page = QString::fromUtf8(http().Get(authorize));
    EXPECT_TRUE(page.contains(QStringLiteral("授权"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("VuzIV")));

    // The button submits the form to /authorize/grant, which redirects to the redirect URI. The
    // client follows no redirect; the refusal keeps the address it pointed to.
    const QString grant = server.baseUrl() + QStringLiteral("/authorize/grant?client_id=40917263&seller=1&state=s1&redirect_uri=")
                          + URLEncode(kRedirect, false);
    // The grant answers with a redirect. The client does not follow it and raises an error whose
    // location() keeps the target address.
    QString location;
    try {
        http().Get(grant);
        ADD_FAILURE() << "the redirect was taken as an answer";
    } catch (const net::HttpError &e) {
        location = e.location();
    }
    // The target must be the given redirect URI with the code as its first parameter.
    ASSERT_TRUE(location.startsWith(kRedirect + QStringLiteral("?code="))) << location.toStdString();
    const QUrlQuery query(QUrl(location).query());
    // state must come back unchanged, so that the caller can match the answer to its own request.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
    const QString code = query.queryItemValue(QStringLiteral("code"));

    // The code exchange sends the client credentials, the code, and the same redirect URI in a
    // POST form.
    const net::FormFields form = {{QStringLiteral("client_id"), QStringLiteral("40917263")},
                                  {QStringLiteral("client_secret"), kSecret},
                                  {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                  {QStringLiteral("code"), code},
                                  {QStringLiteral("redirect_uri"), kRedirect}};
    // Post returns the body as a QString, whereas Get returns bytes.
    const QString tokenText = http().Post(server.baseUrl() + QStringLiteral("/token"), form);
    ASSERT_TRUE(tokenText.contains(QStringLiteral("access_token"))) << tokenText.toStdString();
    // The token answer is a JSON object that holds access_token and the seller's nick.
    const TSuperObject token = ParseString(tokenText);
    EXPECT_EQ(token.Format("%taobao_user_nick%"), QStringLiteral("小桥茶叶铺"));
    // A code works once.
    EXPECT_FALSE(http().Post(server.baseUrl() + QStringLiteral("/token"), form).contains(QStringLiteral("access_token")));
    EXPECT_FALSE(server.rawLog().contains(kSecret.toUtf8()));

    // The new token must work for REST calls and must select the seller it was granted for.
    const TTopAnswer seller = CallTop(context(server, token.Format("%access_token%")), QStringLiteral("taobao.user.seller.get"),
                                      {QStringLiteral("&fields=user_id,nick,location")});
    ASSERT_TRUE(seller.ok()) << seller.text.toStdString();
    EXPECT_EQ(seller.Format("%user_seller_get_response.user.nick%|%user_seller_get_response.user.location.state%"),
              QStringLiteral("小桥茶叶铺|福建省"));
    // That seller's address book is empty until an address is added; Chinese values travel raw.
    const TTopContext ctx = context(server, token.Format("%access_token%"));
    const TTopAnswer empty = CallTop(ctx, QStringLiteral("taobao.logistics.address.search"), {});
    // An empty book has no address_result, so AsArray() converts to false.
    EXPECT_FALSE(empty.json.O("logistics_address_search_response.addresses.address_result").AsArray());
    // These values are passed raw and unencoded. The address contains '&' and '#', which CallTop
    // must encode, since the book entry checked below must read back exactly.
    const TTopAnswer added = CallTop(ctx, QStringLiteral("taobao.logistics.address.add"),
                                     {QStringLiteral("&contact_name=林小桥"), QStringLiteral("&province=福建省"),
                                      QStringLiteral("&city=宁德市"), QStringLiteral("&country=福鼎市"),
                                      QStringLiteral("&addr=茶都大道 88 号 A&B 栋 #2"), QStringLiteral("&zip_code=355200"),
                                      QStringLiteral("&phone="), QStringLiteral("&mobile_phone=13812345678"),
                                      QStringLiteral("&get_def=true")});
    ASSERT_TRUE(added.ok()) << added.text.toStdString();
    const TTopAnswer found = CallTop(ctx, QStringLiteral("taobao.logistics.address.search"), {});
    const TSuperArray book = found.json.O("logistics_address_search_response.addresses.address_result").AsArray();
    // Exactly one entry: the add went through once and nothing was in the book before.
    ASSERT_EQ(book.Length(), 1);
    EXPECT_EQ(book[0].Format("%addr%|%contact_name%|%get_def%"), QStringLiteral("茶都大道 88 号 A&B 栋 #2|林小桥|true"));
}

// The stand-in takes a call in every form the platform takes: a GET as the product sends it, or a
// POST form as TOP's own clients send it (everything in the body, or the system parameters in the
// address), with the token named "access_token" or "session".
namespace {
// One way of sending a REST call. Each entry of kForms is sent in turn and its answer compared
// with the answer to the first.
struct CallForm {
    const char *name;
    bool post;
    const char *tokenName;
    // For GET every parameter is in the address anyway, so the flag is only read when post is
    // true.
    bool systemInAddress;   // POST only: the system parameters in the address, the method's in the body
};
// The first entry is the form the product uses. The other forms are compared against its answer.
const CallForm kForms[] = {
    {"GET, access_token", false, "access_token", true},
    {"GET, session", false, "session", true},
    {"POST form, session", true, "session", false},
    {"POST form, access_token", true, "access_token", false},
    {"POST form, session, system parameters in the address", true, "session", true},
};

// Joins key=value pairs with '&'. Both key and value are percent-encoded, so '&', '=', '+' and '%'
// inside a value stay literal. For example, a=x&y encodes as a=x%26y.
QByteArray percentEncoded(const net::FormFields &fields)
{
    QByteArray out;
    for (const auto &f : fields)
        out += (out.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    return out;
}

// The answer without its request ids, which differ on every call.
nlohmann::json withoutRequestIds(nlohmann::json j)
{
    if (j.is_object()) {
        // erase by key is a no-op when the key is absent, so objects without a request id pass
        // through unchanged.
        j.erase("request_id");
        for (auto &member : j)
            member = withoutRequestIds(member);
    }
    return j;
}
} // namespace

TEST_F(TaobaoClient, EveryFormOfACallIsTheSameCall)
{
    FakeTaobaoServer server(ca);
    // Sends the call in the given form and parses the answer without throwing. A body that is not
    // JSON gives a discarded value and a failure naming the form.
    auto call = [&](const CallForm &form, const QString &method, const net::FormFields &own) {
        // The signature is fixed text; the comparisons here only require that every form is
        // answered alike.
        const net::FormFields system = {{QStringLiteral("method"), method},
                                        {QStringLiteral("app_key"), QStringLiteral("40917263")},
                                        {QStringLiteral("timestamp"), QStringLiteral("2026-12-13 10:00:00")},
                                        {QStringLiteral("format"), QStringLiteral("json")},
                                        {QStringLiteral("v"), QStringLiteral("2.0")},
                                        {QStringLiteral("sign_method"), QStringLiteral("md5")},
                                        {QStringLiteral("sign"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
                                        {QLatin1String(form.tokenName), kToken}};
        // The address is built here, so the '?' and the form's query are added by hand, and only
        // in the forms that need them.
        const QString rest = server.baseUrl() + QStringLiteral("/router/rest");
        QByteArray body;
        if (!form.post)
            body = http().Get(rest + QLatin1Char('?') + QString::fromLatin1(percentEncoded(system + own)));
        else if (form.systemInAddress)
            body = http().Post(rest + QLatin1Char('?') + QString::fromLatin1(percentEncoded(system)), own).toUtf8();
        else
            body = http().Post(rest, system + own).toUtf8();
        // With exceptions turned off, parse returns a discarded value instead of throwing on bad
        // JSON.
        const auto answer = nlohmann::json::parse(body.toStdString(), nullptr, false);
        EXPECT_FALSE(answer.is_discarded()) << form.name << ": " << body.toStdString();
        return answer;
    };

    // Every method the stand-in serves, with parameters where the answer does not change from call
    // to call (the ones that write are refused for a missing parameter, which shows they ran).
    const nlohmann::json first = call(kForms[0], QStringLiteral("taobao.trades.sold.get"), {{QStringLiteral("fields"), QStringLiteral("tid")}})
                                     ["trades_sold_get_response"]["trades"]["trade"][0]["tid"];
    // The tid may come as a JSON string or a number; a number is turned into its text. Either way
    // it must be 19 characters long.
    const QString tid = QString::fromStdString(first.is_string() ? first.get<std::string>() : first.dump());
    ASSERT_EQ(tid.size(), 19);
    // For offline.send and address.add, fields the call needs are left out on purpose. The refusal
    // is still the same answer in every form.
    const std::vector<std::pair<QString, net::FormFields>> calls = {
        {QStringLiteral("taobao.user.seller.get"), {{QStringLiteral("fields"), QStringLiteral("user_id,nick,location")}}},
        {QStringLiteral("taobao.trades.sold.get"),
         {{QStringLiteral("fields"), QStringLiteral("tid,status,payment,orders.title")},
          {QStringLiteral("status"), QStringLiteral("WAIT_SELLER_SEND_GOODS")},
          {QStringLiteral("page_size"), QStringLiteral("3")},
          {QStringLiteral("page_no"), QStringLiteral("2")}}},
        {QStringLiteral("taobao.trade.get"), {{QStringLiteral("fields"), QStringLiteral("tid,status,receiver_name")}, {QStringLiteral("tid"), tid}}},
        {QStringLiteral("taobao.logistics.companies.get"), {{QStringLiteral("fields"), QStringLiteral("id,code,name")}}},
        {QStringLiteral("taobao.logistics.offline.send"), {{QStringLiteral("tid"), tid}, {QStringLiteral("company_code"), QStringLiteral("ZTO")}}},
        {QStringLiteral("taobao.logistics.address.search"), {}},
        {QStringLiteral("taobao.logistics.address.add"), {{QStringLiteral("province"), QStringLiteral("浙江省")}}},
        {QStringLiteral("cainiao.waybill.ii.search"), {{QStringLiteral("cp_code"), QStringLiteral("ZTO")}}},
        {QStringLiteral("cainiao.waybill.ii.get"), {}},
        {QStringLiteral("cainiao.waybill.ii.cancel"), {{QStringLiteral("cp_code"), QStringLiteral("ZTO")}}},
        {QStringLiteral("cainiao.waybill.ii.query.by.tradecode"), {}},
    };
    for (const auto &[method, own] : calls) {
        SCOPED_TRACE(method.toStdString());
        const nlohmann::json product = withoutRequestIds(call(kForms[0], method, own));
        // Only the success codes and codes 40 and 41 are accepted here. Any other error would mean
        // the method itself failed.
        const int code = product.contains("error_response") ? product["error_response"].value("code", 0) : 0;
        EXPECT_TRUE(code == 0 || code == 40 || code == 41) << product.dump();
        // kForms[0] is compared against itself too. This also shows that repeating a call gives
        // the same answer once request ids are removed.
        for (const CallForm &form : kForms)
            EXPECT_EQ(withoutRequestIds(call(form, method, own)), product) << form.name;
    }

    // A form's values arrive as written, a long one too (past the 8 KB a web server may refuse).
    const QString hostile = QStringLiteral("EA'1+2%41\"CN &=#;x ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("%2B+");
    // 500 copies of hostile after the prefix come to more than 12000 UTF-8 bytes.
    const QString memo = QStringLiteral("备注 ") + hostile.repeated(500);
    ASSERT_GT(memo.toUtf8().size(), 12000);
    for (const CallForm &form : kForms) {
        // Only POST forms are tried, since only they carry the method's values in the body.
        if (!form.post)
            continue;
        SCOPED_TRACE(form.name);
        // Each iteration adds one more address, so the entry just added is read as the last one in
        // the book.
        const nlohmann::json added = call(form, QStringLiteral("taobao.logistics.address.add"),
                                          {{QStringLiteral("contact_name"), QStringLiteral("林") + hostile},
                                           {QStringLiteral("province"), QStringLiteral("福建省")},
                                           {QStringLiteral("addr"), QStringLiteral("茶都大道 88 号 ") + hostile},
                                           {QStringLiteral("mobile_phone"), QStringLiteral("+86 138") + hostile},
                                           {QStringLiteral("memo"), memo}});
        ASSERT_TRUE(added.contains("logistics_address_add_response")) << added.dump();
        // The book is read back through CallTop in the product's form, so a value is checked
        // across both paths.
        const TTopAnswer book = CallTop(context(server), QStringLiteral("taobao.logistics.address.search"), {});
        const TSuperArray list = book.json.O("logistics_address_search_response.addresses.address_result").AsArray();
        ASSERT_GT(list.Length(), 0);
        const TSuperObject last = list[list.Length() - 1];
        EXPECT_EQ(last.Format("%contact_name%"), QStringLiteral("林") + hostile);
        EXPECT_EQ(last.Format("%addr%"), QStringLiteral("茶都大道 88 号 ") + hostile);
        EXPECT_EQ(last.Format("%mobile_phone%"), QStringLiteral("+86 138") + hostile);
        EXPECT_EQ(last.Format("%memo%"), memo);
    }
    // The log masks the token under either name.
    EXPECT_FALSE(server.rawLog().contains(kToken.toUtf8()));
}

TEST_F(TaobaoClient, PagingOfTheDownload)
{
    FakeTaobaoServer server(ca);
    // Every page asks only for tid. The extra items add the paging and filter parameters.
    auto page = [&](const QStringList &extra) {
        return CallTop(context(server), QStringLiteral("taobao.trades.sold.get"), QStringList{QStringLiteral("&fields=tid")} + extra);
    };
    const TTopAnswer all = page({QStringLiteral("&page_size=100")});
    const int total = all.Format("%trades_sold_get_response.total_results%").toInt();
    // More than 100 trades, so at least two pages of 100 exist.
    EXPECT_GT(total, 100);   // the first seller's trades of the sample shop
    EXPECT_EQ(all.json.O("trades_sold_get_response.trades.trade").AsArray().Length(), 100);
    EXPECT_EQ(page({QStringLiteral("&page_size=101")}).errorCode, 41);
    // Page count rounds up: with 250 trades, (250+99)/100 is page 3.
    const TTopAnswer last = page({QStringLiteral("&page_size=100"), QStringLiteral("&page_no=%1").arg((total + 99) / 100),
                                  QStringLiteral("&use_has_next=true")});
    EXPECT_EQ(last.Format("%trades_sold_get_response.has_next%"), QStringLiteral("false"));
    // Size of the last page: (250-1)%100+1 is 50, while 200 trades give a full last page of 100
    // instead of 0.
    EXPECT_EQ(last.json.O("trades_sold_get_response.trades.trade").AsArray().Length(), (total - 1) % 100 + 1);
    // A status filter alone, with the default page size, still returns some closed trades.
    const TTopAnswer closed = page({QStringLiteral("&status=ALL_CLOSED")});
    const TSuperArray c = closed.json.O("trades_sold_get_response.trades.trade").AsArray();
    ASSERT_GT(c.Length(), 0);
    const TTopAnswer none = page({QStringLiteral("&start_created=2001-01-01 00:00:00"),
                                  QStringLiteral("&end_created=2001-01-02 00:00:00")});
    // A window with no trades reports total_results "0" and leaves out the trades key entirely.
    EXPECT_EQ(none.Format("%trades_sold_get_response.total_results%"), QStringLiteral("0"));
    EXPECT_FALSE(none.json.O("trades_sold_get_response.trades"));

    // Hostile paging values: each names its own parameter, and no page number comes round to
    // the first page again.
    struct Bad {
        // Written as one string so that one case can carry two parameters.
        const char *items;   // "&"-separated
        // An empty sub code means the call must succeed with an empty page.
        const char *subCode;  // empty: an empty page
    } bad[] = {
        {"&page_size=12abc", "isv.invalid-parameter:page_size"},
        {"&page_size=99999999999999999999", "isv.invalid-parameter:page_size"},
        {"&page_size=0", "isv.invalid-parameter:page_size"},
        {"&page_no=2x", "isv.invalid-parameter:page_no"},
        {"&page_no=99999999999999999999", "isv.invalid-parameter:page_no"},
        {"&page_no=-1", "isv.invalid-parameter:page_no"},
        {"&page_no=288230376151711745&page_size=64", ""},    // (page_no - 1) * 64 is 2^64
        {"&page_no=9223372036854775807&page_size=100", ""},
    };
    // Each "&"-separated item becomes one "&key=value" entry, the form CallTop takes.
    // "&page_no=2x" becomes the single entry "&page_no=2x".
    for (const Bad &b : bad) {
        QStringList items;
        for (const QString &item : QString::fromLatin1(b.items).split(QLatin1Char('&'), Qt::SkipEmptyParts))
            items << QLatin1Char('&') + item;
        const TTopAnswer answer = page(items);
        // A non-empty sub code means the call must be refused and must name exactly that
        // parameter.
        if (*b.subCode) {
            EXPECT_NE(answer.errorCode, 0) << b.items;
            EXPECT_EQ(answer.Format("%error_response.sub_code%"), QLatin1String(b.subCode)) << b.items;
        } else {
            ASSERT_TRUE(answer.ok()) << b.items;
            // No trades key at all. A wrapped offset would return the first page, which would have
            // one.
            EXPECT_FALSE(answer.json.O("trades_sold_get_response.trades")) << b.items;
        }
    }
}

// The incremental method selects by modification time, a day at most; every kind of change moves
// the trade's time, on a schedule or on request.
TEST_F(TaobaoClient, ChangesMoveTheModifiedTimeThatTheIncrementSelects)
{
    // Two trades of the first seller waiting for shipment (the sample shop, fixed dates).
    FakeTaobaoServer probe(ca);
    // The order of these results decides which trade gets the scheduled close and which gets the
    // refund below.
    const TTopAnswer waiting = CallTop(context(probe), QStringLiteral("taobao.trades.sold.get"),
                                       {QStringLiteral("&fields=tid"), QStringLiteral("&status=WAIT_SELLER_SEND_GOODS")});
    const TSuperArray list = waiting.json.O("trades_sold_get_response.trades.trade").AsArray();
    ASSERT_GE(list.Length(), 2);
    const QString scheduled = list[0].Format("%tid%"), asked = list[1].Format("%tid%");
    // The probe is only used to find two tids, and is stopped before the configured server starts.
    probe.stop();

    // The same sample shop, now with a change scheduled for the first tid.
    FakeTaobaoServer server(FakeTaobaoServer::Config{ca, QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"),
                                                     {QStringLiteral("--change-at"), QStringLiteral("0:close:") + scheduled}, true});
    // The window is today, because changes move the modified time to the time they happen or to
    // the time given.
    const QDate today = QDate::currentDate();
    const QString dayStart = today.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString dayEnd = today.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    // Every increment asks for the same fields; extra adds the window and paging.
    auto increment = [&](const QStringList &extra) {
        return CallTop(context(server), QStringLiteral("taobao.trades.sold.increment.get"),
                       QStringList{QStringLiteral("&fields=tid,status,modified,receiver_address,orders.oid,orders.refund_status")} + extra);
    };
    // The rules of the window: both ends required, a day at most.
    struct Refusal {
        QStringList items;
        const char *subCode;
    } refusals[] = {
        {{QStringLiteral("&end_modified=") + dayEnd}, "isv.missing-parameter:start_modified"},
        {{QStringLiteral("&start_modified=") + dayStart}, "isv.missing-parameter:end_modified"},
        {{QStringLiteral("&start_modified=") + dayStart, QStringLiteral("&end_modified=") + today.addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:01"))},
         "isv.invalid-parameter:end_modified"},
        {{QStringLiteral("&start_modified=") + dayEnd, QStringLiteral("&end_modified=") + dayStart}, "isv.invalid-parameter:end_modified"},
        {{QStringLiteral("&start_modified=2026-13-01 00:00:00"), QStringLiteral("&end_modified=") + dayEnd}, "isv.invalid-parameter:start_modified"},
    };
    // Each refusal names exactly the parameter at fault. The 00:00:01 case is one second past a
    // full day, and the reversed window is blamed on end_modified.
    for (const Refusal &r : refusals)
        EXPECT_EQ(increment(r.items).Format("%error_response.sub_code%"), QLatin1String(r.subCode)) << r.items.join(QString()).toStdString();
    // A window of exactly 24 hours, from today 00:00:00 to tomorrow 00:00:00, is accepted, so the
    // one-day limit includes its bound.
    EXPECT_TRUE(increment({QStringLiteral("&start_modified=") + dayStart, QStringLiteral("&end_modified=") + today.addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"))}).ok());

    // The scheduled close came with the first request; a refund asked on request, at a given time.
    const QString at = today.toString(QStringLiteral("yyyy-MM-dd 00:00:05"));
    // POST /change asks for a change on request. Its answer echoes the modified time that was
    // given.
    const QString changed = http().Post(server.baseUrl() + QStringLiteral("/change"),
                                        {{QStringLiteral("tid"), asked}, {QStringLiteral("kind"), QStringLiteral("refund_asked")},
                                         {QStringLiteral("modified"), at}});
    EXPECT_NE(changed.indexOf(at), -1) << changed.toStdString();
    const TTopAnswer day = increment({QStringLiteral("&start_modified=") + dayStart, QStringLiteral("&end_modified=") + dayEnd});
    ASSERT_TRUE(day.ok()) << day.text.toStdString();
    // Exactly the two changed trades fall in today's window.
    EXPECT_EQ(day.Format("%trades_sold_increment_get_response.total_results%"), QStringLiteral("2"));
    const TSuperArray found = day.json.O("trades_sold_increment_get_response.trades.trade").AsArray();
    ASSERT_EQ(found.Length(), 2);
    // Latest modification first: the close (now), then the refund (at 00:00:05).
    EXPECT_EQ(found[0].Format("%tid%"), scheduled);
    EXPECT_EQ(found[0].Format("%status%"), QStringLiteral("TRADE_CLOSED"));
    EXPECT_EQ(found[1].Format("%tid%"), asked);
    EXPECT_EQ(found[1].Format("%modified%"), at);
    // The refund request shows on the first order's refund_status.
    EXPECT_EQ(found[1].O("orders.order").AsArray()[0].Format("%refund_status%"), QStringLiteral("WAIT_SELLER_AGREE"));
    // Paging with has_next, one a page.
    const TTopAnswer second = increment({QStringLiteral("&start_modified=") + dayStart, QStringLiteral("&end_modified=") + dayEnd,
                                         QStringLiteral("&page_size=1"), QStringLiteral("&page_no=2"), QStringLiteral("&use_has_next=true")});
    // The second page of one item is the last, so has_next is false.
    EXPECT_EQ(second.Format("%trades_sold_increment_get_response.has_next%"), QStringLiteral("false"));
    EXPECT_EQ(second.json.O("trades_sold_increment_get_response.trades.trade").AsArray()[0].Format("%tid%"), asked);
    // A change that does not fit the trade is refused and moves nothing.
    try {
        http().Post(server.baseUrl() + QStringLiteral("/change"), {{QStringLiteral("tid"), scheduled}, {QStringLiteral("kind"), QStringLiteral("pay")}});
        ADD_FAILURE() << "a closed trade was paid";
    } catch (const net::HttpError &e) {
        EXPECT_EQ(e.httpStatus(), 400);
    }
    // Still closed, and still listed first, so the refused change moved neither its status nor its
    // time.
    EXPECT_EQ(increment({QStringLiteral("&start_modified=") + dayStart, QStringLiteral("&end_modified=") + dayEnd})
                  .json.O("trades_sold_increment_get_response.trades.trade").AsArray()[0].Format("%status%"),
              QStringLiteral("TRADE_CLOSED"));
}

// The grant page sends the code to web addresses only; a script address would run in its origin.
TEST_F(TaobaoClient, GrantRedirectsToWebAddressesOnly)
{
    FakeTaobaoServer server(ca);
    // Script and data schemes, in any case, and malformed or scheme-relative addresses must be
    // refused.
    for (const char *target : {"javascript:alert(document.cookie)//", "JavaScript:alert(1)", "data:text/html,x", "http:/x",
                               "https:", "//evil.example.com/"}) {
        const QString redirect = URLEncode(QString::fromLatin1(target), false);
        // Both the authorize page and the grant must refuse the address. Checking only the grant
        // would let the page carry the code to it.
        for (const QString &path : {QStringLiteral("/authorize?response_type=code&client_id=40917263&redirect_uri="),
                                    QStringLiteral("/authorize/grant?client_id=40917263&seller=1&redirect_uri=")}) {
            try {
                http().Get(server.baseUrl() + path + redirect);
                ADD_FAILURE() << target << " accepted by " << path.toStdString();
            } catch (const net::HttpError &e) {
                // Refused with 400 and no Location, so the code never goes to such an address.
                EXPECT_EQ(e.httpStatus(), 400) << target << " " << path.toStdString();
                EXPECT_TRUE(e.location().isEmpty()) << target;
            }
        }
    }
    try {
        // An upper-case HTTP scheme is a web address and is accepted.
        http().Get(server.baseUrl() + QStringLiteral("/authorize/grant?client_id=40917263&seller=1&redirect_uri=")
                   + URLEncode(QStringLiteral("HTTP://127.0.0.1:1/cb"), false));
        ADD_FAILURE() << "no redirect";
    } catch (const net::HttpError &e) {
        // The prefix is compared without regard to case, so the scheme's case may be normalised.
        EXPECT_TRUE(e.location().startsWith(QStringLiteral("http://127.0.0.1:1/cb?code="), Qt::CaseInsensitive)) << e.location().toStdString();
    }
}

// The demo shop's trades move up to today, so that a download of the last days finds orders.
TEST_F(TaobaoClient, DemoDatesAreRecent)
{
    // The sample shop is loaded with no extra arguments, and the last field is false, unlike the
    // increment test's config.
    FakeTaobaoServer::Config config{ca, QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"), {}, false};
    FakeTaobaoServer server(config);
    const QDateTime now = QDateTime::currentDateTime();
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The window is the last three days up to now, so the shop's dates must have been moved close
    // to now.
    const TTopAnswer recent = CallTop(context(server), QStringLiteral("taobao.trades.sold.get"),
                                      {QStringLiteral("&fields=tid,created"),
                                       QStringLiteral("&start_created=") + now.addDays(-3).toString(format),
                                       QStringLiteral("&end_created=") + now.toString(format)});
    ASSERT_TRUE(recent.ok()) << recent.text.toStdString();
    EXPECT_GT(recent.Format("%trades_sold_get_response.total_results%").toInt(), 0);
}

// Failures injected for one trade or one method; everything else answers normally.
TEST_F(TaobaoClient, InjectedFailures)
{
    // The shop file is read directly, so the two tids are chosen without asking the server.
    QFile f(QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TSuperObject shop = ParseString(f.readAll());
    QStringList tids;   // the first seller's first two trades
    const TSuperArray all = shop.O("trades").AsArray();
    // Stops after the second matching trade, in the file's order.
    for (int i = 0; i < all.Length() && tids.size() < 2; ++i)
        if (all[i].Format("%seller_nick%") == QStringLiteral("博士软件旗舰店"))
            tids << all[i].Format("%tid%");
    ASSERT_EQ(tids.size(), 2);

    // Two failures are injected: one for the first tid, and one for every call of address.search.
    FakeTaobaoServer server(ca, {QStringLiteral("--fail-tid"), tids[0], QStringLiteral("--fail-method"),
                                 QStringLiteral("taobao.logistics.address.search")});
    auto status = [&](const QString &tid) {
        return CallTop(context(server), QStringLiteral("taobao.trade.get"), {QStringLiteral("&fields=status"), QStringLiteral("&tid=") + tid});
    };
    const TTopAnswer failed = status(tids[0]);
    EXPECT_EQ(failed.errorCode, 15);
    EXPECT_FALSE(failed.Format("%error_response.sub_msg%").isEmpty());
    // The other trade of the same seller answers normally, so the failure is tied to one tid.
    EXPECT_TRUE(status(tids[1]).ok());
    EXPECT_EQ(CallTop(context(server), QStringLiteral("taobao.logistics.address.search"), {}).errorCode, 15);
}

} // namespace

// A redirect is never an answer: every caller wants a body, and a 3xx has none worth reading.
TEST_F(TaobaoClient, RedirectIsRefusedNamingStatusAndAddress)
{
    FakeTaobaoServer server(ca);
    // The same grant as in the authorisation flow, which answers 302.
    const QString grant = server.baseUrl() + QStringLiteral("/authorize/grant?client_id=40917263&seller=1&state=s1&redirect_uri=")
                          + URLEncode(kRedirect, false);
    try {
        http().Get(grant);
        ADD_FAILURE() << "the redirect was taken as an answer";
    } catch (const net::HttpError &e) {
        // A redirect is a status error, not a transport error.
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Status);
        EXPECT_EQ(e.httpStatus(), 302);
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("302"))) << text.toStdString();
        EXPECT_TRUE(text.contains(server.baseUrl() + QStringLiteral("/authorize/grant"))) << text.toStdString();
        // Only the scheme, host and path may appear in the text. No query mark, no parameter
        // names, no code and no target host.
        for (const char *leak : {"?", "client_id", "code=", "vuziv.example.com"})
            EXPECT_FALSE(text.contains(QLatin1String(leak))) << leak << " in " << text.toStdString();
    }
}

// The hook sees the bytes of a large answer as they arrive, and stopping in the middle ends the
// call with an error that says it was cancelled, not that the network failed.
TEST_F(TaobaoClient, ProgressHookSeesTheTransferAndCanStopIt)
{
    FakeTaobaoServer server(ca, {QStringLiteral("--trickle-ms"), QStringLiteral("10")});
    const QStringList bigPage = {QStringLiteral("&page_size=100"),
                                 QStringLiteral("&fields=tid,status,payment,created,buyer_nick,receiver_name,receiver_address,"
                                                "orders.oid,orders.title,orders.sku_properties_name,orders.num,orders.price")};
    std::vector<net::HttpProgress> seen;
    // The hook is set on the fixture's shared client and lasts until it is replaced. Returning
    // true lets the transfer go on.
    http().SetProgressHook([&](const net::HttpProgress &p) { seen.push_back(p); return true; });
    const TTopAnswer full = CallTop(context(server), QStringLiteral("taobao.trades.sold.get"), bigPage);
    ASSERT_TRUE(full.ok()) << full.text.toStdString();
    // Bytes received on the wire, compared with the hook's counts. UTF-8 bytes are used because
    // the nicks and titles are not ASCII.
    const qint64 size = full.text.toUtf8().size();
    ASSERT_GT(size, 32 * 1024) << "the answer must come in several pieces";
    ASSERT_FALSE(seen.empty());
    // The last report covers the whole body and matches the expected size, so the length was known
    // ahead.
    EXPECT_EQ(seen.back().received, size);
    EXPECT_EQ(seen.back().expected, size);

    qint64 receivedAtStop = -1;
    http().SetProgressHook([&](const net::HttpProgress &p) {
        // Early reports with no body yet are let through, so the stop happens after some body
        // bytes have arrived.
        if (p.received == 0) return true;
        receivedAtStop = p.received;
        return false;
    });
    try {
        CallTop(context(server), QStringLiteral("taobao.trades.sold.get"), bigPage);
        ADD_FAILURE() << "the stopped call answered";
    } catch (const net::HttpError &e) {
        // A stop from the hook is a cancellation with no HTTP status, not a network failure.
        EXPECT_TRUE(e.cancelled()) << e.what();
        EXPECT_EQ(e.httpStatus(), 0);
        const QString text = QString::fromUtf8(e.what());
        // restEndpoint() ends with '?', which chopped(1) drops; the text names the address without
        // its query.
        EXPECT_TRUE(text.contains(server.restEndpoint().chopped(1))) << text.toStdString();
        EXPECT_FALSE(text.contains(kToken)) << text.toStdString();
    }
    EXPECT_GT(receivedAtStop, 0);
    // Fewer bytes than the whole answer means the stop ended the transfer partway.
    EXPECT_LT(receivedAtStop, size) << "stopped after the last byte, not in the middle";

    // A hook that throws stops the call with its own exception, not one libcurl made of it.
    http().SetProgressHook([](const net::HttpProgress &) -> bool { throw 42; });
    // The hook's own exception, the int 42, must reach the caller instead of a wrapped error.
    EXPECT_THROW(CallTop(context(server), QStringLiteral("taobao.user.seller.get"), {}), int);

    // The client is still good for the next call.
    http().SetProgressHook({});
    EXPECT_TRUE(CallTop(context(server), QStringLiteral("taobao.user.seller.get"), {QStringLiteral("&fields=nick")}).ok());
}

// Downloads run on worker threads: clients on several threads at once, one client made on this
// thread and handed to another, and a cancel that this thread asks for while a worker waits on a
// slow answer.
TEST_F(TaobaoClient, WorkerThreadsCallAndCancel)
{
    FakeTaobaoServer server(ca);
    net::HttpOptions o;
    o.caBundle = ca->caFile();
    // Made on this thread and then used only by worker 0, to show that a client can be handed to
    // another thread.
    auto handedOver = std::make_unique<net::THttpClient>(o);
    // One slot per worker. Each worker writes only its own slot, and all are read after join.
    std::vector<QString> nicks(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < nicks.size(); ++i) {
        workers.emplace_back([&, i] {
            std::unique_ptr<net::THttpClient> own;
            // Workers 1 to 3 make their own client from the same options. Each client is used by
            // one thread only.
            net::THttpClient *client = i == 0 ? handedOver.get() : (own = std::make_unique<net::THttpClient>(o)).get();
            try {
                const TTopAnswer a = CallTop(TTopContext{server.restEndpoint(), kToken, client}, QStringLiteral("taobao.user.seller.get"),
                                             {QStringLiteral("&fields=nick")});
                nicks[i] = a.Format("%user_seller_get_response.user.nick%");
            } catch (const std::exception &e) {
                // An error message goes into the slot, so a failed worker shows its message in the
                // comparison below.
                nicks[i] = QString::fromUtf8(e.what());
            }
        });
    }
    for (auto &w : workers) w.join();
    for (const QString &nick : nicks) EXPECT_EQ(nick, QStringLiteral("博士软件旗舰店"));

    // 5000 ms is longer than the 4000 ms this thread waits, so only the cancel can end the call in
    // time.
    FakeTaobaoServer slow(ca, {QStringLiteral("--delay-ms"), QStringLiteral("5000")});
    // stop and waiting are shared while the worker runs, so they are atomic. hookThread and
    // cancelled are plain values, read only after join.
    std::atomic<bool> stop{false}, waiting{false};
    std::thread::id hookThread;
    bool cancelled = false;
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        net::THttpClient client(o);
        // The hook records its thread and signals that the call has begun. Once stop is set it
        // returns false and the call is cancelled.
        client.SetProgressHook([&](const net::HttpProgress &) {
            hookThread = std::this_thread::get_id();
            waiting = true;
            return !stop;
        });
        try {
            CallTop(TTopContext{slow.restEndpoint(), kToken, &client}, QStringLiteral("taobao.user.seller.get"), {});
        } catch (const net::HttpError &e) {
            cancelled = e.cancelled();
        }
    });
    while (!waiting && clock.elapsed() < 4000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Setting stop here asks the worker to cancel while it still waits for the delayed answer.
    stop = true;
    // get_id is read before join, because after join the thread object no longer has an id.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    EXPECT_TRUE(cancelled);
    // The hook ran on the worker thread, not on the thread that made the stop request.
    EXPECT_EQ(hookThread, workerId);
    // Must be well under the server's delay, so the cancel took effect while the worker was still
    // waiting.
    EXPECT_LT(clock.elapsed(), 4000) << "the cancel waited for the answer";
}
