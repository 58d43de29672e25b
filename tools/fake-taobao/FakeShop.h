#pragma once
// The shop behind the Taobao stand-in: sellers, trades, logistics companies and address books
// in memory, seeded from a JSON data file, and the answers of the OAuth pages, the token
// endpoint and the REST router. Independent of the HTTP server that carries it.

#include "FakeWaybill.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fake {

using Json = nlohmann::ordered_json;
using Params = std::multimap<std::string, std::string>;

struct Reply {
    int status = 200;
    std::string contentType = "application/json;charset=UTF-8";
    std::string body;
    std::string location;   // set for a redirect
};

struct Options {
    bool fixedDates = false;                 // keep the data file's dates as they are
    std::set<std::string> failMethods;       // these methods answer a service error
    std::set<std::string> failTids;          // calls naming these trades answer a service error
    std::set<std::string> nonJsonMethods;    // these methods answer an HTML page instead of JSON
    int delayMs = 0;                         // wait before each REST answer
    std::map<std::string, long long> waybillQuantities;   // electronic waybills left per branch of a courier
    std::set<std::string> waybillFaults;                  // misbehaviours of the waybill service (FakeWaybill.h)
    std::string logFile;
    // Trade changes on a schedule ("changes" of the data file come on top): each one is made at
    // the first request after `after` seconds from the start.
    std::vector<Json> changes;
};

// The kinds of change the stand-in can make to a trade, as a buyer, Taobao or the seller's
// phone would: pay, refund_asked, refund_agreed, refund_refused, close, address, shipped.
bool isChangeKind(const std::string &kind);

class Shop {
public:
    explicit Shop(Options options);
    // Reads the data file; throws std::runtime_error with the reason.
    void load(const std::string &dataFile);

    Reply authorize(const Params &params);        // GET /authorize
    Reply grant(const Params &params);            // GET /authorize/grant (the "授权" button)
    Reply token(const Params &params);            // POST /token
    Reply rest(const Params &params);             // GET or POST /router/rest
    // POST /change: one change made at once (tid, kind, optional oid, modified, receiver_*,
    // out_sid, company_code); answers the trade's new status and modified time.
    Reply change(const Params &params);

    // Appends one line to the request log (secrets are masked).
    // peerPort: the client's port, so a log shows which calls shared a connection.
    void logCall(const std::string &path, const Params &params, int peerPort = 0);

private:
    struct Seller {
        Json user;            // the user record of taobao.user.seller.get
        std::string nick;
        std::string userId;
        std::vector<Json> addresses;
    };
    struct Grant {
        size_t seller;
        std::string redirectUri;
    };

    Reply restLocked(const Params &params);
    Reply sellerGet(size_t seller, const Params &params);
    Reply tradesSoldGet(size_t seller, const Params &params);
    Reply tradesIncrementGet(size_t seller, const Params &params);
    // Makes a change to a trade (see isChangeKind); the reason when it cannot.
    std::optional<std::string> applyChange(const Json &change);
    void applyDueChanges();
    Reply tradeGet(size_t seller, const Params &params);
    Reply companiesGet(const Params &params);
    Reply offlineSend(size_t seller, const Params &params);
    Reply addressSearch(size_t seller);
    Reply addressAdd(size_t seller, const Params &params);

    Json *findTrade(size_t seller, const std::string &tid);
    void indexTrades();
    int statusCode(const Json &trade);
    void restatus(const Json *trade);   // a call changed the trade's "status": the index follows
    std::string newRequestId();
    void shiftDates(Json &data);

    Options m_options;
    Waybills m_waybills{m_options.waybillQuantities, m_options.waybillFaults};
    std::mutex m_mutex;
    std::map<std::string, int> m_methodCalls;   // authorised calls of each method so far
    std::string m_appKey, m_appSecret, m_appName;
    std::vector<Seller> m_sellers;
    Json m_trades = Json::array();
    // The trades indexed once at load: each seller's, newest first (by "created" as written,
    // the order of the data file among equals), with "created" read as a time and "status" as a
    // number (m_statusNames); and by tid. A call that changes a trade's status calls restatus.
    struct Listed {
        size_t trade;
        bool hasCreated;
        long long createdMs;
        int status;   // index into m_statusNames; -1 when the trade has no status text
    };
    std::vector<std::string> m_statusNames;
    std::vector<std::vector<Listed>> m_listed;   // per seller
    std::unordered_map<std::string, std::vector<size_t>> m_byTid;
    Json m_companies = Json::array();
    std::vector<Json> m_failures;
    std::vector<Json> m_schedule;   // changes not made yet, each with "after" in seconds
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::map<std::string, size_t> m_tokens;    // access token -> seller
    std::map<std::string, Grant> m_codes;      // authorisation code -> grant, used once
    long long m_nextContactId = 1;
    unsigned long long m_requestCounter = 0;
    std::mutex m_logMutex;
    std::ofstream m_log;
};

std::optional<std::string> param(const Params &params, const std::string &key);
// "a,b,orders.c" -> the set of names; "orders.c" also adds "orders." + "c".
std::set<std::string> splitFields(const std::string &fields);

} // namespace fake
