// SQLite: a guarded unit that writes waits for another process's write lock instead of failing.
// A second process keeps taking the lock 200..700 ms at a time (as a download storing its pages
// does) while a packing table scans thirty parcels: every scan lands, and the scans that began
// while the lock was held show that the two processes met.
#include "tests/support/Desks.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class WriteLock : public testing_support::HostFixture {};

TEST_P(WriteLock, GuardedWritesWaitForAnotherProcessHoldingTheLock)
{
    constexpr int kScans = 30;
    exec(QStringLiteral("insert into t_taoorderform(tid,status) values('HOLD','WAIT_SELLER_SEND_GOODS')"));
    QStringList values;
    for (int i = 1; i <= kScans; ++i)
        values << QStringLiteral("('T%1','S%1','中通快递','WAIT_SELLER_SEND_GOODS','收件人%1','茶香小铺')").arg(i);
    exec(QStringLiteral("insert into t_taoorderform(tid,FExpress_No,FExpress_Name,status,receiver_name,seller_nick) values")
         + values.join(u','));

    const QString file = m_db->params.database;
    const QString stop = QDir(home()).filePath(QStringLiteral("stop"));
    QProcess holder, scanner;
    holder.start(QStringLiteral(VUZIV_BIN_DIR "/lock_worker"),
                 {QStringLiteral("hold"), file, QStringLiteral("200"), QStringLiteral("700"), stop, QStringLiteral("stdin")});
    scanner.start(QStringLiteral(VUZIV_BIN_DIR "/lock_worker"),
                  {QStringLiteral("scan"), file, QString::number(kScans), QStringLiteral("stdin")});
    ASSERT_TRUE(testing_support::StartTogether({&holder, &scanner}))
        << holder.readAllStandardError().toStdString() << scanner.readAllStandardError().toStdString();
    ASSERT_TRUE(scanner.waitForFinished(120000));
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(holder.waitForFinished(10000));
    ASSERT_EQ(scanner.exitCode(), 0) << scanner.readAllStandardError().toStdString();
    ASSERT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();

    struct Span {
        qint64 from, to;
    };
    QList<Span> holds;
    for (const QString &line : QString::fromUtf8(holder.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        ASSERT_EQ(f.value(0), QStringLiteral("hold")) << line.toStdString();
        holds << Span{f[1].toLongLong(), f[2].toLongLong()};
    }
    int landed = 0, waited = 0;
    QStringList failures;
    for (const QString &line : QString::fromUtf8(scanner.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u' ');
        const Span scan{f.value(1).toLongLong(), f.value(2).toLongLong()};
        if (f.value(0) == QLatin1String("scan") && f.value(3) == QLatin1String("found"))
            ++landed;
        else
            failures << line;
        // Begun while the other process held the lock, and finished only after it let go.
        for (const Span &h : holds)
            if (scan.from > h.from && scan.from < h.to - 20 && scan.to >= h.to) {
                ++waited;
                break;
            }
    }
    std::printf("%lld holds; %d of %d scans waited for one\n", qlonglong(holds.size()), waited, kScans);
    EXPECT_EQ(landed, kScans) << failures.join(u'\n').toStdString();
    EXPECT_GE(waited, 5) << "the scans hardly ever met the held lock: the test did not test it";
    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select count(*) from t_parcelscan"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), kScans);
}

// The other databases wait on row locks already (MariaDB's lock wait time-out).
INSTANTIATE_TEST_SUITE_P(Db, WriteLock, ::testing::Values(std::string("sqlite")), testing_support::BackendName);

} // namespace
