// The trade and line statements of the workbench's search, compared with the texts the list
// must run, and run on both databases so that the dialect holds.

#include "tests/support/TestDb.h"
#include "orders/OrderSearch.h"

#include "common/DBFun.h"

#include <gtest/gtest.h>

namespace {

const QString kSelect = QStringLiteral(
    "select FID,tid,seller_nick,buyer_nick,created,pay_time,end_time,case when status='WAIT_BUYER_PAY' then '等付款'  "
    "when status='WAIT_SELLER_SEND_GOODS' then '待发货'  when status='WAIT_BUYER_CONFIRM_GOODS' then '已发货'  when "
    "status='TRADE_FINISHED' then '交易成功'  when status='TRADE_CLOSED_BY_TAOBAO' then '交易关闭'  when "
    "status='TRADE_CLOSED' then '退款订单'  "
    "when status='TRADE_NO_CREATE_PAY' then '未创建交易'  when status='SELLER_CONSIGNED_PART' then '部分发货'  "
    "when status='TRADE_BUYER_SIGNED' then '买家已签收'  when status='PAY_PENDING' then '付款确认中'  when "
    "status='WAIT_PRE_AUTH_CONFIRM' then '0元购合约中'  when status='PAID_FORBID_CONSIGN' then '已付款禁止发货'  else "
    "status end status ,num,price,"
    "total_fee,adjust_fee,discount_fee,post_fee,payment,received_payment,receiver_name,receiver_mobile,receiver_phone,"
    "seller_nick,receiver_state,receiver_city,receiver_district,receiver_zip,receiver_address,buyer_message,seller_memo,"
    "FSaleOut_No,FExpress_No,ifnull(FIsSendGood,0)FIsSendGood,FSend_Time ,FExpress_Name,FFromExpress_FID,FExpress_Note,"
    "FExpress_BillNo,ifnull(FIsMoreSend,0)FIsMoreSend,ifnull(FIsPrint,0)FIsPrint,"
    // The list's mark of a closed trade, a refund and an address changed at Taobao.
    "(case when t_taoorderform.status in ('TRADE_CLOSED','TRADE_CLOSED_BY_TAOBAO') then (case when ifnull"
    "(FAddrChanged,0)=1 then '已关闭 地址已改' else '已关闭' end) when exists(select 1 from t_taoorderlist l where "
    "l.tid=t_taoorderform.tid and l.refund_status in ('WAIT_SELLER_AGREE','WAIT_BUYER_RETURN_GOODS','WAIT"
    "_SELLER_CONFIRM_GOODS')) then (case when ifnull(FAddrChanged,0)=1 then '退款中 地址已改' else '退款中' end) wh"
    "en exists(select 1 from t_taoorderlist l where l.tid=t_taoorderform.tid and l.refund_status='SUCCESS"
    "') then (case when ifnull(FAddrChanged,0)=1 then '已退款 地址已改' else '已退款' end) else (case when ifnull(F"
    "AddrChanged,0)=1 then '地址已改' else '' end) end)"
    " FMark from t_taoorderform ");

TOrderSearchFilter tab(const char *caption)
{
    TOrderSearchFilter f;
    f.tabCaption = QString::fromUtf8(caption);
    return f;
}

TEST(OrderSearch, StatusConditionsByTrimmedCaption)
{
    const std::pair<const char *, const char *> cases[] = {
        {"等待买家付款", " Status='WAIT_BUYER_PAY'"},
        {"   待发货    ", "Status='WAIT_SELLER_SEND_GOODS' and ifnull(FIsSendGood,0)=0"},
        {"   已发货   ", "Status='WAIT_BUYER_CONFIRM_GOODS'"},
        {"   交易成功   ", "Status='TRADE_FINISHED'"},
        {"   交易关闭   ", "Status='TRADE_CLOSED_BY_TAOBAO'"},
        {"退款中的订单", "Status='TRADE_CLOSED'"},
        {"   所有订单   ", ""},
        {"", ""},
    };
    for (const auto &[caption, condition] : cases)
        EXPECT_EQ(GetStatusCondition(QString::fromUtf8(caption)), QString::fromUtf8(condition)) << caption;
}

TEST(OrderSearch, StatementsOfTheFilterBar)
{
    EXPECT_EQ(OrderSelectText(), kSelect);

    // All filters at their first items on "所有订单": the select text alone.
    EXPECT_EQ(BuildOrderSearchSQL(tab("   所有订单   ")), kSelect);

    // The example of the waiting tab with "未填写".
    TOrderSearchFilter waiting = tab("   待发货    ");
    waiting.expnoText = QStringLiteral("未填写");
    EXPECT_EQ(BuildOrderSearchSQL(waiting),
              kSelect + QStringLiteral(" where Status='WAIT_SELLER_SEND_GOODS' and ifnull(FIsSendGood,0)=0 and FExpress_No=''"));

    // The first tab's condition keeps its leading blank after the keyword.
    EXPECT_EQ(OrderSearchWhere(tab("等待买家付款")), QStringLiteral(" where  Status='WAIT_BUYER_PAY'"));

    // Free text alone: "where (", each pattern with its quote doubled; wildcards stay.
    TOrderSearchFilter text = tab("   所有订单   ");
    text.freeText = QStringLiteral("  O'Brien_5%  ");
    const QString p = QStringLiteral("'%O''Brien_5%%'");
    QString expected = QStringLiteral(" where ( tid like ") + p;
    for (const char *c : {"buyer_nick", "receiver_name", "receiver_city", "receiver_district", "receiver_state",
                          "receiver_address", "receiver_phone", "receiver_mobile", "FExpress_Name", "FExpress_BillNo"})
        expected += QStringLiteral(" or ") + QLatin1String(c) + QStringLiteral(" like ") + p;
    EXPECT_EQ(OrderSearchWhere(text), expected + QLatin1Char(')'));

    // A typed backslash matches itself in both dialects.
    TOrderSearchFilter slash = tab("   所有订单   ");
    slash.freeText = QStringLiteral("a\\b");
    EXPECT_TRUE(OrderSearchWhere(slash).startsWith(QStringLiteral(" where ( tid like '%a\\b%' or")));
    slash.backslashInLike = true;
    EXPECT_TRUE(OrderSearchWhere(slash).startsWith(QStringLiteral(" where ( tid like '%a\\\\b%' or")));

    // Seller "全部" or nothing selected adds nothing even when the text is a nick.
    TOrderSearchFilter seller = tab("   所有订单   ");
    seller.sellerText = QStringLiteral("小桥茶叶铺");
    for (int index : {-1, 0})
        EXPECT_EQ(OrderSearchWhere((seller.sellerIndex = index, seller)), QString()) << index;
    seller.sellerIndex = 2;
    seller.sellerText = QStringLiteral("It's");
    EXPECT_EQ(OrderSearchWhere(seller), QStringLiteral(" where seller_nick='It''s'"));

    // Dates: "全部" ignores the pickers, "自定义" takes them as they are; then the two lists.
    TOrderSearchFilter dated = tab("   已发货   ");
    dated.dateStart = QDate(2026, 3, 1);
    dated.dateEnd = QDate(2026, 3, 9);
    EXPECT_EQ(OrderSearchWhere(dated), QStringLiteral(" where Status='WAIT_BUYER_CONFIRM_GOODS'"));
    dated.dateText = QStringLiteral("自定义");
    dated.expnoText = QStringLiteral("已填写");
    dated.printText = QStringLiteral("未打印");
    EXPECT_EQ(OrderSearchWhere(dated), QStringLiteral(" where Status='WAIT_BUYER_CONFIRM_GOODS' and date(created)>='2026-03-01' "
                                                      "and date(created)<='2026-03-09' and FExpress_No<>'' and ifnull(FIsPrint,0)=0"));
    dated.printText = QStringLiteral("已打印");
    EXPECT_TRUE(OrderSearchWhere(dated).endsWith(QStringLiteral(" and ifnull(FIsPrint,0)=1")));
}

TEST(OrderSearch, LineStatement)
{
    // The status column is the trade query's CASE over the line's status as its trade has moved
    // it (run on the database below); the rest is written as the list has always read it.
    const QString tail = QStringLiteral(
        " status ,title,sku_properties_name,cast(trim(num) as "
        "decimal(28,6 ))num,cast(trim(price) as decimal(28,6 ))price,cast(trim(total_fee) as decimal(28,6 ))total_fee,"
        "cast(trim(adjust_fee) as decimal(28,6 ))adjust_fee,cast(trim(discount_fee) as decimal(28,6 ))discount_fee,"
        "cast(trim(payment) as decimal(28,6 ))payment from t_taoorderlist where tid=");
    const QString one = BuildOrderListSQL(QStringLiteral("3981204557002122967"), true);
    EXPECT_TRUE(one.startsWith(QStringLiteral("select FID,tid,oid,outer_iid,case when (case when status=")));
    EXPECT_TRUE(one.endsWith(tail + QStringLiteral("'3981204557002122967'"))) << one.toStdString();
    EXPECT_TRUE(BuildOrderListSQL(QString(), false).endsWith(tail + QStringLiteral("'' and 1=2")));
}

// Sorting appends one clause; only the grid's fields reach it, anything else is newest first.
TEST(OrderSearch, SortClause)
{
    EXPECT_EQ(OrderSortClause(QStringLiteral("created"), true, true), QStringLiteral(" order by created desc,FID desc"));
    EXPECT_EQ(OrderSortClause(QStringLiteral("buyer_nick"), false, true), QStringLiteral(" order by buyer_nick collate GBK,FID"));
    EXPECT_EQ(OrderSortClause(QStringLiteral("seller_nick"), true, false),
              QStringLiteral(" order by convert(seller_nick using gbk) desc,FID desc"));
    EXPECT_EQ(OrderSortClause(QStringLiteral("fexpress_no"), true, false), QStringLiteral(" order by FExpress_No desc,FID desc"));
    for (const char *odd : {"", "买家昵称", "created;drop table t_taoorderform", "receiver_name", "1"})
        EXPECT_EQ(OrderSortClause(QString::fromUtf8(odd), false, true), QStringLiteral(" order by created desc,FID desc")) << odd;
}

TEST(OrderSearch, DateShortcutsMoveBothPickers)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 30, 5));
    const std::pair<const char *, int> moves[] = {{"最近一天", 1}, {"最近三天", 3}, {"最近一周", 7}, {"最近半月", 15}, {"最近一月", 30}};
    for (const auto &[text, days] : moves) {
        QDateTime start, end;
        ASSERT_TRUE(ApplyDateRange(QString::fromUtf8(text), now, start, end)) << text;
        EXPECT_EQ(end, now);
        EXPECT_EQ(start, now.addDays(-days)) << text;
        EXPECT_EQ(start.time(), now.time());
    }
    const QDateTime keep(QDate(2025, 1, 2), QTime(3, 4, 5));
    for (const char *text : {"全部", "自定义"}) {
        QDateTime start = keep, end = keep;
        EXPECT_FALSE(ApplyDateRange(QString::fromUtf8(text), now, start, end));
        EXPECT_EQ(start, keep);
        EXPECT_EQ(end, keep);
    }
}

class SearchOnDatabase : public testing_support::HostFixture {};

// Every tab with every filter runs on the database and finds the rows it should.
TEST_P(SearchOnDatabase, StatementsRunAndSelect)
{
    exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,FExpress_No,receiver_name) values "
                        "('1001','WAIT_SELLER_SEND_GOODS','店一','买家''甲','2026-03-02 10:00:00','','张三'),"
                        "('1002','WAIT_BUYER_CONFIRM_GOODS','店二','买家乙','2026-03-05 10:00:00','SF1','李四')"));
    exec(QStringLiteral("insert into t_taoOrderList(tid,oid,status,title,num,price,total_fee,adjust_fee,discount_fee,payment) "
                        "values ('1001','1','WAIT_SELLER_SEND_GOODS','茶',' 2 ','1.50','3','0','0','3')"));
    db::TUniQuery q(&conn());
    struct Case { TOrderSearchFilter f; int rows; };
    TOrderSearchFilter waiting = tab("   待发货    ");
    TOrderSearchFilter text = tab("   所有订单   ");
    text.freeText = QStringLiteral("买家'甲");
    TOrderSearchFilter dated = tab("   所有订单   ");
    dated.dateText = QStringLiteral("自定义");
    dated.dateStart = QDate(2026, 3, 3);
    dated.dateEnd = QDate(2026, 3, 5);
    dated.sellerIndex = 1;
    dated.sellerText = QStringLiteral("店二");
    dated.expnoText = QStringLiteral("已填写");
    dated.printText = QStringLiteral("未打印");
    for (const Case &c : {Case{tab("   所有订单   "), 2}, Case{waiting, 1}, Case{text, 1}, Case{dated, 1}, Case{tab("   交易关闭   "), 0}})
        EXPECT_EQ(OpenSQL(q, BuildOrderSearchSQL(c.f)), c.rows) << BuildOrderSearchSQL(c.f).toStdString();

    ASSERT_EQ(OpenSQL(q, BuildOrderSearchSQL(waiting)), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("status")).AsString(), QStringLiteral("待发货"));
    // Sorted by the database over the whole list, the conditions as they were.
    ASSERT_EQ(OpenSQL(q, BuildOrderSearchSQL(tab("   所有订单   ")) + OrderSortClause(QStringLiteral("created"), true, isSQLite())), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("tid")).AsString(), QStringLiteral("1002"));
    ASSERT_EQ(OpenSQL(q, BuildOrderSearchSQL(dated) + OrderSortClause(QStringLiteral("tid"), false, isSQLite())), 1);
    ASSERT_EQ(OpenSQL(q, BuildOrderListSQL(QStringLiteral("1001"), true)), 1);
    EXPECT_DOUBLE_EQ(db::LooseFloat(q.FieldByName(QStringLiteral("num")).Value()), 2.0);
    EXPECT_DOUBLE_EQ(db::LooseFloat(q.FieldByName(QStringLiteral("price")).Value()), 1.5);
    EXPECT_EQ(OpenSQL(q, BuildOrderListSQL(QStringLiteral("1001"), false)), 0);
}

// Names sort by their pinyin on both databases (the common characters; Latin letters before
// them, without case), not by their code points; turned round the other way.
TEST_P(SearchOnDatabase, NamesSortByPinyin)
{
    const char *buyers[] = {"赵六", "bob", "王五", "阿明", "张三", "Carl", "李四", "😀乐乐", "陈+%&=#;'\"七"};
    int tid = 3000;
    for (const char *b : buyers)
        exec(QStringLiteral("insert into t_taoOrderForm(tid,buyer_nick,seller_nick,FExpress_Name) values('%1',%2,%2,%2)")
                 .arg(++tid)
                 .arg(db::QuotedStr(QString::fromUtf8(b))));
    const QStringList pinyin = {QStringLiteral("😀乐乐"), QStringLiteral("bob"), QStringLiteral("Carl"), QStringLiteral("阿明"),
                                QStringLiteral("陈+%&=#;'\"七"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("张三"),
                                QStringLiteral("赵六")};
    db::TUniQuery q(&conn());
    for (const char *field : {"buyer_nick", "seller_nick", "FExpress_Name"}) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(field) + (descending ? " desc" : ""));
            ASSERT_EQ(OpenSQL(q, BuildOrderSearchSQL(tab("   所有订单   ")) + OrderSortClause(QLatin1String(field), descending, isSQLite())),
                      int(std::size(buyers)));
            QStringList got;
            for (; !q.Eof(); q.Next())
                got << q.FieldByName(QLatin1String(field)).AsString();
            QStringList expected = pinyin;
            if (descending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(got, expected);
        }
    }
}

// Every status Taobao gives a trade has its name; a code it adds later shows as it is. The lines
// of a trade that has been shipped say so too, while a partly shipped trade keeps each line's own.
TEST_P(SearchOnDatabase, EveryStatusHasANameAndLinesFollowTheirTrade)
{
    const std::pair<const char *, const char *> names[] = {
        {"WAIT_BUYER_PAY", "等付款"}, {"WAIT_SELLER_SEND_GOODS", "待发货"}, {"WAIT_BUYER_CONFIRM_GOODS", "已发货"},
        {"TRADE_FINISHED", "交易成功"}, {"TRADE_CLOSED_BY_TAOBAO", "交易关闭"}, {"TRADE_CLOSED", "退款订单"},
        {"TRADE_NO_CREATE_PAY", "未创建交易"}, {"SELLER_CONSIGNED_PART", "部分发货"}, {"TRADE_BUYER_SIGNED", "买家已签收"},
        {"PAY_PENDING", "付款确认中"}, {"WAIT_PRE_AUTH_CONFIRM", "0元购合约中"}, {"PAID_FORBID_CONSIGN", "已付款禁止发货"},
        {"SOMETHING_NEW", "SOMETHING_NEW"},
    };
    int tid = 2000;
    for (const auto &[code, name] : names)
        exec(QStringLiteral("insert into t_taoOrderForm(tid,status) values('%1','%2')").arg(++tid).arg(QLatin1String(code)));
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, BuildOrderSearchSQL(tab("   所有订单   ")) + OrderSortClause(QStringLiteral("tid"), false, isSQLite())),
              int(std::size(names)));
    for (const auto &[code, name] : names) {
        EXPECT_EQ(q.FieldByName(QStringLiteral("status")).AsString(), QString::fromUtf8(name)) << code;
        q.Next();
    }

    // Shipped: the waiting line follows; partly shipped: each line keeps its own status.
    exec(QStringLiteral("insert into t_taoOrderList(tid,oid,status,title) values ('2003','1','WAIT_SELLER_SEND_GOODS','茶'),"
                        "('2008','2','WAIT_SELLER_SEND_GOODS','壶'),('2008','3','WAIT_BUYER_CONFIRM_GOODS','杯')"));
    ASSERT_EQ(OpenSQL(q, BuildOrderListSQL(QStringLiteral("2003"), true)), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("status")).AsString(), QStringLiteral("已发货"));
    ASSERT_EQ(OpenSQL(q, BuildOrderListSQL(QStringLiteral("2008"), true) + QStringLiteral(" order by oid")), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("status")).AsString(), QStringLiteral("待发货"));
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("status")).AsString(), QStringLiteral("已发货"));
}

// A typed backslash finds the texts that hold it, and only those, on both databases (MariaDB's
// LIKE reads a lone backslash as an escape; SQLite's does not).
TEST_P(SearchOnDatabase, ABackslashFindsItselfAndNothingElse)
{
    exec(QStringLiteral("insert into t_taoOrderForm(tid,buyer_nick) values ('3001','a\\b'),('3002','ab'),('3003','a\\\\b'),"
                        "('3004','C:\\路径\\'),('3005','a%b')"));
    db::TUniQuery q(&conn());
    auto found = [&](const QString &typed) {
        TOrderSearchFilter f = tab("   所有订单   ");
        f.freeText = typed;
        f.backslashInLike = !isSQLite();
        QStringList tids;
        EXPECT_GE(OpenSQL(q, BuildOrderSearchSQL(f) + OrderSortClause(QStringLiteral("tid"), false, isSQLite())), 0);
        for (q.First(); !q.Eof(); q.Next())
            tids << q.FieldByName(QStringLiteral("tid")).AsString();
        return tids.join(u' ');
    };
    EXPECT_EQ(found(QStringLiteral("a\\b")), QStringLiteral("3001"));
    EXPECT_EQ(found(QStringLiteral("\\")), QStringLiteral("3001 3003 3004"));
    EXPECT_EQ(found(QStringLiteral("\\\\")), QStringLiteral("3003"));
    EXPECT_EQ(found(QStringLiteral("路径\\")), QStringLiteral("3004"));
}

INSTANTIATE_TEST_SUITE_P(Db, SearchOnDatabase, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
