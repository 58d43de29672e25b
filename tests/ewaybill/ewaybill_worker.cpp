// One packing table of the scan race: scans a list of waybill numbers against a shared MariaDB
// database, starting at an agreed moment so that two tables overlap.
//
//   ewaybill_worker PORT PASSWORD-FILE DATABASE OPERATOR SELLER START NUMBER...
//
// Prints one line per number: "found NUMBER IN OUT" or "duplicate NUMBER IN OUT" (or "other
// ..."), where IN and OUT are the steady clock's microseconds (one clock for every process of
// the machine) just after this table's transaction began and just before it committed. Each
// scan joins that transaction and holds its locks a moment longer, so that when the other table
// comes to the same parcel meanwhile both are inside at once, and the test can see it.
#include "../support/WorkerDb.h"
#include "taobao/ParcelScan.h"

#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <cstdio>

namespace {

long long micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 8) {
        std::fprintf(stderr, "usage: ewaybill_worker PORT PASSWORD-FILE DATABASE OPERATOR SELLER START NUMBER...\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.HomeDir = QDir::tempPath();
    host::SetDMBase(&dm);
    const db::ConnectionParams p = testing_support::WorkerConnection(args[1], args[2], args[3]);
    try {
        dm.UniConnection1->Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    testing_support::WaitForStart(args[6]);
    for (int i = 7; i < args.size(); ++i) {
        try {
            TScanOutcome o;
            long long in = 0, out = 0;
            db::RunGuarded(*dm.UniConnection1, [&] {
                in = micros();
                o = ScanParcel(*dm.UniConnection1, args[i], args[4], args[5]);
                QThread::msleep(3);
                out = micros();
            });
            const char *what = o.kind == TScanOutcome::Kind::Found            ? "found"
                               : o.kind == TScanOutcome::Kind::AlreadyScanned ? "duplicate"
                                                                              : "other";
            std::printf("%s %s %lld %lld\n", what, qPrintable(args[i]), in, out);
        } catch (const std::exception &e) {
            std::printf("error %s %s\n", qPrintable(args[i]), e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
