// Hostile input against the database layer: texts that could break out of their SQL literal,
// texts longer than their column, and filters nested past any real use.
#include "tests/support/TestDb.h"

#include "platform/db/RecordFilter.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace db;
using testing_support::HostFixture;

namespace {

class HostileText : public HostFixture {
protected:
    // Five parameter rows; the statements under test must touch only the first.
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 1; i <= 5; ++i)
            exec(QStringLiteral("insert into t_comparameters (FID, FName, FNote) values (%1, 'hostile', 'before')").arg(9000 + i));
    }
    QString note(int fid)
    {
        TUniQuery q(&conn());
        q.SetSQL(QStringLiteral("select FNote from t_comparameters where FID=%1").arg(fid));
        q.Open();
        return q.FieldByName(QStringLiteral("FNote")).AsString();
    }
    int untouched()
    {
        TUniQuery q(&conn());
        q.SetSQL(QStringLiteral("select count(*) as n from t_comparameters where FName='hostile' and FNote='before'"));
        q.Open();
        return q.FieldByName(QStringLiteral("n")).AsInteger();
    }
};

// A lone surrogate must not swallow the closing quote (SQLite reads the statement as UTF-16)
// and a NUL must not end the statement; both dialects store U+FFFD for each.
TEST_P(HostileText, QuotedTextStaysOneLiteral)
{
    const QChar high(0xD83D), low(0xDE00), fffd(QChar::ReplacementCharacter);
    struct Case {
        QString text;
        QString stored;
    } cases[] = {
        // The trailing comment would otherwise take the where away: every row updated.
        {QString(high) + QStringLiteral("' where 1=1 --"), QString(fffd) + QStringLiteral("' where 1=1 --")},
        {QStringLiteral("a") + high, QStringLiteral("a") + fffd},
        {QString(low) + QStringLiteral("b"), QString(fffd) + QStringLiteral("b")},
        {QStringLiteral("pair ") + high + low + QStringLiteral(" kept"), QStringLiteral("pair ") + high + low + QStringLiteral(" kept")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"), QStringLiteral("nul") + fffd + QStringLiteral("inside")},
        {QString(low) + high, QString(fffd) + fffd},   // the wrong order is no pair
        // The MariaDB driver drops a leading U+FEFF and SQLite hands U+FFFE and U+FFFF back
        // as U+FFFD: stored as U+2060 and U+FFFD, the same on both.
        {QChar(0xFEFF) + QStringLiteral("开头"), QChar(0x2060) + QStringLiteral("开头")},
        {QStringLiteral("中") + QChar(0xFEFF) + QStringLiteral("间"), QStringLiteral("中") + QChar(0x2060) + QStringLiteral("间")},
        {QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") + QChar(0xFFFF), QStringLiteral("a") + fffd + QStringLiteral("b") + fffd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        exec(QStringLiteral("update t_comparameters set FNote='before' where FName='hostile'"));
        exec(QStringLiteral("update t_comparameters set FNote=") + QuotedStr(c.text) + QStringLiteral(" where FID=9001 "));
        EXPECT_EQ(note(9001), c.stored);
        EXPECT_EQ(untouched(), 4);
        // The stored text is found again by the same quoting.
        TUniQuery q(&conn());
        q.SetSQL(QStringLiteral("select FID from t_comparameters where FNote=") + QuotedStr(c.text));
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1);
    }
}

// Nothing is cut without a word: what Taobao sends fits its column, and a text too long for a
// bounded column fails on MariaDB (SQLite keeps it whole).
TEST_P(HostileText, LongTextsAreKeptOrRefusedNeverCut)
{
    const QString message = QStringLiteral("买家留言").repeated(2000);       // 8,000 characters
    const QString address = QStringLiteral("浙江省杭州市余杭区某某路").repeated(100);
    const QString sku = QStringLiteral("颜色分类:红色;尺码:XL;").repeated(60);
    exec(QStringLiteral("insert into t_taoOrderForm (tid, buyer_message, seller_memo, receiver_address, pic_path) values ('1', ")
         + QuotedStr(message) + QLatin1Char(',') + QuotedStr(message) + QLatin1Char(',') + QuotedStr(address) + QLatin1Char(',')
         + QuotedStr(QStringLiteral("https://img/") + QString(QLatin1Char('x')).repeated(3000)) + QLatin1Char(')'));
    exec(QStringLiteral("insert into t_taoOrderList (tid, title, sku_properties_name) values ('1', ") + QuotedStr(message)
         + QLatin1Char(',') + QuotedStr(sku) + QLatin1Char(')'));
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select a.buyer_message, a.seller_memo, a.receiver_address, b.title, b.sku_properties_name "
                            "from t_taoOrderForm a inner join t_taoOrderList b on a.tid=b.tid"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("buyer_message")).AsString(), message);
    EXPECT_EQ(q.FieldByName(QStringLiteral("seller_memo")).AsString(), message);
    EXPECT_EQ(q.FieldByName(QStringLiteral("receiver_address")).AsString(), address);
    EXPECT_EQ(q.FieldByName(QStringLiteral("title")).AsString(), message);
    EXPECT_EQ(q.FieldByName(QStringLiteral("sku_properties_name")).AsString(), sku);

    const QString tooLong = QString(QLatin1Char('9')).repeated(40);   // tid is varchar(32)
    bool failed = false;
    try {
        conn().ExecDirect(QStringLiteral("insert into t_taoOrderForm (tid) values (") + QuotedStr(tooLong) + QLatin1Char(')'));
    } catch (const DbError &) {
        failed = true;
    }
    q.SetSQL(QStringLiteral("select tid from t_taoOrderForm where tid<>'1'"));
    q.Open();
    if (isSQLite()) {
        ASSERT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName(QStringLiteral("tid")).AsString(), tooLong);
    } else {
        EXPECT_TRUE(failed);
        EXPECT_EQ(q.RecordCount(), 0);
    }
}

// A database made with narrower text columns is widened by the next schema run (MariaDB; SQLite
// never held texts to their declared length), keeping its rows.
TEST_P(HostileText, SchemaWidensNarrowTextColumns)
{
    const QByteArray before = R"j({"version":1,"tables":[{"name":"t_hostileWide","autoIncrement":true,"columns":[
        {"name":"FID","type":"int"},{"name":"a","type":"varchar(10)"},{"name":"b","type":"varchar(10)"},
        {"name":"c","type":"varchar(50)"}]}]})j";
    const QByteArray after = R"j({"version":1,"tables":[{"name":"t_hostileWide","autoIncrement":true,"columns":[
        {"name":"FID","type":"int"},{"name":"a","type":"text"},{"name":"b","type":"varchar(200)"},
        {"name":"c","type":"varchar(20)"}]}]})j";
    ApplySchema(conn(), before);
    exec(QStringLiteral("insert into t_hostileWide (a, b, c) values ('kept', 'kept', 'kept')"));
    const SchemaReport r = ApplySchema(conn(), after);
    EXPECT_EQ(r.columnsWidened, isSQLite() ? 0 : 2);   // c is never narrowed
    EXPECT_EQ(ApplySchema(conn(), after).columnsWidened, 0);
    const QString longText = QString(QLatin1Char('x')).repeated(150);
    exec(QStringLiteral("update t_hostileWide set a=") + QuotedStr(longText) + QStringLiteral(", b=") + QuotedStr(longText));
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select a, b, c from t_hostileWide"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("a")).AsString(), longText);
    EXPECT_EQ(q.FieldByName(QStringLiteral("b")).AsString(), longText);
    EXPECT_EQ(q.FieldByName(QStringLiteral("c")).AsString(), QStringLiteral("kept"));
}

INSTANTIATE_TEST_SUITE_P(Db, HostileText, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

bool eval(const QString &filter)
{
    auto node = RecordFilter::parse(filter);
    return RecordFilter::matches(*node, [](const QString &, bool *found) {
        *found = true;
        return QVariant(QStringLiteral("SF"));
    }, false);
}

} // namespace

// An embedded database is a regular file or a path to make one: a device, a folder or a pipe is
// refused before SQLite touches it (and leaves no journal beside it).
TEST(SqlitePath, OnlyARegularFileIsADatabase)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {QStringLiteral("/dev/zero"), dir.path(), fifo}) {
        ConnectionParams p;
        p.database = path;
        TUniConnection c;
        try {
            c.Open(p);
            ADD_FAILURE() << path.toStdString() << " was opened";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("not a regular file"))) << e.message().toStdString();
        }
        EXPECT_FALSE(c.Connected());
        for (const char *beside : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(QFileInfo::exists(path + QLatin1String(beside))) << path.toStdString() << beside;
    }
    ConnectionParams fresh;
    fresh.database = dir.filePath(QStringLiteral("new.db"));
    TUniConnection c;
    c.Open(fresh);
    EXPECT_TRUE(c.Connected());
    EXPECT_TRUE(QFileInfo(fresh.database).isFile());
}

// Nesting is bounded so that a pasted or generated filter raises instead of exhausting the stack.
TEST(RecordFilter, NestingDepthIsLimited)
{
    struct Case {
        const char *open;
        const char *close;
        int depth;
        bool parses;
    } cases[] = {
        {"(", ")", 255, true},   {"not ", "", 255, true},   {"(not ", ")", 127, true},
        {"(", ")", 256, false},  {"not ", "", 256, false},
        {"(", ")", 30000, false}, {"not ", "", 50000, false},
    };
    for (const Case &c : cases) {
        const QString filter = QString::fromLatin1(c.open).repeated(c.depth) + QStringLiteral("code = 'SF'")
                               + QString::fromLatin1(c.close).repeated(c.depth);
        if (c.parses)
            EXPECT_EQ(eval(filter), c.depth % 2 == 0 || std::string(c.open) == "(") << c.open << c.depth;
        else
            EXPECT_THROW(RecordFilter::parse(filter), DbError) << c.open << c.depth;
    }
}

