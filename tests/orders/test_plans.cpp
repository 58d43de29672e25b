// The statements of the order list and its search as each database plans them: with a shop of
// many trades, none may read the whole trade table to find its rows, and the list's order must
// come from an index (its first rows then arrive without the rest being read and sorted).
//   t_taoOrderForm (created, FID)          the list of every trade, newest first
//   t_taoOrderForm (status, created, FID)  each status tab, newest first
//   t_taoOrderForm (seller_nick)           one seller's trades
//   t_taoOrderForm (tid), t_taoOrderList (tid)  a trade and its lines
// A search by free text ("like '%...%'") matches inside the texts and reads the trades in the
// list's order until the grid has its first rows; it has no index to use and is not listed here.
// MariaDB's driver hands out a select's first row only once it holds the whole result, so the
// server plans for the whole result: for a condition that keeps a large share of the trades (every
// trade, one seller of a few) it reads the table and sorts, which is also the faster way to the
// whole result. Those are checked on SQLite, which hands out rows as it finds them.

#include "tests/support/TestDb.h"
#include "orders/OrderSearch.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testing_support::HostFixture;

class QueryPlans : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Enough trades for a full scan to cost what it costs in a shop: six statuses, three
        // sellers, a trade a minute, a line each.
        const int rows = 3000;
        const QString cat = isSQLite() ? QStringLiteral("'%1' || i") : QStringLiteral("concat('%1', i)");
        const QString created = isSQLite() ? QStringLiteral("datetime('2026-01-01 00:00:00', '+' || i || ' minutes')")
                                           : QStringLiteral("date_format(timestamp('2026-01-01') + interval i minute, '%Y-%m-%d %H:%i:%s')");
        if (!isSQLite())
            exec(QStringLiteral("set max_recursive_iterations=%1").arg(rows + 1));
        const QString numbers =
            QStringLiteral("(with recursive n(i) as (select 1 union all select i+1 from n where i < %1) select i from n) n").arg(rows);
        exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,FExpress_No) select %1, "
                            "case i % 6 when 0 then 'WAIT_BUYER_PAY' when 1 then 'WAIT_SELLER_SEND_GOODS' when 2 then "
                            "'WAIT_BUYER_CONFIRM_GOODS' when 3 then 'TRADE_FINISHED' when 4 then 'TRADE_CLOSED_BY_TAOBAO' else "
                            "'TRADE_CLOSED' end, case i % 3 when 0 then '西子茶铺' when 1 then '博士软件旗舰店' else '乐途户外' end, "
                            "%2, %3, '' from ")
                 .arg(cat.arg(QStringLiteral("3981")), cat.arg(QStringLiteral("买家")), created)
             + numbers);
        exec(QStringLiteral("insert into t_taoOrderList(tid,oid,title,status) select %1, %2, '茶叶', 'WAIT_SELLER_SEND_GOODS' from ")
                 .arg(cat.arg(QStringLiteral("3981")), cat.arg(QStringLiteral("5981")))
             + numbers);
        exec(isSQLite() ? QStringLiteral("analyze") : QStringLiteral("analyze table t_taoOrderForm, t_taoOrderList"));
    }

    // The plan's lines, one per table read, as the database words them.
    QStringList plan(const QString &sql)
    {
        QSqlQuery q(conn().Database());
        const bool ok = q.exec((isSQLite() ? QStringLiteral("explain query plan ") : QStringLiteral("explain ")) + sql);
        EXPECT_TRUE(ok) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        QStringList lines;
        while (q.next()) {
            if (isSQLite()) {
                lines << q.value(QStringLiteral("detail")).toString();
            } else {
                QStringList cells;
                for (const char *c : {"table", "type", "key", "Extra"})
                    cells << QLatin1String(c) + QLatin1Char('=') + q.value(QLatin1String(c)).toString();
                lines << cells.join(QLatin1Char(' '));
            }
        }
        return lines;
    }

    // A full scan of a table, or the whole result sorted before its first row.
    static bool readsEverything(const QString &line)
    {
        static const QRegularExpression sqliteScan(QStringLiteral("^SCAN \\w+( AS \\w+)?$"));
        return sqliteScan.match(line).hasMatch() || line.contains(QStringLiteral("TEMP B-TREE"))
               || line.contains(QStringLiteral("type=ALL")) || line.contains(QStringLiteral("filesort"));
    }
};

TEST_P(QueryPlans, TheListAndItsFiltersReadByIndex)
{
    struct Case {
        const char *what;
        TOrderSearchFilter filter;
        bool largeShare = false;
    };
    std::vector<Case> cases;
    for (const char *caption : {"所有订单", "等待买家付款", "待发货", "已发货", "交易成功", "交易关闭", "退款中的订单"}) {
        TOrderSearchFilter f;
        f.tabCaption = QString::fromUtf8(caption);
        cases.push_back({caption, f, std::strcmp(caption, "所有订单") == 0});
    }
    TOrderSearchFilter seller;
    seller.tabCaption = QStringLiteral("所有订单");
    seller.sellerIndex = 1;
    seller.sellerText = QStringLiteral("西子茶铺");
    cases.push_back({"one seller", seller, true});

    for (const Case &c : cases) {
        if (c.largeShare && !isSQLite())
            continue;
        const QString sql = BuildOrderSearchSQL(c.filter) + OrderSortClause(QString(), false, isSQLite());
        const QStringList lines = plan(sql);
        ASSERT_FALSE(lines.isEmpty()) << c.what;
        for (const QString &line : lines)
            EXPECT_FALSE(readsEverything(line)) << c.what << ": " << line.toStdString() << "\n" << lines.join(u'\n').toStdString();
    }

    // A trade's lines, with the trade's status looked up for each line.
    const QStringList lines = plan(BuildOrderListSQL(QStringLiteral("39811500"), true));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_FALSE(readsEverything(line)) << "the lines of a trade: " << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Db, QueryPlans, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
