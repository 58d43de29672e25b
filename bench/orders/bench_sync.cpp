// The sync of changed trades against the Taobao stand-in (plain HTTP on loopback), with
// 200,000 trades stored and, as the second size, 1,000,000:
//   - 1,000 changes: the stand-in lists 1,000 stored trades as changed since the sync point; the
//     sync reads their pages and stores them (each round the stored rows are set back to their
//     former modified time first, outside the timing, so that every round stores every change);
//   - no change: the sync of a point with nothing after it, next to the bare increment call it
//     makes (the goal is on what the sync adds to the call);
//   - the 1,000 changes again at 1,000,000 trades: the time should not grow with the trades
//     stored (ratio to the time at 200,000).
// On SQLite, and on MariaDB as well when VUZIV_TEST_MARIADB_PORT and
// VUZIV_TEST_MARIADB_PASSWORD_FILE name a server.
//   bench_sync [ROUNDS]
#include "../../tests/taobao/FakeTaobaoServer.h"
#include "BenchCommon.h"
#include "BenchTrades.h"

#include "platform/db/Schema.h"
#include "platform/host/DataModuleBase.h"
#include "platform/net/HttpClient.h"
#include "orders/TradeSync.h"
#include "orders/TradeStore.h"
#include "taobao/cvTaobaoFun.h"
#include "taobao/cvTaobaoTrades.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kChanges = 1000;
const QString kSeller = QStringLiteral("博士软件旗舰店");
const QString kToken = QStringLiteral("6201demo0seller0one0000000000000000000001");
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The changed trades as the stand-in lists them: the stored trades 1..kChanges (ids as
// bench::FillTrades makes them), paid and waiting, changed two hours ago.
QString writeShop(const QTemporaryDir &dir, const QDateTime &changed)
{
    QFile in(QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"));
    bench::Require(in.open(QIODevice::ReadOnly), "read the sample shop");
    Json data = Json::parse(in.readAll().toStdString());
    const std::string when = changed.toString(kFormat).toStdString();
    Json trades = Json::array();
    for (int i = 1; i <= kChanges; ++i) {
        const std::string tid = "39812045570" + std::to_string(i);
        Json t = {{"tid", std::stoull(tid)}, {"num", 1}, {"num_iid", 520001002}, {"title", "福鼎白茶 白毫银针"}, {"type", "fixed"},
                  {"status", "WAIT_SELLER_SEND_GOODS"}, {"seller_nick", kSeller.toStdString()},
                  {"buyer_nick", "买家" + std::to_string(i)}, {"created", "2026-11-02 10:00:00"}, {"modified", when},
                  {"pay_time", when}, {"payment", "30.00"}, {"total_fee", "30.00"}, {"post_fee", "0.00"},
                  {"receiver_name", "收货人" + std::to_string(i)}, {"receiver_state", "浙江省"}, {"receiver_city", "杭州市"},
                  {"receiver_district", "西湖区"}, {"receiver_address", "西湖区文三路 478 号华星时代广场 A 座 1203 室"},
                  {"receiver_mobile", "13800000000"}};
        t["orders"] = Json::array({{{"oid", tid + "0"}, {"num", 1}, {"payment", "30.00"}, {"refund_status", "NO_REFUND"},
                                    {"status", "WAIT_SELLER_SEND_GOODS"}, {"title", "福鼎白茶 白毫银针"}, {"price", "30.00"}}});
        trades.push_back(t);
    }
    data["trades"] = trades;
    data["failures"] = Json::array();
    const QString path = dir.filePath(QStringLiteral("shop.json"));
    QFile out(path);
    bench::Require(out.open(QIODevice::WriteOnly), "write the shop");
    out.write(QByteArray::fromStdString(data.dump()));
    return path;
}

struct Figures {
    std::vector<double> changes;   // ms a sync of kChanges changes
};

void measure(const char *backend, const host::HostSettings &settings, int rounds, const TTopCaller &call, const QDateTime &changed,
             int stored, Figures *figures, bool withNoChange)
{
    QTemporaryDir home;
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    host::OpenHostDatabase(dm, home.path(), settings);
    db::TUniConnection &conn = *dm.UniConnection1;
    const bool sqlite = conn.IsSQLite();
    {
        const QString failed = bench::FillTrades(conn.Database(), !sqlite, stored);
        bench::Require(failed.isEmpty(), qPrintable(failed));
    }
    const QString before = changed.addSecs(-3600).toString(kFormat);
    // The changed trades are the first kChanges made (their FIDs).
    const QString reset = QStringLiteral("update t_taoOrderForm set modified=null where FID<=%1").arg(kChanges);
    // Changes: from a point before them.
    for (int r = 0; r < rounds; ++r) {
        QSqlQuery(conn.Database()).exec(reset);
        WriteSyncPoint(conn, sqlite, kSeller, before);
        TSyncResult result;
        figures->changes.push_back(bench::TimeMs([&] { result = SyncTrades(conn, sqlite, call, kSeller, 2000); }));
        bench::Require(result.stored >= kChanges, qPrintable(QStringLiteral("the sync stored every change: ") + result.Message()));
    }
    std::printf("sync of %d changes, %d trades, %s: %.1f / %.1f ms (min / median)\n", kChanges, stored, backend,
                bench::Min(figures->changes), bench::Median(figures->changes));
    if (withNoChange) {
        // No change: a point after the last change; next to the one call it makes. (A sync of
        // several pages reads its first page once more at the end, so it stores more than it
        // changed.)
        const QString after = changed.addSecs(60).toString(kFormat);
        bench::Samples none;
        const QDateTime end = QDateTime::currentDateTime();
        for (int r = 0; r < std::max(rounds, 5); ++r) {
            WriteSyncPoint(conn, sqlite, kSeller, after);
            none.ours.push_back(bench::TimeMs([&] {
                const TSyncResult result = SyncTrades(conn, sqlite, call, kSeller, 2000);
                bench::Require(result.stored == 0 && result.windows >= 1, "the sync found no change");
            }));
            none.base.push_back(bench::TimeMs([&] {
                const QString from = after, to = end.toString(kFormat);
                const TTopAnswer a = call(QStringLiteral("taobao.trades.sold.increment.get"),
                                          TradesRequestItems(QStringLiteral("ALL_WAIT_PAY"), from, to, 1, kTradesPageSize).mid(0, 1)
                                              + QStringList{QStringLiteral("&start_modified=") + from, QStringLiteral("&end_modified=") + to,
                                                            QStringLiteral("&page_no=1"),
                                                            QStringLiteral("&page_size=") + QString::number(kTradesPageSize)});
                bench::Require(a.ok(), "the bare increment call");
            }));
        }
        // What the sync adds: each sync less the least disturbed bare call.
        std::vector<double> beyond;
        for (const double ms : none.ours)
            beyond.push_back(ms - bench::Min(none.base));
        std::printf("sync with no change, %s: %.1f / %.1f ms, the bare call %.1f / %.1f ms (min / median)\n", backend,
                    bench::Min(none.ours), bench::Median(none.ours), bench::Min(none.base), bench::Median(none.base));
        bench::ReportAbsolute(qPrintable(QStringLiteral("sync, no change, %1: beyond the call").arg(QLatin1String(backend))), beyond, 50);
        bench::ReportAbsolute(qPrintable(QStringLiteral("sync, 1,000 changes, 200,000 trades, %1").arg(QLatin1String(backend))),
                              figures->changes, 1000);
    }
    conn.Close();
    host::SetDMBase(nullptr);
}

void both(const char *backend, const std::function<host::HostSettings()> &settings, int rounds, const TTopCaller &call,
          const QDateTime &changed)
{
    Figures at200k, at1m;
    measure(backend, settings(), rounds, call, changed, 200000, &at200k, true);
    measure(backend, settings(), rounds, call, changed, 1000000, &at1m, false);
    bench::Samples s{at1m.changes, at200k.changes};
    bench::Report(qPrintable(QStringLiteral("sync, 1,000 changes, 1,000,000 trades, %1 (at 200,000)").arg(QLatin1String(backend))), s,
                  1.5);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QDateTime changed = QDateTime::currentDateTime().addSecs(-7200);
    QTemporaryDir dir;
    testing_taobao::FakeTaobaoServer server(
        testing_taobao::FakeTaobaoServer::Config{nullptr, writeShop(dir, changed), {}, true});
    net::THttpClient http;
    const TTopCaller call = [&](const QString &m, const QStringList &items) {
        TTopContext c;
        c.restEndpoint = server.restEndpoint();
        c.accessToken = kToken;
        c.http = &http;
        return CallTop(c, m, items);
    };
    both("SQLite", [] { return host::HostSettings(); }, rounds, call, changed);

    const int port = qEnvironmentVariableIntValue("VUZIV_TEST_MARIADB_PORT");
    QFile pw(qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"));
    if (!port || !pw.open(QIODevice::ReadOnly)) {
        std::printf("sync on MariaDB: skipped (no server named)\n");
        return 0;
    }
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();
    const QString name = QStringLiteral("vuz_benchsync_%1").arg(QCoreApplication::applicationPid());
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), QStringLiteral("admin"));
    admin.setHostName(QStringLiteral("127.0.0.1"));
    admin.setPort(port);
    admin.setUserName(QStringLiteral("vuziv"));
    admin.setPassword(password);
    bench::Require(admin.open(), "reach the MariaDB server");
    both("MariaDB",
         [&] {
             QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
             bench::Require(QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" CHARACTER SET utf8mb4")),
                            "create the MariaDB database");
             host::HostSettings s;
             s.database.kind = QStringLiteral("MariaDB");
             s.database.port = port;
             s.database.password = password;
             s.database.name = name;
             return s;
         },
         rounds, call, changed);
    QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE ") + name);
    admin.close();
    return 0;
}
