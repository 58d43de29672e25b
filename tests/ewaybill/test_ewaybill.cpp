// Electronic waybill numbers against the stand-in on both databases: the subscriptions, numbers
// for a selection with a merged parcel, the numbers running out, a reprint, a number given back,
// refusals, and a run broken off by the network.

#include "EWaybillTestSupport.h"

#include "express/WaybillNo.h"
#include "platform/net/HttpClient.h"

#include <QRegularExpression>
#include <QSet>

namespace {

using namespace testing_ewaybill;
using O = TEWaybillLine::Outcome;

const QString kZtoPattern = QStringLiteral(
    "^((118|128|218|318|418|518|618|680|688|718|738|751|752|753|755|758|761|762|768|778|780|788|789|798|828|880|881|882|883|884|885|886|887|888|889|898)[0-9]{9})$|^((2008|2010|8050|7518)[0-9]{8})$|^((36|37|53|73|75|76|78)[0-9]{10})$");

class EWaybill : public EWaybillFixture {};

TEST_P(EWaybill, SubscriptionsAreListedPerCourierBranchAndAddress)
{
    Shop shop(WriteShop(dir, Json::array()));
    const QList<TWaybillSubscription> all = SearchWaybillSubscriptions(conn(), caller(shop));
    QStringList seen;
    for (const TWaybillSubscription &s : all)
        seen << s.cpCode + u'/' + s.companyName + u'/' + s.branch.branchCode + u'/' + s.address.district + u'/'
                    + QString::number(s.branch.quantity);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ZTO/中通快递/571001/西湖区/1000"), QStringLiteral("ZTO/中通快递/571035/余杭区/300"),
                                 QStringLiteral("YTO/圆通速递/571066/西湖区/800"), QStringLiteral("YUNDA/韵达快递/310011/西湖区/500"),
                                 QStringLiteral("SF/顺丰速运/571AB/西湖区/2000")}));
    EXPECT_EQ(all[0].address.Text(), QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1205 室"));
    EXPECT_EQ(all[0].Caption(), QStringLiteral("中通快递 · 杭州西湖一部 · 浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1205 室 · 余量 1000"));

    // One courier, and one the seller never subscribed to (an empty list, as the platform leaves it out).
    EXPECT_EQ(SearchWaybillSubscriptions(conn(), caller(shop), QStringLiteral("SF")).size(), 1);
    EXPECT_TRUE(SearchWaybillSubscriptions(conn(), caller(shop), QStringLiteral("STO")).isEmpty());

    // A refused search is the platform's words.
    Shop failing(WriteShop(dir, Json::array()), {QStringLiteral("--fail-method"), QStringLiteral("cainiao.waybill.ii.search")});
    try {
        SearchWaybillBranches(caller(failing));
        ADD_FAILURE() << "no refusal";
    } catch (const TWaybillError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("淘宝服务暂时不可用，请稍后再试"));
    }
}

TEST_P(EWaybill, TwentyOrdersWithOneMergedParcelTakeNineteenNumbers)
{
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1, 0));   // packed with order 0
    for (int i = 2; i < 20; ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));

    std::vector<TEWaybillProgress> seen;
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(zto, 0, 20), [&](const TEWaybillProgress &p) {
        seen.push_back(p);
        return true;
    });
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.numbersTaken, 19);
    EXPECT_EQ(r.count(O::Taken), 20);
    ASSERT_EQ(seen.size(), 19u);
    EXPECT_EQ(seen.back().parcel, 19);
    EXPECT_EQ(seen.back().total, 19);
    EXPECT_EQ(seen[0].tid, TidAt(0));

    // The merged parcel shares one number; every number is the courier's and written like a
    // typed one: the orders, the express record of the parcel, the electronic number's row.
    EXPECT_EQ(r.lines[0].waybillCode, r.lines[1].waybillCode);
    QSet<QString> numbers;
    for (const TEWaybillLine &l : r.lines) {
        EXPECT_TRUE(MatchWaybillPattern(kZtoPattern, l.waybillCode)) << l.waybillCode.toStdString();
        numbers.insert(l.waybillCode);
        EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(l.tid)), l.waybillCode);
        EXPECT_EQ(value(QStringLiteral("select FExpress_Name from t_taoorderform where tid=") + db::QuotedStr(l.tid)),
                  QStringLiteral("中通快递"));
        EXPECT_EQ(value(QStringLiteral("select FExpressNo from t_express where FFromType=2 and FFromNo=") + db::QuotedStr(l.parcel)),
                  l.waybillCode);
    }
    EXPECT_EQ(numbers.size(), 19);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where state=1 and cp_code='ZTO' and branch_code='571001'")), 19);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_express")), 19);
    EXPECT_EQ(value(QStringLiteral("select trade_order_list from t_ewaybill where tid=") + db::QuotedStr(TidAt(0))),
              TidAt(0) + u',' + TidAt(1));
    EXPECT_EQ(value(QStringLiteral("select FReceiveName from t_express where FFromNo=") + db::QuotedStr(TidAt(5))),
              QStringLiteral("收货人5"));

    // One request per parcel: the merged one names both trades, the sender is the branch's address.
    const auto gets = RequestsOf(shop, "cainiao.waybill.ii.get");
    ASSERT_EQ(gets.size(), 19u);
    const auto first = nlohmann::json::parse(gets[0]["params"].value("param_waybill_cloud_print_apply_new_request", "{}"));
    EXPECT_EQ(first["cp_code"], "ZTO");
    EXPECT_EQ(first["sender"]["address"]["district"], "西湖区");
    EXPECT_EQ(first["sender"]["name"], "王建国");
    const auto &dto = first["trade_order_info_dtos"][0];
    EXPECT_EQ(dto["order_info"]["trade_order_list"], nlohmann::json::array({TidAt(0).toStdString(), TidAt(1).toStdString()}));
    EXPECT_EQ(dto["recipient"]["address"]["city"], "武汉市");
    EXPECT_EQ(dto["package_info"]["items"].size(), 2u);

    // The routing texts come in plain print data.
    const TWaybillRouting routing = ParseWaybillRouting(
        value(QStringLiteral("select print_data from t_ewaybill where tid=") + db::QuotedStr(TidAt(3))));
    EXPECT_EQ(routing.sortation, QStringLiteral("武汉 武昌"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{3}-[A-Z][0-9]{2} [0-9]{2}$")).match(routing.routeCode).hasMatch())
        << routing.routeCode.toStdString();
    EXPECT_EQ(routing.consolidation, QStringLiteral("湖北集包中心"));

    // The branch's quantity ran down by the numbers taken.
    EXPECT_EQ(subscription(shop, QStringLiteral("ZTO")).branch.quantity, 1000 - 19);

    // The platform knows the merged parcel's number under either trade.
    const QList<TWaybillCode> byTrade = QueryWaybillCodesByTrade(caller(shop), TidAt(1));
    ASSERT_EQ(byTrade.size(), 1);
    EXPECT_EQ(byTrade[0].waybillCode, r.lines[0].waybillCode);
    EXPECT_TRUE(QueryWaybillCodesByTrade(caller(shop), TidAt(99)).isEmpty());
}

TEST_P(EWaybill, NumbersRunningOutKeepTheFirstAndNameTheRest)
{
    Json trades = Json::array();
    for (int i = 0; i < 8; ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades), {QStringLiteral("--waybill-quantity"), QStringLiteral("ZTO=5")});
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), 0, 8));
    EXPECT_EQ(r.numbersTaken, 5);
    EXPECT_EQ(r.count(O::Taken), 5);
    EXPECT_EQ(r.count(O::Refused), 3);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(r.lines[i].outcome, O::Refused);
        EXPECT_TRUE(r.Summary().contains(QStringLiteral("订单号:") + TidAt(i) + QStringLiteral(" 取号失败,错误:电子面单余额不足")))
            << r.Summary().toStdString();
        EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(i))), QString());
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill")), 5);
    EXPECT_TRUE(r.Summary().startsWith(QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 取号成功:")));
}

// What the platform receives is what the shop saved: the receiver's texts travel inside the JSON
// parameter, encoded once on the wire, whatever they hold.
TEST_P(EWaybill, HostileReceiverTextsReachThePlatformAsSaved)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0)})));
    const QString name = QStringLiteral("王+五 %41 & = # ; ' \" 😀");
    const QString address = QStringLiteral("建设北路 1+2%号 & A=B #3; 'x' \"y\" 😀");
    exec(QStringLiteral("update t_taoorderform set receiver_name=") + db::QuotedStr(name) + QStringLiteral(",receiver_address=")
         + db::QuotedStr(address) + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(0)));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0}),
                                            [](const TEWaybillProgress &) { return true; });
    EXPECT_EQ(r.numbersTaken, 1);
    const std::vector<nlohmann::json> gets = RequestsOf(shop, "cainiao.waybill.ii.get");
    ASSERT_EQ(gets.size(), 1u);
    const nlohmann::json sent = nlohmann::json::parse(gets[0]["params"].value("param_waybill_cloud_print_apply_new_request", std::string("{}")));
    const nlohmann::json recipient = sent["trade_order_info_dtos"][0]["recipient"];
    EXPECT_EQ(recipient.value("name", std::string()), name.toStdString()) << sent.dump();
    EXPECT_EQ(recipient["address"].value("detail", std::string()), address.toStdString()) << sent.dump();
}

// Everything a number brings is written at the desk that took it, on its connection and inside
// its transaction: also the parcel's new express record, which carries that desk's user.
TEST_P(EWaybill, ANumberIsWrittenWhollyAtTheDeskThatTookIt)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0)})));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    db::TUniConnection other;
    other.Open(m_db->params);
    const TEWaybillResult r = TakeEWaybills(TDesk{other, dm().DBType, 9}, caller(shop), request(zto, {0}));
    ASSERT_EQ(r.count(O::Taken), 1) << r.Summary().toStdString();
    const QString tid = db::QuotedStr(TidAt(0));
    EXPECT_EQ(value(QStringLiteral("select FExpressNo from t_express where FFromNo=") + tid), r.lines[0].waybillCode);
    EXPECT_EQ(value(QStringLiteral("select FBiller from t_express where FFromNo=") + tid), QStringLiteral("9"));
    EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + tid), r.lines[0].waybillCode);
}

TEST_P(EWaybill, AReprintTakesNoNewNumber)
{
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1, 0));
    trades.push_back(addOrder(2));
    Shop shop(WriteShop(dir, trades));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    const TEWaybillResult first = TakeEWaybills(desk(), caller(shop), request(zto, {0, 1}));
    ASSERT_EQ(first.numbersTaken, 1);

    // Both trades of the parcel again, with a new one: only the new one asks the platform.
    const TEWaybillResult again = TakeEWaybills(desk(), caller(shop), request(zto, {1, 0, 2}));
    EXPECT_EQ(again.numbersTaken, 1);
    EXPECT_EQ(again.lines[0].outcome, O::Kept);
    EXPECT_EQ(again.lines[1].outcome, O::Kept);
    EXPECT_EQ(again.lines[0].waybillCode, first.lines[0].waybillCode);
    EXPECT_EQ(again.lines[2].outcome, O::Taken);
    EXPECT_TRUE(again.Summary().contains(QStringLiteral("订单号:") + TidAt(1) + QStringLiteral(" 已有电子面单") + first.lines[0].waybillCode
                                         + QStringLiteral(",不再取号")));
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.get").size(), 2u);
    // Another courier does not replace the number either.
    const TEWaybillResult sf = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("SF")), {0}));
    EXPECT_EQ(sf.lines[0].outcome, O::Kept);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_express")), 2);
}

TEST_P(EWaybill, CancelFreesTheOrder)
{
    Json trades = Json::array();
    for (int i = 0; i < 3; ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(zto, 0, 3));
    ASSERT_EQ(r.count(O::Taken), 3);
    const QString code = r.lines[0].waybillCode;

    EXPECT_EQ(CancelEWaybill(conn(), caller(shop), TidAt(0)), QString());
    EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(0))), QString());
    EXPECT_EQ(value(QStringLiteral("select FExpressNo from t_express where FFromNo=") + db::QuotedStr(TidAt(0))), QString());
    EXPECT_EQ(value(QStringLiteral("select state from t_ewaybill where waybill_code=") + db::QuotedStr(code)), QStringLiteral("0"));
    EXPECT_FALSE(FindEWaybill(conn(), TidAt(0)));
    const auto cancels = RequestsOf(shop, "cainiao.waybill.ii.cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0]["params"].value("waybill_code", ""), code.toStdString());
    EXPECT_EQ(cancels[0]["params"].value("cp_code", ""), "ZTO");
    EXPECT_EQ(subscription(shop, QStringLiteral("ZTO")).branch.quantity, 1000 - 2);

    // Free again: the next run takes a new number for it.
    const TEWaybillResult again = TakeEWaybills(desk(), caller(shop), request(zto, {0}));
    EXPECT_EQ(again.lines[0].outcome, O::Taken);
    EXPECT_NE(again.lines[0].waybillCode, code);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_express")), 3);

    // A shipped parcel keeps its number; an order deleted meanwhile gives its number back.
    exec(QStringLiteral("update t_taoorderform set FIsSendGood=1 where tid=") + db::QuotedStr(TidAt(1)));
    EXPECT_EQ(CancelEWaybill(conn(), caller(shop), TidAt(1)), QStringLiteral("订单号:") + TidAt(1) + QStringLiteral(" 已发货,电子面单不能取消"));
    exec(QStringLiteral("delete from t_taoorderform where tid=") + db::QuotedStr(TidAt(2)));
    EXPECT_EQ(CancelEWaybill(conn(), caller(shop), TidAt(2)), QString());
    EXPECT_EQ(CancelEWaybill(conn(), caller(shop), TidAt(2)), QStringLiteral("订单号:") + TidAt(2) + QStringLiteral(" 没有电子面单"));
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.cancel").size(), 2u);
}

TEST_P(EWaybill, RefusalsAreTheirOrdersOutcomeAndTheRunGoesOn)
{
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1, -1, QStringLiteral("香港特别行政区")));
    trades.push_back(addOrder(2));
    exec(QStringLiteral("update t_taoorderform set status='TRADE_CLOSED' where tid=") + db::QuotedStr(TidAt(2)));
    trades.push_back(addOrder(3));
    Shop shop(WriteShop(dir, trades));
    TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));

    TEWaybillRequest req = request(zto, 0, 4);
    req.tids << QStringLiteral("3981204557002122999");   // not in the store
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), req);
    EXPECT_EQ(r.lines[0].outcome, O::Taken);
    EXPECT_EQ(r.lines[1].outcome, O::Refused);
    EXPECT_TRUE(r.lines[1].detail.startsWith(QStringLiteral("收件地址不在快递公司服务范围内"))) << r.lines[1].detail.toStdString();
    EXPECT_EQ(r.lines[2].outcome, O::Skipped);
    EXPECT_EQ(r.lines[3].outcome, O::Taken);
    EXPECT_EQ(r.lines[4].outcome, O::Skipped);
    EXPECT_TRUE(r.Summary().contains(QStringLiteral("订单号:") + TidAt(2) + QStringLiteral(" 订单不是待发货状态,未取号")));
    EXPECT_TRUE(r.Summary().contains(QStringLiteral("订单号:3981204557002122999 订单不存在,未取号")));

    // A courier without a subscription, and a sending address that is not the branch's.
    TWaybillSubscription sto = zto;
    sto.cpCode = QStringLiteral("STO");
    TWaybillSubscription moved = zto;
    moved.address.detail = QStringLiteral("别处 1 号");
    const struct {
        TWaybillSubscription sub;
        QString message;
    } cases[] = {{sto, QStringLiteral("商家未订购该快递公司的电子面单服务:STO")}, {moved, QStringLiteral("发货地址与电子面单订购地址不一致")}};
    for (const auto &c : cases) {
        exec(QStringLiteral("delete from t_ewaybill"));
        const TEWaybillResult x = TakeEWaybills(desk(), caller(shop), request(c.sub, {0}));
        EXPECT_EQ(x.lines[0].outcome, O::Refused);
        EXPECT_EQ(x.lines[0].detail, c.message);
    }
}

TEST_P(EWaybill, ATransportFailureKeepsWhatWasTakenAndTheRerunGetsTheLostNumber)
{
    Json trades = Json::array();
    for (int i = 0; i < 6; ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    // The platform hands out the fourth number, but its answer never arrives.
    int gets = 0;
    auto breaking = [&](const QString &m, const QStringList &items) {
        TTopAnswer a = shop.call(m, items);
        if (m == QStringLiteral("cainiao.waybill.ii.get") && ++gets == 4)
            throw net::HttpError(QStringLiteral("https://127.0.0.1/router/rest: connection reset"), net::HttpError::Kind::Transport);
        return a;
    };
    const TEWaybillResult r = TakeEWaybills(desk(), breaking, request(zto, 0, 6));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.count(O::Taken), 3);
    EXPECT_EQ(r.lines[3].outcome, O::Unknown);
    EXPECT_EQ(r.lines[4].outcome, O::NotTried);
    EXPECT_TRUE(r.Summary().startsWith(QStringLiteral("取号中止,网络错误:https://127.0.0.1/router/rest: connection reset\n")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where state=1")), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FExpress_No<>''")), 3);

    // The platform holds the lost number; the rerun keeps the three, gets that number back and
    // takes two more: six handed out in all.
    const QList<TWaybillCode> lost = QueryWaybillCodesByTrade(caller(shop), TidAt(3));
    ASSERT_EQ(lost.size(), 1);
    const TEWaybillResult again = TakeEWaybills(desk(), caller(shop), request(zto, 0, 6));
    EXPECT_EQ(again.lines[3].waybillCode, lost[0].waybillCode);
    EXPECT_EQ(again.count(O::Kept), 3);
    EXPECT_EQ(again.count(O::Taken), 3);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where state=1")), 6);
    EXPECT_EQ(subscription(shop, QStringLiteral("ZTO")).branch.quantity, 1000 - 6);
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.get").size(), 4u + 3u);
}

TEST_P(EWaybill, AFailedWriteStopsTheRunAndTheNumberIsNotLost)
{
    Json trades = Json::array();
    for (int i = 0; i < 3; ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_second before insert on t_ewaybill when new.tid=") + db::QuotedStr(TidAt(1))
             + QStringLiteral(" begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_second before insert on t_ewaybill for each row begin if new.tid=")
             + db::QuotedStr(TidAt(1)) + QStringLiteral(" then signal sqlstate '45000' set message_text='refused'; end if; end"));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(zto, 0, 3));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.lines[0].outcome, O::Taken);
    EXPECT_EQ(r.lines[1].outcome, O::NotSaved);
    EXPECT_FALSE(r.lines[1].waybillCode.isEmpty());
    EXPECT_EQ(r.lines[2].outcome, O::NotTried);
    // Nothing of the refused parcel stays: no order number, no express record.
    EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(1))), QString());
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_express")), 1);

    exec(QStringLiteral("drop trigger refuse_second"));
    const TEWaybillResult again = TakeEWaybills(desk(), caller(shop), request(zto, {1}));
    EXPECT_EQ(again.lines[0].waybillCode, r.lines[1].waybillCode);
}

INSTANTIATE_TEST_SUITE_P(Db, EWaybill, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
