// Waybill patterns, the next number of a series and the company code check.
#include "express/WaybillNo.h"

#include "express/PrintData.h"

#include "tests/support/TestDb.h"

#include "platform/ui/Action.h"

#include "common/DBFun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <gtest/gtest.h>

#include <functional>

namespace {
// name -> reg_mail_no of every company in the sample shop of the Taobao stand-in.
QMap<QString, QString> SampleShopPatterns()
{
    // The path is fixed at build time from the source directory, so the checked-in JSON is read
    // rather than anything under the test home. A file that cannot be opened yields an empty map,
    // which the caller's size assertion then reports.
    QFile file(QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"));
    QMap<QString, QString> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // The walk goes through a std::function so the lambda can call itself. It visits every object
    // and array at any depth, so companies are found however deeply the JSON nests them.
    std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &v) {
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.contains(QStringLiteral("reg_mail_no")))
                out.insert(o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("reg_mail_no")).toString());
            // An object that carries reg_mail_no is still walked after it is recorded, so a
            // company nested inside another is collected too. A later object with the same name
            // overwrites the earlier map entry.
            for (const QJsonValue &child : o)
                walk(child);
        } else if (v.isArray()) {
            for (const QJsonValue &child : v.toArray())
                walk(child);
        }
    };
    // Malformed JSON gives a null document whose object() is empty, so a corrupt file also ends as
    // an empty map rather than an error.
    walk(QJsonDocument::fromJson(file.readAll()).object());
    return out;
}
} // namespace

// Pattern and text pairs go straight to MatchWaybillPattern, with no database, to pin down its
// rules. Anchors hold literally, an unanchored pattern matches a substring and matching is
// case-sensitive. "\d" takes ASCII digits only, "." crosses line breaks, a leading "!" negates,
// and an empty pattern accepts everything.
TEST(MatchWaybillPattern, Cases)
{
    struct Case {
        const char *pattern, *text;
        bool match;
    };
    const Case cases[] = {
        // Anchored at both ends: the whole number must fit.
        {"^[0-9]{12}$", "123456789012", true},
        {"^[0-9]{12}$", "12345678901", false},
        {"^[0-9]{12}$", "1234567890123", false},
        {"^[0-9]{12}$", "123456789012\n", false},   // "$" only at the very end
        // Not anchored: a match anywhere is enough.
        {"[0-9]{12}", "AB1234567890123CN", true},
        {"^(E|e)[A-Z][0-9]{9}CN$", "EA123456789CN", true},
        {"^(E|e)[A-Z][0-9]{9}CN$", "ea123456789CN", false},   // case-sensitive
        // Real patterns of Taobao companies.
        {"^(88|66|77|99|44|55|10|11)[0-9]{10}$|^(1|2|3|4|5|6|8|9)[0-9]{11}$", "880123456789", true},
        {"^(88|66|77|99|44|55|10|11)[0-9]{10}$|^(1|2|3|4|5|6|8|9)[0-9]{11}$", "070123456789", false},
        {"^[A-Za-z0-9]{2}[0-9]{10}$|^[A-Za-z0-9]{2}[0-9]{8}$", "YT1234567890", true},
        {"^\\d{12}$", "１２３４５６７８９０１２", false},   // the digit class is ASCII only
        {"^中通\\d+$", "中通123", true},
        // "." also matches line breaks.
        {"^A.B$", "A\nB", true},
        // A leading "!" inverts.
        {"!^X", "X1", false},
        {"!^X", "Y1", true},
        // An empty pattern takes any number; "!" alone takes none.
        {"", "anything", true},
        {"!", "anything", false},
    };
    // Each failure message carries the pattern and the text, so a failing row can be found in the
    // table.
    for (const Case &c : cases)
        EXPECT_EQ(MatchWaybillPattern(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " / " << c.text;
}

// The same check runs against the patterns stored in the sample shop file, so an edit there that
// changes what a company accepts shows up here.
TEST(MatchWaybillPattern, SampleShopCompanies)
{
    const QMap<QString, QString> patterns = SampleShopPatterns();
    // This guards against a missing or unparsable file, which would otherwise show up only as the
    // first company lookup failing.
    ASSERT_GE(patterns.size(), 10);
    struct Case {
        const char *company, *number;
        bool match;
    };
    const Case cases[] = {
        {"中通快递", "788123456789", true},
        {"中通快递", "78812345678", false},      // one digit short
        {"中通快递", "7881234567890", false},    // one too many: both ends anchored
        {"中通快递", "X788123456789", false},
        {"顺丰速运", "123456789012", true},
        {"顺丰速运", "SF1234567890123", true},
        {"顺丰速运", "sf1234567890123", false},
        {"圆通速递", "YT1234567890123", true},
        {"韵达快递", "1234567890123", true},
        {"申通快递", "268123456789", true},
        {"申通快递", "269123456789", false},
        {"EMS", "EA123456789CN", true},
        {"EMS", "EA123456789C", false},
        {"百世快递", "BXA1234567890", true},
        {"德邦快递", "12345678", true},
        {"德邦快递", "1234567", false},
        {"京东快递", "JD0001234567890", true},
        {"其他", "anything at all", true},   // an empty pattern takes any number
    };
    for (const Case &c : cases) {
        const QString company = QString::fromUtf8(c.company);
        // ASSERT stops at the first company missing from the file. Otherwise patterns.value would
        // return an empty pattern, which accepts any number, and every row expecting a match would
        // pass silently.
        ASSERT_TRUE(patterns.contains(company)) << c.company;
        EXPECT_EQ(MatchWaybillPattern(patterns.value(company), QString::fromUtf8(c.number)), c.match)
            << c.company << " / " << c.number;
    }
}

// An invalid pattern raises WaybillPatternError instead of returning false. In the third case the
// text after "!" is compiled on its own, so "*x" there is a quantifier with nothing to repeat.
TEST(MatchWaybillPattern, PatternThatDoesNotCompileRaises)
{
    for (const char *bad : {"^[0-9{12}$", "(abc", "!*x"})
        EXPECT_THROW(MatchWaybillPattern(QString::fromUtf8(bad), QStringLiteral("1")), WaybillPatternError) << bad;
}

// The position counts from the right end, with 1 as the last character, and the carry moves
// leftward through nines. For example, "EA123456789CN" at 3 starts on the 9 before "CN": the 9
// turns to 0 and lifts the 8 to 9, giving "EA123456790CN".
TEST(NextWaybillNo, Series)
{
    struct Case {
        const char *number;
        int position;
        // A null expectation means the call must return an empty optional, because there is no
        // next number.
        const char *next;   // nullptr: fails
    };
    // A carry out of the leftmost digit lengthens the number ("99" becomes "100"), and leading
    // zeros are kept ("0009" becomes "0010"). The 32-bit rows expect the limit to apply only to
    // the digits the carry touches. "2147483647" at 1 changes only its last digit and passes,
    // while "2999999999" carries through nine nines into the 2 and fails.
    const Case cases[] = {
        {"1234567890", 1, "1234567891"},
        {"1234567890", 2, "1234567900"},
        {"199", 1, "200"},
        {"99", 1, "100"},
        {"0009", 1, "0010"},
        {"EA123456789CN", 3, "EA123456790CN"},
        {"1234567890", 0, "1234567891"},    // 0 and below count as 1
        {"1234567890", -3, "1234567891"},
        {"123", 3, "223"},                  // the first character
        {"123", 4, nullptr},                // past the length: nothing to count up
        {"", 1, nullptr},
        {"X0009", 1, nullptr},              // the carry reaches a letter
        {"A-9", 1, nullptr},                // a sign is no digit
        {"X9", 2, nullptr},                 // the position itself is a letter
        {"99999999999", 1, nullptr},        // the carry runs past 32 bits
        {"2999999999", 1, nullptr},
        {"2147483647", 1, "2147483648"},       // only the digits the carry reaches are read
        {"7000000000123", 1, "7000000000124"},   // long numbers count only the digits they need
        {"9909", 1, "9910"},
        {"0099", 1, "0100"},
        {"X19", 1, "X20"},
        {"X09", 1, nullptr},                // the carry passes the zero and meets the letter
        {"1X99", 1, nullptr},
    };
    // Each row's number and position go into the failure message, so the failing row is
    // identifiable.
    for (const Case &c : cases) {
        const auto next = NextWaybillNo(QString::fromUtf8(c.number), c.position);
        if (c.next) {
            ASSERT_TRUE(next.has_value()) << c.number << " @" << c.position;
            EXPECT_EQ(*next, QString::fromUtf8(c.next)) << c.number << " @" << c.position;
        } else {
            EXPECT_FALSE(next.has_value()) << c.number << " @" << c.position << " gave " << next->toStdString();
        }
    }
}

// One pass over the number, however long: a number of many digits is counted up at once.
TEST(NextWaybillNo, TimeGrowsWithTheLengthOnly)
{
    // Each number is about 300,000 characters long. The one-second bound per call catches work
    // that grows faster than the length. The third case mirrors the "X09" row, so it must give no
    // number, compared as an empty string through value_or.
    for (const auto &[number, next] : {std::pair{QString(300000, u'0') + u'9', QString(299999, u'0') + QStringLiteral("10")},
                                       std::pair{QStringLiteral("1") + QString(300000, u'0'), QStringLiteral("1") + QString(299999, u'0') + u'1'},
                                       std::pair{QStringLiteral("X") + QString(300000, u'0') + u'9', QString()}}) {
        QElapsedTimer t;
        t.start();
        const auto got = NextWaybillNo(number, 1);
        EXPECT_LT(t.elapsed(), 1000);
        EXPECT_EQ(got.value_or(QString()), next);
    }
}

TEST(WaybillNoLength, NoCourierUsesMore)
{
    // CheckWaybillNoLength returns an empty string when the number fits, the empty number
    // included, and otherwise a message with the limit and the actual length. The expected text
    // writes 40 and 41, so it assumes kMaxWaybillNoLength is 40.
    EXPECT_EQ(CheckWaybillNoLength(QString(kMaxWaybillNoLength, u'1')), QString());
    EXPECT_EQ(CheckWaybillNoLength(QString()), QString());
    EXPECT_EQ(CheckWaybillNoLength(QString(kMaxWaybillNoLength + 1, u'1')),
              QStringLiteral("快递单号过长: 最多 40 个字符, 填写的有 41 个字符"));
}

namespace {
// Four courier rows are added to the host database: a plain anchored pattern, a pattern that is
// one space, one that does not compile, and an inverted "!" pattern.
class ValidExpNoTest : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // A skipped backend or a failed base SetUp leaves no usable connection, so the inserts are
        // not attempted.
        if (IsSkipped() || HasFatalFailure())
            return;
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values"
                            "('1','ZTO','中通快递','^[0-9]{12}$'),('2','EMS','EMS',' '),"
                            "('3','BAD','坏规则','^[0-9{12}$'),('4','INV','反规则','!^X')"));
    }
};
} // namespace

TEST_P(ValidExpNoTest, CodeAndPatternCheck)
{
    struct Passed {
        const char *company, *number, *code, *why;
    };
    // Each accepted case must give a done outcome with no text and return the company's code. A
    // company name absent from the table yields the code "其他" rather than a refusal.
    for (const Passed &p : {Passed{"中通快递", "123456789012", "ZTO", "the pattern matches"},
                            Passed{"EMS", "whatever", "EMS", "a blank pattern tests nothing"},
                            Passed{"自家快递", "x", "其他", "no Taobao company"},
                            Passed{"反规则", "Y1", "INV", "an inverted pattern"}}) {
        // The second argument is the order id, which refusal messages quote after "订单号:".
        const TOutcomeWith<QString> code = GetValidExpNO(conn(), QStringLiteral("T1"), QString::fromUtf8(p.company), QString::fromUtf8(p.number));
        EXPECT_TRUE(code.done()) << p.why;
        EXPECT_TRUE(code.outcome.text.isEmpty()) << p.why;
        EXPECT_EQ(code.value, QString::fromUtf8(p.code)) << p.why;
    }

    // Refused numbers, and one too long for any courier (for a company without a pattern too).
    const QString tooLong = QString(kMaxWaybillNoLength + 1, u'1');
    struct Refused {
        QString company, number, message;
    };
    // Both refusals for a wrong number share this text, built from the order id T77 passed below.
    const QString wrong = QStringLiteral("订单号:T77 快递单号填写有误,发货失败!");
    for (const Refused &r : {Refused{QStringLiteral("中通快递"), QStringLiteral("12345678901"), wrong},
                             Refused{QStringLiteral("反规则"), QStringLiteral("X1"), wrong},
                             Refused{QStringLiteral("自家快递"), tooLong, QStringLiteral("订单号:T77 ") + CheckWaybillNoLength(tooLong)}}) {
        const TOutcomeWith<QString> code = GetValidExpNO(conn(), QStringLiteral("T77"), r.company, r.number);
        // A refusal is an outcome with status Refused and kind Information, and it carries an
        // empty value instead of a code.
        EXPECT_EQ(code.outcome.status, TOutcome::Status::Refused) << r.company.toStdString();
        EXPECT_EQ(code.outcome.kind, TOutcome::Kind::Information);
        EXPECT_EQ(code.outcome.text, r.message);
        EXPECT_TRUE(code.value.isEmpty());
    }

    // A pattern that fails to compile must surface as a std::runtime_error naming the company, not
    // as a refusal; if the call returns, the test fails.
    try {
        GetValidExpNO(conn(), QStringLiteral("T1"), QStringLiteral("坏规则"), QStringLiteral("1"));
        ADD_FAILURE() << "a broken pattern is an error, not a refusal";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("坏规则"))) << e.what();
    }
}

// The waybill bar's save refuses a number longer than any courier's before anything else.
TEST_P(ValidExpNoTest, ASaveRefusesANumberTooLong)
{
    // The order has no waybill number yet, so after the refused save the column must still read
    // empty.
    exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_Name) values(1,'T1','EMS')"));
    const QString tooLong = QString(kMaxWaybillNoLength + 1, u'7');
    // Unlike GetValidExpNO, the save's refusal text is exactly CheckWaybillNoLength's message,
    // with no order prefix.
    const TOutcome refused = SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QStringLiteral("EMS"), QString(), tooLong);
    EXPECT_EQ(refused.status, TOutcome::Status::Refused);
    EXPECT_EQ(refused.text, CheckWaybillNoLength(tooLong));
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FExpress_No from t_taoorderform where FID=1")), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FExpress_No")).AsString(), QString());
    // A number trimmed to exactly kMaxWaybillNoLength characters saves, so the limit is inclusive.
    EXPECT_TRUE(SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QStringLiteral("EMS"), QString(), tooLong.left(kMaxWaybillNoLength)).done());
}

// A read that fails stops with the database's words; it never reads as "no company", "no
// pattern" or "no other order with this number". The table is renamed away for the read.
TEST_P(ValidExpNoTest, AFailedReadIsNoEmptyAnswer)
{
    // The order starts with number "9" and an empty company. Every case below must leave both
    // unchanged, which shows a failed read writes nothing.
    exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_Name,FExpress_No) values(1,'T1','','9')"));
    struct Case {
        const char *what;
        const char *table;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"the courier's pattern", "t_taologisticscompany",
         [this] { GetValidExpNO(conn(), QStringLiteral("T1"), QStringLiteral("中通快递"), QStringLiteral("1")); }},
        {"the pattern of a number being saved", "t_taologisticscompany",
         [this] { SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QString(), QStringLiteral("中通快递"), QStringLiteral("1")); }},
        {"the duplicate check of a number being saved", "t_taoorderform",
         [this] { SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QString(), QStringLiteral("中通快递"), QStringLiteral("123456789012")); }},
        {"the sending company of the waybills", "t_comCompany", [this] { LoadPrintCompany(conn()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QString::fromUtf8(c.table);
        // Renaming the table makes the next query on it fail inside the database rather than
        // return zero rows, and that difference is what each case separates.
        exec(QStringLiteral("alter table ") + table + QStringLiteral(" rename to t_away"));
        try {
            c.call();
            ADD_FAILURE() << "a failed read must raise";
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.message().contains(table, Qt::CaseInsensitive)) << e.what();
        }
        // The table is restored before the checks, so the row read below and the next case run
        // against the full schema.
        exec(QStringLiteral("alter table t_away rename to ") + table);
        db::TUniQuery q(&conn());
        // ASSERT stops the loop if the order row cannot be read back.
        ASSERT_EQ(OpenSQL(q, QStringLiteral("select FExpress_No,FExpress_Name from t_taoorderform where FID=1")), 1);
        EXPECT_EQ(q.FieldByName(QStringLiteral("FExpress_No")).AsString(), QStringLiteral("9"));
        EXPECT_EQ(q.FieldByName(QStringLiteral("FExpress_Name")).AsString(), QString());
    }
}

// Every test of the fixture runs once per backend that testing_support::Backends returns, named by
// BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, ValidExpNoTest, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);
