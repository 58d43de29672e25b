// Electronic waybill numbers against the stand-in on both databases: the subscriptions, numbers
// for a selection with a merged parcel, the numbers running out, a reprint, a number given back,
// refusals, and a run broken off by the network.

#include "EWaybillTestSupport.h"
#include "tests/support/Desks.h"

#include "express/WaybillNo.h"
#include "platform/host/HostSettings.h"
#include "platform/net/HttpClient.h"
#include "saleout/SaleOutBill.h"
#include "fulfilment/OrderEdit.h"
#include "taobao/TaobaoCalls.h"

#include <QMap>
#include <QProcess>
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
    trades.push_back(addOrder(4));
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
        const TEWaybillResult x = TakeEWaybills(desk(), caller(shop), request(c.sub, {4}));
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

    // The platform holds the lost number; the rerun keeps the three, finds that number there
    // without asking for it again and takes two more: six handed out in all.
    const QList<TWaybillCode> lost = QueryWaybillCodesByTrade(caller(shop), TidAt(3));
    ASSERT_EQ(lost.size(), 1);
    const TEWaybillResult again = TakeEWaybills(desk(), caller(shop), request(zto, 0, 6));
    EXPECT_EQ(again.lines[3].waybillCode, lost[0].waybillCode);
    EXPECT_EQ(again.count(O::Kept), 3);
    EXPECT_EQ(again.count(O::Taken), 3);
    EXPECT_EQ(again.numbersRecovered, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where state=1")), 6);
    EXPECT_EQ(subscription(shop, QStringLiteral("ZTO")).branch.quantity, 1000 - 6);
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.get").size(), 4u + 2u);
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

// A number the platform no longer holds live never stays on its order: a give-back answered
// "already cancelled", one whose answer was lost, a number cancelled at the platform itself. A
// give-back the platform refuses changes nothing. A number given back takes its scan with it.
TEST_P(EWaybill, AGiveBackEndsOnWhatThePlatformHolds)
{
    const Json trades = Json::array({addOrder(0)});
    const struct {
        const char *name;
        QStringList options;
        bool cancelledThere;   // cancelled at the platform before the desk gives it back
        bool freed;
    } cases[] = {
        {"answered already cancelled", {QStringLiteral("--waybill-fault"), QStringLiteral("cancel-answers-cancelled")}, false, true},
        {"answer lost", {QStringLiteral("--waybill-fault"), QStringLiteral("cancel-answer-lost")}, false, true},
        {"cancelled at the platform", {}, true, true},
        {"refused", {QStringLiteral("--fail-method"), QStringLiteral("cainiao.waybill.ii.cancel")}, false, false},
    };
    const QString tid = db::QuotedStr(TidAt(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("delete from t_ewaybill"));
        exec(QStringLiteral("delete from t_parcelscan"));
        Shop shop(WriteShop(dir, trades), c.options);
        const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0}));
        ASSERT_EQ(r.count(O::Taken), 1) << r.Summary().toStdString();
        const QString code = r.lines[0].waybillCode;
        exec(QStringLiteral("insert into t_parcelscan(tid,FExpress_No,FScanTime,FOperator) values(") + tid + u',' + db::QuotedStr(code)
             + QStringLiteral(",'2026-11-20 10:00:00','包装台1')"));
        if (c.cancelledThere)
            CancelWaybillCode(caller(shop), QStringLiteral("ZTO"), code);

        const QString said = CancelEWaybill(conn(), caller(shop), TidAt(0));
        if (c.freed) {
            EXPECT_EQ(said, QString());
            EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + tid), QString());
            EXPECT_EQ(value(QStringLiteral("select state from t_ewaybill where waybill_code=") + db::QuotedStr(code)), QStringLiteral("0"));
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 0);
        } else {
            EXPECT_EQ(said, QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 取消电子面单失败,错误:淘宝服务暂时不可用，请稍后再试"));
            EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + tid), code);
            EXPECT_TRUE(FindEWaybill(conn(), TidAt(0)));
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 1);
        }
        // What the desk says is what the platform holds.
        EXPECT_EQ(QueryWaybillCodesByTrade(caller(shop), TidAt(0)).size(), c.freed ? 0 : 1);
    }
}

// 取号 keeps a parcel's number only while the platform holds it live: a number cancelled there
// is freed here (its scan too) and the parcel gets a new one.
TEST_P(EWaybill, TakingAgainNeverKeepsANumberThePlatformCancelled)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1)})));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    const TEWaybillResult first = TakeEWaybills(desk(), caller(shop), request(zto, {0, 1}));
    ASSERT_EQ(first.count(O::Taken), 2);
    const QString dead = first.lines[0].waybillCode;
    exec(QStringLiteral("insert into t_parcelscan(tid,FExpress_No,FScanTime,FOperator) values(") + db::QuotedStr(TidAt(0)) + u','
         + db::QuotedStr(dead) + QStringLiteral(",'2026-11-20 10:00:00','包装台1')"));
    CancelWaybillCode(caller(shop), QStringLiteral("ZTO"), dead);

    const TEWaybillResult again = TakeEWaybills(desk(), caller(shop), request(zto, {0, 1}));
    EXPECT_EQ(again.lines[0].outcome, O::Taken);
    EXPECT_NE(again.lines[0].waybillCode, dead);
    EXPECT_EQ(again.lines[0].detail, QStringLiteral("(原面单号") + dead + QStringLiteral("已在平台作废)"));
    EXPECT_EQ(again.lines[1].outcome, O::Kept);
    EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(0))), again.lines[0].waybillCode);
    EXPECT_EQ(value(QStringLiteral("select state from t_ewaybill where waybill_code=") + db::QuotedStr(dead)), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 0);
}

// The waybill service misbehaving: nothing it answers is kept before it is checked, the order
// is named, and a number that could be used but is not goes back.
TEST_P(EWaybill, WhatTheServiceAnswersIsCheckedBeforeAnythingIsKept)
{
    const Json trades = Json::array({addOrder(0)});
    const QString tid = TidAt(0);
    const struct {
        const char *fault;
        O outcome;
        QString detail;
        int givenBack;   // cancel calls
    } cases[] = {
        {"code-newline", O::Refused, QStringLiteral("电子面单服务返回的面单号无效:753100000001\\n753100000001"), 0},
        {"code-tab", O::Refused, QStringLiteral("电子面单服务返回的面单号无效:753100000001\\t1"), 0},
        {"code-html", O::Refused, QStringLiteral("电子面单服务返回的面单号无效:<b>753100000001</b>"), 0},
        {"code-300", O::Refused, QStringLiteral("电子面单服务返回的面单号无效:") + QString(40, u'7') + QStringLiteral("…(共300个字符)"), 0},
        {"foreign-object", O::Refused,
         QStringLiteral("电子面单服务返回的面单不是本订单的(9") + tid + QStringLiteral(")(多取的面单号753100000001已取消)"), 1},
        {"print-not-json", O::Refused, QStringLiteral("电子面单服务返回的打印数据无法识别,面单号753100000001已退回"), 1},
        {"two-modules", O::Taken, QStringLiteral("(多取的面单号753100000002已取消)"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        exec(QStringLiteral("delete from t_ewaybill"));
        exec(QStringLiteral("delete from t_express"));
        exec(QStringLiteral("update t_taoorderform set FExpress_No=''"));
        Shop shop(WriteShop(dir, trades), {QStringLiteral("--waybill-fault"), QString::fromLatin1(c.fault)});
        const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0}));
        EXPECT_EQ(r.lines[0].outcome, c.outcome) << r.Summary().toStdString();
        EXPECT_EQ(r.lines[0].detail, c.detail);
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.cancel").size(), size_t(c.givenBack));
        if (c.outcome == O::Refused) {
            EXPECT_TRUE(r.Summary().startsWith(QStringLiteral("订单号:") + tid + QStringLiteral(" 取号失败,错误:") + c.detail));
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill")), 0);
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_express")), 0);
            EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(tid)), QString());
        } else {
            EXPECT_EQ(r.lines[0].waybillCode, QStringLiteral("753100000001"));
            // One number stays live at the platform: the one the order holds.
            const QList<TWaybillCode> live = QueryWaybillCodesByTrade(caller(shop), tid);
            ASSERT_EQ(live.size(), 1);
            EXPECT_EQ(live[0].waybillCode, r.lines[0].waybillCode);
        }
    }
}

// A number the platform answers that another order holds already (an electronic one, or typed)
// is said in words, not by the unique key's SQL, and nothing is written.
TEST_P(EWaybill, ANumberAnotherOrderHoldsIsRefusedInWords)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1)})));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    const QString next = QStringLiteral("753100000001");   // the stand-in's first 中通 number
    const QString held[] = {
        QStringLiteral("insert into t_ewaybill(tid,trade_order_list,cp_code,FExpress_Name,waybill_code,state) values(")
            + db::QuotedStr(TidAt(1)) + u',' + db::QuotedStr(TidAt(1)) + QStringLiteral(",'ZTO','中通快递',") + db::QuotedStr(next)
            + QStringLiteral(",1)"),
        QStringLiteral("update t_taoorderform set FExpress_Name='中通快递',FExpress_No=") + db::QuotedStr(next)
            + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(1)),
    };
    for (const QString &sql : held) {
        exec(QStringLiteral("delete from t_ewaybill"));
        exec(QStringLiteral("update t_taoorderform set FExpress_No=''"));
        exec(sql);
        const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(zto, {0}));
        EXPECT_FALSE(r.failed) << r.Summary().toStdString();
        EXPECT_EQ(r.lines[0].outcome, O::Refused);
        EXPECT_EQ(r.lines[0].detail, QStringLiteral("电子面单服务返回的面单号") + next + QStringLiteral("已属于订单") + TidAt(1)
                                         + QStringLiteral(",未保存"));
        EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(0))), QString());
        EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where tid=") + db::QuotedStr(TidAt(0))), 0);
    }
}

// The stand-in's 中通 warehouse branch without a sending address is offered, named, and refused
// before anything is asked; a quantity past any real one reads as unknown, not as a rounded number.
TEST_P(EWaybill, ABranchWithoutAnAddressIsShownAndRefusedAndAnAbsurdBalanceIsNotGuessed)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0)})), {QStringLiteral("--waybill-fault"), QStringLiteral("branch-no-address"),
                                                          QStringLiteral("--waybill-fault"), QStringLiteral("huge-balance")});
    const QList<TWaybillSubscription> subs = SearchWaybillSubscriptions(conn(), caller(shop));
    ASSERT_EQ(subs.size(), 5);
    EXPECT_EQ(subs[1].Caption(), QStringLiteral("中通快递 · 杭州余杭分部 · 无发货地址 · 余量 未知"));
    EXPECT_EQ(subs[0].branch.quantity, -1);
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subs[1], {0}));
    EXPECT_EQ(r.lines[0].outcome, O::Refused);
    EXPECT_EQ(r.lines[0].detail, QStringLiteral("网点杭州余杭分部没有发货地址,请先在电子面单平台为网点设置发货地址"));
    EXPECT_TRUE(RequestsOf(shop, "cainiao.waybill.ii.get").empty());
}

// A number taken but never saved is found at the platform by the next 取号, whichever courier it
// chooses: the same courier keeps it without a new number, another one is refused with it named.
TEST_P(EWaybill, ANumberLeftUnsavedIsFoundWhicheverCourierIsAsked)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0)})));
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_first before insert on t_ewaybill begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_first before insert on t_ewaybill for each row signal sqlstate '45000' set message_text='refused'"));
    const TEWaybillResult lost = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0}));
    ASSERT_EQ(lost.lines[0].outcome, O::NotSaved);
    const QString code = lost.lines[0].waybillCode;
    exec(QStringLiteral("drop trigger refuse_first"));

    const TEWaybillResult yto = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("YTO")), {0}));
    EXPECT_EQ(yto.lines[0].outcome, O::Refused);
    EXPECT_EQ(yto.lines[0].detail, QStringLiteral("平台上已有中通快递面单号") + code + QStringLiteral(",请选该快递公司取号找回"));
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.get").size(), 1u);

    const TEWaybillResult zto = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0}));
    EXPECT_EQ(zto.lines[0].outcome, O::Taken);
    EXPECT_EQ(zto.lines[0].waybillCode, code);
    EXPECT_EQ(zto.numbersRecovered, 1);
    EXPECT_EQ(zto.numbersTaken, 0);
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.get").size(), 1u);
    EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(0))), code);
}

// A typed or pre-printed number is never overwritten by 取号; orders whose parcels hold
// electronic numbers are not merged into one parcel (one of the numbers would ship unused).
TEST_P(EWaybill, ATypedNumberIsNeverOverwrittenAndNumberedParcelsAreNotMerged)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1), addOrder(2)})));
    exec(QStringLiteral("update t_taoorderform set FExpress_Name='中通快递',FExpress_No='751000000000' where tid=") + db::QuotedStr(TidAt(0)));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0, 1, 2}));
    EXPECT_EQ(r.lines[0].outcome, O::Skipped);
    EXPECT_TRUE(r.Summary().contains(QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 已有快递单号751000000000,未取号")))
        << r.Summary().toStdString();
    EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(0))), QStringLiteral("751000000000"));
    EXPECT_EQ(r.count(O::Taken), 2);
    EXPECT_EQ(RequestsOf(shop, "cainiao.waybill.ii.get").size(), 2u);

    TSaleOutSource merge;
    merge.focusedTid = TidAt(1);
    merge.focusedBuyer = QStringLiteral("tb买家1");
    merge.focusedExpress = QStringLiteral("中通快递");
    for (int i : {1, 2})
        merge.rows << TSaleOutRow{TidAt(i), merge.focusedBuyer, merge.focusedExpress};
    const QString refusal = QStringLiteral("订单号:") + TidAt(2) + QStringLiteral("已有电子面单") + r.lines[2].waybillCode
                            + QStringLiteral(",合并出货会多出一个有效的面单号。\n\r请先在电子面单窗口取消该面单号!");
    const TOutcome checked = CheckSaleOutSelection(desk(), merge);
    EXPECT_EQ(checked.status, TOutcome::Status::Refused);
    EXPECT_EQ(checked.text, refusal);
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), merge);
    EXPECT_EQ(made.outcome.text, refusal);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FIsMoreSend=1")), 0);
}

// What changes between the platform's answer and the write is found under the lock: an order
// deleted, a number another desk wrote, a number typed. The number just taken goes back.
TEST_P(EWaybill, WhatChangesBetweenAskingAndWritingIsCheckedAgainUnderTheLock)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1), addOrder(2)})));
    const TWaybillSubscription zto = subscription(shop, QStringLiteral("ZTO"));
    QString meanwhile;
    const TTopCaller call = [&](const QString &m, const QStringList &items) {
        TTopAnswer a = shop.call(m, items);
        if (m == QStringLiteral("cainiao.waybill.ii.get") && !meanwhile.isEmpty()) {
            exec(meanwhile);
            meanwhile.clear();
        }
        return a;
    };
    const struct {
        const char *name;
        QString sql;
        O outcome;
        QString code;     // the number the order ends with
        QString detail;   // before the note of the number given back
    } cases[] = {
        {"deleted", QStringLiteral("delete from t_taoorderform where tid=") + db::QuotedStr(TidAt(0)), O::Skipped, QString(),
         QStringLiteral("订单已删除")},
        {"another desk", QStringLiteral("insert into t_ewaybill(tid,trade_order_list,cp_code,FExpress_Name,waybill_code,state) values(")
                             + db::QuotedStr(TidAt(1)) + u',' + db::QuotedStr(TidAt(1)) + QStringLiteral(",'ZTO','中通快递','759999999999',1)"),
         O::Kept, QStringLiteral("759999999999"), QString()},
        {"typed", QStringLiteral("update t_taoorderform set FExpress_No='751000000009' where tid=") + db::QuotedStr(TidAt(2)), O::Skipped,
         QString(), QStringLiteral("已有快递单号751000000009")},
    };
    for (int i = 0; i < 3; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        meanwhile = c.sql;
        const size_t cancels = RequestsOf(shop, "cainiao.waybill.ii.cancel").size();
        const TEWaybillResult r = TakeEWaybills(desk(), call, request(zto, {i}));
        ASSERT_EQ(RequestsOf(shop, "cainiao.waybill.ii.cancel").size(), cancels + 1);
        const std::string taken = RequestsOf(shop, "cainiao.waybill.ii.cancel").back()["params"].value("waybill_code", "");
        EXPECT_EQ(r.lines[0].outcome, c.outcome);
        EXPECT_EQ(r.lines[0].waybillCode, c.code);
        EXPECT_EQ(r.lines[0].detail, c.detail + QStringLiteral("(多取的面单号") + QString::fromStdString(taken) + QStringLiteral("已取消)"));
        EXPECT_EQ(r.lines[0].raced, c.outcome == O::Kept);
        EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where waybill_code=") + db::QuotedStr(QString::fromStdString(taken))), 0);
        EXPECT_TRUE(QueryWaybillCodesByTrade(caller(shop), TidAt(i)).isEmpty());
    }
}

// A receiver moved after the number was taken: the save says the label's routing is the old
// address's and offers to give the number back and take a new one.
TEST_P(EWaybill, AReceiverMovedAfterNumberingIsOfferedANewNumber)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0)})));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {0}));
    ASSERT_EQ(r.count(O::Taken), 1);
    const QString old = r.lines[0].waybillCode;
    const QString fid = value(QStringLiteral("select FID from t_taoorderform where tid=") + db::QuotedStr(TidAt(0)));
    const auto renumber = [&](const QString &tid) { return RenumberEWaybill(desk(), caller(shop), tid, ShopSender()); };

    // Another name or telephone leaves the routing as it is.
    const TOutcome renamed = SaveReceiverPanel(conn(), fid, {{QStringLiteral("receiver_name"), QStringLiteral("李四")}}, renumber);
    EXPECT_TRUE(renamed.done());
    EXPECT_TRUE(renamed.text.isEmpty());

    const TPanelValues moved{{QStringLiteral("receiver_state"), QStringLiteral("湖北省")},
                             {QStringLiteral("receiver_city"), QStringLiteral("宜昌市")},
                             {QStringLiteral("receiver_district"), QStringLiteral("西陵区")},
                             {QStringLiteral("receiver_address"), QStringLiteral("夷陵大道 1 号")}};
    const TOutcome warned = SaveReceiverPanel(conn(), fid, moved);
    EXPECT_EQ(warned.kind, TOutcome::Kind::Warning);
    EXPECT_TRUE(warned.text.contains(old));
    exec(QStringLiteral("update t_taoorderform set receiver_city='武汉市' where tid=") + db::QuotedStr(TidAt(0)));

    const TOutcome asked = SaveReceiverPanel(conn(), fid, moved, renumber);
    ASSERT_TRUE(asked.asks());
    EXPECT_EQ(asked.text, QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 已有电子面单") + old
                              + QStringLiteral(",面单上的大头笔和三段码是按原收件地址分配的。\n是否取消该面单号并按新地址重新取号?"));
    const TOutcome done = asked.onYes();
    ASSERT_TRUE(done.done()) << done.text.toStdString();
    const QString now = value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(TidAt(0)));
    EXPECT_NE(now, old);
    EXPECT_EQ(done.text, QStringLiteral("订单号:") + TidAt(0) + QStringLiteral(" 原面单号") + old + QStringLiteral("已取消,新面单号") + now
                             + QStringLiteral(",请重新打印面单"));
    TEWaybillRecord record;
    ASSERT_TRUE(FindEWaybill(conn(), TidAt(0), &record));
    EXPECT_EQ(ParseWaybillRouting(record.printData).sortation, QStringLiteral("宜昌 西陵"));
    const QList<TWaybillCode> live = QueryWaybillCodesByTrade(caller(shop), TidAt(0));
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].waybillCode, now);
}

// One call at a time on a run's client: a second call made while one is on its way (a window's
// event loop runs meanwhile) is refused and sends nothing.
TEST(TaobaoCallsOneAtATime, ASecondCallWhileOneIsOnItsWayIsRefused)
{
    host::TaobaoAppSettings settings;
    TTaobaoCalls calls(settings, TCallWait::InCaller);
    QStringList sent;
    QString refusal;
    calls.SetTransport([&](const QString &method, const QStringList &) {
        sent << method;
        if (method == QStringLiteral("cainiao.waybill.ii.cancel")) {
            try {
                calls.Call(QStringLiteral("cainiao.waybill.ii.get"), {});
            } catch (const std::runtime_error &e) {
                refusal = QString::fromStdString(e.what());
            }
        }
        return TTopAnswer{};
    });
    calls.Call(QStringLiteral("cainiao.waybill.ii.cancel"), {});
    EXPECT_EQ(refusal, QStringLiteral("上一个淘宝请求尚未完成，请稍后再试"));
    calls.Call(QStringLiteral("cainiao.waybill.ii.search"), {});
    EXPECT_EQ(sent, (QStringList{QStringLiteral("cainiao.waybill.ii.cancel"), QStringLiteral("cainiao.waybill.ii.search")}));
}

// The cases that run on MariaDB alone (several desks share a MariaDB server).
class EWaybillOnMariaDb : public EWaybill {};

// Two desks take numbers for the same twenty orders at once (two processes, one stand-in). Each
// parcel ends with one number, held alike by its orders, its express record, both desks' answers
// and the platform; and the desks met on the parcels: a desk found the other's number written
// while it asked for its own.
TEST_P(EWaybillOnMariaDb, TwoDesksTakingNumbersForTheSameOrdersLeaveOneNumberAParcel)
{
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1, 0));   // packed with order 0
    QStringList tids{TidAt(0), TidAt(1)};
    for (int i = 2; i < 20; ++i) {
        trades.push_back(addOrder(i));
        tids << TidAt(i);
    }
    Shop shop(WriteShop(dir, trades));
    const QStringList args = QStringList{QStringLiteral("take"), QString::number(m_db->params.port),
                                         qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"), m_db->params.database,
                                         QStringLiteral("stdin"), shop.server.restEndpoint(), SharedCA().caFile(),
                                         QString::fromUtf8(kToken), QStringLiteral("ZTO")}
                             + tids;
    const QList<testing_support::DeskRun> desks =
        testing_support::RunDesks(QStringLiteral(VUZIV_BIN_DIR "/ewaybill_worker"), {args, args}, 120000);
    QMap<QString, QSet<QString>> numbersOfTid;
    int raced = 0;
    for (const testing_support::DeskRun &desk : desks) {
        EXPECT_EQ(desk.exitCode, 0) << desk.err.toStdString();
        EXPECT_EQ(desk.err, QString());
        EXPECT_EQ(desk.out.size(), 20);
        for (const QString &line : desk.out) {
            const QStringList parts = line.split(u' ');
            ASSERT_EQ(parts.size(), 4) << line.toStdString();
            const int outcome = parts[0].toInt();
            EXPECT_TRUE(outcome == int(O::Taken) || outcome == int(O::Kept)) << line.toStdString();
            numbersOfTid[parts[1]] << parts[2];
            raced += parts[3] == QLatin1String("1");
        }
    }
    RecordProperty("raced", raced);
    EXPECT_GT(raced, 0) << "the desks never met on a parcel";
    for (const QString &tid : tids) {
        ASSERT_EQ(numbersOfTid.value(tid).size(), 1) << tid.toStdString();
        const QString code = *numbersOfTid.value(tid).cbegin();
        EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(tid)), code);
        const QList<TWaybillCode> live = QueryWaybillCodesByTrade(caller(shop), tid);
        ASSERT_EQ(live.size(), 1) << tid.toStdString();
        EXPECT_EQ(live[0].waybillCode, code);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_ewaybill where state=1")), 19);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_express")), 19);
    EXPECT_EQ(subscription(shop, QStringLiteral("ZTO")).branch.quantity, 1000 - 19);
}

INSTANTIATE_TEST_SUITE_P(Db, EWaybill, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, EWaybillOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
