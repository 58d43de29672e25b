// The rules of the seller's authorisation against the stand-in's OAuth pages.

#include "OrdersTestSupport.h"

#include "common/DBFun.h"
#include "platform/host/HostSettings.h"
#include "orders/SellerStore.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

TEST(LoginRedirect, FindsTheCodeItem)
{
    const QString uri = QStringLiteral("https://127.0.0.1:8443/callback");
    struct Case { const char *address; TRedirectScan scan; QStringList codes; };
    // The table shows that a value keeps any later '=', that "barcode" is not a code item and
    // gives NoCode, and that an address other than the redirect URI, or one cut short of it, is
    // NotYet.
    const Case cases[] = {
        {"https://127.0.0.1:8443/callback?id=240&code=XYZ&state=1", TRedirectScan::Found, {QStringLiteral("XYZ")}},
        {"https://127.0.0.1:8443/callback?code=a=b", TRedirectScan::Found, {QStringLiteral("a=b")}},
        {"https://127.0.0.1:8443/callback?x=code&CODE=k", TRedirectScan::Found, {QStringLiteral("k")}},
        {"https://127.0.0.1:8443/callback?CODE=k", TRedirectScan::NotYet, {}},
        {"https://127.0.0.1:8443/callback?barcode=1&state=2", TRedirectScan::NoCode, {}},
        {"https://127.0.0.1:8443/callback?state=1", TRedirectScan::NotYet, {}},
        {"https://127.0.0.1:8443/authorize?code=1", TRedirectScan::NotYet, {}},
        {"https://127.0.0.1:8443/callbac", TRedirectScan::NotYet, {}},
    };
    for (const Case &c : cases) {
        QStringList codes;
        // The second expectation checks that only a Found scan fills codes and that every other
        // result leaves the list empty.
        EXPECT_EQ(ScanRedirect(QString::fromUtf8(c.address), uri, codes), c.scan) << c.address;
        EXPECT_EQ(codes, c.codes) << c.address;
    }
}

// Taobao's refusals of a token, whatever code they come under, and nothing else.
TEST(SessionErrors, AreToldApartByCodeAndSubCode)
{
    struct Case { int code; const char *subCode; bool session; };
    // Upper-case sub-codes still count. Code 53 counts even with an empty sub-code, while code 15
    // counts only when its sub-code names a session.
    const Case cases[] = {
        {27, "invalid-sessionkey", true}, {26, "isv.missing-session", true}, {53, "", true},
        {15, "isv.session-expired", true}, {15, "ISV.SESSION-EXPIRED", true}, {7, "accesstoken-expired", true},
        {15, "isp.remote-service-error", false}, {41, "isv.invalid-parameter:tid", false}, {25, "", false},
        {0, "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSessionError(c.code, QString::fromUtf8(c.subCode)), c.session) << c.code << " " << c.subCode;

    auto answer = [](const char *json) {
        TTopAnswer a;
        a.text = QString::fromUtf8(json);
        a.json = ParseString(a.text);
        // An answer that is not JSON gets TopNotJsonCode, so the HTML case below goes through that
        // path and not through a null JSON object.
        a.errorCode = a.json ? GetErrorCode(a.json) : TopNotJsonCode;
        return a;
    };
    const TTopAnswer expired = answer(R"({"error_response":{"code":27,"msg":"Invalid session","sub_code":"invalid-sessionkey"}})");
    EXPECT_TRUE(IsSessionError(expired));
    // The user's text carries the code and msg taken from error_response.
    EXPECT_EQ(SessionErrorText(expired), QStringLiteral("淘宝授权已过期或已失效，请重新登陆淘宝。\n(错误代码:27,错误信息:Invalid session)"));
    EXPECT_FALSE(IsSessionError(answer(R"({"user_seller_get_response":{"user":{"nick":"x"}}})")));
    // A "27" inside text that is not JSON is never read as an error code.
    EXPECT_FALSE(IsSessionError(answer("<html>27</html>")));
}

class Login : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Skipped when the backend is skipped or base setup failed. Otherwise a login left by an
        // earlier test would be seen by this one.
        GIsLogin = false;
        GTopSession.clear();
    }
    void TearDown() override
    {
        GIsLogin = false;
        GTopSession.clear();
        HostFixture::TearDown();
    }
    host::TaobaoAppSettings settings(Shop &shop)
    {
        host::TaobaoAppSettings s;
        s.oauthHost = shop.server.baseUrl();
        s.restEndpoint = shop.server.restEndpoint();
        s.redirectUri = shop.server.baseUrl() + QStringLiteral("/callback");
        s.caBundle = SharedCA().caFile();
        return s;
    }
    // The "授权" button of the authorisation page: its redirect carries the code.
    QString grant(Shop &shop, const host::TaobaoAppSettings &s)
    {
        // The grant answer is expected to come back as a net::HttpError whose location() is the
        // redirect. A Get that returns normally, or a redirect without a code, falls through to
        // the failure.
        const QString url = s.oauthHost + QStringLiteral("/authorize/grant?client_id=") + s.appKey
                            + QStringLiteral("&seller=0&redirect_uri=") + URLEncode(s.redirectUri, false);
        try {
            shop.http->Get(url);
        } catch (const net::HttpError &e) {
            QStringList codes;
            if (ScanRedirect(e.location(), s.redirectUri, codes) == TRedirectScan::Found)
                return codes.first();
        }
        ADD_FAILURE() << "no code in the redirect";
        return QString();
    }
    std::function<TTopAnswer(const QString &, const QStringList &)> caller(Shop &shop, const host::TaobaoAppSettings &s)
    {
        // The shop is captured by reference and the settings by value. GTopSession is read at each
        // call, so a token set after the caller is made is still used.
        return [&shop, s](const QString &m, const QStringList &items) {
            TTopContext c;
            c.restEndpoint = s.restEndpoint;
            c.accessToken = GTopSession;
            c.http = shop.http.get();
            return CallTop(c, m, items);
        };
    }
    int sellers()
    {
        db::TUniQuery q(&conn());
        // OpenSQL's result is used as the number of seller rows.
        return OpenSQL(q, QStringLiteral("select * from t_taoUser"));
    }
    // Holds shop.json for as long as the fixture lives.
    QTemporaryDir dir;
};

TEST_P(Login, TwiceKeepsOneSellerRow)
{
    Shop shop(WriteShop(dir, Json::array()));
    const auto s = settings(shop);
    // The authorize address ends with the redirect URI as given, while the grant URL encodes it
    // with URLEncode.
    EXPECT_TRUE(AuthorizeAddress(s).endsWith(QStringLiteral("/authorize?response_type=code&client_id=40917263&redirect_uri=") + s.redirectUri));
    for (int round = 0; round < 2; ++round) {
        // Each round takes a fresh code from grant, and the second lookup must update the seller
        // row rather than add one.
        ASSERT_TRUE(ExchangeToken(s, *shop.http, grant(shop, s)));
        const TSellerLookup r = LookupSeller(conn(), true, caller(shop, s));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.nick, QString::fromUtf8(kSeller));
        EXPECT_TRUE(GIsLogin);
        EXPECT_EQ(GTaoNick, r.nick);
    }
    EXPECT_EQ(sellers(), 1);
    db::TUniQuery q(&conn());
    OpenSQL(q, QStringLiteral("select * from t_taoUser"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("user_id")).AsString(), GTaoUserID);
    EXPECT_FALSE(q.FieldByName(QStringLiteral("state")).AsString().isEmpty());
}

TEST_P(Login, AFailedTokenExchangeNeverCountsAsLoggedIn)
{
    Shop shop(WriteShop(dir, Json::array()));
    const auto s = settings(shop);
    // A made-up code makes the exchange fail.
    EXPECT_FALSE(ExchangeToken(s, *shop.http, QStringLiteral("not-a-code")));
    EXPECT_FALSE(GIsLogin);
    // Whatever the seller lookup answers afterwards.
    GTopSession = QString::fromUtf8(kToken);
    const TSellerLookup r = LookupSeller(conn(), false, caller(shop, s));
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(GIsLogin);
}

TEST_P(Login, ASellerLookupErrorStoresNothing)
{
    Shop shop(WriteShop(dir, Json::array()), {QStringLiteral("--fail-method"), QStringLiteral("taobao.user.seller.get")});
    const auto s = settings(shop);
    ASSERT_TRUE(ExchangeToken(s, *shop.http, grant(shop, s)));
    const TSellerLookup r = LookupSeller(conn(), true, caller(shop, s));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("获取用户信息失败,错误信息:{\"error_response\""))) << r.message.toStdString();
    EXPECT_EQ(sellers(), 0);
    // The seller is unknown: no login, although the token was given.
    EXPECT_FALSE(GIsLogin);
}

TEST_P(Login, ARememberedTokenIsTheOwnersOnly)
{
    ASSERT_TRUE(SaveRememberedToken(home(), QStringLiteral("tok")));
    EXPECT_EQ(LoadRememberedToken(home()), QStringLiteral("tok"));
    // The token file may be read and written by its owner only, with no group or other bits.
    const auto perms = std::filesystem::status(RememberedTokenFile(home()).toStdString()).permissions();
    EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ForgetRememberedToken(home());
    EXPECT_EQ(LoadRememberedToken(home()), QString());

    // A remembered login brings back the token and the seller it belongs to.
    EXPECT_FALSE(RestoreRememberedLogin(conn(), home()));
    EXPECT_FALSE(GIsLogin);
    // Gives the restore a seller row for user id 7, from which it takes the nick.
    exec(QStringLiteral("insert into t_taoUser(user_id,nick) values('7','七号店')"));
    ASSERT_TRUE(SaveRememberedLogin(home(), QStringLiteral("tok7"), QStringLiteral("7")));
    ASSERT_TRUE(RestoreRememberedLogin(conn(), home()));
    EXPECT_TRUE(GIsLogin);
    EXPECT_EQ(GTopSession, QStringLiteral("tok7"));
    EXPECT_EQ(GTaoUserID, QStringLiteral("7"));
    EXPECT_EQ(GTaoNick, QStringLiteral("七号店"));
    // A seller row that cannot be read restores nothing (never a login without its nick).
    GIsLogin = false;
    GTaoNick.clear();
    // Without the table the seller row cannot be read, while the token file is still there.
    exec(QStringLiteral("drop table t_taoUser"));
    EXPECT_FALSE(RestoreRememberedLogin(conn(), home()));
    EXPECT_FALSE(GIsLogin);
    EXPECT_TRUE(GTaoNick.isEmpty());
    ForgetRememberedToken(home());
    EXPECT_FALSE(RestoreRememberedLogin(conn(), home()));
    // After forgetting, the taobao-seller file under home is gone.
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("/taobao-seller")));
}

// Runs every Login test once for each backend of Backends(), named by BackendName.
INSTANTIATE_TEST_SUITE_P(Db, Login, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
