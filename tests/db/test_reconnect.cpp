// A connection the server dropped (killed from another session, closed for being idle): it is
// opened again and a statement run again only where that cannot repeat or lose work. SQLite has
// no server to drop it: the same statements run as ever there.
#include "tests/support/TestDb.h"

#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "platform/db/UniQuery.h"

#include <QSqlError>
#include <QThread>

#include <functional>
#include <thread>

using namespace db;
using testing_support::HostFixture;

namespace {

// The driver's failures a lost connection shows as, and some that are no such thing.
TEST(ConnectionLost, TheDriversCodesTellIt)
{
    const struct {
        const char *code;
        QSqlError::ErrorType type;
        bool lost;
    } cases[] = {
        {"2006", QSqlError::StatementError, true},    // server has gone away
        {"2013", QSqlError::StatementError, true},    // lost during a statement
        {"2055", QSqlError::StatementError, true},    // lost, system error
        {"4031", QSqlError::StatementError, true},    // dropped for being idle
        {"1927", QSqlError::StatementError, true},    // connection killed
        {"1053", QSqlError::StatementError, true},    // server shutting down
        {"", QSqlError::ConnectionError, true},       // the Qt driver no longer open
        {"1213", QSqlError::StatementError, false},   // deadlock
        {"1205", QSqlError::StatementError, false},   // lock wait time-out
        {"1062", QSqlError::StatementError, false},   // duplicate key
        {"5", QSqlError::StatementError, false},      // SQLite busy
        {"2067", QSqlError::ConnectionError, false},  // SQLite unique constraint, as a fetch reports it
        {"", QSqlError::StatementError, false},
    };
    for (const auto &c : cases) {
        const QSqlError e(QStringLiteral("driver"), QStringLiteral("database"), c.type, QString::fromLatin1(c.code));
        EXPECT_EQ(IsConnectionLost(e), c.lost) << c.code << " " << int(c.type);
        EXPECT_EQ(StatementError(e, QStringLiteral("select 1")).ConnectionLost(), c.lost) << c.code;
    }
}

class Reconnect : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The counter row: FParentID counts the writes that landed.
        exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (990,'C1','计数 +%&=#;''\"😀',0)"));
        conn().SetLog([this](const QString &line) { log << line; });
    }
    void TearDown() override
    {
        if (m_dm)
            conn().SetLog({});
        HostFixture::TearDown();
    }
    QString read(const QString &sql)
    {
        TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QStringLiteral("<none>") : q.Fields(0).AsString();
    }
    int counter() { return read(QStringLiteral("select FParentID from t_comarea where FID=990")).toInt(); }
    static QString bump() { return QStringLiteral("update t_comarea set FParentID=FParentID+1 where FID=990"); }
    qlonglong sessionId() { return read(QStringLiteral("select connection_id()")).toLongLong(); }

    // KILL of the session from a second connection; returns once the server has let it go.
    void kill(qlonglong id)
    {
        TUniConnection other;
        other.Open(conn().Params());
        other.ExecDirect(QStringLiteral("KILL %1").arg(id));
        TUniQuery q(&other);
        for (int i = 0; i < 100; ++i) {
            q.SetSQL(QStringLiteral("select count(*) from information_schema.processlist where id=%1").arg(id));
            q.Open();
            if (q.Fields(0).AsInteger() == 0)
                break;
            QThread::msleep(20);
        }
        QThread::msleep(50);
    }
    // The server drops the connection: killed from another session, or closed once idle longer
    // than its wait_timeout. SQLite has nothing to drop.
    enum class Drop { Kill, Idle };
    void drop(Drop how)
    {
        if (isSQLite())
            return;
        if (how == Drop::Kill) {
            kill(sessionId());
        } else {
            conn().ExecDirect(QStringLiteral("SET SESSION wait_timeout=1"));
            QThread::msleep(2300);
        }
    }

    QStringList log;
};

// Dropped while idle, by KILL and by the idle time-out: a read, a write outside a transaction and
// a guarded unit each run once on a connection opened again, with one line in the log each time.
TEST_P(Reconnect, ADroppedConnectionIsOpenedAgainBeforeTheNextStatement)
{
    for (const Drop how : {Drop::Kill, Drop::Idle}) {
        SCOPED_TRACE(how == Drop::Kill ? "KILL" : "wait_timeout");
        const long long before = TUniConnection::Reconnects();
        const int n = counter();
        log.clear();

        drop(how);
        EXPECT_EQ(read(QStringLiteral("select FName from t_comarea where FID=990")), QStringLiteral("计数 +%&=#;'\"😀"));

        drop(how);
        TUniQuery q(&conn());
        q.SetSQL(bump());
        EXPECT_EQ(q.Execute(), 1);
        EXPECT_EQ(counter(), n + 1);

        drop(how);
        int runs = 0;
        EXPECT_EQ(RunGuarded(conn(), [&] {
                      ++runs;
                      TUniQuery u(&conn());
                      u.SetSQL(bump());
                      u.Execute();
                  }),
                  0);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(counter(), n + 2);

        // The session is set up again as Open sets it: a doubled quote is the whole escape.
        EXPECT_EQ(read(QStringLiteral("select 'a\\b'")), QStringLiteral("a\\b"));
        const int reopened = isSQLite() ? 0 : 3;
        EXPECT_EQ(TUniConnection::Reconnects() - before, reopened);
        EXPECT_EQ(log.size(), reopened) << log.join(u'\n').toStdString();
        if (!log.isEmpty()) {
            EXPECT_TRUE(log.first().contains(QStringLiteral("已重新连接"))) << log.first().toStdString();
        }
    }
}

// The connection lost after a unit's first write: the server rolled that write back with the
// transaction, RunGuarded runs the unit again whole on a new connection, and the counter goes up
// once. A plain transaction that loses its connection is not carried on: the next statement
// raises, in Chinese, and nothing of it lands.
TEST_P(Reconnect, AWriteWhoseTransactionHadBegunIsNeverRunTwice)
{
    if (isSQLite())
        GTEST_SKIP() << "SQLite has no connection to lose";
    int runs = 0;
    int seen = -1;
    RunGuarded(conn(), [&] {
        ++runs;
        TUniQuery u(&conn());
        u.SetSQL(bump());
        u.Execute();
        if (runs == 1)
            kill(sessionId());
        seen = counter();
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(counter(), 1);

    try {
        TransactionGuard tx(conn());
        TUniQuery u(&conn());
        u.SetSQL(bump());
        u.Execute();
        kill(sessionId());
        u.Execute();
        tx.Commit();
        ADD_FAILURE() << "a transaction carried on after its connection was lost";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.ConnectionLost());
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("与数据库的连接已断开，这一步的改动已全部撤销。"))) << e.message().toStdString();
    }
    EXPECT_EQ(counter(), 1);
}

// The connection lost while a statement runs (killed from another session meanwhile): a read runs
// again and answers; a write may have landed before the loss, so it is not run again and the
// caller is told that its result cannot be known.
TEST_P(Reconnect, AStatementLostWhileRunningRunsAgainOnlyWhenItReads)
{
    if (isSQLite())
        GTEST_SKIP() << "SQLite has no connection to lose";
    const auto killDuring = [&](const std::function<void()> &statement) {
        const qlonglong id = sessionId();
        std::thread killer([&] {
            QThread::msleep(300);
            kill(id);
        });
        try {
            statement();
        } catch (...) {
            killer.join();
            throw;
        }
        killer.join();
    };

    killDuring([&] { EXPECT_EQ(read(QStringLiteral("select 7 + sleep(2)")), QStringLiteral("7")); });

    try {
        killDuring([&] {
            TUniQuery u(&conn());
            u.SetSQL(QStringLiteral("update t_comarea set FParentID=FParentID+1 where FID=990 and sleep(2)=0"));
            u.Execute();
        });
        ADD_FAILURE() << "a write lost while it ran was reported as done";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.ConnectionLost());
        EXPECT_TRUE(e.message().contains(QStringLiteral("无法确认这次保存是否已完成"))) << e.message().toStdString();
    }
    EXPECT_EQ(counter(), 0) << "the killed write was run again";
}

INSTANTIATE_TEST_SUITE_P(Db, Reconnect, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
