// The order download against the Taobao stand-in: every page, one transaction per page, the
// merge of known trades, hostile texts and trade ids that differ in their last digit.

#include "OrdersTestSupport.h"
#include "tests/support/Desks.h"
#include "tests/support/Overlap.h"

#include "common/DBFun.h"
#include "orders/OrderSearch.h"
#include "orders/TradeStore.h"
#include "platform/ui/Clock.h"

#include <functional>
#include <map>

#include <QDir>
#include <QProcess>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

// The creation window that download() asks for. trades(n) puts every trade inside it for the
// counts used here, since 250 trades at ten-minute steps span under two days. kEnd is also what
// the first page sends as end_created.
const QString kStart = QStringLiteral("2026-10-01 00:00:00");
const QString kEnd = QStringLiteral("2026-11-30 23:59:59");

// Trade i is created i × 600 seconds after a fixed morning, so a higher index is newer and lands
// on an earlier page of a newest-first answer; createdAt(150) is 25 hours after the base.
std::string createdAt(int i)
{
    return QDateTime(QDate(2026, 11, 1), QTime(8, 0)).addSecs(i * 600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Trades with consecutive tids from kTidBase; expectOwnLines counts on trade i carrying 1 + i % 3
// lines, so trade 4 has two.
Json trades(int n)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, createdAt(i)));
    return list;
}

// Tests of the full page download run once per backend, each using the host connection and a
// temporary folder for the shop's files.
class Download : public testing_support::HostFixture {
protected:
    // Reads the first column of the first row through LooseInt; meant for count(*) queries, which
    // always return a row.
    int count(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return db::LooseInt(q.Fields(0).Value());
    }
    // The "<no row>" marker keeps a missing row apart from a row whose value reads as empty.
    QString value(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QStringLiteral("<no row>") : q.Fields(0).AsString();
    }
    // ScopedNow pins the clock for the whole call at a moment after kEnd, so range checks against
    // the present give the same answer on every run. Each request goes to the shop as
    // taobao.trades.sold.get for paid, unshipped trades in kStart..kEnd.
    TDownloadResult download(Shop &shop, const TDownloadProgressHook &progress = {})
    {
        ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        return DownloadTrades(conn(), isSQLite(), [&](const QStringList &items) {
            return shop.call(QStringLiteral("taobao.trades.sold.get"), items);
        }, QStringLiteral("WAIT_SELLER_SEND_GOODS"), kStart, kEnd, progress);
    }
    // Every trade keeps exactly its own lines: as many as it was sent, each oid its own.
    void expectOwnLines(int n)
    {
        // The second count takes only lines whose oid starts with the trade's own tid, so a line
        // filed under the wrong trade makes it fall short of the first; for i = 5 both must be 3.
        for (int i = 0; i < n; ++i) {
            const QString tid = QString::number(kTidBase + i);
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderList where tid=") + db::QuotedStr(tid)), 1 + i % 3) << i;
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderList where tid=") + db::QuotedStr(tid)
                            + QStringLiteral(" and oid like ") + db::QuotedStr(tid + QLatin1Char('%'))),
                      1 + i % 3) << i;
        }
    }
    QTemporaryDir dir;
};

TEST_P(Download, EveryPageThenASecondDownloadUpdates)
{
    Shop shop(WriteShop(dir, trades(250)));
    std::vector<std::pair<int, int>> seen;
    // The hook records each page with its page figure and returns true every time.
    const TDownloadResult first = download(shop, [&](const TDownloadProgress &p) {
        seen.emplace_back(p.page, p.pages);
        return true;
    });
    EXPECT_EQ(first.stored, 250);
    EXPECT_EQ(first.inserted, 250);
    // 250 trades at 100 a page give 3 pages.
    EXPECT_EQ(first.pages, 3);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(first.Message(), QStringLiteral("下载订单250条\n\r新增订单250条\n\r更新订单0条"));
    // Each page asks from the oldest trade read so far on (newest first), never by offset.
    std::vector<std::string> pages;
    // Each entry is page_no/end_created. Page 1 holds trades 249..150, so the next request ends at
    // trade 150's time and returns 150..51, and the third ends at trade 51's. Each boundary trade
    // is listed twice, so 252 listings still store 250 trades.
    for (const auto &r : shop.server.requests())
        if (r.value("method", "") == "taobao.trades.sold.get")
            pages.push_back(r["params"].value("page_no", "") + "/" + r["params"].value("end_created", ""));
    EXPECT_EQ(pages, (std::vector<std::string>{"1/" + kEnd.toStdString(), "1/" + createdAt(150), "1/" + createdAt(51)}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 250);
    // An empty string rather than "<no row>" means at least one stored trade has a null end_time.
    EXPECT_EQ(value(QStringLiteral("select end_time from t_taoOrderForm where end_time is null limit 1")), QString());
    expectOwnLines(250);

    // A receiver corrected here, and a line that Taobao no longer lists.
    const QString edited = QString::number(kTidBase + 7);
    exec(QStringLiteral("update t_taoOrderForm set receiver_address='改过的地址' where tid=") + db::QuotedStr(edited));
    // A line with oid 'stale' is added. expectOwnLines later requires trade 7 to end with 1 + 7 %
    // 3 = 2 lines, so the second download must remove it.
    exec(QStringLiteral("insert into t_taoOrderList(tid,oid) values(") + db::QuotedStr(edited) + QStringLiteral(",'stale')"));

    const TDownloadResult second = download(shop);
    EXPECT_EQ(second.stored, 250);
    EXPECT_EQ(second.inserted, 0);
    // Every known trade counts as updated, none as inserted.
    EXPECT_EQ(second.updated, 250);
    EXPECT_EQ(second.Message(), QStringLiteral("下载订单250条\n\r新增订单0条\n\r更新订单250条"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 250);
    // The local receiver correction survives the update.
    EXPECT_EQ(value(QStringLiteral("select receiver_address from t_taoOrderForm where tid=") + db::QuotedStr(edited)),
              QStringLiteral("改过的地址"));
    expectOwnLines(250);
}

TEST_P(Download, AFailureOnPageTwoKeepsPageOne)
{
    // A database failure in the middle of page 2: one of its lines cannot be written.
    Shop shop(WriteShop(dir, trades(250)));
    // Trade 140 lies in page 2's range (150..51); the trigger aborts only the insert of the line
    // with this oid.
    const QString badOid = QString::number(kTidBase + 140) + QLatin1Char('0');   // newest first: page 2
    // Each backend needs its own trigger syntax: SQLite aborts through raise, MariaDB signals
    // SQLSTATE 45000, and both carry the same message.
    if (isSQLite())
        exec(QStringLiteral("create trigger t_fail before insert on t_taoOrderList when new.oid=") + db::QuotedStr(badOid)
             + QStringLiteral(" begin select raise(abort,'disk full'); end"));
    else
        exec(QStringLiteral("create trigger t_fail before insert on t_taoOrderList for each row if new.oid=") + db::QuotedStr(badOid)
             + QStringLiteral(" then signal sqlstate '45000' set message_text='disk full'; end if"));
    try {
        download(shop);
        FAIL() << "the download went through";
    } catch (const TDownloadError &e) {
        // The error names page 2, and its message begins with the save-failure text for that page.
        EXPECT_EQ(e.page(), 2);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("第 2 页保存订单失败"))) << e.message().toStdString();
    }
    // Newest first: page 1 holds trades 249..150, all there with their lines; page 2 left nothing.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 100);
    // Trade 150, the oldest on page 1, stays; trade 149, read only by the failed page, is absent.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm where tid=") + db::QuotedStr(QString::number(kTidBase + 150))), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm where tid=") + db::QuotedStr(QString::number(kTidBase + 149))), 0);
    // Counts the lines of trades 150..249: their 100 values of i % 3 start at 0 and sum to 99, so
    // 199 lines are expected.
    int lines = 0;
    for (int i = 150; i < 250; ++i)
        lines += 1 + i % 3;
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderList")), lines);

    // The next download after the fault converges to the full store.
    exec(QStringLiteral("drop trigger t_fail"));
    // With the trigger dropped, trades 0..149 come in as new and the 100 kept from page 1 are
    // updated.
    const TDownloadResult again = download(shop);
    EXPECT_EQ(again.inserted, 150);
    EXPECT_EQ(again.updated, 100);
    expectOwnLines(250);
}

TEST_P(Download, ATaobaoErrorOnPageTwoNamesThePage)
{
    // Needed here because this test calls DownloadTrades directly instead of through download().
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    Shop shop(WriteShop(dir, trades(250)));
    int calls = 0;
    try {
        DownloadTrades(conn(), isSQLite(), [&](const QStringList &items) {
            // Only the second call goes to CallTop with an "expired" session, so Taobao's error
            // form comes back for page 2.
            if (++calls == 2)   // Taobao's own refusal of the second page
                return CallTop(TTopContext{shop.server.restEndpoint(), QStringLiteral("expired"), shop.http.get()},
                               QStringLiteral("taobao.trades.sold.get"), items);
            return shop.call(QStringLiteral("taobao.trades.sold.get"), items);
        }, QStringLiteral("WAIT_SELLER_SEND_GOODS"), kStart, kEnd);
        FAIL() << "the download went through";
    } catch (const TDownloadError &e) {
        // The message starts with the page's download-failure text and error code 27.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("第 2 页下载订单失败,错误代码:27,"))) << e.message().toStdString();
        EXPECT_EQ(e.page(), 2);
    }
    // Page 1's 100 trades are kept after page 2 is refused.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 100);
}

TEST_P(Download, HostileTextsArriveUnchanged)
{
    // Quotes, backslashes, SQL comment and statement text, characters outside the BMP, LIKE
    // wildcards, a tab and markup; each must be stored and found unchanged.
    const std::string hostile[] = {"O'Brien \"引号\" ''", "C:\\path\\ \\' \\\\", "-- drop table t_taoOrderForm; /* x */",
                                   "表情 😀🎉 𠀋", "%_ [a-z] \t tab", "<b>&amp;</b> ` $x ${y}"};
    Json list = Json::array();
    const char *fields[] = {"buyer_nick", "receiver_name", "receiver_address", "receiver_city", "buyer_message", "seller_memo"};
    for (int i = 0; i < 6; ++i) {
        Json t = MakeTrade(kTidBase + i, i, createdAt(i));
        // Trade i gets hostile[(i + f) % 6] in field f, so across the six trades each text appears
        // once in every field; trade 2's receiver_address gets hostile[4].
        for (int f = 0; f < 6; ++f)
            t[fields[f]] = hostile[(i + f) % 6];
        t["orders"][0]["title"] = hostile[i];
        t["orders"][0]["sku_properties_name"] = hostile[(i + 1) % 6];
        list.push_back(t);
    }
    Shop shop(WriteShop(dir, list));
    // Inserting and then updating the same six trades runs both write paths over every text.
    EXPECT_EQ(download(shop).inserted, 6);
    EXPECT_EQ(download(shop).updated, 6);

    db::TUniQuery q(&conn());
    for (int i = 0; i < 6; ++i) {
        const QString tid = QString::number(kTidBase + i);
        TOrderSearchFilter f;
        f.freeText = QString::fromStdString(hostile[i]);
        f.backslashInLike = !isSQLite();
        // Found by its own text through the search, and every field as it was sent.
        ASSERT_GE(OpenSQL(q, BuildOrderSearchSQL(f) + QStringLiteral(" and tid=") + db::QuotedStr(tid)), 0);
        // Exactly one row: the trade found through the free-text search by its own text, narrowed
        // by tid.
        ASSERT_EQ(q.RecordCount(), 1) << hostile[i];
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(q.FieldByName(QLatin1String(fields[k])).AsString().toStdString(), hostile[(i + k) % 6]) << fields[k];
        // The line query returns 1 + i % 3 rows, and the row it stands on must carry the texts set
        // on the trade's first line.
        ASSERT_EQ(OpenSQL(q, BuildOrderListSQL(tid, true)), 1 + i % 3);
        EXPECT_EQ(q.FieldByName(QStringLiteral("title")).AsString().toStdString(), hostile[i]);
        EXPECT_EQ(q.FieldByName(QStringLiteral("sku_properties_name")).AsString().toStdString(), hostile[(i + 1) % 6]);
    }
    expectOwnLines(6);
}

// An answer page as Taobao writes it: each trade's lines inside "orders.order".
Json answerOf(Json list)
{
    // Taobao nests each trade's lines one level deeper, under "order"; total_results is the number
    // of trades given.
    for (Json &t : list)
        t["orders"] = Json{{"order", t["orders"]}};
    return {{"trades_sold_get_response", {{"total_results", list.size()}, {"trades", {{"trade", list}}}}}};
}

// Round-trips through text, so SaveTrades gets the same parsed form a real answer has.
TSuperObject parsed(const Json &answer)
{
    return ParseString(QByteArray::fromStdString(answer.dump()));
}

TEST_P(Download, ATradeListedTwiceInOnePageIsStoredOnceWithItsLastLines)
{
    // The selection changed while it was read: trade 1 comes back with three lines instead of
    // two and a new message.
    Json again = MakeTrade(kTidBase + 1, 2, createdAt(1));
    again["buyer_message"] = "第二次";
    const TSuperObject page = parsed(answerOf(Json::array({MakeTrade(kTidBase + 1, 1, createdAt(1)), MakeTrade(kTidBase + 2, 2, createdAt(2)), again})));
    // The second round saves the same page again, and no count may move.
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        const TSaveResult r = SaveTrades(conn(), page, isSQLite());
        EXPECT_EQ(r.stored, 2);
        EXPECT_EQ(r.inserted, round == 1 ? 2 : 0);
        EXPECT_EQ(r.updated, round == 1 ? 0 : 2);
        EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 2);
        EXPECT_EQ(value(QStringLiteral("select buyer_message from t_taoOrderForm where tid=") + db::QuotedStr(QString::number(kTidBase + 1))),
                  QStringLiteral("第二次"));
        // Trade 1's last listing brings 3 lines and trade 2 brings 3, so 6; the earlier listing's
        // 2 lines are not added.
        EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderList")), 6);
        EXPECT_EQ(count(QStringLiteral("select count(distinct oid) from t_taoOrderList where tid=")
                        + db::QuotedStr(QString::number(kTidBase + 1))), 3);
    }
}

TEST_P(Download, AValueLongerThanItsColumnIsCutAndLogged)
{
    // A mobile number of 65 characters, the last two of them outside the BMP: the column's 64
    // characters end with a whole emoji, never half of one.
    const std::string mobile = std::string(63, '1') + "😀😀";
    Json t = MakeTrade(kTidBase, 0, createdAt(0));
    t["receiver_mobile"] = mobile;
    std::string name;
    // 120 characters against a column that keeps 100; outer_iid's 300 are cut to 255.
    for (int i = 0; i < 120; ++i)
        name += "名";
    t["receiver_name"] = name;
    t["orders"][0]["outer_iid"] = std::string(300, 'P');
    Json ok = MakeTrade(kTidBase + 1, 1, createdAt(1));
    const TSaveResult r = SaveTrades(conn(), parsed(answerOf(Json::array({t, ok}))), isSQLite());
    EXPECT_EQ(r.stored, 2);
    const QString tid = db::QuotedStr(QString::number(kTidBase));
    EXPECT_EQ(value(QStringLiteral("select receiver_mobile from t_taoOrderForm where tid=") + tid),
              QString(63, u'1') + QStringLiteral("😀"));
    EXPECT_EQ(value(QStringLiteral("select receiver_name from t_taoOrderForm where tid=") + tid), QString(100, u'名'));
    EXPECT_EQ(value(QStringLiteral("select outer_iid from t_taoOrderList where tid=") + tid), QString(255, u'P'));
    // Trade 0 has one line and trade 1 two, so the cut values do not stop the rows or their lines
    // from being written.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderList")), 3);
    // Each cut is told in the daily log, naming the trade and the field.
    QString log;
    // Every file in the log folder is read and joined, so the test does not depend on the daily
    // file's name.
    for (const QFileInfo &f : QDir(home() + QStringLiteral("/log")).entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        log += QString::fromUtf8(file.readAll());
    }
    for (const char *field : {"receiver_mobile", "receiver_name", "outer_iid"})
        EXPECT_TRUE(log.contains(QString::number(kTidBase)) && log.contains(QLatin1String(field))) << field << log.toStdString();
    // The trade with no cut value must not be named anywhere in the log.
    EXPECT_FALSE(log.contains(QString::number(kTidBase + 1)));
}

// The cases that run on MariaDB alone (several desks share a MariaDB server).
class DownloadOnMariaDb : public Download {};

TEST_P(DownloadOnMariaDb, TwoDesksStoringTheSamePagesAtOnceBothSucceed)
{
    // Five pages of 60 trades; the pages overlap (a trade shipped between two pages shifts
    // the next one), and each page lists one trade twice.
    Json pages = Json::array();
    // Page p holds trades p*50 .. p*50+59, so neighbouring pages share ten trades and the five
    // pages cover tids 0..259. Each page then lists trade p*50+3 again, with the line count of
    // p*50+4.
    for (int p = 0; p < 5; ++p) {
        Json list = Json::array();
        for (int i = p * 50; i < p * 50 + 60; ++i)
            list.push_back(MakeTrade(kTidBase + i, i, createdAt(i)));
        list.push_back(MakeTrade(kTidBase + p * 50 + 3, p * 50 + 4, createdAt(p * 50 + 3)));
        pages.push_back(answerOf(list));
    }
    QFile file(dir.filePath(QStringLiteral("pages.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(pages.dump()));
    file.close();

    // Both desks run orders_worker with the same MariaDB port, password file, database and pages
    // file.
    const QStringList args = {QStringLiteral("pages"), QString::number(m_db->params.port),
                              qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"), m_db->params.database, file.fileName(),
                              QStringLiteral("stdin")};
    const QList<testing_support::DeskRun> desks = testing_support::RunDesks(QStringLiteral(VUZIV_BIN_DIR "/orders_worker"), {args, args});
    long long retries = 0;
    int inserted = 0;
    QList<testing_support::Span> spans[2];
    for (int d = 0; d < 2; ++d) {
        QStringList lines;
        spans[d] = testing_support::SpansOf(desks[d].out, &lines);
        ASSERT_EQ(desks[d].exitCode, 0) << lines.join(u'\n').toStdString() << desks[d].err.toStdString();
        // Each desk prints 15 page results and a closing "retries N". Each result begins with 60:
        // the distinct trades among that page's 61 listings.
        ASSERT_EQ(lines.size(), 16) << lines.join(u'\n').toStdString();
        EXPECT_EQ(spans[d].size(), 15);
        ASSERT_TRUE(lines.last().startsWith(QStringLiteral("retries ")));
        // mid(8) skips "retries ".
        retries += lines.last().mid(8).toLongLong();
        for (int k = 0; k < 15; ++k) {
            const QStringList f = lines[k].split(u' ');
            EXPECT_EQ(f.value(0), QStringLiteral("60")) << lines[k].toStdString();
            // The second field is the page's new trades, summed over both desks.
            inserted += f.value(1).toInt();
        }
    }
    // The desks stored the same page at the same moment, or the test proved nothing.
    const int met = testing_support::Overlapping(spans[0], spans[1]);
    // Only printed and recorded as a test property; no expectation rests on the retry count.
    std::printf("lock conflicts run again: %lld; the same page stored by both desks at once: %d times\n", retries, met);
    EXPECT_GT(met, 0) << "the desks never stored the same page at the same moment";
    RecordProperty("retries", std::to_string(retries));
    // Every trade counted new exactly once over both desks, stored once with its own lines.
    EXPECT_EQ(inserted, 260);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 260);
    EXPECT_EQ(count(QStringLiteral("select count(distinct tid) from t_taoOrderForm")), 260);
    // No (tid, oid) pair may appear twice.
    EXPECT_EQ(count(QStringLiteral("select count(*) from (select tid,oid from t_taoOrderList group by tid,oid having count(*)>1) d")), 0);
    // The sum of 1 + i % 3 over 260 trades is 519. The five pages adjust it by +1, -2, +1, +1 and
    // -2, so the expected total is 518.
    int lines = 0;
    for (int i = 0; i < 260; ++i)
        lines += 1 + i % 3;
    // The twice-listed trades keep the lines of their last listing (one more or fewer than
    // their own); every other trade exactly its own.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderList")),
              lines + [] { int d = 0; for (int p = 0; p < 5; ++p) d += (1 + (p * 50 + 4) % 3) - (1 + (p * 50 + 3) % 3); return d; }());
}

// taobao.trades.sold.get inside the test, as Taobao answers it (newest first, creation window
// and status, page_no and page_size), with a hook that changes the shop before every call after
// the first.
struct ScriptedShop {
    // The whole shop that each answer is cut from; between may change it, so later calls see the
    // new state.
    Json trades = Json::array();
    std::function<void(int call, Json &trades)> between;
    // Put into the answer as raw text, so totals that no number type holds can still be sent.
    std::string totalOverride;   // written as total_results instead of the count
    int calls = 0;

    TTopAnswer operator()(const QStringList &items)
    {
        // calls is incremented first, so between never runs on the first call and gets 2 on the
        // second and 3 on the third.
        if (calls++ && between)
            between(calls, trades);
        std::map<std::string, std::string> p;
        for (const QString &item : items) {
            // Items have the form "&key=value", and mid(1, eq - 1) drops the leading '&';
            // "&page_no=2" gives key "page_no" and value "2".
            const qsizetype eq = item.indexOf(QLatin1Char('='));
            p[item.mid(1, eq - 1).toStdString()] = item.mid(eq + 1).toStdString();
        }
        std::vector<Json> selection;
        for (const Json &t : trades) {
            const std::string created = t["created"];
            // Compares "yyyy-MM-dd HH:mm:ss" strings, which sort like the times they hold; both
            // bounds are inclusive.
            if ((p.count("status") && t["status"] != p["status"]) || (p.count("start_created") && created < p["start_created"])
                || (p.count("end_created") && created > p["end_created"]))
                continue;
            selection.push_back(t);
        }
        // stable_sort keeps list order among trades of the same second, so paging within one
        // second gives the same pages on every call.
        std::stable_sort(selection.begin(), selection.end(),
                         [](const Json &a, const Json &b) { return a["created"].get<std::string>() > b["created"].get<std::string>(); });
        // page_no and page_size must be among the items; page_no 3 with size 100 starts at offset
        // 200.
        const size_t size = std::stoul(p["page_size"]), first = (std::stoul(p["page_no"]) - 1) * size;
        Json page = Json::array();
        for (size_t i = first; i < selection.size() && i < first + size; ++i)
            page.push_back(selection[i]);
        for (Json &t : page) {
            Json lines = t["orders"];
            t["orders"] = Json{{"order", lines}};
        }
        // total_results counts the whole selection, not the page.
        std::string text = Json{{"trades_sold_get_response", {{"total_results", selection.size()}, {"trades", {{"trade", page}}}}}}.dump();
        if (!totalOverride.empty())
            text.replace(text.find("\"total_results\":") + 16, std::to_string(selection.size()).size(), totalOverride);
        TTopAnswer a;
        a.text = QString::fromStdString(text);
        a.json = ParseString(QByteArray::fromStdString(text));
        // A text that does not parse gets TopNotJsonCode.
        a.errorCode = a.json ? GetErrorCode(a.json) : TopNotJsonCode;
        return a;
    }
};

// The selection changes between pages: two trades of page 1 are shipped, a trade is made after
// the download began, an unpaid trade is paid. Every trade of the selection arrives, none twice.
TEST_P(Download, ASelectionChangingBetweenPagesLosesAndDoublesNothing)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    ScriptedShop shop;
    shop.trades = trades(250);
    // Created between trades 60 and 61, inside what page 2 reads while the trade is still unpaid.
    Json unpaid = MakeTrade(kTidBase + 300, 300, "2026-11-01 18:05:00", "WAIT_BUYER_PAY");
    shop.trades.push_back(unpaid);
    // Call 2 ships the two newest trades, both already read on page 1, and adds a trade half an
    // hour after the pinned clock. Call 3 pays the unpaid trade, at index 250 because it was
    // appended after the first 250.
    shop.between = [](int call, Json &list) {
        if (call == 2) {
            list[249]["status"] = "WAIT_BUYER_CONFIRM_GOODS";
            list[248]["status"] = "WAIT_BUYER_CONFIRM_GOODS";
            list.push_back(MakeTrade(kTidBase + 400, 400, "2026-12-01 12:30:00"));
        } else if (call == 3) {
            list[250]["status"] = "WAIT_SELLER_SEND_GOODS";
        }
    };
    const TDownloadResult r = DownloadTrades(conn(), isSQLite(), std::ref(shop), QStringLiteral("WAIT_SELLER_SEND_GOODS"), kStart,
                                             QStringLiteral("2026-12-02 00:00:00"));
    // Still 250: the shipped trades were stored from page 1, while the new trade and the paid one
    // are left for a later download.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 250);
    EXPECT_EQ(count(QStringLiteral("select count(distinct tid) from t_taoOrderForm")), 250);
    EXPECT_EQ(r.stored, 250);
    EXPECT_EQ(r.inserted, 250);
    expectOwnLines(250);
    // Made after the download began: the next download's.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm where tid=") + db::QuotedStr(QString::number(kTidBase + 400))), 0);

    // A full page of one second, and more of that second behind it: walked by page inside it.
    Json same = Json::array();
    // 210 trades share one second and 20 sit a second earlier, so a full page cannot move
    // end_created back past that second.
    for (int i = 0; i < 230; ++i)
        same.push_back(MakeTrade(kTidBase + 1000 + i, i, i < 210 ? "2026-11-20 10:00:00" : "2026-11-20 09:59:59"));
    ScriptedShop second;
    second.trades = same;
    std::vector<std::pair<int, int>> pages;
    const TDownloadResult s = DownloadTrades(conn(), isSQLite(), std::ref(second), QStringLiteral("WAIT_SELLER_SEND_GOODS"),
                                             QStringLiteral("2026-11-20 00:00:00"), QStringLiteral("2026-11-21 00:00:00"),
                                             [&](const TDownloadProgress &p) {
                                                 pages.emplace_back(p.page, p.pages);
                                                 return true;
                                             });
    EXPECT_EQ(s.stored, 230);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoOrderForm")), 480);
    EXPECT_EQ(second.calls, 4);   // 100 of the second, 100 and 10 more of it, then the 20 before it
    EXPECT_EQ(pages.size(), 4u);
}

// Totals Taobao should never send: near 2^63, beyond 64 bits, beyond a double. The page is
// stored; the figure of pages stays a figure.
TEST_P(Download, HugeTotalsStoreThePageAndEnd)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    // Near 2^63, 2^64 − 1, and a 321-digit figure beyond a double's range.
    for (const std::string &total : {std::string("9223372036854775807"), std::string("18446744073709551615"),
                                    "1" + std::string(320, '0')}) {
        SCOPED_TRACE(total.substr(0, 24));
        ScriptedShop shop;
        shop.trades = trades(3);
        shop.totalOverride = total;
        int pages = 0;
        const TDownloadResult r = DownloadTrades(conn(), isSQLite(), std::ref(shop), QStringLiteral("WAIT_SELLER_SEND_GOODS"),
                                                 kStart, kEnd, [&](const TDownloadProgress &p) {
                                                     pages = p.pages;
                                                     return true;
                                                 });
        EXPECT_EQ(r.stored, 3);
        // One call: three trades fill less than a page, so reading stops even though the page
        // figure stays above 1000.
        EXPECT_EQ(shop.calls, 1);
        EXPECT_GT(pages, 1000);
    }
    ScriptedShop negative;
    negative.trades = trades(3);
    negative.totalOverride = "-5";
    // A negative total is refused with TDownloadError.
    EXPECT_THROW(DownloadTrades(conn(), isSQLite(), std::ref(negative), QStringLiteral("WAIT_SELLER_SEND_GOODS"), kStart, kEnd),
                 TDownloadError);
}

// A range further back than Taobao keeps is refused before any call, saying what is allowed;
// inside the bounds every three-month piece reports its progress, an empty one too.
TEST_P(Download, TheRangeIsBoundedAndEveryPieceReports)
{
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    ScriptedShop shop;
    shop.trades = trades(5);
    // Each range starts too early or ends too late for the pinned clock, and the message states
    // the allowed bounds.
    for (const auto &[from, to] : {std::pair{"0001-01-01 00:00:00", "9999-12-31 23:59:59"},
                                   std::pair{"2025-08-31 23:59:59", "2026-11-30 00:00:00"},
                                   std::pair{"2026-10-01 00:00:00", "2026-12-03 00:00:00"}}) {
        try {
            DownloadTrades(conn(), isSQLite(), std::ref(shop), QStringLiteral("WAIT_SELLER_SEND_GOODS"), QString::fromLatin1(from),
                           QString::fromLatin1(to));
            ADD_FAILURE() << from << " .. " << to << " was accepted";
        } catch (const TDownloadError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("开始时间不能早于 2025-09-01 00:00:00,结束时间不能晚于 2026-12-02 23:59:59")))
                << e.message().toStdString();
        }
    }
    // None of the refused ranges reached the shop.
    EXPECT_EQ(shop.calls, 0);

    std::vector<int> windows;
    QStringList said;
    // Cut into three-month pieces from the start, this range gives six pieces, the sixth a short
    // tail. The five trades all fall in the fifth piece, yet every piece reports.
    const TDownloadResult r = DownloadTrades(conn(), isSQLite(), std::ref(shop), QStringLiteral("WAIT_SELLER_SEND_GOODS"),
                                             QStringLiteral("2025-09-01 00:00:00"), QStringLiteral("2026-12-02 00:00:00"),
                                             [&](const TDownloadProgress &p) {
                                                 EXPECT_EQ(p.windows, 6);
                                                 windows.push_back(p.window);
                                                 // Keeps the text before " 页".
                                                 said << p.Text().section(QStringLiteral(" 页"), 0, 0);
                                                 return true;
                                             });
    EXPECT_EQ(windows, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Pages are counted within their piece: each piece here is one page.
    EXPECT_EQ(said, (QStringList{QStringLiteral("时段 1 / 6, 第 1 / 1"), QStringLiteral("时段 2 / 6, 第 1 / 1"),
                                 QStringLiteral("时段 3 / 6, 第 1 / 1"), QStringLiteral("时段 4 / 6, 第 1 / 1"),
                                 QStringLiteral("时段 5 / 6, 第 1 / 1"), QStringLiteral("时段 6 / 6, 第 1 / 1")}));
    EXPECT_EQ(r.stored, 5);
    // One call per piece, empty or not.
    EXPECT_EQ(shop.calls, 6);
}

TEST_P(Download, NothingInTheWindow)
{
    Shop shop(WriteShop(dir, Json::array()));
    const TDownloadResult r = download(shop);
    EXPECT_EQ(r.stored, 0);
    // With nothing stored, only the download count is shown.
    EXPECT_EQ(r.Message(), QStringLiteral("下载订单0条"));
}

INSTANTIATE_TEST_SUITE_P(Db, Download, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, DownloadOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

TEST(DownloadRequest, AllTradesSendNoStatusOrDates)
{
    // ALL_WAIT_PAY sends neither status nor creation bounds, and any other status sends both.
    const QStringList all = TradesRequestItems(QStringLiteral("ALL_WAIT_PAY"), kStart, kEnd, 2, 100);
    EXPECT_EQ(all.filter(QStringLiteral("&status=")).size(), 0);
    EXPECT_EQ(all.filter(QStringLiteral("_created=")).size(), 0);
    EXPECT_TRUE(all.contains(QStringLiteral("&page_no=2")));
    const QStringList some = TradesRequestItems(QStringLiteral("TRADE_FINISHED"), kStart, kEnd, 1, 100);
    EXPECT_TRUE(some.contains(QStringLiteral("&status=TRADE_FINISHED")));
    EXPECT_TRUE(some.contains(QStringLiteral("&start_created=2026-10-01 00:00:00")));
    // The first item is the field list and carries num_iid twice in a row.
    EXPECT_TRUE(some.first().contains(QStringLiteral(",num_iid,num_iid,")));
}

TEST(ParseTrades, ValuesAsTheirTemplatesPrintThem)
{
    // The tid exceeds 64 bits, the oid is a long integer, the line carries its own tid "not-this",
    // and buyer_message is null.
    const TSuperObject answer = ParseString(QStringLiteral(
        R"({"trades_sold_get_response":{"total_results":1,"trades":{"trade":[{"tid":123456789012345678901234,"type":"fixed",)"
        R"("num":2,"seller_rate":false,"price":"1.50","post_fee":0.5,"buyer_message":null,"receiver_name":"O'Neil 😀",)"
        R"("orders":{"order":[{"oid":3981204557100026800,"tid":"not-this","title":"茶","num":1}]}}]}}})"));
    std::vector<TQmOrderForm> trades;
    std::vector<TQmOrderList> lines;
    ParseTrades(answer, trades, lines);
    ASSERT_EQ(trades.size(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    const TQmOrderForm &t = trades[0];
    // The tid keeps all 24 digits as text.
    EXPECT_EQ(t["tid"], QStringLiteral("123456789012345678901234"));
    // type is kept under taobao_type.
    EXPECT_EQ(t["taobao_type"], QStringLiteral("fixed"));
    EXPECT_EQ(t["num"], QStringLiteral("2"));
    EXPECT_EQ(t["seller_rate"], QStringLiteral("false"));
    EXPECT_EQ(t["price"], QStringLiteral("1.50"));
    // Whatever else a member holds reads as its "%member%" template does.
    const TSuperObject trade = answer.O("trades_sold_get_response.trades.trade").AsArray()[0];
    EXPECT_EQ(t["post_fee"], trade.Format("%post_fee%"));
    EXPECT_EQ(t["buyer_message"], trade.Format("%buyer_message%"));
    EXPECT_EQ(t["receiver_name"], QStringLiteral("O'Neil 😀"));
    EXPECT_EQ(t["end_time"], QString());
    // The oid's digits are kept whole.
    EXPECT_EQ(lines[0]["oid"], QStringLiteral("3981204557100026800"));
    // Each line takes its tid from its trade, not from its own "not-this".
    EXPECT_EQ(lines[0]["tid"], t["tid"]);
}

TEST(DownloadRequest, LongWindowsAreSplitIntoThreeMonthPieces)
{
    const QDateTime s(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime e(QDate(2026, 7, 15), QTime(12, 0));
    // Pieces run three months from the start, each ending one second before the next begins. Jan 1
    // to Jul 15 noon gives Jan–Mar, Apr–Jun, and Jul 1 to the end.
    const auto pieces = SplitDownloadWindow(s, e);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].first, s);
    EXPECT_EQ(pieces[0].second, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)));
    EXPECT_EQ(pieces[1].first, QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    EXPECT_EQ(pieces[2].second, e);
    // A range of exactly three months stays one piece.
    EXPECT_EQ(SplitDownloadWindow(s, s.addMonths(3)).size(), 1u);
}

} // namespace
