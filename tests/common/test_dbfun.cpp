// The plain database operations, the loose readers and the dialect record.
#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Clock.h"
#include "widgets/FillCombo.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

#include <cstdlib>

using testing_support::HostFixture;

namespace {
// Fixture run once per backend listed by testing_support::Backends(); shared() hands out the data
// module's shared query by reference, so each call in a test reaches the same query object.
class DBFunTest : public HostFixture {
protected:
    db::TUniQuery &shared() { return *dm().SharedQuery; }
};
} // namespace

// OpenSQL returns the row count, with -1 set aside for text that cannot run, so "no rows" and
// "failed" stay apart.
TEST_P(DBFunTest, OpenSQLCounts)
{
    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select 1 as x"));
    // Text of spaces alone is refused before anything runs: -1, the old SQL is kept and the query
    // is not opened.
    EXPECT_EQ(OpenSQL(q, QStringLiteral("   ")), -1);
    EXPECT_EQ(q.SQL(), QStringLiteral("select 1 as x")) << "a blank text leaves the query alone";
    EXPECT_FALSE(q.Active());
    // A filter that matches nothing gives 0, not -1.
    EXPECT_EQ(OpenSQL(q, QStringLiteral("select * from t_comarea where FID=-5")), 0);
    // The seed data holds 34 top-level areas (FParentID=0).
    EXPECT_EQ(OpenSQL(q, QStringLiteral("select * from t_comarea where FParentID=0")), 34);
    // A statement the database rejects gives -1, the same answer as blank text.
    EXPECT_EQ(OpenSQL(q, QStringLiteral("select * from no_such_table")), -1);
}

TEST_P(DBFunTest, ExecSQLLogsFailuresToTheDailyFile)
{
    {
        // Pins the clock so the log name and stamp are known: 2024-03-05 09:08:07 gives
        // log/20240305.txt and lines that begin "2024-03-05 09:08:07 : ".
        ui::ScopedNow now(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)));
        // A statement that succeeds writes nothing to the log.
        EXPECT_TRUE(ExecSQL(shared(), QStringLiteral("update t_comCompany set FName='店' where FID=1")));
        const QString bad = QStringLiteral("update t_nowhere set x=1");
        EXPECT_FALSE(ExecSQL(shared(), bad));
        // The second failure is added after the first in the same day's file, so the file holds
        // exactly two lines.
        EXPECT_FALSE(ExecSQL(shared(), bad + QStringLiteral(" -- again")));
    }
    QFile log(QDir(home()).filePath(QStringLiteral("log/20240305.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the empty piece after the last newline, which would otherwise count as
    // a third line.
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Each entry is stamp, " : ", the statement and a closing semicolon.
    EXPECT_EQ(lines[0], QStringLiteral("2024-03-05 09:08:07 : update t_nowhere set x=1;"));
}

// GetMaxID gives the next free id: the column's maximum plus one, or 1 when there is nothing to
// read.
TEST_P(DBFunTest, GetMaxID)
{
    EXPECT_EQ(GetMaxID(conn(), QStringLiteral("t_express"), QStringLiteral("FID")), 1);
    exec(QStringLiteral("insert into t_express(FID) values (41)"));
    exec(QStringLiteral("insert into t_express(FID) values (7)"));
    // The result follows the largest value, not the last one inserted: 41 + 1 = 42.
    EXPECT_EQ(GetMaxID(conn(), QStringLiteral("t_express"), QStringLiteral("FID")), 42);
    // A missing table gives 1 as well, not an error.
    EXPECT_EQ(GetMaxID(conn(), QStringLiteral("t_no_such"), QStringLiteral("FID")), 1);
}

// The company record's decimals become display formats. Quantity 3 gives ",0.000;-,0.000". Price 0
// keeps the bare point, ",0.;-,0.". A null quantity falls back to 2 decimals.
TEST_P(DBFunTest, NumberFormatsFollowTheCompanyRecord)
{
    struct Case {
        const char *qty;
        const char *price;
        QString qtyFormat;
        int qtyDecimals;
        QString priceFormat;
        int priceDecimals;
    } cases[] = {
        {"3", "0", QStringLiteral(",0.000;-,0.000"), 3, QStringLiteral(",0.;-,0."), 0},
        {"null", "4", QStringLiteral(",0.00;-,0.00"), 2, QStringLiteral(",0.0000;-,0.0000"), 4},
    };
    for (const Case &c : cases) {
        // The values go in unquoted, so the text "null" stores an SQL NULL.
        exec(QStringLiteral("update t_comCompany set FNumberDecimal=%1, FPriceDecimal=%2").arg(QLatin1String(c.qty), QLatin1String(c.price)));
        const TNumberFormats f = GetNumberFormats(conn());
        EXPECT_EQ(f.qtyFormat, c.qtyFormat) << c.qty;
        EXPECT_EQ(f.qtyDecimals, c.qtyDecimals) << c.qty;
        EXPECT_EQ(f.priceFormat, c.priceFormat) << c.price;
        EXPECT_EQ(f.priceDecimals, c.priceDecimals) << c.price;
    }
    // With no company row at all, both formats fall back to 2 decimals.
    exec(QStringLiteral("delete from t_comCompany"));
    const TNumberFormats none = GetNumberFormats(conn());
    EXPECT_EQ(none.qtyFormat, QStringLiteral(",0.00;-,0.00"));
    EXPECT_EQ(none.priceDecimals, 2);
}

TEST_P(DBFunTest, FillCombos)
{
    db::TUniQuery q(&conn());
    // Four top-level areas contain 江; the order by FID fixes the order of the items.
    q.SetSQL(QStringLiteral("select FID, FName, FNo from t_comarea where FParentID=0 and FName like '%江%' order by FID"));
    q.Open();
    QComboBox combo;
    combo.setEditable(true);
    // The first item "全部" goes in ahead of the rows: 1 + 4 = 5 items.
    ASSERT_TRUE(FillCombo(&combo, QStringLiteral("FName"), q, QStringLiteral("全部")));
    EXPECT_EQ(combo.count(), 5);   // 全部, 黑龙江省, 江苏省, 浙江省, 江西省
    EXPECT_EQ(combo.itemText(0), QStringLiteral("全部"));

    q.SetSQL(QStringLiteral("select FID, FName from t_comarea where FID=-1"));
    q.Open();
    // An empty result with no first item returns false and keeps the old five items.
    EXPECT_FALSE(FillCombo(&combo, QStringLiteral("FName"), q));
    EXPECT_EQ(combo.count(), 5) << "an empty query without a first item leaves the list alone";

    // Three couriers of type 4, with codes SF, YTO and EMS.
    exec(QStringLiteral("insert into t_comitem(FID,FNO,FName,FCode,FTypeID) values (1,'sf','顺丰速运','SF',4)"));
    exec(QStringLiteral("insert into t_comitem(FID,FNO,FName,FCode,FTypeID) values (2,'yto','圆通速递','YTO',4)"));
    exec(QStringLiteral("insert into t_comitem(FID,FNO,FName,FCode,FTypeID) values (3,'ems','邮政EMS','EMS',4)"));
    q.SetSQL(QStringLiteral("select FID, FNO, FName, FCode from t_comitem where FTypeID=4 order by FID"));
    q.Open();
    // Only FCode is searched. "yt" is matched without regard to case, so only YTO qualifies, and
    // the typed text stays in the edit field.
    FillComboFromQuery(q, &combo, QStringLiteral("FName"), QString(), QStringLiteral("FCode"), QString(), QStringLiteral("yt"));
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("圆通速递"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("yt"));
    // Typed text of spaces sets no filter, so all three rows come back.
    FillComboFromQuery(q, &combo, QStringLiteral("FName"), QStringLiteral("FNO"), QStringLiteral("FCode"), QStringLiteral("FName"), QStringLiteral("  "));
    EXPECT_EQ(combo.count(), 3);
    // The quote does not break the statement. It is searched for literally, and no FNO or FName
    // contains "it's".
    FillComboFromQuery(q, &combo, QStringLiteral("FName"), QStringLiteral("FNO"), QString(), QStringLiteral("FName"), QStringLiteral("it's"));
    EXPECT_EQ(combo.count(), 0) << "a quote in the typed text is part of the pattern";
}

// A statement that fails inside a guarded transaction takes the whole transaction with it.
TEST_P(DBFunTest, FailedExecSQLFailsTheGuardedTransaction)
{
    {
        // Both statements below run on the shared query inside this guard's transaction.
        db::TransactionGuard tx(conn());
        EXPECT_TRUE(ExecSQL(shared(), QStringLiteral("update t_comCompany set FName='半途' where FID=1")));
        // The failed statement marks the whole transaction as failed, even though the earlier
        // update succeeded.
        EXPECT_FALSE(ExecSQL(shared(), QStringLiteral("update t_nowhere set x=1")));
        // Commit refuses with DbError; leaving the block uncommitted undoes the first update, as
        // the check after the block shows.
        EXPECT_THROW(tx.Commit(), db::DbError);
    }
    // Read back outside any transaction: FName is not the value written inside it.
    ASSERT_EQ(OpenSQL(shared(), QStringLiteral("select FName from t_comCompany where FID=1")), 1);
    EXPECT_NE(shared().FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("半途"));
}

// A read that fails inside a guarded transaction is no "nothing found": the statement goes to
// the daily log and the transaction can no longer be committed.
TEST_P(DBFunTest, FailedReadFailsTheGuardedTransaction)
{
    {
        // Pinned clock, so both failed reads land in log/20240306.txt.
        ui::ScopedNow now(QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
        db::TransactionGuard tx(conn());
        EXPECT_TRUE(ExecSQL(shared(), QStringLiteral("update t_comCompany set FName='半途' where FID=1")));
        // OpenSQL reports a failed read as -1 rather than throwing, but still marks the
        // transaction as failed.
        EXPECT_EQ(OpenSQL(shared(), QStringLiteral("select FID from t_nowhere")), -1);
        // ReadSQL throws DbError for the same kind of failure instead of returning a count.
        EXPECT_THROW(ReadSQL(shared(), QStringLiteral("select FID from t_nowhere2")), db::DbError);
        // A failed read alone is enough to make the commit throw, even with a good update before
        // it.
        EXPECT_THROW(tx.Commit(), db::DbError);
    }
    ASSERT_EQ(OpenSQL(shared(), QStringLiteral("select FName from t_comCompany where FID=1")), 1);
    EXPECT_NE(shared().FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("半途"));
    QFile log(QDir(home()).filePath(QStringLiteral("log/20240306.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // Both readers log their failing statement in the same "stamp : statement;" form.
    EXPECT_TRUE(logged.contains(QStringLiteral(": select FID from t_nowhere;"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral(": select FID from t_nowhere2;"))) << logged.toStdString();
}

// The cases that run on MariaDB alone (row locks and their time-out are MariaDB's).
class DBFunTestOnMariaDb : public DBFunTest {};

// A read that waited too long for another desk's lock marks the unit as worth running again:
// the unit stops on its own terms, and db::RunGuarded runs it again instead of giving up.
TEST_P(DBFunTestOnMariaDb, LockTimeOutOfAReadRunsTheUnitAgain)
{
    // A second connection holds the row lock on company FID=1 in an open transaction until the
    // unit commits it.
    db::TUniConnection other;
    other.Open(m_db->params);
    other.StartTransaction();
    other.ExecDirect(QStringLiteral("update t_comCompany set FName='别处' where FID=1"));
    // This session waits one second for a lock, so the blocked read fails quickly.
    exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
    QList<int> reads;
    const long long before = db::GuardedRetries();
    // First run: "for update" waits on the other lock and times out, so OpenSQL gives -1. The unit
    // then releases the lock and throws. RunGuarded runs it a second time, and that run reads 1
    // row and updates. The call returns the number of extra runs.
    const int retries = db::RunGuarded(conn(), [&] {
        const int n = OpenSQL(shared(), QStringLiteral("select FName from t_comCompany where FID=1 for update"));
        reads << n;
        if (n < 0) {
            other.Commit();   // the other desk finishes meanwhile
            throw std::runtime_error("the company record could not be read");
        }
        ASSERT_TRUE(ExecSQL(shared(), QStringLiteral("update t_comCompany set FName='这里' where FID=1")));
    });
    EXPECT_EQ(retries, 1);
    // GuardedRetries is a running total that outlives this test, so only its growth is compared.
    EXPECT_EQ(db::GuardedRetries() - before, 1);
    // Exactly two runs took place, failed read first.
    EXPECT_EQ(reads, (QList<int>{-1, 1}));
    ASSERT_EQ(OpenSQL(shared(), QStringLiteral("select FName from t_comCompany where FID=1")), 1);
    EXPECT_EQ(shared().FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("这里"));
}

// The dialect fragments run on the database they are for.
TEST_P(DBFunTest, DialectFragmentsRunOnTheirDatabase)
{
    // Dialect 1 is SQLite's fragment set and 3 is MariaDB's, as the fixed strings in
    // LooseReadersAndDialect show.
    TDBFun f;
    InitDBFun(isSQLite() ? 1 : 3, f);
    // totalDay turns the expression put in place of '#' into a day number. Any time part is
    // dropped, so 10:00:00 does not count.
    const QString day = QString(f.totalDay).replace(QLatin1Char('#'), QStringLiteral("'2024-03-05 10:00:00'"));
    const QString before = QString(f.totalDay).replace(QLatin1Char('#'), QStringLiteral("'2024-02-28'"));
    // One row reads back all three "now" fragments and the day difference.
    ASSERT_GT(OpenSQL(shared(), QStringLiteral("select %1 as a, %2 as b, %3 as c, (%4) - (%5) as days")
                                    .arg(f.DateNow, f.DateTimeNow, f.Now, day, before)),
              0);
    // Used only on MariaDB, where the server's zone may put it on another date, so only the year
    // is compared.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString a = shared().FieldByName(QStringLiteral("a")).AsString();
    if (isSQLite()) {
        // The tests run far from UTC (Asia/Shanghai): a UTC "now" is hours off and fails here.
        // On MariaDB "now" is the server's clock, whose zone is the server's own.
        const QDateTime local = QDateTime::currentDateTime();
        EXPECT_EQ(a, local.date().toString(QStringLiteral("yyyy-MM-dd"))) << a.toStdString();
        // left(19) keeps "yyyy-MM-dd HH:mm:ss" and drops anything after the seconds before
        // parsing.
        const QDateTime b = QDateTime::fromString(shared().FieldByName(QStringLiteral("b")).AsString().left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_LT(std::abs(b.secsTo(local)), 60) << b.toString().toStdString() << " against " << local.toString().toStdString();
    } else {
        EXPECT_EQ(a.left(4), today.left(4));
    }
    // From 02-28 to 03-05 in 2024 there are six days, because 02-29 exists.
    EXPECT_EQ(shared().FieldByName(QStringLiteral("days")).AsInteger(), 6) << "2024 is a leap year";
    // A stamp written with the fragment reads back as a date and time.
    ASSERT_TRUE(ExecSQL(shared(), QStringLiteral("insert into t_taoOrderForm (tid, FSend_Time) values ('1', %1)").arg(f.DateTimeNow)));
    // The stamp written through DateTimeNow reads back as a valid QDateTime.
    ASSERT_EQ(OpenSQL(shared(), QStringLiteral("select FSend_Time from t_taoOrderForm where tid='1'")), 1);
    const QDateTime sent = shared().FieldByName(QStringLiteral("FSend_Time")).AsDateTime();
    EXPECT_TRUE(sent.isValid());
    if (isSQLite()) {
        EXPECT_LT(std::abs(sent.secsTo(QDateTime::currentDateTime())), 60) << sent.toString().toStdString();
    }
    // "Now" compared: a stamp of today is no day old.
    const QString age = QString(f.totalDay).replace(QLatin1Char('#'), f.Now) + u'-'
                        + QString(f.totalDay).replace(QLatin1Char('#'), db::QuotedStr(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 00:00:01"))));
    // The day number of now minus that of today at 00:00:01 is 0 on the same date. It is checked
    // only on SQLite, where "now" is this machine's local time.
    ASSERT_EQ(OpenSQL(shared(), QStringLiteral("select ") + age + QStringLiteral(" as age")), 1);
    if (isSQLite()) {
        EXPECT_EQ(shared().FieldByName(QStringLiteral("age")).AsInteger(), 0);
    }
}

// ComboFilterText upper-cases the typed text into a '%…%' like on each named field, joined with
// "or" and skipping empty names.
TEST(DBFun, ComboFilterTexts)
{
    EXPECT_EQ(ComboFilterText(QString(), QStringLiteral("FCode"), QString(), QStringLiteral("sf")),
              QStringLiteral("FCode like '%SF%'"));
    EXPECT_EQ(ComboFilterText(QStringLiteral("FNO"), QStringLiteral("FCode"), QStringLiteral("FName"), QStringLiteral("a")),
              QStringLiteral("FNO like '%A%' or FCode like '%A%' or FName like '%A%'"));
    // Blank typed text comes back as it stands rather than as a condition.
    EXPECT_EQ(ComboFilterText(QStringLiteral("FNO"), QString(), QString(), QStringLiteral(" ")), QStringLiteral(" "));
}

TEST(DBFun, LooseReadersAndDialect)
{
    // A null of type QString, not an invalid QVariant. The readers treat both as empty.
    const QVariant null = QVariant(QMetaType::fromType<QString>());
    EXPECT_TRUE(IsBlank(QVariant()));
    EXPECT_TRUE(IsBlank(null));
    EXPECT_TRUE(IsBlank(QStringLiteral("  ")));
    // Zero is a value, not blank.
    EXPECT_FALSE(IsBlank(0));
    EXPECT_EQ(VarAsFloat(QStringLiteral(" 2.5 ")), 2.5);
    // Text that is not a number reads as 0.
    EXPECT_EQ(VarAsFloat(QStringLiteral("abc")), 0);
    EXPECT_EQ(VarAsFloat(null), 0);
    EXPECT_EQ(VarAsInt(QStringLiteral("12")), 12);
    // The fraction is cut, not rounded: 1.5 gives 1.
    EXPECT_EQ(VarAsInt(QStringLiteral("1.5")), 1) << "the dataset's rule: a fraction is cut";
    EXPECT_EQ(VarAsInt(QStringLiteral("3.0000")), 3);
    EXPECT_EQ(VarAsInt(QVariant()), 0);
    // Outer spaces are trimmed; the inner space is kept.
    EXPECT_EQ(VarAsStr(QStringLiteral(" a b ")), QStringLiteral("a b"));
    EXPECT_EQ(VarAsStr(null), QString());

    TDBFun f;
    InitDBFun(1, f);
    // SQLite takes "now" in local time, not UTC.
    EXPECT_EQ(f.DateTimeNow, QStringLiteral("datetime('now','localtime')"));
    EXPECT_EQ(f.totalDay, QStringLiteral("julianday(strftime('%Y-%m-%d',#))"));
    InitDBFun(3, f);
    EXPECT_EQ(f.Now, QStringLiteral("now()"));
    EXPECT_EQ(f.DateNow, QStringLiteral("date(now())"));
    EXPECT_EQ(f.totalDay, QStringLiteral("to_days(#)"));
    // MariaDB's set leaves concat empty.
    EXPECT_TRUE(f.concat.isEmpty());
}

// The general cases run once on each backend.
INSTANTIATE_TEST_SUITE_P(Common, DBFunTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
// The lock cases run on MariaDB only.
INSTANTIATE_TEST_SUITE_P(Common, DBFunTestOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);
