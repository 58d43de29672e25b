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
//
// Faults (--waybill-fault NAME, each a way the platform has been seen to answer):
//   cancel-answers-cancelled  a cancel takes the number back and answers "面单号已取消"
//   cancel-answer-lost        a cancel takes the number back; its answer never arrives readable
//   code-newline, code-tab, code-html, code-300
//                             a new number is answered with a line break, a tab, HTML around it,
//                             or as 300 digits (the number issued is the plain one)
//   foreign-object            each module names an object that was not asked for
//   two-modules               each object gets a second, freshly issued number in a second module
//   print-not-json            print data is plain text, not JSON
//   branch-no-address         中通's warehouse branch has no sending address
//   huge-balance              every branch's quantity is answered as 2^63
// An answer that "never arrives readable" is {"__unreadable__": true}: the shop answers an HTML
// error page for it.

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

using Json = nlohmann::ordered_json;
using Params = std::multimap<std::string, std::string>;

class Waybills {
public:
    // quantities: numbers left per branch of a courier ("ZTO" -> 10); others keep their default.
    explicit Waybills(std::map<std::string, long long> quantities = {}, std::set<std::string> faults = {});
    // Whether NAME is one of the fault names above.
    static bool knownFault(const std::string &name);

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

    bool fault(const char *name) const { return m_faults.count(name) > 0; }
    // A new number as the faults answer it.
    std::string answered(const std::string &code) const;

    std::map<std::string, long long> m_quantities;
    std::set<std::string> m_faults;
    std::map<std::string, std::vector<Subscription>> m_bySeller;   // seller user_id -> subscriptions
    std::map<std::string, Issued> m_issued;                        // waybill code -> what it was given for
    std::map<std::string, std::string> m_byOrder;                  // seller|cp|trades -> active code
    std::map<std::string, unsigned long long> m_counters;          // cp -> last serial handed out
};

} // namespace fake
