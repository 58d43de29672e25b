// The sync of changed trades against the Taobao stand-in: a change made there is stored by the
// next sync, days away are read a day at a time, a stale page changes nothing, and one sync at a
// time per seller.

#include "OrdersTestSupport.h"
#include "tests/support/Desks.h"
#include "tests/support/Overlap.h"

#include "common/DBFun.h"
#include "orders/TradeSync.h"
#include "orders/TradeStore.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace testing_orders;

const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString at(const QDateTime &t) { return t.toString(kFormat); }

// Trades created and last changed i hours before `now`, 2 days back at the most.
Json recentTrades(int n, const QDateTime &now)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, at(now.addSecs(-3600 * (i % 48) - 7200)).toStdString()));
    return list;
}

class Sync : public testing_support::HostFixture {
protected:
    QString value(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QStringLiteral("<no row>") : q.Fields(0).AsString();
    }
    QString of(unsigned long long tid, const char *column)
    {
        return value(QStringLiteral("select ") + QLatin1String(column) + QStringLiteral(" from t_taoOrderForm where tid=")
                     + db::QuotedStr(QString::number(tid)));
    }
    TSyncResult sync(Shop &shop, const TSyncProgressHook &progress = {})
    {
        return SyncTrades(conn(), isSQLite(), [&](const QString &method, const QStringList &items) { return shop.call(method, items); },
                          QString::fromUtf8(kSeller), 2000, progress);
    }
    void change(Shop &shop, unsigned long long tid, const QString &kind, net::FormFields more = {})
    {
        more << qMakePair(QStringLiteral("tid"), QString::number(tid)) << qMakePair(QStringLiteral("kind"), kind);
        shop.http->Post(shop.server.baseUrl() + QStringLiteral("/change"), more);
    }
    // The increment windows the stand-in was asked for, in order.
    std::vector<std::pair<QString, QString>> windows(Shop &shop)
    {
        std::vector<std::pair<QString, QString>> out;
        for (const auto &r : shop.server.requests())
            if (r.value("method", "") == "taobao.trades.sold.increment.get")
                out.emplace_back(QString::fromStdString(r["params"].value("start_modified", "")),
                                 QString::fromStdString(r["params"].value("end_modified", "")));
        return out;
    }
    QTemporaryDir dir;
};

TEST_P(Sync, AChangeAtTaobaoIsStoredByTheNextSync)
{
    const QDateTime now = QDateTime::currentDateTime();
    Json list = recentTrades(6, now);
    list[4] = MakeTrade(kTidBase + 4, 4, at(now.addSecs(-7200)).toStdString(), "WAIT_BUYER_PAY");
    Shop shop(WriteShop(dir, list));

    // The first sync has no point: every trade by creation time, then the point.
    const TSyncResult first = sync(shop);
    EXPECT_TRUE(first.firstDownload);
    EXPECT_EQ(first.stored, 6);
    EXPECT_EQ(ReadSyncPoint(conn(), QString::fromUtf8(kSeller)), first.syncedTo);
    EXPECT_TRUE(windows(shop).empty());
    // The shop corrects a receiver here.
    exec(QStringLiteral("update t_taoOrderForm set receiver_address=") + db::QuotedStr(QStringLiteral("店里改过的 +%&=#;'\" 地址 😀"))
         + QStringLiteral(" where tid=") + db::QuotedStr(QString::number(kTidBase + 3)));

    struct Case {
        int trade;
        const char *kind;
        net::FormFields more;
    } cases[] = {
        {1, "refund_asked", {}},
        {2, "close", {}},
        {3, "address", {{QStringLiteral("receiver_address"), QStringLiteral("新地址 +%&=#;'\" 路 😀 1号")}}},
        {4, "pay", {}},
    };
    for (const Case &c : cases)
        change(shop, kTidBase + c.trade, QLatin1String(c.kind), c.more);
    // Changes of this second belong to a sync that starts after it.
    QThread::msleep(1100);
    const TSyncResult second = sync(shop);
    EXPECT_FALSE(second.firstDownload);
    EXPECT_EQ(second.stored, 4) << second.Message().toStdString();
    EXPECT_EQ(second.windows, 1);
    EXPECT_EQ(windows(shop).size(), 1u);
    EXPECT_EQ(windows(shop).at(0).first, at(QDateTime::fromString(first.syncedTo, kFormat).addSecs(1)));

    EXPECT_EQ(value(QStringLiteral("select count(*) from t_taoOrderList where tid=") + db::QuotedStr(QString::number(kTidBase + 1))
                    + QStringLiteral(" and refund_status='WAIT_SELLER_AGREE'")),
              QStringLiteral("2"));
    EXPECT_EQ(of(kTidBase + 2, "status"), QStringLiteral("TRADE_CLOSED"));
    EXPECT_EQ(of(kTidBase + 4, "status"), QStringLiteral("WAIT_SELLER_SEND_GOODS"));
    // The shop's receiver stays; Taobao's new one is kept beside it, and the trade is marked.
    EXPECT_EQ(of(kTidBase + 3, "receiver_address"), QStringLiteral("店里改过的 +%&=#;'\" 地址 😀"));
    EXPECT_EQ(of(kTidBase + 3, "tb_receiver_address"), QStringLiteral("新地址 +%&=#;'\" 路 😀 1号"));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(of(kTidBase + i, "FAddrChanged"), i == 3 ? QStringLiteral("1") : QStringLiteral("0")) << i;
    EXPECT_EQ(ReadSyncPoint(conn(), QString::fromUtf8(kSeller)), second.syncedTo);

    // Nothing changed since: one call, nothing stored.
    QThread::msleep(1100);
    const TSyncResult third = sync(shop);
    EXPECT_EQ(third.stored, 0);
    EXPECT_EQ(windows(shop).size(), 2u);
}

TEST_P(Sync, DaysAwayAreReadADayAtATime)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Trades of ten days ago, changed every day since the last sync three days and two hours ago.
    Json list = Json::array();
    for (int i = 0; i < 4; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, at(now.addDays(-10).addSecs(i)).toStdString()));
    Shop shop(WriteShop(dir, list));
    // Last synced three days and two hours ago; changes came every day since.
    const QString point = at(now.addSecs(-3 * 86400 - 7200));
    WriteSyncPoint(conn(), isSQLite(), QString::fromUtf8(kSeller), point);
    for (int day = 0; day < 3; ++day)
        change(shop, kTidBase + day, QStringLiteral("refund_asked"), {{QStringLiteral("modified"), at(now.addSecs(-day * 86400 - 3600))}});
    std::vector<int> seen;
    const TSyncResult r = sync(shop, [&](const TSyncProgress &p) {
        seen.push_back(p.window);
        EXPECT_EQ(p.windows, 4);
        return true;
    });
    EXPECT_EQ(r.windows, 4);
    EXPECT_EQ(r.stored, 3);
    const auto asked = windows(shop);
    ASSERT_EQ(asked.size(), 4u);
    // One-day windows, each from the second after the last one's end, the first after the point.
    EXPECT_EQ(asked.front().first, at(QDateTime::fromString(point, kFormat).addSecs(1)));
    for (size_t i = 0; i < asked.size(); ++i) {
        const QDateTime s = QDateTime::fromString(asked[i].first, kFormat), e = QDateTime::fromString(asked[i].second, kFormat);
        EXPECT_LE(s.secsTo(e), 86400) << i;
        EXPECT_GT(s.secsTo(e), 0) << i;
        if (i) {
            EXPECT_EQ(asked[i].first, at(QDateTime::fromString(asked[i - 1].second, kFormat).addSecs(1))) << i;
        }
    }
    EXPECT_EQ(asked.back().second, r.syncedTo);
    EXPECT_LT(QDateTime::fromString(r.syncedTo, kFormat).secsTo(now), 5);
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));   // the windows that held changes
    for (int day = 0; day < 3; ++day)
        EXPECT_EQ(value(QStringLiteral("select min(refund_status) from t_taoOrderList where tid=") + db::QuotedStr(QString::number(kTidBase + day))),
                  QStringLiteral("WAIT_SELLER_AGREE")) << day;
    EXPECT_EQ(ReadSyncPoint(conn(), QString::fromUtf8(kSeller)), r.syncedTo);
}

// A window that fails keeps the point at the end of the last whole window; the next sync starts
// there and reads nothing twice.
TEST_P(Sync, AFailedWindowKeepsThePointOfTheLastWholeOne)
{
    const QDateTime now = QDateTime::currentDateTime();
    Json list = Json::array();
    for (int i = 0; i < 3; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, at(now.addDays(-10).addSecs(i)).toStdString()));
    const Json failures = Json::array({{{"method", "taobao.trades.sold.increment.get"}, {"call", 3},
                                        {"error", {{"code", 15}, {"msg", "Remote service error"}, {"sub_msg", "服务暂时不可用"}}}}});
    Shop shop(WriteShop(dir, list, failures));
    const QString point = at(now.addSecs(-3 * 86400 - 7200));
    WriteSyncPoint(conn(), isSQLite(), QString::fromUtf8(kSeller), point);
    for (int day = 0; day < 3; ++day)
        change(shop, kTidBase + day, QStringLiteral("close"), {{QStringLiteral("modified"), at(now.addSecs(-day * 86400 - 3600))}});
    try {
        sync(shop);
        ADD_FAILURE() << "the third window's failure was not raised";
    } catch (const TDownloadError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("服务暂时不可用"))) << e.message().toStdString();
    }
    const auto failed = windows(shop);
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(ReadSyncPoint(conn(), QString::fromUtf8(kSeller)), failed[1].second);
    EXPECT_EQ(of(kTidBase + 2, "status"), QStringLiteral("TRADE_CLOSED"));   // the second window's change
    EXPECT_EQ(of(kTidBase + 1, "status"), QStringLiteral("<no row>"));

    const TSyncResult again = sync(shop);
    EXPECT_EQ(again.windows, 2);
    EXPECT_EQ(again.stored, 2);
    const auto all = windows(shop);
    EXPECT_EQ(all.at(3).first, at(QDateTime::fromString(failed[1].second, kFormat).addSecs(1)));
    for (int day = 0; day < 3; ++day)
        EXPECT_EQ(of(kTidBase + day, "status"), QStringLiteral("TRADE_CLOSED")) << day;
}

TEST_P(Sync, APageOlderThanTheStoredTradeChangesNothing)
{
    const QDateTime now = QDateTime::currentDateTime();
    Shop shop(WriteShop(dir, recentTrades(3, now)));
    sync(shop);
    // A page read before the trade was shipped, arriving after it was stored shipped.
    const QString from = at(now.addDays(-1)), to = at(now);
    const TTopAnswer before = shop.call(QStringLiteral("taobao.trades.sold.increment.get"),
                                        TradesRequestItems(QStringLiteral("ALL_WAIT_PAY"), from, to, 1, 100).mid(0, 1)
                                            + QStringList{QStringLiteral("&start_modified=") + from, QStringLiteral("&end_modified=") + to});
    ASSERT_EQ(AnswerTrades(before.json).Length(), 3);
    change(shop, kTidBase + 1, QStringLiteral("shipped"), {{QStringLiteral("modified"), at(now.addSecs(60))}});
    const TTopAnswer after = shop.call(QStringLiteral("taobao.trades.sold.increment.get"),
                                       TradesRequestItems(QStringLiteral("ALL_WAIT_PAY"), from, to, 1, 100).mid(0, 1)
                                           + QStringList{QStringLiteral("&start_modified=") + at(now), QStringLiteral("&end_modified=") + at(now.addSecs(120))});
    ASSERT_EQ(SaveTrades(conn(), after.json, isSQLite()).stored, 1);
    ASSERT_EQ(of(kTidBase + 1, "status"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
    exec(QStringLiteral("update t_taoOrderForm set FIsSendGood=1 where tid=") + db::QuotedStr(QString::number(kTidBase + 1)));
    const QString lines = value(QStringLiteral("select count(*) from t_taoOrderList where tid=") + db::QuotedStr(QString::number(kTidBase + 1))
                                + QStringLiteral(" and status='WAIT_BUYER_CONFIRM_GOODS'"));

    const TSaveResult stale = SaveTrades(conn(), before.json, isSQLite());
    EXPECT_EQ(stale.stale, 1);
    EXPECT_EQ(stale.stored, 2);   // the other two are as new as stored
    EXPECT_EQ(of(kTidBase + 1, "status"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
    EXPECT_EQ(of(kTidBase + 1, "modified"), at(now.addSecs(60)));
    EXPECT_EQ(value(QStringLiteral("select count(*) from t_taoOrderList where tid=") + db::QuotedStr(QString::number(kTidBase + 1))
                    + QStringLiteral(" and status='WAIT_BUYER_CONFIRM_GOODS'")),
              lines);
    EXPECT_NE(lines, QStringLiteral("0"));
}

// Two desks on one MariaDB syncing the same seller at once: one reads and stores, the other
// waits for it and then reads only what came after; no window is read twice.
class SyncOnMariaDb : public Sync {};

TEST_P(SyncOnMariaDb, TwoDesksSyncingAtOnceReadEachWindowOnce)
{
    const QDateTime now = QDateTime::currentDateTime();
    Shop shop(WriteShop(dir, recentTrades(4, now)), {QStringLiteral("--delay-ms"), QStringLiteral("400")});
    WriteSyncPoint(conn(), false, QString::fromUtf8(kSeller), at(now.addSecs(-2 * 86400 - 600)));
    for (int day = 0; day < 2; ++day)
        change(shop, kTidBase + day, QStringLiteral("close"), {{QStringLiteral("modified"), at(now.addSecs(-day * 86400 - 3600))}});

    qputenv("VUZIV_TEST_CA", SharedCA().caFile().toUtf8());   // the desks inherit it
    const QStringList args = {QStringLiteral("sync"), QString::number(m_db->params.port),
                              qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"), m_db->params.database,
                              shop.server.restEndpoint(), QStringLiteral("stdin")};
    const QList<testing_support::DeskRun> desks =
        testing_support::RunDesks(QStringLiteral(VUZIV_BIN_DIR "/orders_worker"), {args, args}, 120000);
    QList<testing_support::Span> spans[2];
    QStringList results;
    for (int d = 0; d < 2; ++d) {
        QStringList lines;
        spans[d] = testing_support::SpansOf(desks[d].out, &lines);
        EXPECT_EQ(desks[d].exitCode, 0) << lines.join(u'\n').toStdString() << desks[d].err.toStdString();
        results << lines;
    }
    // They ran at the same time, or the test proved nothing.
    EXPECT_GT(testing_support::Overlapping(spans[0], spans[1]), 0) << "the desks never synced at the same moment";
    results.sort();
    ASSERT_EQ(results.size(), 2) << results.join(u'\n').toStdString();
    // The first stored the four trades changed since the point over three windows; the second,
    // after it, found nothing new.
    EXPECT_EQ(results[0], QStringLiteral("synced 0 windows 1")) << results.join(u'\n').toStdString();
    EXPECT_EQ(results[1], QStringLiteral("synced 4 windows 3")) << results.join(u'\n').toStdString();
    const auto asked = windows(shop);
    std::map<QString, int> starts;
    for (const auto &w : asked)
        ++starts[w.first];
    for (const auto &[start, n] : starts)
        EXPECT_EQ(n, 1) << start.toStdString();
    EXPECT_EQ(asked.size(), 4u);
    for (int day = 0; day < 2; ++day)
        EXPECT_EQ(of(kTidBase + day, "status"), QStringLiteral("TRADE_CLOSED")) << day;
}

INSTANTIATE_TEST_SUITE_P(Db, Sync, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, SyncOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
