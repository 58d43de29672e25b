#pragma once
// A Taobao stand-in with a shop of our own making, and the calls of the order tests through it.

#include "../taobao/FakeTaobaoServer.h"
#include "tests/support/TestDb.h"
#include "taobao/cvTaobaoFun.h"

#include "platform/net/HttpClient.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace testing_orders {

using Json = nlohmann::ordered_json;

inline constexpr const char *kSeller = "博士软件旗舰店";
inline constexpr const char *kToken = "6201demo0seller0one0000000000000000000001";
// 19-digit trade ids next to each other: they differ in the last digits only.
inline constexpr unsigned long long kTidBase = 3981204557002122900ULL;

// A trade of the seller with 1 to 3 lines; every line's oid starts with its trade's id.
inline Json MakeTrade(unsigned long long tid, int index, const std::string &created, const std::string &status = "WAIT_SELLER_SEND_GOODS")
{
    Json t = {{"tid", tid}, {"sid", std::to_string(tid)}, {"num", 1}, {"num_iid", 520001002}, {"title", "进销存"},
              {"type", "fixed"}, {"status", status}, {"seller_nick", kSeller}, {"buyer_nick", "tb买家" + std::to_string(index)},
              {"created", created}, {"modified", created}, {"payment", "10.00"}, {"total_fee", "10.00"},
              {"discount_fee", "0.00"}, {"adjust_fee", "0.00"}, {"post_fee", "5.00"}, {"received_payment", "0.00"},
              {"price", "10.00"}, {"cod_fee", "0.00"}, {"cod_status", "NEW_CREATED"}, {"shipping_type", "express"},
              {"point_fee", 0}, {"buyer_obtain_point_fee", 0}, {"seller_rate", false}, {"buyer_rate", false},
              {"pic_path", "https://img.example.com/1.jpg"}, {"receiver_name", "收货人" + std::to_string(index)},
              {"receiver_state", "浙江省"}, {"receiver_city", "杭州市"}, {"receiver_district", "西湖区"},
              {"receiver_address", "文三路" + std::to_string(index) + "号"}, {"receiver_zip", "310000"},
              {"receiver_mobile", "13800000000"}, {"receiver_phone", ""}, {"buyer_message", ""}, {"seller_memo", ""},
              {"pay_time", created}, {"end_time", ""}};
    Json orders = Json::array();
    for (int k = 0; k < 1 + index % 3; ++k)
        orders.push_back({{"oid", std::to_string(tid) + std::to_string(k)}, {"num", 1}, {"payment", "10.00"},
                          {"refund_status", "NO_REFUND"}, {"seller_type", "B"}, {"seller_rate", false}, {"buyer_rate", false},
                          {"status", status}, {"num_iid", 520001002}, {"adjust_fee", "0.00"}, {"pic_path", ""},
                          {"total_fee", "10.00"}, {"discount_fee", "0.00"}, {"title", "商品" + std::to_string(k)},
                          {"price", "10.00"}, {"sku_properties_name", "颜色:白"}, {"outer_iid", "P" + std::to_string(k)}});
    t["orders"] = orders;
    return t;
}

// The sample shop's application, sellers and companies with the given trades and failures.
inline QString WriteShop(const QTemporaryDir &dir, const Json &trades, const Json &failures = Json::array())
{
    QFile in(QStringLiteral(VUZIV_SOURCE_DIR "/resources/fake-taobao/sample-shop.json"));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("sample shop missing");
    Json data = Json::parse(in.readAll().toStdString());
    data["trades"] = trades;
    data["failures"] = failures;
    const QString path = dir.filePath(QStringLiteral("shop.json"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the shop");
    out.write(QByteArray::fromStdString(data.dump()));
    return path;
}

// The test CA is made once: the script takes a while.
inline const testing_taobao::TestCA &SharedCA()
{
    static testing_taobao::TestCA ca;
    return ca;
}

// The stand-in over HTTPS and a client that trusts it.
struct Shop {
    explicit Shop(const QString &dataFile, const QStringList &extra = {})
        : server(testing_taobao::FakeTaobaoServer::Config{&SharedCA(), dataFile, extra, true})
    {
        net::HttpOptions o;
        o.caBundle = SharedCA().caFile();
        http = std::make_unique<net::THttpClient>(o);
    }
    TTopAnswer call(const QString &method, const QStringList &items)
    {
        TTopContext c;
        c.restEndpoint = server.restEndpoint();
        c.accessToken = QString::fromUtf8(kToken);
        c.http = http.get();
        return CallTop(c, method, items);
    }
    testing_taobao::FakeTaobaoServer server;
    std::unique_ptr<net::THttpClient> http;
};

// An answer as the call form makes it of the JSON Taobao sent, for a scripted caller.
inline TTopAnswer answerOf(const QByteArray &json)
{
    TTopAnswer a;
    a.text = QString::fromUtf8(json);
    a.json = ParseString(json);
    a.errorCode = GetErrorCode(a.json);
    return a;
}

} // namespace testing_orders
