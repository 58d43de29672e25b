// The order store's costs next to raw baselines, printed as ratios in one run (embedded database):
//   - merging 10,000 trades / 30,000 lines through SaveTrades (100 answer pages, each page in one
//     transaction) next to the same rows inserted raw on the driver as literal statements, one
//     transaction a page as well, the two alternating over 10 rounds of 10 pages;
//   - the workbench's search over 200,000 trades: the dataset's opening (the statement run and the
//     first rows read) next to the SQLite driver running the same statement and reading as many
//     rows, the two alternating over several rounds; and until the grid has painted them;
//   - resident memory with the 200,000 trades listed, before and after scrolling to the end.
#include "platform/db/Schema.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/GridBinder.h"
#include "orders/OrderSearch.h"
#include "orders/TradeStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include "BenchCommon.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

// 100 pages × 100 trades = 10,000 trades, and × 3 lines = 30,000 lines for the merge. kListed is
// the number of trades stored for the search part.
constexpr int kPages = 100, kPerPage = 100, kLinesPerTrade = 3, kListed = 200000;

// Runs f once and returns the elapsed time in milliseconds.
double timeIt(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Reads this process's resident set from the VmRSS line of /proc/self/status, in kB. The text
// after the 6-character "VmRSS:" is trimmed and its first field is taken; 0 is returned if the
// line is absent.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Builds one answer page in the trades_sold_get_response shape. Trade ids are offset by p·100 + i,
// so page 3, trade 7 gets base + 307, and no id repeats across the 100 pages.
Json page(int p)
{
    Json trades = Json::array();
    for (int i = 0; i < kPerPage; ++i) {
        const unsigned long long tid = 3981204557000000000ULL + unsigned(p * kPerPage + i);
        // Each buyer_nick contains a single quote, so both sides must quote values correctly for
        // the inserts to succeed.
        Json t = {{"tid", tid}, {"sid", std::to_string(tid)}, {"num", 3}, {"num_iid", 520001002}, {"type", "fixed"},
                  {"status", "WAIT_SELLER_SEND_GOODS"}, {"seller_nick", "博士软件旗舰店"}, {"buyer_nick", "买家'" + std::to_string(i)},
                  {"created", "2026-11-02 10:00:00"}, {"modified", "2026-11-02 10:00:00"}, {"payment", "30.00"},
                  {"total_fee", "30.00"}, {"discount_fee", "0.00"}, {"adjust_fee", "0.00"}, {"post_fee", "5.00"},
                  {"received_payment", "0.00"}, {"price", "10.00"}, {"cod_fee", "0.00"}, {"cod_status", "NEW_CREATED"},
                  {"shipping_type", "express"}, {"point_fee", 0}, {"buyer_obtain_point_fee", 0}, {"seller_rate", false},
                  {"buyer_rate", false}, {"pic_path", "https://img.example.com/1.jpg"}, {"receiver_name", "张三"},
                  {"receiver_state", "浙江省"}, {"receiver_city", "杭州市"}, {"receiver_district", "西湖区"},
                  {"receiver_address", "文三路 1 号"}, {"receiver_zip", "310000"}, {"receiver_mobile", "13800000000"},
                  {"receiver_phone", ""}, {"buyer_message", "请尽快发货"}, {"seller_memo", ""}, {"pay_time", "2026-11-02 10:05:00"},
                  {"end_time", ""}};
        Json lines = Json::array();
        for (int k = 0; k < kLinesPerTrade; ++k)
            lines.push_back({{"oid", std::to_string(tid) + std::to_string(k)}, {"num", 1}, {"payment", "10.00"},
                             {"refund_status", "NO_REFUND"}, {"seller_type", "B"}, {"seller_rate", false}, {"buyer_rate", false},
                             {"status", "WAIT_SELLER_SEND_GOODS"}, {"num_iid", 520001002}, {"adjust_fee", "0.00"},
                             {"pic_path", ""}, {"total_fee", "10.00"}, {"discount_fee", "0.00"}, {"title", "收银钱箱"},
                             {"price", "10.00"}, {"sku_properties_name", "颜色:白"}, {"outer_iid", "P1"}});
        t["orders"] = Json{{"order", lines}};
        trades.push_back(t);
    }
    // total_results reports all 10,000 trades on every page.
    return Json{{"trades_sold_get_response", {{"total_results", kPages * kPerPage}, {"trades", {{"trade", trades}}}}}};
}

// The statements SaveTrades runs for new trades, written out for the raw side.
QStringList rawInserts(const TSuperObject &answer)
{
    std::vector<TQmOrderForm> trades;
    std::vector<TQmOrderList> lines;
    // The answer is parsed with the same ParseTrades the store uses, so the raw side inserts
    // exactly the values SaveTrades would.
    ParseTrades(answer, trades, lines);
    QStringList out;
    // The order of `cols` must match the column list below, position by position, after Fdate and
    // FTypeID; a mismatch would put values into the wrong columns.
    const char *cols[] = {"tid", "sid", "num", "receiver_district", "payment", "shipping_type", "seller_rate", "seller_nick", "status",
                          "cod_status", "receiver_address", "received_payment", "created", "cod_fee", "post_fee", "num_iid",
                          "buyer_rate", "buyer_nick", "adjust_fee", "modified", "pic_path", "total_fee", "receiver_zip",
                          "receiver_state", "discount_fee", "receiver_name", "receiver_city", "buyer_obtain_point_fee",
                          "taobao_type", "receiver_mobile", "receiver_phone", "point_fee", "price"};
    for (const TQmOrderForm &t : trades) {
        QString sql = QStringLiteral("insert into t_taoOrderForm(Fdate,FTypeID,tid,sid,num,receiver_district,payment,shipping_type, seller_rate,"
                                     "seller_nick,status,cod_status,receiver_address,received_payment, created,cod_fee,post_fee,num_iid,buyer_rate,"
                                     "buyer_nick,adjust_fee,modified, pic_path,total_fee,receiver_zip,receiver_state,discount_fee,receiver_name,"
                                     "receiver_city, buyer_obtain_point_fee,taobao_type,receiver_mobile,receiver_phone,point_fee,price,pay_time,"
                                     "seller_memo,buyer_message,end_time,FApp_Key) values(datetime('now'),0");
        for (const char *c : cols)
            sql += QLatin1Char(',') + db::QuotedStr(t[c]);
        sql += QLatin1Char(',') + db::QuotedStr(t["pay_time"]) + QLatin1Char(',') + db::QuotedStr(t["seller_memo"]) + QLatin1Char(',')
               + db::QuotedStr(t["buyer_message"]) + QStringLiteral(",NULL,'')");
        out << sql;
    }
    for (const TQmOrderList &l : lines) {
        QString sql = QStringLiteral("insert into t_taoOrderList(FTypeID,Fdate,oid,num ,payment ,refund_status ,seller_type ,seller_rate ,status ,"
                                     "num_iid ,buyer_rate ,adjust_fee ,pic_path ,total_fee ,discount_fee,title ,price,sku_properties_name,tid,"
                                     "outer_iid) values(0,datetime('now')");
        // l.values is appended in stored order and must line up with the column list after FTypeID
        // and Fdate.
        for (const QString &v : l.values)
            sql += QLatin1Char(',') + db::QuotedStr(v);
        out << sql + QLatin1Char(')');
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Two separate databases in one directory, so the raw inserts never collide with the trades
    // SaveTrades stores. Only `ours` is registered as the data module.
    host::TcvDMBase ours, raw;
    host::SetDMBase(&ours);
    for (auto [dm, name] : {std::pair{&ours, "ours.db"}, std::pair{&raw, "raw.db"}}) {
        dm->HomeDir = dir.path();
        db::ConnectionParams p;
        p.database = dir.filePath(QLatin1String(name));
        dm->UniConnection1->Open(p);
        db::ApplySchema(*dm->UniConnection1);
    }

    std::vector<TSuperObject> answers;
    std::vector<QStringList> statements;
    // All pages are parsed and all raw statements built before any timing. The raw side is timed
    // on execution alone, while SaveTrades does its own parsing inside its time; parseOnly below
    // shows how much of that it is.
    for (int p = 0; p < kPages; ++p) {
        answers.push_back(ParseString(QByteArray::fromStdString(page(p).dump())));
        statements.push_back(rawInserts(answers.back()));
    }
    // Alternate the two sides in rounds (the order swapped every round) so that neither gets a
    // quieter machine or a warmer cache. Both sides write the same rows in the same units: one
    // transaction per answer page, as SaveTrades commits each page.
    const int rounds = 10, perRound = kPages / rounds;
    // Shared by both lambdas, so within a round both sides write the same 10 pages.
    int mergeRound = 0;
    QSqlDatabase &rawDb = raw.UniConnection1->Database();
    auto rawPages = [&] {
        QSqlQuery q(rawDb);
        for (int p = mergeRound * perRound; p < (mergeRound + 1) * perRound; ++p) {
            bench::Require(rawDb.transaction(), "raw transaction");
            for (const QString &s : statements[size_t(p)])
                bench::Require(q.exec(s), "raw insert");
            bench::Require(rawDb.commit(), "raw commit");
        }
    };
    auto oursPages = [&] {
        for (int p = mergeRound * perRound; p < (mergeRound + 1) * perRound; ++p)
            bench::Require(SaveTrades(*ours.UniConnection1, answers[size_t(p)], true).inserted == kPerPage, "SaveTrades stored a page");
    };
    bench::Samples merge;
    for (; mergeRound < rounds; ++mergeRound) {
        if (mergeRound % 2) {
            merge.base.push_back(bench::TimeMs(rawPages));
            merge.ours.push_back(bench::TimeMs(oursPages));
        } else {
            merge.ours.push_back(bench::TimeMs(oursPages));
            merge.base.push_back(bench::TimeMs(rawPages));
        }
    }
    const auto rowCount = [](QSqlDatabase &db, const char *table) {
        QSqlQuery q(db);
        bench::Require(q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table)) && q.next(), "row count");
        return q.value(0).toInt();
    };
    // Both databases must end with the same 10,000 trades and 30,000 lines, which confirms the two
    // sides did the same work.
    for (QSqlDatabase *db : {&rawDb, &ours.UniConnection1->Database()}) {
        bench::Require(rowCount(*db, "t_taoOrderForm") == kPages * kPerPage, "all trades stored");
        bench::Require(rowCount(*db, "t_taoOrderList") == kPages * kPerPage * kLinesPerTrade, "all lines stored");
    }
    const double parseOnly = timeIt([&] {
        for (const TSuperObject &a : answers) {
            std::vector<TQmOrderForm> t;
            std::vector<TQmOrderList> l;
            ParseTrades(a, t, l);
        }
    });
    bench::Report("SaveTrades: 10,000 trades / 30,000 lines", merge, 1.0);
    std::printf("%-52s %9.1f ms of it walking the answers (all rounds)\n", "", parseOnly);

    // 200,000 trades to list.
    {
        QSqlDatabase &db = ours.UniConnection1->Database();
        db.transaction();
        QSqlQuery q(db);
        // i runs from 10,001 to kListed, adding 190,000 trades to the 10,000 already merged, for
        // 200,000 in all. Every fifth trade (i % 5 = 0) is finished and the rest wait for
        // shipping.
        q.exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,receiver_name,receiver_city,FExpress_No) "
                              "with recursive n(i) as (select 10001 union all select i+1 from n where i < ")
               + QString::number(kListed) + QStringLiteral(") select '39812045570'||i, case i % 5 when 0 then 'TRADE_FINISHED' else "
                                                          "'WAIT_SELLER_SEND_GOODS' end, '博士软件旗舰店', '买家'||i, '2026-11-02 10:00:00', "
                                                          "'收货人'||i, '杭州市', '' from n"));
        db.commit();
    }
    TOrderSearchFilter all;
    // The filter carries only the tab caption, with its padding spaces kept as they stand.
    all.tabCaption = QStringLiteral("   所有订单   ");
    const QString sql = BuildOrderSearchSQL(all);
    // Memory is taken before the dataset is opened and compared after listing and after scrolling.
    const long rssBefore = rssKb();

    db::TUniQuery qryOrder(ours.UniConnection1);
    QTableView view;
    ui::GridBinder binder(&view, qryOrder);
    view.resize(1200, 600);
    // The view is shown and events processed once before timing, so the first timed repaint does
    // not include creating the window.
    view.show();
    QApplication::processEvents();
    QSqlDatabase &sameDb = ours.UniConnection1->Database();
    // Alternating rounds (the order swapped every round); the dataset is closed between rounds,
    // outside the timing, as the driver's cursor is freed outside it.
    const int firstRows = qryOrder.FetchRows();
    bench::Samples opening;
    std::vector<double> shown;
    auto oursRound = [&] {
        // Closing happens outside the timing, as the raw side frees its cursor outside its own.
        qryOrder.Close();
        double open = 0;
        // `shown` covers setting the SQL, opening and one repaint, while `opening` covers Open
        // alone.
        shown.push_back(bench::TimeMs([&] {
            qryOrder.SetSQL(sql);
            open = bench::TimeMs([&] { qryOrder.Open(); });
            view.viewport()->repaint();
        }));
        opening.ours.push_back(open);
        // Exactly the first batch was read and more rows remain, so the opening did not read all
        // 200,000 trades.
        bench::Require(qryOrder.FetchedCount() == firstRows && qryOrder.MoreToFetch(), "the search read its first rows");
    };
    auto rawRound = [&] {
        QSqlQuery q(sameDb);
        // Forward-only keeps the driver from caching rows it has passed.
        q.setForwardOnly(true);
        int r = 0, columns = 0;
        opening.base.push_back(bench::TimeMs([&] {
            bench::Require(q.exec(sql), "raw search");
            columns = q.record().count();
            for (; r < firstRows && q.next(); ++r)
                for (int c = 0; c < columns; ++c)
                    q.value(c);
        }));
        // An equal column count confirms both sides ran the same statement shape.
        bench::Require(r == firstRows && columns == qryOrder.FieldCount(), "the driver read the first rows");
    };
    for (int round = 0; round < 7; ++round) {
        if (round % 2) {
            rawRound();
            oursRound();
        } else {
            oursRound();
            rawRound();
        }
    }
    bench::Report("search, 200,000 trades: opening (driver: same rows)", opening, 1.25);
    std::printf("%-52s %9.1f / %9.1f ms (min / median) until the grid has painted them\n", "", bench::Min(shown), bench::Median(shown));
    const long rssListed = rssKb();
    const double toEnd = timeIt([&] {
        // Last() reads the remaining rows, so RecordCount then reports every listed trade and the
        // last memory reading includes them all.
        qryOrder.Last();
        view.viewport()->repaint();
    });
    std::printf("%-52s %d rows after scrolling to the end (%.1f ms)\n", "", qryOrder.RecordCount(), toEnd);
    std::printf("%-52s before %ld MB, listed %ld MB, scrolled to the end %ld MB\n", "resident memory, 200,000 trades", rssBefore / 1024,
                rssListed / 1024, rssKb() / 1024);

    // A shop of 1,000,000 trades: the searches of the filter bar, in the list's order (newest
    // first), to their first rows in the grid: every trade, a status tab, and a text typed.
    qryOrder.Close();
    {
        QSqlDatabase &db = ours.UniConnection1->Database();
        db.transaction();
        QSqlQuery q(db);
        const QString insert =
            QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,receiver_name,receiver_city,FExpress_No) "
                           "with recursive n(i) as (select ")
            + QString::number(kListed + 1)
            + QStringLiteral(" union all select i+1 from n where i < 1010000) select '39812045570'||i, case i % 5 when 0 then "
                             "'TRADE_FINISHED' else 'WAIT_SELLER_SEND_GOODS' end, '博士软件旗舰店', '买家'||i, "
                             "printf('2026-11-%02d 10:00:00', 1 + i % 28), '收货人'||i, '杭州市', '' from n");
        bench::Require(q.exec(insert),
                       "store 1,000,000 trades");
        db.commit();
    }
    struct Search {
        const char *what;
        TOrderSearchFilter filter;
    };
    // The three filters: every trade, a status tab, and a typed text.
    std::vector<Search> searches(3);
    searches[0] = {"every trade", all};
    searches[1] = {"待发货", all};
    searches[1].filter.tabCaption = QStringLiteral("待发货");
    searches[2] = {"text 买家99", all};
    searches[2].filter.freeText = QStringLiteral("买家99");
    std::vector<double> searchMs;
    for (int round = 0; round < 5; ++round)
        for (const Search &search : searches) {
            // The sort clause is appended to each search, so the first rows shown are those at the
            // head of the sorted list.
            const QString text = BuildOrderSearchSQL(search.filter) + OrderSortClause(QString(), false, true);
            qryOrder.Close();
            searchMs.push_back(bench::TimeMs([&] {
                qryOrder.SetSQL(text);
                qryOrder.Open();
                view.viewport()->repaint();
            }));
            // At least 100 rows read with more remaining means a grid's worth arrived without
            // reading every match.
            bench::Require(qryOrder.FetchedCount() >= 100 && qryOrder.MoreToFetch(), search.what);
        }
    for (size_t k = 0; k < searches.size(); ++k) {
        std::vector<double> one;
        // searchMs is ordered round by round, three entries a round, so search k sits at indices
        // k, k + 3, k + 6 and so on.
        for (size_t i = k; i < searchMs.size(); i += searches.size())
            one.push_back(searchMs[i]);
        std::printf("%-52s %9.1f / %9.1f ms (min / median) %s\n", "", bench::Min(one), bench::Median(one), searches[k].what);
    }
    // The slowest search of each round counts.
    std::vector<double> worst;
    // Each consecutive group of three belongs to one round; its maximum is that round's slowest
    // search.
    for (size_t i = 0; i < searchMs.size(); i += searches.size())
        worst.push_back(*std::max_element(searchMs.begin() + long(i), searchMs.begin() + long(i + searches.size())));
    bench::ReportAbsolute("search, 1,000,000 trades: first rows shown (slowest of 3)", worst, 50);
    // The registration is cleared before `ours` is destroyed at the end of main.
    host::SetDMBase(nullptr);
    return 0;
}
