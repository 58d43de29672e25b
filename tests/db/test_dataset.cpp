// The dataset's storage, fetching on demand, change notices and the transaction guard, on both
// databases.
#include "tests/support/TestDb.h"

#include "platform/db/RowStore.h"
#include "platform/db/Transaction.h"
#include "platform/db/UniQuery.h"

#include <QDateTime>
#include <QPoint>
#include <QSqlError>
#include <QSqlQuery>

using namespace db;
using testing_support::HostFixture;

namespace {

// Every kind of value a driver hands out comes back equal and of the same type.
TEST(RowStore, KeepsValuesAndTheirTypes)
{
    const QString wide(70000, QChar(0x4e2d));   // a row too long for 16-bit offsets
    const QVector<QVariant> values{
        QVariant(),
        QVariant(QMetaType::fromType<QString>()),
        QVariant(QMetaType::fromType<int>()),
        42,
        -7u,
        qlonglong(1) << 62,
        qulonglong(18446744073709551615ull),
        0.1 + 0.2,
        true,
        QStringLiteral("WAIT_SELLER_SEND_GOODS"),
        QStringLiteral("ÄÖü é"),
        QStringLiteral("浙江省杭州市西湖区 😀"),
        QString(""),
        QByteArray("\0\1\2", 3),
        QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7, 6)),
        QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7), Qt::UTC),
        QDate(1999, 12, 31),
        QTime(23, 59, 58),
        QVariant::fromValue(QPoint(1, 2)),
        wide,
    };
    RowStore store(values.size());
    store.append(values);
    QVector<QVariant> reversed(values.rbegin(), values.rend());
    store.append(reversed);
    for (int row = 0; row < 2; ++row) {
        const QVector<QVariant> &want = row == 0 ? values : reversed;
        for (int c = 0; c < values.size(); ++c) {
            const QVariant got = store.value(row, c);
            EXPECT_EQ(got.typeId(), want[c].typeId()) << "row " << row << " column " << c;
            EXPECT_EQ(got.isNull(), want[c].isNull()) << "row " << row << " column " << c;
            EXPECT_EQ(got, want[c]) << "row " << row << " column " << c;
        }
    }
    store.replace(0, reversed);
    EXPECT_EQ(store.value(0, 0).toString(), wide);
    EXPECT_EQ(store.value(2, 0), QVariant()) << "rows past the end read as nothing";
}

// Loose readers: fields and plain values follow one rule.
TEST(LooseNumbers, OneRuleForEveryReader)
{
    struct Case {
        QVariant value;
        qlonglong integer;
        double number;
    };
    const Case cases[] = {
        {QVariant(), 0, 0},
        {QVariant(QMetaType::fromType<QString>()), 0, 0},
        {QStringLiteral(" 12 "), 12, 12},
        {QStringLiteral("2.0000"), 2, 2},      // a decimal column as MariaDB hands it out
        {QStringLiteral("1.5"), 1, 1.5},
        {QStringLiteral("-1.5"), -1, -1.5},
        {QStringLiteral("abc"), 0, 0},
        {QStringLiteral("1e300"), 9223372036854774784LL, 1e300},
        {QStringLiteral("inf"), 0, 0},
        {2.9, 2, 2.9},
        {qlonglong(5000000000), 5000000000LL, 5e9},
        {true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(LooseInteger(c.value), c.integer);
        EXPECT_DOUBLE_EQ(LooseFloat(c.value), c.number);
    }
    EXPECT_EQ(LooseInt(qlonglong(5000000000)), 2147483647) << "int readers clamp";
    EXPECT_EQ(LooseInt(QStringLiteral("-1e300")), -2147483647 - 1);
}

class DataSetTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 1; i <= 30; ++i)
            exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (%1,'N%1','区%1',%2)")
                     .arg(900000 + i)
                     .arg(i % 3));
    }
    void open(TUniQuery &q, int fetchRows)
    {
        q.SetFetchRows(fetchRows);
        q.SetSQL(QStringLiteral("select FID, FNo, FName, FParentID from t_comarea where FID between 900000 and 900099 order by FID"));
        q.Open();
    }
    QStringList fnos(TUniQuery &q)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("FNo")).AsString();
        return out;
    }
};

TEST_P(DataSetTest, RowsFetchedOnDemandAreTheRowsOfTheOpening)
{
    TUniQuery all(&conn()), lazy(&conn());
    open(all, 0);
    open(lazy, 4);
    EXPECT_EQ(all.FetchedCount(), 30);
    EXPECT_EQ(lazy.FetchedCount(), 4);
    EXPECT_TRUE(lazy.MoreToFetch());

    // A select beside it reads its own rows and leaves the open result as it is: a grid's first
    // rows do not wait for the rest while the window reads what goes with the current row.
    {
        TUniQuery other(&conn());
        other.SetSQL(QStringLiteral(" SELECT FNo from t_comarea where FID=900030"));
        other.Open();
        EXPECT_EQ(other.FieldByName(QStringLiteral("FNo")).AsString(), QStringLiteral("N900030"));
    }
    EXPECT_TRUE(lazy.MoreToFetch());
    EXPECT_EQ(lazy.FetchedCount(), 4);

    // Another statement on the connection first finishes the open result, so the rows are
    // those of the moment the select was opened.
    exec(QStringLiteral("delete from t_comarea where FID between 900021 and 900099"));
    EXPECT_FALSE(lazy.MoreToFetch());
    EXPECT_EQ(lazy.RecordCount(), 30);
    EXPECT_EQ(fnos(lazy), fnos(all));

    // Navigation, filters and Locate read further rows as they need them.
    TUniQuery q(&conn());
    open(q, 3);
    q.SetFilter(QStringLiteral("FParentID = 2"));
    q.SetFiltered(true);
    ASSERT_TRUE(q.Locate(QStringLiteral("FNo"), QStringLiteral("N900017")));
    EXPECT_EQ(q.RecNo(), 6);
    q.Last();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FNo")).AsString(), QStringLiteral("N900020"));
    EXPECT_EQ(q.RecordCount(), 7);
}

// The dataset reads a select's values as the driver hands them out (SQLite's rows after the
// first are read from its statement directly): the same types, nulls and texts, on every row.
TEST_P(DataSetTest, ValuesReadBackAsTheDriverHandsThemOut)
{
    exec(QStringLiteral("create table t_fetchcheck (FID int primary key, FInt bigint, FReal double, FText varchar(200), FBlob blob)"));
    const QVector<QVariant> texts{QStringLiteral("WAIT_SELLER_SEND_GOODS"), QStringLiteral("ÄÖü é"), QStringLiteral("浙江省杭州市 😀"),
                                  QString(""), QVariant(QMetaType::fromType<QString>()), QStringLiteral("a\tb\nc"),
                                  QStringLiteral("𠀀𝄞 end")};
    QSqlQuery ins(conn().Database());
    ASSERT_TRUE(ins.prepare(QStringLiteral("insert into t_fetchcheck values (?,?,?,?,?)")));
    for (int i = 0; i < 40; ++i) {
        ins.addBindValue(i);
        ins.addBindValue(i % 5 == 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(i) << 40));
        ins.addBindValue(i % 6 == 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(i / 7.0));
        ins.addBindValue(texts[i % texts.size()]);
        ins.addBindValue(i % 4 == 0 ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(QByteArray("\0\xff" "x", 3).repeated(i % 3)));
        ASSERT_TRUE(ins.exec()) << ins.lastError().text().toStdString();
    }
    if (GetParam() == "sqlite")   // a column holds what it is given there
        exec(QStringLiteral("insert into t_fetchcheck values (40, 'text in a number column', 12, 34, 'text as blob')"));
    const QString sql = QStringLiteral("select FID, FInt, FReal, FText, FBlob, FText || '' as FCopy from t_fetchcheck order by FID")
                            .replace(QStringLiteral("FText || ''"), GetParam() == "sqlite" ? QStringLiteral("FText || ''")
                                                                                          : QStringLiteral("concat(FText, '')"));
    for (int fetchRows : {0, 3}) {
        TUniQuery q(&conn());
        q.SetFetchRows(fetchRows);
        q.SetSQL(sql);
        q.Open();
        QSqlQuery raw(conn().Database());
        raw.setForwardOnly(true);
        ASSERT_TRUE(raw.exec(sql));
        int row = 0;
        for (q.First(); !q.Eof(); q.Next(), ++row) {
            ASSERT_TRUE(raw.next());
            for (int c = 0; c < q.FieldCount(); ++c) {
                const QVariant got = q.Fields(c).Value(), want = raw.value(c);
                EXPECT_EQ(got.typeId(), want.typeId()) << "row " << row << " column " << c;
                EXPECT_EQ(got.isNull(), want.isNull()) << "row " << row << " column " << c;
                EXPECT_EQ(got, want) << "row " << row << " column " << c;
            }
        }
        EXPECT_FALSE(raw.next());
        EXPECT_EQ(row, GetParam() == "sqlite" ? 41 : 40);
    }
}

TEST_P(DataSetTest, RefreshFromAMiddleRowReturnsToItsRecord)
{
    TUniQuery q(&conn());
    int scrolls = 0;
    q.SetAfterScroll([&](TUniQuery &) { ++scrolls; });
    open(q, 5);
    ASSERT_TRUE(q.Locate(QStringLiteral("FID"), 900015));
    ASSERT_EQ(q.RecNo(), 15);
    // Rows before it come and go: the position changes, the record must not.
    exec(QStringLiteral("delete from t_comarea where FID in (900002, 900003, 900004)"));
    exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (900000,'N0','区0',0)"));
    scrolls = 0;
    q.Refresh();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FID")).AsInteger(), 900015);
    EXPECT_EQ(q.RecNo(), 13);
    EXPECT_EQ(scrolls, 1) << "one after-scroll call, on the record found again";

    // The record itself gone: the same position, as near as the rows allow.
    exec(QStringLiteral("delete from t_comarea where FID = 900015"));
    q.Refresh();
    EXPECT_EQ(q.RecNo(), 13);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FID")).AsInteger(), 900016);
}

TEST_P(DataSetTest, ListenersHearTypedChanges)
{
    TUniQuery q(&conn());
    QStringList heard;
    q.AddChangeListener([&](const DataSetChange &c) {
        static const char *names[] = {"reset", "changed", "inserted", "removed", "scrolled"};
        heard << QStringLiteral("%1 %2-%3").arg(QLatin1String(names[c.kind])).arg(c.first).arg(c.last);
    });
    open(q, 10);
    EXPECT_EQ(heard, QStringList{QStringLiteral("reset 0--1")});
    heard.clear();
    q.FetchMore(5);
    q.SetRecNo(3);
    q.Edit();
    q.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("改"));
    q.Post();
    q.Delete();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("inserted 10-14"), QStringLiteral("scrolled 2--1"),
                                  QStringLiteral("changed 2-2"),
                                  // writing finishes the open result first
                                  QStringLiteral("inserted 15-29"), QStringLiteral("changed 2-2"),
                                  QStringLiteral("removed 2-2"), QStringLiteral("scrolled 2--1")}));
    heard.clear();
    q.Refresh();
    EXPECT_EQ(heard.first(), QStringLiteral("reset 1--1")) << "a refresh says it is the same select";

    // With controls off nothing is heard until they are on again, then once.
    heard.clear();
    {
        ControlsOff off(q);
        for (q.First(); !q.Eof(); q.Next()) {
        }
        q.Edit();
        q.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("再改"));
        q.Post();
        EXPECT_TRUE(heard.isEmpty());
    }
    EXPECT_EQ(heard, (QStringList{QStringLiteral("reset 1--1"), QStringLiteral("scrolled %1--1").arg(q.RecNo() - 1)}));
}

TEST_P(DataSetTest, TransactionGuardCommitsOnlyWhatIsWhole)
{
    auto count = [&] {
        TUniQuery q(&conn());
        q.SetSQL(QStringLiteral("select count(*) as n from t_comarea where FID between 900001 and 900099"));
        q.Open();
        return q.FieldByName(QStringLiteral("n")).AsInteger();
    };
    {
        TransactionGuard tx(conn());
        exec(QStringLiteral("delete from t_comarea where FID = 900001"));
        tx.Commit();
    }
    EXPECT_EQ(count(), 29);
    EXPECT_FALSE(conn().InTransaction());

    // Every way out but Commit rolls back: an exception, and an inner guard left uncommitted.
    try {
        TransactionGuard tx(conn());
        exec(QStringLiteral("delete from t_comarea where FID = 900002"));
        throw std::runtime_error("stop");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(count(), 29);
    {
        TransactionGuard outer(conn());
        exec(QStringLiteral("delete from t_comarea where FID = 900003"));
        {
            TransactionGuard inner(conn());
            EXPECT_FALSE(inner.Outermost());
            exec(QStringLiteral("delete from t_comarea where FID = 900004"));
        }
        EXPECT_TRUE(conn().TransactionFailed());
        EXPECT_THROW(outer.Commit(), DbError);
    }
    EXPECT_EQ(count(), 29);
    EXPECT_FALSE(conn().InTransaction());
    EXPECT_EQ(conn().GuardDepth(), 0);

    // Nested guards that all commit land together.
    {
        TransactionGuard outer(conn());
        {
            TransactionGuard inner(conn());
            exec(QStringLiteral("delete from t_comarea where FID = 900005"));
            inner.Commit();
        }
        exec(QStringLiteral("delete from t_comarea where FID = 900006"));
        outer.Commit();
    }
    EXPECT_EQ(count(), 27);
}

// A commit the database refuses (a deferred foreign key) leaves no transaction behind.
TEST(TransactionGuard, RefusedCommitRollsBack)
{
    QTemporaryDir dir;
    TUniConnection conn;
    ConnectionParams p;
    p.database = dir.filePath(QStringLiteral("fk.db"));
    conn.Open(p);
    conn.ExecDirect(QStringLiteral("PRAGMA foreign_keys=ON"));
    conn.ExecDirect(QStringLiteral("create table parent(FID integer primary key)"));
    conn.ExecDirect(QStringLiteral("create table child(FID integer primary key, "
                                   "p integer references parent(FID) deferrable initially deferred)"));
    {
        TransactionGuard tx(conn);
        conn.ExecDirect(QStringLiteral("insert into child values (1, 99)"));
        EXPECT_THROW(tx.Commit(), DbError);
    }
    EXPECT_FALSE(conn.InTransaction());
    TUniQuery q(&conn);
    q.SetSQL(QStringLiteral("select count(*) as n from child"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("n")).AsInteger(), 0);
    // The connection is usable for the next transaction.
    TransactionGuard again(conn);
    conn.ExecDirect(QStringLiteral("insert into parent values (1)"));
    again.Commit();
}

INSTANTIATE_TEST_SUITE_P(Db, DataSetTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
