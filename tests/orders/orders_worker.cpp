// One desk of the order concurrency tests against a shared MariaDB database, starting at an
// agreed moment so that two desks overlap.
//
//   orders_worker pages PORT PASSWORD-FILE DATABASE FILE START
//     stores every answer page of FILE (a JSON array of taobao.trades.sold.get answers) with
//     SaveTrades, three times over; one line per page "stored inserted updated retries", then
//     "retries <n>" (lock conflicts the page store ran again).
//   orders_worker bill PORT PASSWORD-FILE DATABASE TID START
//     posts a sale-out bill for the trade as a desk making a bill would: the trade locked first,
//     then the bill and the trade's mark; says "held" while the transaction is open and keeps
//     it open for two seconds before it commits.
#include "../support/WorkerDb.h"
#include "taobao/cvTaobaoTrades.h"

#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: orders_worker pages|bill PORT PASSWORD-FILE DATABASE FILE|TID START\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.UserID = 7;
    host::SetDMBase(&dm);
    const db::ConnectionParams p = testing_support::WorkerConnection(args[2], args[3], args[4]);
    db::TUniConnection &conn = *dm.UniConnection1;
    try {
        conn.Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::vector<TSuperObject> pages;
    if (args[1] == QLatin1String("pages")) {
        QFile f(args[5]);
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        for (const auto &page : nlohmann::ordered_json::parse(f.readAll().toStdString()))
            pages.push_back(ParseString(page.dump()));
    }
    testing_support::WaitForStart(args[6]);

    try {
        if (args[1] == QLatin1String("bill")) {
            db::TransactionGuard tx(conn);
            const QString tid = db::QuotedStr(args[5]);
            conn.ExecDirect(QStringLiteral("update t_taoorderform set FTypeID=FTypeID where tid=") + tid);
            conn.ExecDirect(QStringLiteral("insert into t_saleoutform(FTypeID,FBillNo) values(3004,'XS-HELD')"));
            conn.ExecDirect(QStringLiteral("update t_taoorderform set FSaleOut_No='XS-HELD' where tid=") + tid);
            std::printf("held\n");
            std::fflush(stdout);
            QThread::msleep(2000);
            tx.Commit();
            std::printf("committed\n");
            return 0;
        }
        for (int round = 0; round < 3; ++round) {
            for (const TSuperObject &page : pages) {
                const TSaveResult r = SaveTrades(conn, page, false);
                std::printf("%d %d %d %d\n", r.stored, r.inserted, r.updated, r.retries);
            }
        }
    } catch (const std::exception &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    std::printf("retries %lld\n", db::GuardedRetries());
    return 0;
}
