#pragma once
// The platform's electronic waybill service in the stand-in: each seller's subscriptions to
// 中通, 圆通, 韵达 and 顺丰 (branches with sending addresses and numbers left), numbers in each
// courier's own pattern with routing texts (大头笔, 三段码) in plain print data, a number given
// back, the numbers of a trade. Refusals: no subscription for the courier, no numbers left, a
// sending address that is none of the subscription's, a receiver the courier does not reach.
//
//   cainiao.waybill.ii.search, cainiao.waybill.ii.get, cainiao.waybill.ii.cancel,
//   cainiao.waybill.ii.query.by.tradecode
//
// The same trades asked for again with the same courier get the number they already have (as
// the platform does), so a client whose answer was lost asks again without wasting a number.

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace fake {

using Json = nlohmann::ordered_json;
using Params = std::multimap<std::string, std::string>;

class Waybills {
public:
    // quantities: numbers left per branch of a courier ("ZTO" -> 10); others keep their default.
    explicit Waybills(std::map<std::string, long long> quantities = {});

    static bool handles(const std::string &method);
    // The answer of one call for a seller (its taobao.user.seller.get record); rid is the
    // request id errors carry.
    Json answer(const std::string &method, const Json &sellerUser, const Params &params, const std::string &rid);

private:
    struct Address {
        std::string province, city, district, town, detail, id;
    };
    struct Branch {
        std::string code, name;
        long long quantity = 0, allocated = 0, cancelled = 0, printed = 0;
        Address address;
    };
    struct Subscription {
        std::string cpCode;
        int cpType = 2;
        std::vector<Branch> branches;
    };
    struct Issued {
        std::string seller, cpCode, branch, orderKey, printData;
        std::vector<std::string> trades;
        bool active = true;
    };

    std::vector<Subscription> &subscriptionsOf(const Json &sellerUser);
    Json search(const Json &sellerUser, const Params &params);
    Json get(const Json &sellerUser, const Params &params, const std::string &rid);
    Json cancel(const Json &sellerUser, const Params &params, const std::string &rid);
    Json query(const Json &sellerUser, const Params &params, const std::string &rid);
    std::string nextNumber(const std::string &cpCode);

    std::map<std::string, long long> m_quantities;
    std::map<std::string, std::vector<Subscription>> m_bySeller;   // seller user_id -> subscriptions
    std::map<std::string, Issued> m_issued;                        // waybill code -> what it was given for
    std::map<std::string, std::string> m_byOrder;                  // seller|cp|trades -> active code
    std::map<std::string, unsigned long long> m_counters;          // cp -> last serial handed out
};

} // namespace fake
