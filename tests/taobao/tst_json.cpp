// JSON values of answers: lenient parsing, dotted paths, AsString and Format templates.
#include "taobao/cvJSONSuper.h"

#include <QFile>

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

TEST(SuperObjectFormat, Templates)
{
    const TSuperObject doc = ParseString(QStringLiteral(
        R"({"a":{"b":12,"n":null,"s":"x\"y","t":true,"f":1.5,"o":{"k":"值","q":"a\"b"}},"list":[1,"二",{"z":false}],)"
        R"("tid":3981204557000530878,"big":18446744073709551615,"neg":-9223372036854775808})"));
    ASSERT_TRUE(doc);
    struct Case {
        const char *tmpl;
        const char *out;
    } cases[] = {
        {"%a.b%", "12"},
        {"%a.c%", ""},                          // missing member
        {"%a.n%", "null"},                      // JSON null prints as null
        {"%a.b.c%", ""},                        // a step into a number
        {"%x.y%", ""},
        {"code=%a.b%;", "code=12;"},            // text around the path copied
        {"no percent sign", "no percent sign"},
        {"", ""},
        {"ab%a.b%cd%a.b", "ab12cd"},            // unclosed path: the rest is dropped
        {"%", ""},
        {"%a.s%", "x\"y"},                      // strings unescaped
        {"%a.o%", R"({"k":"值","q":"a\"b"})"},   // objects as compact JSON, non-ASCII as itself
        {"%a.t%/%a.f%", "true/1.5"},
        {"%list%", R"([1,"二",{"z":false}])"},
        {"%tid%", "3981204557000530878"},        // 19-digit ids exact
        {"%big%|%neg%", "18446744073709551615|-9223372036854775808"},
        {"%%", R"({"a":{"b":12,"n":null,"s":"x\"y","t":true,"f":1.5,"o":{"k":"值","q":"a\"b"}},"list":[1,"二",{"z":false}],"tid":3981204557000530878,"big":18446744073709551615,"neg":-9223372036854775808})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(doc.Format(QString::fromUtf8(c.tmpl)), QString::fromUtf8(c.out)) << c.tmpl;
}

TEST(SuperObjectParse, LenientAndNothing)
{
    struct Case {
        const char *text;
        bool json;
        const char *asString;
    } cases[] = {
        {R"({"a":1} trailing text {)", true, R"({"a":1})"},   // text after the first value ignored
        {R"([1,2]])", true, "[1,2]"},
        {R"({"a":1,"b":[2,{"a":0}],"a":{"c":3}})", true, R"({"a":{"c":3},"b":[2,{"a":0}]})"},   // a name twice: first place, last value
        {R"([[],{},[{}],""])", true, R"([[],{},[{}],""])"},
        {"  \"s\"  x", true, "s"},
        {"null", true, "null"},
        {"<html>502 Bad Gateway</html>", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {R"({"a":)", false, ""},                               // cut off
        {R"({'a':1})", false, ""},
    };
    for (const auto &c : cases) {
        const TSuperObject v = ParseString(QByteArray(c.text));
        EXPECT_EQ(bool(v), c.json) << c.text;
        EXPECT_EQ(v.AsString(), QString::fromUtf8(c.asString)) << c.text;
    }
    // JSON null is a value, a missing member is nothing.
    const TSuperObject doc = ParseString(QByteArray(R"({"n":null})"));
    EXPECT_TRUE(doc.O("n"));
    EXPECT_EQ(doc.O("n").DataType(), TSuperType::stNull);
    EXPECT_FALSE(doc.O("m"));
    EXPECT_FALSE(doc.O("n.x"));
}

// Ids longer than 64 bits print as the answer wrote them, alone and inside printed objects.
TEST(SuperObjectFormat, LongIntegersKeepTheirDigits)
{
    const TSuperObject doc = ParseString(QByteArray(
        R"({"tid":123456789012345678901234,"neg":-98765432109876543210,"u":18446744073709551616,)"
        R"("f":1.5e3,"list":[12345678901234567890123,"x"]})"));
    ASSERT_TRUE(doc);
    struct Case {
        const char *tmpl;
        const char *out;
    } cases[] = {
        {"%tid%", "123456789012345678901234"},
        {"%neg%", "-98765432109876543210"},
        {"%u%", "18446744073709551616"},            // one past the largest 64-bit number
        {"%f%", "1500.0"},                         // a real number stays one
        {"%list%", R"([12345678901234567890123,"x"])"},
        {"%%", R"({"tid":123456789012345678901234,"neg":-98765432109876543210,"u":18446744073709551616,)"
               R"("f":1500.0,"list":[12345678901234567890123,"x"]})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(doc.Format(QString::fromUtf8(c.tmpl)), QString::fromUtf8(c.out)) << c.tmpl;
    EXPECT_EQ(doc.O("tid").DataType(), TSuperType::stInt);
    EXPECT_EQ(doc.O("tid").AsString(), QStringLiteral("123456789012345678901234"));
    // A printed value parses again to the same digits.
    EXPECT_EQ(ParseString(doc.Format("%list%")).AsArray()[0].AsString(), QStringLiteral("12345678901234567890123"));

    // Past a double's range too (310 digits and more): the answer stays JSON, every such
    // integer keeps its digits in its place, and a text that spells the stand-in of the
    // parser is left alone.
    const std::string d310 = "1" + std::string(309, '7');
    const std::string d400 = "-9" + std::string(399, '0');
    struct Huge {
        std::string text;
        const char *tmpl;
        std::string out;
    } huge[] = {
        {R"({"total_results":)" + d310 + "}", "%total_results%", d310},
        {R"({"a":[)" + d400 + "," + d310 + R"(,1.5],"s":"0.0e-99990 )" + d310 + R"("})", "%%",
         R"({"a":[)" + d400 + "," + d310 + R"(,1.5],"s":"0.0e-99990 )" + d310 + R"("})"},
        {R"({"x":0.0e-99990,"y":)" + d310 + "}", "%x%|%y%", "0.0|" + d310},
        {"[" + std::string(100000, '8') + "]", "%%", "[" + std::string(100000, '8') + "]"},
    };
    for (const Huge &h : huge) {
        const TSuperObject v = ParseString(QByteArray::fromStdString(h.text));
        ASSERT_TRUE(v) << h.text.substr(0, 60);
        EXPECT_EQ(v.Format(h.tmpl).toStdString(), h.out) << h.text.substr(0, 60);
    }
    EXPECT_EQ(ParseString(QByteArray::fromStdString(R"({"n":)" + d310 + "}")).O("n").DataType(), TSuperType::stInt);
    // A real number beyond a double's range is still no JSON we can read.
    EXPECT_FALSE(ParseString(QByteArray("{\"f\":1e400}")));
}

// A value that opens with U+FEFF keeps it, escaped or written raw; U+FFFE and U+FFFF too.
TEST(SuperObjectFormat, InvisibleAndNonCharactersStay)
{
    const TSuperObject doc = ParseString(QByteArray("{\"e\":\"\\ufeffx\",\"r\":\"\xEF\xBB\xBFy\",\"n\":\"\\ufffe\\uffff\","
                                                    "\"o\":{\"k\":\"\xEF\xBB\xBF\"}}"));
    ASSERT_TRUE(doc);
    const QString bom(QChar(0xFEFF));
    EXPECT_EQ(doc.Format("%e%"), bom + QStringLiteral("x"));
    EXPECT_EQ(doc.O("r").AsString(), bom + QStringLiteral("y"));
    EXPECT_EQ(doc.Format("%n%"), QString(QChar(0xFFFE)) + QChar(0xFFFF));
    EXPECT_EQ(doc.O("o").AsString(), QStringLiteral("{\"k\":\"") + bom + QStringLiteral("\"}"));
    EXPECT_EQ(Utf8Text("\xEF\xBB\xBF"), bom);
}

// Answers nested past any real shape are refused instead of crashing whoever prints them.
TEST(SuperObjectParse, NestingDepthIsLimited)
{
    auto nested = [](int depth, bool objects) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += objects ? R"({"o":)" : "[";
        s += "1";
        for (int i = 0; i < depth; ++i)
            s += objects ? "}" : "]";
        return QByteArray::fromStdString(s);
    };
    struct Case {
        int depth;
        bool objects;
        bool json;
    } cases[] = {{512, false, true}, {512, true, true}, {513, false, false}, {513, true, false}, {80000, false, false}, {80000, true, false}};
    for (const auto &c : cases) {
        const QByteArray text = nested(c.depth, c.objects);
        const TSuperObject v = ParseString(text);
        EXPECT_EQ(bool(v), c.json) << c.depth << (c.objects ? " objects" : " arrays");
        if (v) {
            EXPECT_EQ(v.AsString().toUtf8(), text);
        }
    }
    // The same inside an error answer: refused as a whole, never printed.
    const QByteArray deepError = R"({"error_response":{"code":)" + nested(80000, false) + "}}";
    EXPECT_FALSE(ParseString(deepError));
}

// One damaged byte or lone surrogate escape costs that character, not the page of trades.
TEST(SuperObjectParse, DamagedTextReadsAsReplacementCharacters)
{
    struct Case {
        QByteArray text;
        const char *nick;   // "%trades.0.nick%", UTF-8
    } cases[] = {
        {"{\"trades\":[{\"nick\":\"a\xff" "b\"},{\"nick\":\"c\"}]}", "a\uFFFDb"},
        {"{\"trades\":[{\"nick\":\"\xe4\xb8\"},{\"nick\":\"c\"}]}", "\uFFFD\uFFFD"},   // a cut character: each byte
        {R"({"trades":[{"nick":"x\ud83dy"},{"nick":"c"}]})", "x\uFFFDy"},
        {R"({"trades":[{"nick":"\udc00"},{"nick":"c"}]})", "\uFFFD"},
        {R"({"trades":[{"nick":"\ud83d\u0041"},{"nick":"c"}]})", "\uFFFDA"},
        {R"({"trades":[{"nick":"\ud83d\ude00\ud83d"},{"nick":"c"}]})", "\U0001F600\uFFFD"},
        {R"({"trades":[{"nick":"\\ud83d\ud83d"},{"nick":"c"}]})", "\\ud83d\uFFFD"},   // an escaped backslash is no escape
    };
    for (const auto &c : cases) {
        const TSuperObject doc = ParseString(c.text);
        ASSERT_TRUE(doc) << c.text.toStdString();
        EXPECT_EQ(doc.O("trades").AsArray().Length(), 2) << c.text.toStdString();
        EXPECT_EQ(doc.O("trades").AsArray()[0].Format("%nick%"), QString::fromUtf8(c.nick)) << c.text.toStdString();
    }
    // Damage does not make a broken text JSON.
    EXPECT_FALSE(ParseString(QByteArray("{\"a\":\xff}")));
    EXPECT_FALSE(ParseString(QByteArray(R"({"a":"\ud83d)")));
}

// Parsing what was just printed answers the same value, also once its document is gone; a text
// that differs in any byte is read for itself.
TEST(SuperObjectParse, PrintedTextReadsBackAsTheSameValue)
{
    QString printed;
    {
        const TSuperObject doc = ParseString(QByteArray(R"({"t":{"orders":{"order":[{"oid":1,"title":"茶 \"A\""}]}}})"));
        printed = doc.O("t").Format("%orders%");
    }
    EXPECT_EQ(printed, QString::fromUtf8(R"({"order":[{"oid":1,"title":"茶 \"A\""}]})"));
    struct Case {
        QString text;
        const char *oid, *title;
    } cases[] = {
        {printed, "1", "茶 \"A\""},
        {printed + QLatin1Char(' '), "1", "茶 \"A\""},
        {QString(printed).replace(QLatin1Char('1'), QLatin1Char('2')), "2", "茶 \"A\""},
        {QString(printed).replace(QStringLiteral("茶"), QStringLiteral("酒")), "1", "酒 \"A\""},
    };
    for (const auto &c : cases) {
        const TSuperObject orders = ParseString(c.text);
        ASSERT_TRUE(orders) << c.text.toStdString();
        const TSuperObject line = orders.O("order").AsArray()[0];
        EXPECT_EQ(line.Format("%oid%"), QString::fromUtf8(c.oid)) << c.text.toStdString();
        EXPECT_EQ(line.Format("%title%"), QString::fromUtf8(c.title)) << c.text.toStdString();
    }
}

TEST(SuperObjectArray, ItemsAndTypes)
{
    const TSuperObject doc = ParseString(QStringLiteral(R"({"r":{"list":{"item":[{"id":1},{"id":2},{"id":3}]},"one":{"id":9}}})"));
    const TSuperArray items = doc.O("r.list.item").AsArray();
    ASSERT_TRUE(items);
    ASSERT_EQ(items.Length(), 3);
    EXPECT_EQ(items[2].Format("%id%"), QStringLiteral("3"));
    EXPECT_FALSE(items[3]);
    EXPECT_FALSE(items[-1]);
    EXPECT_FALSE(doc.O("r.one").AsArray());        // an object is not an array
    EXPECT_EQ(doc.O("r.one").AsArray().Length(), 0);
    EXPECT_FALSE(doc.O("r.none").AsArray());
    // A value outlives the reference to its document.
    TSuperObject kept;
    {
        const TSuperObject tmp = ParseString(QStringLiteral(R"({"x":{"y":"kept"}})"));
        kept = tmp.O("x");
    }
    EXPECT_EQ(kept.Format("%y%"), QStringLiteral("kept"));
}

// The trade's "orders" object printed and parsed again gives the same lines, also for texts
// with quotes, backslashes and Chinese.
TEST(SuperObjectArray, OrdersRoundTrip)
{
    QFile f(QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    // Wrap the sample trades the way the answer of the download wraps them.
    nlohmann::ordered_json shop = nlohmann::ordered_json::parse(data.toStdString());
    nlohmann::ordered_json trades = nlohmann::ordered_json::array();
    for (auto t : shop["trades"]) {
        t["orders"] = {{"order", t["orders"]}};
        trades.push_back(t);
    }
    const std::string answerText = nlohmann::ordered_json{
        {"trades_sold_get_response", {{"total_results", trades.size()}, {"trades", {{"trade", trades}}}}}}.dump();
    const TSuperObject answer = ParseString(QByteArray::fromStdString(answerText));
    const TSuperArray list = answer.O("trades_sold_get_response.trades.trade").AsArray();
    ASSERT_EQ(list.Length(), int(trades.size()));
    int quoted = 0;
    for (int i = 0; i < list.Length(); ++i) {
        const QString ordersText = list[i].Format("%orders%");
        const TSuperObject orders = ParseString(ordersText);
        ASSERT_TRUE(orders) << ordersText.toStdString();
        EXPECT_EQ(*orders.json(), *list[i].O("orders").json());
        EXPECT_EQ(*orders.json(), nlohmann::ordered_json::parse(ordersText.toStdString()));   // parsed afresh alike
        EXPECT_GE(orders.O("order").AsArray().Length(), 1);
        const QString message = list[i].Format("%buyer_message%");
        EXPECT_EQ(message.toStdString(), trades[size_t(i)].value("buyer_message", std::string()));
        quoted += message.contains(QLatin1Char('"')) || message.contains(QLatin1Char('\\'));
    }
    EXPECT_GT(quoted, 0);   // the sample has messages with quotes and backslashes
}

} // namespace
