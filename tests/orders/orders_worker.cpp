// One desk of the order concurrency tests against a shared MariaDB database, starting at an
// agreed moment so that two desks overlap.
//
//   orders_worker pages PORT PASSWORD-FILE DATABASE FILE START
//     stores every answer page of FILE (a JSON array of taobao.trades.sold.get answers) with
//     SaveTrades, three times over; one line per page "stored inserted updated retries" and the
//     page's span ("span page<i> FROM TO", tests/support/Overlap.h), then "retries <n>" (lock
//     conflicts the page store ran again).
//   orders_worker saleout|saleout-hold PORT PASSWORD-FILE DATABASE TID START
//     makes the sale-out bill of the trade (buyer 张三) as the workbench does: "made BILLNO" or
//     "refused TEXT", and the generation's span ("span TID FROM TO"). saleout-hold runs it
//     inside a transaction of its own that it keeps open for 1.5 s after saying "held", so that
//     another desk meets its locks; the span then ends as the commit begins.
//   orders_worker sync PORT PASSWORD-FILE DATABASE REST-ENDPOINT START
//     syncs the test seller's trades from the Taobao stand-in (CA bundle in VUZIV_TEST_CA),
//     waiting up to a minute for another desk's sync: "synced STORED windows N" or "skipped",
//     and the sync's span ("span sync FROM TO"), from before the claim to the end.
#include "../support/Overlap.h"
#include "../support/WorkerDb.h"
#include "saleout/SaleOutBill.h"
#include "orders/TradeSync.h"
#include "orders/TradeStore.h"

#include "platform/db/Retry.h"
#include "platform/net/HttpClient.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: orders_worker pages|saleout|saleout-hold PORT PASSWORD-FILE DATABASE FILE|TID START\n");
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
        if (args[1] == QLatin1String("sync")) {
            net::HttpOptions o;
            o.caBundle = qEnvironmentVariable("VUZIV_TEST_CA");
            net::THttpClient http(o);
            const auto call = [&](const QString &method, const QStringList &items) {
                TTopContext c;
                c.restEndpoint = args[5];
                c.accessToken = QStringLiteral("6201demo0seller0one0000000000000000000001");
                c.http = &http;
                return CallTop(c, method, items);
            };
            const qint64 from = testing_support::SharedClockMicros();
            const TSyncResult r = SyncTrades(conn, false, call, QStringLiteral("博士软件旗舰店"), 60000);
            const qint64 to = testing_support::SharedClockMicros();
            if (r.skipped)
                std::printf("skipped\n");
            else
                std::printf("synced %d windows %d\n", r.stored, r.windows);
            std::printf("%s\n", testing_support::SpanLine(QStringLiteral("sync"), from, to).constData());
            return 0;
        }
        if (args[1].startsWith(QLatin1String("saleout"))) {
            const QString tid = args[5];
            const bool hold = args[1] == QLatin1String("saleout-hold");
            const TDesk desk{conn, dm.DBType, dm.UserID};
            TSaleOutSource source;
            source.focusedTid = tid;
            source.focusedBuyer = QStringLiteral("张三");
            source.rows = {TSaleOutRow{tid, source.focusedBuyer, QString()}};
            std::optional<db::TransactionGuard> tx;
            if (hold)
                tx.emplace(conn);
            const qint64 from = testing_support::SharedClockMicros();
            const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk, source);
            if (made.value.Made())
                std::printf("made %s\n", made.value.billNo.toUtf8().constData());
            else
                std::printf("refused %s\n", QString(made.outcome.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r')).toUtf8().constData());
            qint64 to = testing_support::SharedClockMicros();
            if (hold) {
                std::printf("held\n");
                std::fflush(stdout);
                QThread::msleep(1500);
                to = testing_support::SharedClockMicros();   // the locks are let go from here on
                tx->Commit();
            }
            std::printf("%s\n", testing_support::SpanLine(tid, from, to).constData());
            return 0;
        }
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < pages.size(); ++i) {
                const qint64 from = testing_support::SharedClockMicros();
                const TSaveResult r = SaveTrades(conn, pages[i], false);
                std::printf("%d %d %d %d\n%s\n", r.stored, r.inserted, r.updated, r.retries,
                            testing_support::SpanLine(QStringLiteral("page%1").arg(i), from, testing_support::SharedClockMicros()).constData());
            }
        }
    } catch (const std::exception &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    std::printf("retries %lld\n", db::GuardedRetries());
    return 0;
}
