// One process of the SQLite write-lock test: a writer that keeps taking the database's write
// lock for a while, or a packing table scanning parcels beside it.
//
//   lock_worker hold FILE MIN-MS MAX-MS STOP-FILE START
//     takes the write lock and keeps it MIN..MAX ms (an order's note changed meanwhile), lets go
//     for a moment, and again, until STOP-FILE exists; one line per hold: "hold <from> <to>" (ms
//     since the epoch: lock taken, committed).
//   lock_worker scan FILE COUNT START
//     scans the parcels S1..S<COUNT>, each after a pause of up to 300 ms; one line per scan:
//     "scan <from> <to> found" (the parcel marked), "scan <from> <to> other", or
//     "error <from> <to> <text>".
#include "../support/WorkerDb.h"
#include "fulfilment/ParcelScan.h"

#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {
qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool hold = args.value(1) == QLatin1String("hold");
    if (args.size() != (hold ? 7 : 5) || (!hold && args[1] != QLatin1String("scan"))) {
        std::fprintf(stderr, "usage: lock_worker hold FILE MIN-MS MAX-MS STOP-FILE START | scan FILE COUNT START\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 1;
    dm.UserID = 7;
    dm.HomeDir = QFileInfo(args[2]).absolutePath();
    host::SetDMBase(&dm);
    db::ConnectionParams p;
    p.database = args[2];
    db::TUniConnection &conn = *dm.UniConnection1;
    try {
        conn.Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    testing_support::WaitForStart(args.last());

    if (hold) {
        const int low = args[3].toInt(), high = args[4].toInt();
        for (int i = 0; !QFileInfo::exists(args[5]); ++i) {
            try {
                conn.ExecDirect(QStringLiteral("BEGIN IMMEDIATE"));
                const qint64 from = now();
                conn.ExecDirect(QStringLiteral("update t_taoorderform set FExpress_Note='hold %1' where tid='HOLD'").arg(i));
                QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(low, high + 1)));
                conn.ExecDirect(QStringLiteral("COMMIT"));
                std::printf("hold %lld %lld\n", from, now());
            } catch (const db::DbError &e) {
                std::printf("error %s\n", e.what());
                return 1;
            }
            std::fflush(stdout);
            QThread::msleep(100);
        }
        return 0;
    }

    const int count = args[3].toInt();
    for (int i = 1; i <= count; ++i) {
        QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(300)));
        const qint64 from = now();
        try {
            const TScanOutcome o = ScanParcel(conn, QStringLiteral("S%1").arg(i), QStringLiteral("打包台2"), QStringLiteral("茶香小铺"));
            std::printf("scan %lld %lld %s\n", from, now(), o.kind == TScanOutcome::Kind::Found ? "found" : "other");
        } catch (const std::exception &e) {
            std::printf("error %lld %lld %s\n", from, now(), e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
