// Record filter expressions, evaluated against one record.
#include "platform/db/RecordFilter.h"
#include "platform/db/UniQuery.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace db;

namespace {
// Evaluates a filter against one fixed record, passing ci through as the case-insensitive flag; a
// filter that parses to no node, as with "" or " ", matches everything.
bool eval(const QString &filter, bool ci = false)
{
    // Keys are lower case and the lookup lowercases the asked name, so "CODE" and "Name" find
    // their fields; note is a null value, which the cases expect to equal ''.
    static const QHash<QString, QVariant> rec{
        {QStringLiteral("name"), QStringLiteral("顺丰速运 SF")}, {QStringLiteral("code"), QStringLiteral("SF")},
        {QStringLiteral("qty"), 12},                            {QStringLiteral("note"), QVariant()},
        {QStringLiteral("memo"), QStringLiteral("it's")}};
    auto node = RecordFilter::parse(filter);
    if (!node)
        return true;
    // The lookup reports through found whether the field exists; an unknown name leaves it false,
    // and evaluation then raises DbError.
    return RecordFilter::matches(*node, [](const QString &n, bool *found) {
        const auto it = rec.find(n.toLower());
        *found = it != rec.end();
        return *found ? it.value() : QVariant();
    }, ci);
}
} // namespace

// Each case gives a filter, the case-insensitive flag and the expected match against the record in
// eval.
TEST(RecordFilter, Expressions)
{
    struct Case {
        const char *filter;
        bool ci;
        bool expected;
    } cases[] = {
        {" ", false, true},
        {"", false, true},
        {"code = 'SF'", false, true},
        {"code = 'sf'", false, false},
        {"code = 'sf'", true, true},
        {"code <> 'SF'", false, false},
        {"name like '%速运%'", false, true},
        {"name like '顺丰%'", false, true},
        {"name like '%sf'", false, false},
        {"name like '%sf'", true, true},
        {"name like 'S_'", false, false},
        {"code like 'S_'", false, true},
        {"name like '%EMS%' or code like '%SF%'", false, true},
        {"name like '%EMS%' or code like '%YT%'", false, false},
        {"code = 'SF' and qty > 10", false, true},
        {"code = 'SF' and (qty < 10 or name like '%速%')", false, true},
        {"not code = 'SF'", false, false},
        {"qty >= 12 and qty <= 12", false, true},
        {"qty = 12.0", false, true},
        {"note = ''", false, true},
        {"memo = 'it''s'", false, true},
        {"[code] = 'SF'", false, true},
        {"CODE LIKE '%F' OR Name = 'x'", false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.filter), c.ci), c.expected) << c.filter << " ci=" << c.ci;
}

// Syntax faults raise DbError from parse itself, while an unknown field parses and raises only
// when matched.
TEST(RecordFilter, MalformedFiltersRaise)
{
    for (const char *bad : {"code = ", "code = 'SF", "(code = 'SF'", "code 'SF'", "code = 'SF' and", "code # 1"})
        EXPECT_THROW(RecordFilter::parse(QString::fromUtf8(bad)), DbError) << bad;
    EXPECT_THROW(eval(QStringLiteral("missing = 'x'")), DbError);
}

TEST(RecordFilter, LikeWildcards)
{
    // "%abc" must skip the first "abc" and match the second, so a leading % has to try later
    // positions, not only the first hit.
    EXPECT_TRUE(RecordFilter::likeMatch(QStringLiteral("abcabc"), QStringLiteral("%abc"), false));
    EXPECT_TRUE(RecordFilter::likeMatch(QStringLiteral("aXbXc"), QStringLiteral("a%b%c"), false));
    EXPECT_FALSE(RecordFilter::likeMatch(QStringLiteral("abd"), QStringLiteral("a%c"), false));
    EXPECT_TRUE(RecordFilter::likeMatch(QString(), QStringLiteral("%"), false));
    // "_" needs exactly one character, so an empty text fails it while "%" matches it.
    EXPECT_FALSE(RecordFilter::likeMatch(QString(), QStringLiteral("_"), false));
}
