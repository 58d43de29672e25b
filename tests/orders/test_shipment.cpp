// Shipment to Taobao against the stand-in: the seller address book, the local checks, the status
// check and the send pass, with what lands locally and what the user is told.

#include "OrdersTestSupport.h"

#include "common/DBFun.h"
#include "express/WaybillNo.h"
#include "taobao/SellerAddress.h"
#include "fulfilment/Shipment.h"

#include "platform/db/Retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace testing_orders;

// A seller nick other than the logged-in one; the check pass refuses an order that carries it and
// names the logged-in seller in the message.
const QString kOtherSeller = QStringLiteral("小桥茶叶铺");
// Ends every line of a shipment summary, the stop reason included, so each expected summary
// appends it after every part.
const QString kEnd = QStringLiteral("\n\r");

QString tidAt(int i)
{
    return QString::number(kTidBase + i);
}

// The sample shop with the given trades, its first seller's address book replaced.
QString WriteShopWithBook(const QTemporaryDir &dir, const Json &trades, const Json &book, const Json &failures = Json::array())
{
    // Writes the normal sample shop, then reads its JSON back and swaps in the given book;
    // failures pass straight through to WriteShop. An open that fails throws, so the test errors
    // instead of running against the unchanged book.
    const QString path = WriteShop(dir, trades, failures);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the shop");
    Json data = Json::parse(f.readAll().toStdString());
    f.close();
    // Only the first seller's addresses are replaced; an empty array leaves that seller with no
    // address, which the add-address tests need.
    data["sellers"][0]["addresses"] = book;
    // Truncate so a shorter document leaves no tail of the old one in the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the shop");
    // The QFile closes when it goes out of scope at the return, so the write is complete before
    // the path reaches Shop.
    f.write(QByteArray::fromStdString(data.dump()));
    return path;
}

// The requests of one method in the stand-in's log, oldest first.
std::vector<nlohmann::json> requestsOf(const Shop &shop, const std::string &method)
{
    // Keeps the logged requests whose "method" matches; an entry without one reads as "" and never
    // matches.
    std::vector<nlohmann::json> out;
    for (const auto &r : shop.server.requests())
        if (r.value("method", "") == method)
            out.push_back(r);
    return out;
}

// A complete company record; the tests copy it and blank one field at a time to reach each
// refusal. The "&" in the address must arrive verbatim in the add request's addr parameter.
TSellerCompany company()
{
    TSellerCompany c;
    c.FContactMan = QStringLiteral("王建国");
    c.FAddress = QStringLiteral("文三路 478 号华星时代广场 A 座 1205 室 & 1206");
    c.FPostCode = QStringLiteral("310012");
    c.FTel = QStringLiteral("0571-88123456");
    c.FPhone = QStringLiteral("13905712345");
    c.FProvinceName = QStringLiteral("浙江省");
    c.FCityName = QStringLiteral("杭州市");
    c.FDistrictName = QStringLiteral("西湖区");
    return c;
}

// With a non-empty book the sender is the first address's id, and nothing is added.
TEST(SellerAddress, TheFirstAddressOfTheBookIsTheSender)
{
    QTemporaryDir dir;
    Shop shop(WriteShop(dir, Json::array()));
    auto call = [&](const QString &m, const QStringList &items) { return shop.call(m, items); };
    // The sample seller has two addresses: 50011 comes first.
    const TOutcomeWith<QString> contact = GetSenderContactID(call, company());
    // done() with empty outcome text means the run goes on and the user is told nothing.
    EXPECT_TRUE(contact.done());
    EXPECT_EQ(contact.value, QStringLiteral("50011"));
    EXPECT_TRUE(contact.outcome.text.isEmpty());
    EXPECT_TRUE(requestsOf(shop, "taobao.logistics.address.add").empty());
}

// An empty book makes GetSenderContactID add the company's address as the default at Taobao.
TEST(SellerAddress, AnEmptyBookGetsTheCompanyAddressAsTheDefault)
{
    QTemporaryDir dir;
    Shop shop(WriteShopWithBook(dir, Json::array(), Json::array()));
    auto call = [&](const QString &m, const QStringList &items) { return shop.call(m, items); };

    // The run that adds the address goes on without a contact id; the next run finds it.
    const TOutcomeWith<QString> first = GetSenderContactID(call, company());
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(first.outcome.text.isEmpty());
    EXPECT_EQ(first.value, QString());
    const auto added = requestsOf(shop, "taobao.logistics.address.add");
    ASSERT_EQ(added.size(), 1u);
    const auto &p = added[0]["params"];
    EXPECT_EQ(p.value("get_def", ""), "true");
    EXPECT_EQ(p.value("contact_name", ""), "王建国");
    EXPECT_EQ(p.value("province", ""), "浙江省");
    EXPECT_EQ(p.value("city", ""), "杭州市");
    EXPECT_EQ(p.value("country", ""), "西湖区");
    EXPECT_EQ(p.value("addr", ""), "文三路 478 号华星时代广场 A 座 1205 室 & 1206");
    EXPECT_EQ(p.value("zip_code", ""), "310012");
    EXPECT_EQ(p.value("phone", ""), "0571-88123456");
    EXPECT_EQ(p.value("mobile_phone", ""), "13905712345");
    const TOutcomeWith<QString> second = GetSenderContactID(call, company());
    EXPECT_TRUE(second.done());
    EXPECT_FALSE(second.value.isEmpty());
    EXPECT_EQ(requestsOf(shop, "taobao.logistics.address.add").size(), 1u);
}

// Each refusal ends the lookup with a message and sends no shipment.
TEST(SellerAddress, RefusalsStopBeforeAnythingIsSent)
{
    QTemporaryDir dir;
    Shop empty(WriteShopWithBook(dir, Json::array(), Json::array()));
    Shop failing(WriteShop(dir, Json::array()), {QStringLiteral("--fail-method"), QStringLiteral("taobao.logistics.address.search")});
    TSellerCompany noAddress = company(), noSender = company(), noPhones = company();
    // An address of blanks counts as empty, so it is checked after trimming.
    noAddress.FAddress = QStringLiteral("  ");
    noSender.FContactMan.clear();
    noPhones.FTel.clear();
    noPhones.FPhone.clear();
    struct Case {
        Shop *shop;
        TSellerCompany company;
        QString message;
        // The blank-address and blank-sender cases are refused locally with no add. The no-phones
        // case is refused by Taobao's answer to the add, so one add request reaches it.
        size_t adds;   // add requests that reached Taobao
    };
    const Case cases[] = {
        {&empty, noAddress, QStringLiteral("公司地址不能为空，请到公司信息设置："), 0},
        {&empty, noSender, QStringLiteral("寄件人不能为空，请到公司信息设置："), 0},
        {&empty, noPhones, QStringLiteral("新增卖家地址库失败：电话和手机至少填写一个"), 1},
        {&failing, company(), QStringLiteral("查询卖家地址库失败：淘宝服务暂时不可用，请稍后再试"), 0},
    };
    for (const Case &c : cases) {
        auto call = [&](const QString &m, const QStringList &items) { return c.shop->call(m, items); };
        // The empty shop serves three cases, so adds are counted as the difference from before
        // each case.
        const size_t before = requestsOf(*c.shop, "taobao.logistics.address.add").size();
        const TOutcome refused = GetSenderContactID(call, c.company).outcome;
        // Every refusal, the failed search included, is Refused with Information kind.
        EXPECT_EQ(refused.status, TOutcome::Status::Refused) << c.message.toStdString();
        EXPECT_EQ(refused.kind, TOutcome::Kind::Information);
        EXPECT_EQ(refused.text, c.message);
        EXPECT_EQ(requestsOf(*c.shop, "taobao.logistics.address.add").size() - before, c.adds) << c.message.toStdString();
    }
}

// Local orders and the same trades at the stand-in; the couriers of the sample shop.
class Shipment : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Fills fun for the connected backend's DBType; SendGoods receives it with the connection.
        InitDBFun(dm().DBType, fun);
        // SF accepts twelve digits, or SF followed by thirteen digits. number(i) matches the
        // second form, "SF123" fails it, and YTO stays unused, so it never matches.
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values"
                            "('505','SF','顺丰速运','^[0-9]{12}$|^SF[0-9]{13}$'),('101','YTO','圆通速递','^(YT)[0-9]{13}$')"));
    }
    // n trades waiting at Taobao and locally, each with SF and its own number.
    Json trades(int n)
    {
        Json list = Json::array();
        for (int i = 0; i < n; ++i) {
            list.push_back(MakeTrade(kTidBase + i, i, "2026-11-20 10:00:00"));
            // Local rows start unsent, waiting and without a send time, which is what kWaiting
            // reads back.
            exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,FExpress_Name,FExpress_No,FIsSendGood) values(")
                 + db::QuotedStr(tidAt(i)) + u',' + db::QuotedStr(QString::fromUtf8(kSeller))
                 + QStringLiteral(",'WAIT_SELLER_SEND_GOODS','顺丰速运',") + db::QuotedStr(number(i)) + QStringLiteral(",0)"));
        }
        return list;
    }
    // For i = 3 this gives "SF1000000000003": SF plus 13 digits, valid under the SF rule.
    static QString number(int i) { return QStringLiteral("SF10000000000%1").arg(i, 2, 10, QLatin1Char('0')); }
    // Orders already carrying company code "SF" and the logged-in seller, as the check pass would
    // return them, so SendGoods can be tried on its own.
    QList<TShipOrder> orders(std::initializer_list<int> which)
    {
        QList<TShipOrder> out;
        for (int i : which)
            out << TShipOrder{tidAt(i), QStringLiteral("顺丰速运"), number(i), QString::fromUtf8(kSeller), QStringLiteral("SF")};
        return out;
    }
    // FIsSendGood, status and whether a send time is set, of one order.
    QString state(int i)
    {
        db::TUniQuery q(&conn());
        // Reads "<missing>" whenever OpenSQL does not report exactly one row, so a lost row shows
        // in the comparison rather than crashing.
        if (OpenSQL(q, QStringLiteral("select FIsSendGood,status,FSend_Time from t_taoorderform where tid=") + db::QuotedStr(tidAt(i))) != 1)
            return QStringLiteral("<missing>");
        // A shipped order reads "1 WAIT_BUYER_CONFIRM_GOODS timed"; one marked from Taobao's
        // status alone ends in " -".
        return q.FieldByName(QStringLiteral("FIsSendGood")).AsString() + u' ' + q.FieldByName(QStringLiteral("status")).AsString()
               + (IsBlank(q.FieldByName(QStringLiteral("FSend_Time")).Value()) ? QStringLiteral(" -") : QStringLiteral(" timed"));
    }
    // Sends with contact id "50011", the sample seller's first address. A given caller replaces
    // the direct one entirely, so tests can intercept or break single requests.
    TShipResult send(Shop &shop, const QList<TShipOrder> &list, const TTopCaller &call = {})
    {
        return SendGoods(conn(), fun, list, QStringLiteral("50011"),
                         call ? call : TTopCaller([&](const QString &m, const QStringList &items) { return shop.call(m, items); }));
    }
    TDBFun fun;
    QTemporaryDir dir;
};

// Local state of an order still waiting to be shipped.
const QString kWaiting = QStringLiteral("0 WAIT_SELLER_SEND_GOODS -");
// Local state after a confirmed send: marked shipped, Taobao's next status, send time set.
const QString kSent = QStringLiteral("1 WAIT_BUYER_CONFIRM_GOODS timed");

// One bad order refuses the whole selection, even though the first order is good.
TEST_P(Shipment, TheCheckPassRefusesTheWholeSelection)
{
    trades(3);
    const QString seller = QString::fromUtf8(kSeller);
    // The company code is left empty, so the check pass has to fill it.
    auto order = [&](int i, const QString &company, const QString &no, const QString &nick) {
        return TShipOrder{tidAt(i), company, no, nick, QString()};
    };
    const TShipOrder good = order(0, QStringLiteral("顺丰速运"), number(0), seller);
    struct Case {
        TShipOrder second;
        QString message;
    };
    const Case cases[] = {
        {order(1, QStringLiteral("顺丰速运"), QStringLiteral(" "), seller), QStringLiteral(" 快递单号未填写,发货失败!")},
        {order(1, QString(), number(1), seller), QStringLiteral(" 快递公司未填写,发货失败!")},
        // The message names the seller who logged in.
        {order(1, QStringLiteral("顺丰速运"), number(1), kOtherSeller), QStringLiteral(" 卖家不是登陆用户") + seller + QStringLiteral(",发货失败!")},
        {order(1, QStringLiteral("顺丰速运"), QStringLiteral("SF123"), seller), QStringLiteral(" 快递单号填写有误,发货失败!")},
    };
    for (const Case &c : cases) {
        // The validator looks the number up against the courier's pattern in t_taologisticscompany
        // on the test connection.
        const TOutcomeWith<QList<TShipOrder>> refused = CheckShipOrders({good, c.second}, seller, [this](const QString &t, const QString &c, const QString &n) { return GetValidExpNO(conn(), t, c, n); });
        EXPECT_EQ(refused.outcome.status, TOutcome::Status::Refused);
        EXPECT_EQ(refused.outcome.kind, TOutcome::Kind::Information);
        EXPECT_EQ(refused.outcome.text, QStringLiteral("订单号:") + tidAt(1) + c.message);
        // A refusal returns no orders, so the caller has nothing to send.
        EXPECT_TRUE(refused.value.isEmpty());
    }

    // Passing orders get their Taobao code; a company Taobao does not know is "其他".
    const TOutcomeWith<QList<TShipOrder>> passed =
        CheckShipOrders({good, order(1, QStringLiteral("顺丰速运"), QStringLiteral("SF1234567890123"), seller),
                         order(2, QStringLiteral("本地快递"), QStringLiteral("X-1"), seller)},
                        seller, [this](const QString &t, const QString &c, const QString &n) { return GetValidExpNO(conn(), t, c, n); });
    // "本地快递" is not in the courier table, so it gets code "其他" and its number "X-1" passes
    // unchecked.
    ASSERT_TRUE(passed.done());
    const QList<TShipOrder> &checked = passed.value;
    ASSERT_EQ(checked.size(), 3);
    EXPECT_EQ(checked[0].companyCode, QStringLiteral("SF"));
    EXPECT_EQ(checked[1].companyCode, QStringLiteral("SF"));
    EXPECT_EQ(checked[2].companyCode, QStringLiteral("其他"));
}

TEST_P(Shipment, SendsRefusalsAndClosedTradesOfOneRun)
{
    Json list = trades(4);
    // The fourth trade was closed at Taobao since the download.
    list[3]["status"] = "TRADE_CLOSED";
    const Json failures = Json::array({{{"method", "taobao.logistics.offline.send"}, {"tid", kTidBase + 1},
                                        {"error", {{"code", 15}, {"sub_code", "isv.logistics-offline-service-error:B30"},
                                                   {"sub_msg", "买家已申请退款,不能发货"}}}}});
    Shop shop(WriteShop(dir, list, failures));
    std::vector<TShipProgress> seen;
    // A progress callback that returns true lets the run continue after every order.
    const TShipResult r = SendGoods(conn(), fun, orders({0, 1, 2, 3}), QStringLiteral("50011"),
                                    [&](const QString &m, const QStringList &items) { return shop.call(m, items); },
                                    [&](const TShipProgress &p) {
                                        seen.push_back(p);
                                        return true;
                                    });
    // The summary groups lines by outcome, not by selection: sent (0, 2), then the refused send
    // (1), then the closed trade (3).
    EXPECT_EQ(r.Summary(), QStringLiteral("订单号:") + tidAt(0) + QStringLiteral(" 发货成功!") + kEnd + QStringLiteral("订单号:") + tidAt(2)
                               + QStringLiteral(" 发货成功!") + kEnd + QStringLiteral("订单号:") + tidAt(1)
                               + QStringLiteral(" 发货失败,错误:买家已申请退款,不能发货") + kEnd + QStringLiteral("订单号:") + tidAt(3)
                               + QStringLiteral(" 淘宝交易状态为TRADE_CLOSED,未发货") + kEnd);
    EXPECT_TRUE(r.stopReason.isEmpty());
    // Every order gets a progress call, the closed one too, and order counts from 1, so the fourth
    // reports order 4 of 4.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].order, 4);
    EXPECT_EQ(seen[3].total, 4);
    EXPECT_EQ(seen[3].tid, tidAt(3));

    EXPECT_EQ(state(0), kSent);
    EXPECT_EQ(state(1), kWaiting);
    EXPECT_EQ(state(2), kSent);
    // Marked with Taobao's status, without a send time.
    EXPECT_EQ(state(3), QStringLiteral("1 TRADE_CLOSED -"));

    // One send per order tried, each with its own company code, number and the sender.
    const auto sends = requestsOf(shop, "taobao.logistics.offline.send");
    // The closed trade is never sent, so sends k = 0, 1, 2 line up with trades 0, 1, 2.
    ASSERT_EQ(sends.size(), 3u);
    for (size_t k = 0; k < sends.size(); ++k) {
        const int i = int(k);
        const auto &p = sends[k]["params"];
        EXPECT_EQ(p.value("tid", ""), tidAt(i).toStdString());
        EXPECT_EQ(p.value("out_sid", ""), number(i).toStdString());
        EXPECT_EQ(p.value("company_code", ""), "SF");
        EXPECT_EQ(p.value("sender_id", ""), "50011");
        EXPECT_EQ(p.value("cancel_id", ""), "50011");
    }
    // Each order's status is checked at Taobao first, the closed one included.
    EXPECT_EQ(requestsOf(shop, "taobao.trade.get").size(), 4u);
}

TEST_P(Shipment, ASendTaobaoDoesNotConfirmIsReportedAndNotWritten)
{
    Shop shop(WriteShop(dir, trades(2)));
    const TShipResult r = send(shop, orders({0, 1}), [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send") && items.contains(QStringLiteral("&tid=") + tidAt(0))) {
            TTopAnswer a;
            a.text = QStringLiteral(R"({"logistics_offline_send_response":{"shipping":{"is_success":false}}})");
            a.json = ParseString(a.text);
            return a;
        }
        return shop.call(m, items);
    });
    // An unconfirmed send writes nothing locally, and the next order is still tried.
    EXPECT_EQ(state(0), kWaiting);
    EXPECT_EQ(state(1), kSent);
    EXPECT_EQ(r.Summary(), QStringLiteral("订单号:") + tidAt(1) + QStringLiteral(" 发货成功!") + kEnd + QStringLiteral("订单号:") + tidAt(0)
                               + QStringLiteral(" 发货失败,错误:淘宝未确认发货") + kEnd);
}

TEST_P(Shipment, ATransportFailureStopsAfterTheCurrentOrderAndARerunSendsNothingTwice)
{
    Shop shop(WriteShop(dir, trades(3)));
    // Taobao takes the second send, but its answer never arrives.
    int sends = 0;
    auto breaking = [&](const QString &m, const QStringList &items) {
        TTopAnswer a = shop.call(m, items);
        if (m == QStringLiteral("taobao.logistics.offline.send") && ++sends == 2)
            throw net::HttpError(QStringLiteral("https://127.0.0.1/router/rest: connection reset"), net::HttpError::Kind::Transport);
        return a;
    };
    const TShipResult r = send(shop, orders({0, 1, 2}), breaking);
    // A thrown transport error marks the whole result failed and stops the run after the current
    // order.
    EXPECT_TRUE(r.failed);
    // The stop reason comes first, then sent, unknown (the lost answer) and never tried.
    EXPECT_EQ(r.Summary(), QStringLiteral("发货中止,网络错误:https://127.0.0.1/router/rest: connection reset") + kEnd
                               + QStringLiteral("订单号:") + tidAt(0) + QStringLiteral(" 发货成功!") + kEnd + QStringLiteral("订单号:")
                               + tidAt(1) + QStringLiteral(" 发货结果未知,再次发货时先向淘宝核对状态") + kEnd + QStringLiteral("订单号:")
                               + tidAt(2) + QStringLiteral(" 未发货") + kEnd);
    EXPECT_EQ(state(0), kSent);
    EXPECT_EQ(state(1), kWaiting);
    EXPECT_EQ(state(2), kWaiting);
    EXPECT_EQ(requestsOf(shop, "taobao.logistics.offline.send").size(), 2u);

    // The same selection again: the second is found shipped at Taobao and only marked.
    const TShipResult again = send(shop, orders({0, 1, 2}));
    EXPECT_EQ(again.count(TShipLine::Outcome::Sent), 1);
    EXPECT_EQ(again.count(TShipLine::Outcome::NotWaiting), 2);
    EXPECT_EQ(state(1), QStringLiteral("1 WAIT_BUYER_CONFIRM_GOODS -"));
    EXPECT_EQ(state(2), kSent);
    std::vector<std::string> sentTids;
    for (const auto &req : requestsOf(shop, "taobao.logistics.offline.send"))
        sentTids.push_back(req["params"].value("tid", ""));
    // Across both runs Taobao receives each trade's send exactly once.
    EXPECT_EQ(sentTids, (std::vector<std::string>{tidAt(0).toStdString(), tidAt(1).toStdString(), tidAt(2).toStdString()}));
}

TEST_P(Shipment, ARefusedStatusCheckOrACancelStopsTheRun)
{
    // The status check of the second trade fails with an expired session, which is a refusal and
    // not a transport failure.
    const Json failures = Json::array({{{"method", "taobao.trade.get"}, {"tid", kTidBase + 1},
                                        {"error", {{"code", 27}, {"sub_msg", "SessionKey非法或已过期"}}}}});
    Shop shop(WriteShop(dir, trades(3), failures));
    const TShipResult r = send(shop, orders({0, 1, 2}));
    // The refused check stops the run at the second order; it and every later order read "未发货".
    EXPECT_EQ(r.Summary(), QStringLiteral("查询发货订单失败：SessionKey非法或已过期") + kEnd + QStringLiteral("订单号:") + tidAt(0)
                               + QStringLiteral(" 发货成功!") + kEnd + QStringLiteral("订单号:") + tidAt(1) + QStringLiteral(" 未发货")
                               + kEnd + QStringLiteral("订单号:") + tidAt(2) + QStringLiteral(" 未发货") + kEnd);
    // A refused status check does not count as failed, unlike a thrown error.
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(state(0), kSent);
    EXPECT_EQ(state(2), kWaiting);

    // Cancelled before the third order.
    const TShipResult c = SendGoods(conn(), fun, orders({2}), QString(),
                                    [&](const QString &m, const QStringList &items) { return shop.call(m, items); },
                                    [](const TShipProgress &) { return false; });
    // A progress callback that returns false cancels before the only order is sent. The empty
    // contact id is never used.
    EXPECT_EQ(c.Summary(), QStringLiteral("已取消，其余订单未发货") + kEnd + QStringLiteral("订单号:") + tidAt(2) + QStringLiteral(" 未发货") + kEnd);
    // Still the single send from the first run: neither the cancel nor the refusal sent anything.
    EXPECT_EQ(requestsOf(shop, "taobao.logistics.offline.send").size(), 1u);

    // A failure that is no network's is not called one.
    const TShipResult f = send(shop, orders({2}), [](const QString &, const QStringList &) -> TTopAnswer {
        // An exception that is not net::HttpError stops the run, and its text is reported as "错误"
        // rather than "网络错误".
        throw std::logic_error("no data module");
    });
    EXPECT_TRUE(f.failed);
    EXPECT_EQ(f.Summary(), QStringLiteral("发货中止,错误:no data module") + kEnd + QStringLiteral("订单号:") + tidAt(2) + QStringLiteral(" 未发货") + kEnd);
}

TEST_P(Shipment, AnAcceptedSendIsReportedWhenItsLocalWriteFails)
{
    // The second trade was closed at Taobao: its local mark fails the same way.
    Json list = trades(2);
    list[1]["status"] = "TRADE_CLOSED";
    Shop shop(WriteShop(dir, list));
    // Each backend gets a trigger in its own syntax, and both abort every update of
    // t_taoorderform, so all local marks fail.
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_send before update on t_taoorderform begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_send before update on t_taoorderform for each row "
                            "signal sqlstate '45000' set message_text='refused'"));
    const TShipResult r = send(shop, orders({0, 1}));
    // Taobao's answer still decides each line; only the note about the unsaved local record is
    // added.
    EXPECT_EQ(r.Summary(), QStringLiteral("订单号:") + tidAt(0) + QStringLiteral(" 发货成功!(本地记录未保存,请刷新后核对)") + kEnd
                               + QStringLiteral("订单号:") + tidAt(1)
                               + QStringLiteral(" 淘宝交易状态为TRADE_CLOSED,未发货(本地记录未保存,请刷新后核对)") + kEnd);
    EXPECT_EQ(state(0), kWaiting);
    EXPECT_EQ(state(1), kWaiting);
}

// The cases that run on MariaDB alone (row locks are MariaDB's).
class ShipmentOnMariaDb : public Shipment {};

TEST_P(ShipmentOnMariaDb, AMarkThatMeetsAnotherDesksLockIsWrittenOnceTheLockIsGone)
{
    Shop shop(WriteShop(dir, trades(1)));
    // Another desk holds the trade's row for a second and a half; this desk waits one second
    // for a lock before the server gives up.
    std::promise<void> locked;
    // This thread plays another desk: it updates the trade's row in an open transaction and holds
    // the lock 1.5 s before committing.
    std::thread other([&, params = m_db->params] {
        db::TUniConnection c;
        c.Open(params);
        c.StartTransaction();
        c.ExecDirect(QStringLiteral("update t_taoorderform set seller_memo='另一台' where tid=") + db::QuotedStr(tidAt(0)));
        // Set only after the update, so the main thread sends only once the row is really locked.
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        c.Commit();
    });
    locked.get_future().wait();
    // One second is shorter than the 1.5 s hold, so the first local mark times out and must be
    // retried.
    conn().ExecDirect(QStringLiteral("set session innodb_lock_wait_timeout=1"));
    const long long before = db::GuardedRetries();
    const TShipResult r = send(shop, orders({0}));
    // Joined before checking, so the other desk's commit is done and the thread is never left
    // running.
    other.join();
    EXPECT_EQ(r.Summary(), QStringLiteral("订单号:") + tidAt(0) + QStringLiteral(" 发货成功!") + kEnd);
    EXPECT_EQ(state(0), kSent);
    // The retry counter rising shows the mark went through the guarded retry, not a single wait.
    EXPECT_GT(db::GuardedRetries(), before);
}

// The general cases run against every backend that testing_support::Backends() returns.
INSTANTIATE_TEST_SUITE_P(Db, Shipment, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
// The lock case runs on MariaDB alone.
INSTANTIATE_TEST_SUITE_P(Db, ShipmentOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
