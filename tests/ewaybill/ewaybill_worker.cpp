// One packing table of the scan race: scans a list of waybill numbers against a shared MariaDB
// database, starting at an agreed moment so that two tables overlap.
//
//   ewaybill_worker PORT PASSWORD-FILE DATABASE OPERATOR START NUMBER...
//
// Prints one line per number: "found NUMBER" or "duplicate NUMBER" (or "other NUMBER").
#include "../support/WorkerDb.h"
#include "taobao/ParcelScan.h"

#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: ewaybill_worker PORT PASSWORD-FILE DATABASE OPERATOR START NUMBER...\n");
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
    testing_support::WaitForStart(args[5]);
    for (int i = 6; i < args.size(); ++i) {
        try {
            const TScanOutcome o = ScanParcel(*dm.UniConnection1, args[i], args[4]);
            const char *what = o.kind == TScanOutcome::Kind::Found            ? "found"
                               : o.kind == TScanOutcome::Kind::AlreadyScanned ? "duplicate"
                                                                              : "other";
            std::printf("%s %s\n", what, qPrintable(args[i]));
        } catch (const std::exception &e) {
            std::printf("error %s %s\n", qPrintable(args[i]), e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
