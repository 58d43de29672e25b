// One desk of the two-desk tests against a shared MariaDB database, starting at an agreed moment
// so that two desks overlap.
//
//   ewaybill_worker PORT PASSWORD-FILE DATABASE OPERATOR SELLER START NUMBER...
//     a packing table scanning waybill numbers; one line per number: "found NUMBER IN OUT" or
//     "duplicate NUMBER IN OUT" (or "other ..."), where IN and OUT are the steady clock's
//     microseconds (one clock for every process of the machine) just after this table's
//     transaction began and just before it committed. Each scan joins that transaction and holds
//     its locks a moment longer, so that when the other table comes to the same parcel meanwhile
//     both are inside at once, and the test can see it.
//   ewaybill_worker take PORT PASSWORD-FILE DATABASE START ENDPOINT CA-FILE TOKEN CP TID...
//     a desk taking electronic numbers for the orders from the stand-in at ENDPOINT with the
//     courier's first subscription; one line per order: "<outcome> TID NUMBER RACED", outcome
//     the TEWaybillLine::Outcome as a number, RACED 1 when another desk wrote the parcel's
//     number while this one asked for it.
#include "../support/WorkerDb.h"
#include "fulfilment/EWaybills.h"
#include "fulfilment/ParcelScan.h"

#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"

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

int take(host::TcvDMBase &dm, const QStringList &args)
{
    // args: PROGRAM take PORT PASSWORD-FILE DATABASE START ENDPOINT CA-FILE TOKEN CP TID...
    net::HttpOptions o;
    o.caBundle = args[7];
    net::THttpClient http(o);
    const TTopCaller call = [&](const QString &method, const QStringList &items) {
        TTopContext c;
        c.restEndpoint = args[6];
        c.accessToken = args[8];
        c.http = &http;
        return CallTop(c, method, items);
    };
    const TDesk desk{*dm.UniConnection1, dm.DBType, 1};
    TEWaybillRequest request;
    const QList<TWaybillSubscription> subs = SearchWaybillSubscriptions(desk.conn, call, args[9]);
    if (subs.isEmpty()) {
        std::fprintf(stderr, "no subscription for %s\n", qPrintable(args[9]));
        return 1;
    }
    request.subscription = subs.first();
    request.shop.FContactMan = QStringLiteral("王建国");
    request.shop.FName = QStringLiteral("博士软件旗舰店");
    request.shop.FPhone = QStringLiteral("13905712345");
    request.tids = args.mid(10);
    testing_support::WaitForStart(args[5]);
    const TEWaybillResult r = TakeEWaybills(desk, call, request);
    for (const TEWaybillLine &l : r.lines)
        std::printf("%d %s %s %d\n", int(l.outcome), qPrintable(l.tid), qPrintable(l.waybillCode.isEmpty() ? QStringLiteral("-") : l.waybillCode),
                    l.raced ? 1 : 0);
    if (r.failed)
        std::fprintf(stderr, "%s\n", qPrintable(r.stopReason));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool taking = args.size() > 1 && args[1] == QLatin1String("take");
    if (args.size() < (taking ? 11 : 8)) {
        std::fprintf(stderr, "usage: ewaybill_worker PORT PASSWORD-FILE DATABASE OPERATOR SELLER START NUMBER...\n"
                             "       ewaybill_worker take PORT PASSWORD-FILE DATABASE START ENDPOINT CA-FILE TOKEN CP TID...\n");
        return 2;
    }
    const int at = taking ? 2 : 1;
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.HomeDir = QDir::tempPath();
    host::SetDMBase(&dm);
    const db::ConnectionParams p = testing_support::WorkerConnection(args[at], args[at + 1], args[at + 2]);
    try {
        dm.UniConnection1->Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (taking) {
        try {
            return take(dm, args);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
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
