// Two desks recording print runs at the same moment on one MariaDB: every id is the database's,
// every number printed is saved, the company is registered once.
#include "tests/support/TestDb.h"
#include "tests/support/Desks.h"

#include "common/DBFun.h"
#include "express/PrintRun.h"
#include "platform/db/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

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
    // Starts the two desks' workers together (with the job's extra arguments), waits for both and
    // answers each one's output lines; a worker that failed fails the test.
    QList<QStringList> runBothDesks(const QStringList &extra = {})
    {
        QProcess a, b;
        for (auto [p, desk] : {std::pair{&a, "1"}, std::pair{&b, "2"}})
            p->start(QStringLiteral(VUZIV_BIN_DIR "/express_worker"),
                     QStringList{QString::number(m_db->params.port), qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                                 m_db->params.database, home(), QLatin1String(desk), QStringLiteral("stdin")}
                         + extra);
        QList<QStringList> outputs;
        EXPECT_TRUE(testing_support::StartTogether({&a, &b}));
        for (QProcess *p : {&a, &b}) {
            EXPECT_TRUE(p->waitForFinished(300000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            outputs << QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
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
    for (QStringList lines : runBothDesks()) {
        ASSERT_FALSE(lines.isEmpty());
        const QString last = lines.takeLast();
        ASSERT_TRUE(last.startsWith(QStringLiteral("retries "))) << last.toStdString();
        retries += last.mid(8).toLongLong();
        EXPECT_EQ(lines.size(), 100);
        EXPECT_EQ(lines.filter(QStringLiteral("ok")).size(), 100) << lines.join(u'\n').toStdString();
    }
    std::printf("lock conflicts run again: %lld\n", retries);
    RecordProperty("retries", std::to_string(retries));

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
    for (QStringList lines : runBothDesks({QStringLiteral("numbers")})) {
        ASSERT_EQ(lines.size(), 101) << lines.join(u'\n').toStdString();
        lines.removeLast();   // retries
        answers << lines;
    }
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

// On MariaDB alone: several desks share a MariaDB server.
INSTANTIATE_TEST_SUITE_P(Express, TwoDesks, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
