// Two desks recording print runs at the same moment on one MariaDB: every id is the database's,
// every number printed is saved, the company is registered once.
#include "tests/support/TestDb.h"
#include "tests/support/Desks.h"

#include "common/DBFun.h"
#include "fulfilment/PrintRun.h"
#include "platform/db/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class TwoDesks : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    qlonglong num(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return db::LooseInteger(q.Fields(0).Value());
    }
    // The spans of the answer lines "<word> <from> <to>".
    static QList<testing_support::Span> spansOf(const QStringList &lines)
    {
        QList<testing_support::Span> out;
        for (const QString &l : lines) {
            const QStringList f = l.split(u' ');
            if (f.size() == 3)
                out << testing_support::Span{f[1].toLongLong(), f[2].toLongLong()};
        }
        return out;
    }
    // Starts the two desks' workers together (with the job's extra arguments), waits for both and
    // answers each one's output lines; a worker that failed fails the test.
    QList<QStringList> runBothDesks(const QStringList &extra = {})
    {
        QList<QStringList> args;
        for (const char *desk : {"1", "2"})
            args << QStringList{isSQLite() ? QStringLiteral("sqlite") : QString::number(m_db->params.port),
                                qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                                m_db->params.database, home(), QLatin1String(desk), QStringLiteral("stdin")}
                        + extra;
        QList<QStringList> outputs;
        for (const testing_support::DeskRun &r : testing_support::RunDesks(QStringLiteral(VUZIV_BIN_DIR "/express_worker"), args)) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            outputs << r.out;
        }
        return outputs;
    }
};

TEST_P(TwoDesks, HundredPrintRunsEachRecordedAtOnce)
{
    QDir(home()).mkpath(QStringLiteral("Reports/Express"));
    QFile t(ExpressTemplatePath(QStringLiteral("中通快递")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    // A record of the host's own already holds an id: the database hands out those after it.
    exec(QStringLiteral("insert into t_express(FID,FFromType,FFromNo) values(50,1,'host')"));
    for (const char *desk : {"1", "2"}) {
        QStringList values;
        for (int i = 0; i < 100; ++i)
            for (int k = 1; k <= 3; ++k)
                values << QStringLiteral("('D%1-%2-%3','D%1-%2-%3','0','%4')")
                              .arg(QLatin1String(desk))
                              .arg(i)
                              .arg(k)
                              .arg(k == 1 ? QStringLiteral("7%1%2").arg(QLatin1String(desk)).arg(i * 10, 5, 10, QLatin1Char('0')) : QString());
        exec(QStringLiteral("insert into t_taoorderform(tid,FExpress_BillNo,FIsMoreSend,FExpress_No) values") + values.join(u','));
    }

    long long retries = 0;
    QList<QList<testing_support::Span>> spans;
    for (QStringList lines : runBothDesks()) {
        ASSERT_FALSE(lines.isEmpty());
        const QString last = lines.takeLast();
        ASSERT_TRUE(last.startsWith(QStringLiteral("retries "))) << last.toStdString();
        retries += last.mid(8).toLongLong();
        EXPECT_EQ(lines.size(), 100);
        EXPECT_EQ(lines.filter(QStringLiteral("ok ")).size(), 100) << lines.join(u'\n').toStdString();
        spans << spansOf(lines);
    }
    std::printf("lock conflicts run again: %lld\n", retries);
    RecordProperty("retries", std::to_string(retries));
    // The desks recorded at the same moments (both registering the one company, both taking ids
    // of one table): runs that never overlapped would prove nothing.
    EXPECT_GE(testing_support::Overlapping(spans.value(0), spans.value(1)), 10) << "the desks did not overlap";

    // One record per order, each with an id of its own above the host's.
    EXPECT_EQ(num(QStringLiteral("select count(*) from t_express where FFromType=2")), 600);
    EXPECT_EQ(num(QStringLiteral("select count(distinct FID) from t_express")), 601);
    EXPECT_GT(num(QStringLiteral("select min(FID) from t_express where FFromType=2")), 50);
    // Every number printed is on its order and its record.
    EXPECT_EQ(num(QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1")), 600);
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select o.tid,o.FExpress_No,e.FExpressNo from t_taoorderform o "
                                        "left join t_express e on e.FFromNo=o.tid order by o.tid")),
              600);
    int checked = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        const QStringList parts = q.Fields(0).AsString().split(u'-');   // D<desk>-<run>-<k>
        const int run = parts[1].toInt(), k = parts[2].toInt();
        const QString expected = QStringLiteral("7%1%2").arg(parts[0].mid(1)).arg(run * 10 + k - 1, 5, 10, QLatin1Char('0'));
        EXPECT_EQ(q.Fields(1).AsString(), expected) << q.Fields(0).AsString().toStdString();
        EXPECT_EQ(q.Fields(2).AsString(), expected) << q.Fields(0).AsString().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 600);
    // Both desks met on the company's registration: it is there once.
    EXPECT_EQ(num(QStringLiteral("select count(*) from t_comitem where FTypeID=4 and FName='中通快递'")), 1);
}

// Both desks print the SAME orders, 50 runs of three, each desk numbering from a first number
// of its own: a run claims its orders before the paper, so the second desk is told which orders
// the other is printing, and every number printed and recorded ends on its order. The desks must
// have met: without a refusal seen the test proves nothing and fails.
// The same race on both databases: desks sharing one SQLite file as well.
class TwoDesksOnEither : public TwoDesks {};

TEST_P(TwoDesksOnEither, TheSameOrdersPrintedAtTwoDesksAreClaimedByOne)
{
    QDir(home()).mkpath(QStringLiteral("Reports/Express"));
    QFile t(ExpressTemplatePath(QStringLiteral("中通快递")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.close();
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    QStringList values;
    for (int i = 0; i < 50; ++i)
        for (int k = 1; k <= 3; ++k)
            values << QStringLiteral("('S%1-%2','S%1-%2','0','')").arg(i).arg(k);
    exec(QStringLiteral("insert into t_taoorderform(tid,FExpress_BillNo,FIsMoreSend,FExpress_No) values") + values.join(u','));

    QHash<int, QStringList> printed;   // run -> the numbers of every paper recorded for it
    int busy = 0, changed = 0;
    for (QStringList lines : runBothDesks({QStringLiteral("same")})) {
        ASSERT_FALSE(lines.isEmpty());
        lines.removeLast();   // retries
        EXPECT_EQ(lines.size(), 50) << lines.join(u'\n').toStdString();
        for (const QString &line : lines) {
            const QStringList f = line.split(u' ');
            const int run = f.value(1).toInt();
            const QString tids = QStringLiteral("S%1-1,S%1-2,S%1-3").arg(run);
            if (f[0] == QLatin1String("ok")) {
                printed[run] << f.value(2);
            } else if (f[0] == QLatin1String("busy")) {
                ++busy;
                EXPECT_EQ(f.value(2), tids) << "the refusal names the orders the other desk prints";
            } else if (f[0] == QLatin1String("changed")) {
                ++changed;
            } else {
                ADD_FAILURE() << line.toStdString();
            }
        }
    }
    std::printf("runs refused as printed elsewhere: %d, as changed meanwhile: %d\n", busy, changed);
    RecordProperty("busy", busy);
    EXPECT_GE(busy, 5) << "the desks hardly ever printed the same orders at once: the race was not run";

    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select tid,FExpress_No,FIsPrint from t_taoorderform order by tid")), 150);
    QHash<int, QStringList> stored;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString tid = q.Fields(0).AsString();
        stored[tid.mid(1).section(u'-', 0, 0).toInt()] << q.Fields(1).AsString();
        EXPECT_EQ(q.Fields(2).AsInteger(), 1) << tid.toStdString();
    }
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        // Printed by one desk at least; every paper recorded carries the numbers the orders hold
        // (a later run printed them again as the list showed them), none lost.
        ASSERT_FALSE(printed.value(run).isEmpty());
        for (const QString &paper : printed.value(run))
            EXPECT_EQ(paper, stored.value(run).join(u','));
    }
    EXPECT_EQ(num(QStringLiteral("select count(*) from t_printclaim")), 0) << "every claim was given back";
}

// Both desks type the same number into an order of their own at the same moment: the number is
// saved on one order only, and the other desk is asked whether to use it again, never both saved
// unasked.
TEST_P(TwoDesks, TheSameNumberTypedAtOnceIsSavedOnceAndAskedOnce)
{
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    for (const char *desk : {"1", "2"}) {
        QStringList values;
        for (int i = 0; i < 100; ++i)
            values << QStringLiteral("('W%1-%2','中通快递')").arg(QLatin1String(desk)).arg(i);
        exec(QStringLiteral("insert into t_taoorderform(tid,FExpress_Name) values") + values.join(u','));
    }
    QList<QStringList> answers;
    QList<QList<testing_support::Span>> spans;
    for (QStringList lines : runBothDesks({QStringLiteral("numbers")})) {
        ASSERT_EQ(lines.size(), 101) << lines.join(u'\n').toStdString();
        lines.removeLast();   // retries
        spans << spansOf(lines);
        for (QString &l : lines)
            l = l.section(u' ', 0, 0);
        answers << lines;
    }
    // The same number was inside both desks' saves at once (both save number i at one agreed
    // moment; a save takes a few milliseconds, so not every pair meets).
    ASSERT_EQ(spans.size(), 2);
    ASSERT_EQ(spans[0].size(), 100);
    ASSERT_EQ(spans[1].size(), 100);
    int met = 0;
    for (int i = 0; i < 100; ++i)
        met += testing_support::Overlapping({spans[0][i]}, {spans[1][i]});
    std::printf("the same number saved by both desks at once: %d times\n", met);
    EXPECT_GE(met, 10) << "the desks did not overlap";
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        QStringList pair{answers[0][i], answers[1][i]};
        pair.sort();
        EXPECT_EQ(pair, (QStringList{QStringLiteral("asked"), QStringLiteral("saved")}));
        EXPECT_EQ(num(QStringLiteral("select count(*) from t_taoorderform where FExpress_No=") + db::QuotedStr(QStringLiteral("N%1").arg(i))), 1);
    }
}

TEST_P(TwoDesks, AnOlderDatabaseGetsItsRecordIdsFromTheServer)
{
    // Made when the records were numbered by hand: the schema gives their FID to the server.
    exec(QStringLiteral("alter table t_express modify column FID int not null"));
    exec(QStringLiteral("alter table t_comitem modify column FID int not null"));
    exec(QStringLiteral("insert into t_express(FID,FFromType,FFromNo) values(7,1,'host')"));
    db::ApplySchema(conn());
    exec(QStringLiteral("insert into t_express(FFromType,FFromNo) values(2,'T1')"));
    exec(QStringLiteral("insert into t_comitem(FTypeID,FName) values(4,'中通快递')"));
    EXPECT_EQ(num(QStringLiteral("select FID from t_express where FFromNo='T1'")), 8);
    EXPECT_EQ(num(QStringLiteral("select count(*) from t_comitem")), 1);
}

INSTANTIATE_TEST_SUITE_P(Express, TwoDesksOnEither, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

// On MariaDB alone: several desks share a MariaDB server.
INSTANTIATE_TEST_SUITE_P(Express, TwoDesks, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
