// The common form of REST calls: parameter order, URL encoding and the error check.
#include "taobao/cvTaobaoFun.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

TEST(TopCallForm, ItemsSortedIgnoringCaseFirstAmpersandDropped)
{
    const QStringList items = {QStringLiteral("&method=taobao.trades.sold.get"), QStringLiteral("&access_token=TOKEN"),
                               QStringLiteral("&v=2.0"), QStringLiteral("&format=json"), QStringLiteral("&fields=tid,status")};
    EXPECT_EQ(BuildTopQuery(items),
              QStringLiteral("access_token=TOKEN&fields=tid%2Cstatus&format=json&method=taobao.trades.sold.get&v=2.0"));
    // Case does not decide the order.
    EXPECT_EQ(BuildTopQuery({QStringLiteral("&b=1"), QStringLiteral("&A=2"), QStringLiteral("&c=3")}),
              QStringLiteral("A=2&b=1&c=3"));
}

// Every key and value is encoded exactly once, whatever it holds: nothing a value carries is
// taken for an encoding of the caller's, a separator or a blank.
TEST(TopCallForm, ValuesAreEncodedExactlyOnce)
{
    struct Case {
        const char *item;
        const char *wire;
    } cases[] = {
        {"&contact_name=王建国", "contact_name=%E7%8E%8B%E5%BB%BA%E5%9B%BD"},
        {"&addr=A&B #3", "addr=A%26B%20%233"},                               // "&", blank and "#" inside a value
        {"&out_sid=EA'1+2%41\"CN", "out_sid=EA%271%2B2%2541%22CN"},          // "+" no blank, "%41" no "A"
        {"&start_created=2024-01-02 03:04:05", "start_created=2024-01-02%2003%3A04%3A05"},
        {"&start_created=2024-01-02+03%3A04%3A05", "start_created=2024-01-02%2B03%253A04%253A05"},   // taken as it is
        {"&a==;=", "a=%3D%3B%3D"},
        {"&nick=😀", "nick=%F0%9F%98%80"},
        {"&phone=+86 571", "phone=%2B86%20571"},
        {"&get_def=true", "get_def=true"},
        {"&fields=tid,orders.oid", "fields=tid%2Corders.oid"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildTopQuery({QString::fromUtf8(c.item)}), QString::fromUtf8(c.wire)) << c.item;
}

TEST(TopCallForm, URLEncode)
{
    EXPECT_EQ(URLEncode(QStringLiteral("2024-01-02 03:04:05"), true), QStringLiteral("2024-01-02+03%3A04%3A05"));
    EXPECT_EQ(URLEncode(QStringLiteral("2024-01-02 03:04:05"), false), QStringLiteral("2024-01-02%2003%3A04%3A05"));
    EXPECT_EQ(URLEncode(QStringLiteral("AZaz09-._~+/&="), false), QStringLiteral("AZaz09-._%7E%2B%2F%26%3D"));
    EXPECT_EQ(URLEncode(QStringLiteral("中"), true), QStringLiteral("%E4%B8%AD"));
    EXPECT_EQ(URLEncode(QByteArray("\xd6\xd0", 2), true), QStringLiteral("%D6%D0"));   // bytes as they are
    EXPECT_EQ(URLEncode(QString(), true), QString());
}

TEST(TopCallForm, GetErrorCode)
{
    struct Case {
        const char *answer;
        int code;
    } cases[] = {
        {R"({"trades_sold_get_response":{"total_results":0}})", 0},
        {R"({"error_response":{"code":"27","msg":"Invalid session"}})", 27},
        {R"({"error_response":{"code":15,"sub_msg":"x"}})", 15},
        {R"({"error_response":{"code":" 40 "}})", 40},
        // An error without a usable code is still an error.
        {R"({"error_response":{"code":"abc"}})", TopNotJsonCode},
        {R"({"error_response":{"msg":"no code"}})", TopNotJsonCode},
        {R"({"error_response":{"code":null}})", TopNotJsonCode},
        {R"({"error_response":{"code":27.0}})", TopNotJsonCode},
        {R"({"error_response":{"code":4294967323}})", TopNotJsonCode},
        {R"({"error_response":{"code":123456789012345678901234567890}})", TopNotJsonCode},
        {R"({"error_response":{"code":0}})", TopNotJsonCode},
        {R"({"error_response":"busy"})", TopNotJsonCode},
        {R"({"ok_response":{"error_response":{"code":7}}})", 0},   // only the answer's own member counts
        {"not json", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetErrorCode(ParseString(QByteArray(c.answer))), c.code) << c.answer;
}

} // namespace
