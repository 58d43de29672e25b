/*
 * Runs a fake shop for an online-sales platform. It answers an authorisation flow (authorize,
 * grant, token), method-named REST calls for the seller that a token belongs to, and changes to
 * trades that are either scheduled or requested by hand. load must run first. It reads the app,
 * sellers, trades, companies, injected failures and scheduled changes from one JSON file, then
 * builds per-seller trade lists sorted newest first. Calls that change a trade edit its JSON in
 * place and then call restatus so that the index keeps the new status code. All shop state is
 * guarded by m_mutex; only the log uses m_logMutex.
 */
#include "FakeShop.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fake {

namespace {

// Every time this code reads or writes uses this format. Its fields are zero-padded and
// fixed-width, so two such texts compare in the same order as the times they hold.
const char *const kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Local wall-clock time in kTimeFormat. It stamps "modified", "consign_time", "modify_date" and
// each log line.
std::string now()
{
    return QDateTime::currentDateTime().toString(QString::fromLatin1(kTimeFormat)).toStdString();
}

// Gives nothing for a text that does not match the format exactly. For example, a date without its
// time part is refused. Callers use this both to validate parameters and to tell whether a trade
// has a readable time.
std::optional<QDateTime> parseTime(const std::string &text)
{
    const QDateTime t = QDateTime::fromString(QString::fromStdString(text), QString::fromLatin1(kTimeFormat));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Escapes the five characters that could close a double-quoted attribute or open a tag. Every
// value put into the HTML pages goes through this, both in text and in attributes.
std::string htmlEscape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Percent-encodes every byte except letters, digits and "-._~". For example, a space (0x20) gives
// c>>4 = 2 and c&15 = 0, so it becomes "%20". The loop takes unsigned bytes so that bytes at or
// above 0x80 index the table correctly and are valid input to isalnum.
std::string urlEncode(const std::string &s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Builds n lowercase hex digits from one process-wide generator, seeded once. Each digit takes the
// low four bits of one draw. Codes, tokens and request ids all come from here.
std::string randomHex(size_t n)
{
    static std::mt19937_64 rng{std::random_device{}()};
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += hex[rng() & 15];
    return s;
}

// Wraps a JSON value as a Reply with the default status and content type. The replace handler
// substitutes invalid UTF-8 in strings instead of throwing while dumping.
Reply json(const Json &j)
{
    Reply r;
    r.body = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return r;
}

// Builds the {"error_response": {...}} shape. sub_code and sub_msg are left out when empty, but
// request_id is always present.
Json errorBody(int code, const std::string &msg, const std::string &subCode, const std::string &subMsg,
               const std::string &requestId)
{
    Json e;
    e["code"] = code;
    e["msg"] = msg;
    if (!subCode.empty())
        e["sub_code"] = subCode;
    if (!subMsg.empty())
        e["sub_msg"] = subMsg;
    e["request_id"] = requestId;
    return Json{{"error_response", e}};
}

// Keeps the members named in fields; "orders" is kept whole when named, or with the members
// named as "orders.x", and wrapped the way Taobao wraps lists.
Json filterTrade(const Json &trade, const std::set<std::string> &fields)
{
    Json out = Json::object();
    for (auto it = trade.begin(); it != trade.end(); ++it) {
        // Orders are skipped here and handled below, because a field list can ask for them whole
        // or only some of their members.
        if (it.key() == "orders")
            continue;
        if (fields.count(it.key()))
            out[it.key()] = it.value();
    }
    std::set<std::string> orderFields;
    // Turns each "orders.x" name into x. For example, "tid,orders.oid,orders.title" gives the
    // order fields {oid, title}.
    for (const auto &f : fields)
        if (f.rfind("orders.", 0) == 0)
            orderFields.insert(f.substr(7));
    // Naming "orders" outright takes priority: each order is copied whole and any "orders.x" names
    // are ignored.
    const bool allOrders = fields.count("orders") > 0;
    if ((allOrders || !orderFields.empty()) && trade.contains("orders")) {
        Json list = Json::array();
        for (const auto &order : trade["orders"]) {
            if (allOrders) {
                list.push_back(order);
                continue;
            }
            Json o = Json::object();
            for (auto it = order.begin(); it != order.end(); ++it)
                if (orderFields.count(it.key()))
                    o[it.key()] = it.value();
            list.push_back(o);
        }
        // Output has the shape {"orders":{"order":[...]}}. A trade without "orders" gets no such
        // member, even when it was asked for.
        out["orders"] = Json{{"order", list}};
    }
    return out;
}

// Keeps only the top-level members named in fields. A named member that the record lacks is not
// added.
Json filterMembers(const Json &record, const std::set<std::string> &fields)
{
    Json out = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it)
        if (fields.count(it.key()))
            out[it.key()] = it.value();
    return out;
}

// Ids may be stored as strings or as integers. Integers are rendered as decimal text, so tid 123
// and "123" match. Null, floating-point or missing values give empty text, which callers treat as
// no id.
std::string idText(const Json &v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.dump();
    return std::string();
}

// The single statuses accepted by the status parameter of the trade queries. The group names
// ALL_WAIT_PAY and ALL_CLOSED are handled separately.
const std::set<std::string> kTradeStatuses = {
    "TRADE_NO_CREATE_PAY", "WAIT_BUYER_PAY", "SELLER_CONSIGNED_PART", "WAIT_SELLER_SEND_GOODS",
    "WAIT_BUYER_CONFIRM_GOODS", "TRADE_BUYER_SIGNED", "TRADE_FINISHED", "TRADE_CLOSED",
    "TRADE_CLOSED_BY_TAOBAO", "PAY_PENDING", "WAIT_PRE_AUTH_CONFIRM"};

} // namespace

// Returns nothing only when the key is absent. A key that is present with an empty value returns
// empty text, and several callers then check for empty themselves.
std::optional<std::string> param(const Params &params, const std::string &key)
{
    const auto it = params.find(key);
    if (it == params.end())
        return std::nullopt;
    return it->second;
}

// Splits on commas and drops empty pieces; duplicates merge in the set. Spaces are not trimmed, so
// "tid, status" yields " status".
std::set<std::string> splitFields(const std::string &fields)
{
    std::set<std::string> out;
    std::stringstream ss(fields);
    std::string f;
    while (std::getline(ss, f, ','))
        if (!f.empty())
            out.insert(f);
    return out;
}

// Opens the log file for appending and throws if it cannot be opened. With no log file configured,
// logCall writes nothing.
Shop::Shop(Options options) : m_options(std::move(options))
{
    if (!m_options.logFile.empty()) {
        m_log.open(m_options.logFile, std::ios::app);
        if (!m_log)
            throw std::runtime_error("cannot open the log file " + m_options.logFile);
    }
}

// Throws runtime_error for an unreadable file or invalid JSON. The at() calls throw the JSON
// library's exception when "app", "key", "secret", "sellers", a seller's "user", "nick" or
// "user_id" is missing.
void Shop::load(const std::string &dataFile)
{
    std::ifstream in(dataFile);
    if (!in)
        throw std::runtime_error("cannot read the data file " + dataFile);
    Json data;
    try {
        data = Json::parse(in);
    } catch (const std::exception &e) {
        throw std::runtime_error("the data file " + dataFile + " is not valid JSON: " + e.what());
    }
    const Json &app = data.at("app");
    m_appKey = app.at("key").get<std::string>();
    m_appSecret = app.at("secret").get<std::string>();
    m_appName = app.value("name", std::string("Taobao application"));
    // Dates are shifted before indexTrades, because the index stores parsed "created" times.
    if (!m_options.fixedDates)
        shiftDates(data);
    for (const auto &s : data.at("sellers")) {
        Seller seller;
        seller.user = s.at("user");
        seller.nick = seller.user.at("nick").get<std::string>();
        seller.userId = idText(seller.user.at("user_id"));
        for (const auto &a : s.value("addresses", Json::array())) {
            seller.addresses.push_back(a);
            // Keeps the next contact id above every one loaded. For example, books with ids 3 and
            // 7 leave it at 8 or higher, so addresses added later never repeat an id.
            m_nextContactId = std::max(m_nextContactId, a.value("contact_id", 0LL) + 1);
        }
        // A preset token maps to the seller's position in m_sellers. A seller without one can only
        // be reached through the authorisation flow.
        if (s.contains("access_token"))
            m_tokens[s["access_token"].get<std::string>()] = m_sellers.size();
        m_sellers.push_back(std::move(seller));
    }
    // Listed entries and m_byTid refer to trades by position in this array, so it must not be
    // reordered once indexTrades has run.
    m_trades = data.value("trades", Json::array());
    m_companies = data.value("logistics_companies", Json::array());
    for (const auto &f : data.value("failures", Json::array()))
        m_failures.push_back(f);
    indexTrades();
    // Changes passed in the options come first, then those from the data file. Every one of them
    // must have a known kind and a non-empty tid, or load throws.
    m_schedule = m_options.changes;
    for (const auto &c : data.value("changes", Json::array()))
        m_schedule.push_back(c);
    for (const auto &c : m_schedule)
        if (!isChangeKind(c.value("kind", std::string())) || idText(c.value("tid", Json())).empty())
            throw std::runtime_error("a change needs a known kind and a tid: " + c.dump());
    // Time zero for each change's "after" delay, in seconds.
    m_started = std::chrono::steady_clock::now();
}

// Reading a date-time is slow (time zone rules), and a download asks for every page of the same
// selection: each trade's time is read once here and each seller's list sorted once, so that a
// page is a walk over a sorted list. Nothing a call changes ("status", "modified") is indexed;
// "created" and "seller_nick" never change.
void Shop::indexTrades()
{
    // One list per seller, rebuilt from scratch. m_statusNames is cleared too, because statusCode
    // refills it as the trades are read.
    m_listed.assign(m_sellers.size(), {});
    m_byTid.clear();
    m_statusNames.clear();
    // A multimap, because two sellers may share a nick. Such a trade is then listed for each of
    // them.
    std::multimap<std::string, size_t> sellersOf;
    for (size_t s = 0; s < m_sellers.size(); ++s)
        sellersOf.emplace(m_sellers[s].nick, s);
    for (size_t i = 0; i < m_trades.size(); ++i) {
        const Json &t = m_trades[i];
        // Several trades may share a tid; findTrade chooses among them by seller.
        m_byTid[idText(t.value("tid", Json()))].push_back(i);
        const auto [from, to] = sellersOf.equal_range(t.value("seller_nick", std::string()));
        // A trade whose seller_nick matches no seller is still found by tid, but no list holds it.
        if (from == to)
            continue;
        // hasCreated is false when "created" is missing or unreadable. A query with a created
        // range then leaves that trade out.
        const auto created = parseTime(t.value("created", std::string()));
        const int status = statusCode(t);
        for (auto s = from; s != to; ++s)
            m_listed[s->second].push_back({i, bool(created), created ? created->toMSecsSinceEpoch() : 0, status});
    }
    // Newest first, as Taobao lists them.
    for (auto &list : m_listed)
        std::stable_sort(list.begin(), list.end(), [this](const Listed &a, const Listed &b) {
            return m_trades[a.trade].value("created", std::string()) > m_trades[b.trade].value("created", std::string());
        });
}

// Moves every trade time by whole days so that the data's "relative_to" day becomes today:
// the sample shop then always has recent orders.
void Shop::shiftDates(Json &data)
{
    // Without "relative_to", every time is kept as written.
    if (!data.contains("relative_to"))
        return;
    const auto base = parseTime(data["relative_to"].get<std::string>());
    if (!base)
        throw std::runtime_error("relative_to is not a date-time");
    // Counts whole calendar days from the relative_to day to today, ignoring the time of day. For
    // example, a relative_to ten days back moves every time ten days later. A future relative_to
    // gives a negative shift.
    const qint64 days = base->date().daysTo(QDate::currentDate());
    auto shift = [days](Json &record) {
        // Only these five keys move. Non-string or unreadable values are left as they are.
        // Addresses and the changes' own "modified" values are not shifted.
        for (const char *key : {"created", "modified", "pay_time", "end_time", "consign_time"}) {
            if (!record.contains(key) || !record[key].is_string())
                continue;
            if (const auto t = parseTime(record[key].get<std::string>()))
                record[key] = t->addDays(days).toString(QString::fromLatin1(kTimeFormat)).toStdString();
        }
    };
    for (auto &trade : data["trades"]) {
        shift(trade);
        if (trade.contains("orders"))
            for (auto &order : trade["orders"])
                shift(order);
    }
}

// Interns the status text as an index into m_statusNames, appending any text not seen before.
// Returns -1 when "status" is missing or not a string. The small integer lets tradesSoldGet test a
// status with one vector lookup.
int Shop::statusCode(const Json &trade)
{
    const auto st = trade.find("status");
    if (st == trade.end() || !st->is_string())
        return -1;
    const std::string &text = st->get_ref<const std::string &>();
    const auto known = std::find(m_statusNames.begin(), m_statusNames.end(), text);
    if (known != m_statusNames.end())
        return int(known - m_statusNames.begin());
    m_statusNames.push_back(text);
    return int(m_statusNames.size()) - 1;
}

// After a trade's status changes, this recomputes its code and writes it into every Listed entry
// for that trade, in every seller's list, since a trade can be listed more than once. Entries are
// matched by address, so trade must point into m_trades.
void Shop::restatus(const Json *trade)
{
    const int status = statusCode(*trade);
    for (auto &list : m_listed)
        for (Listed &l : list)
            if (&m_trades[l.trade] == trade)
                l.status = status;
}

// The counter in hex followed by eight random digits. For example, the 26th call starts with "1a".
// The counter keeps ids distinct within one run.
std::string Shop::newRequestId()
{
    std::ostringstream s;
    s << std::hex << ++m_requestCounter << randomHex(8);
    return s.str();
}

// Writes one JSON line per call, and only when a log file is open. The method is also copied to
// the top level so lines can be searched by it.
void Shop::logCall(const std::string &path, const Params &params, int peerPort)
{
    if (!m_log.is_open())
        return;
    static const std::set<std::string> secret = {"client_secret", "access_token", "session", "refresh_token", "sign"};
    Json line;
    line["time"] = now();
    line["path"] = path;
    if (peerPort > 0)
        line["peer_port"] = peerPort;
    Json p = Json::object();
    for (const auto &[k, v] : params)
        p[k] = secret.count(k) ? (v.empty() ? std::string() : std::string("***")) : v;
    if (const auto m = param(params, "method"))
        line["method"] = *m;
    line["params"] = p;
    // Only the write itself is locked; building the line touches no shared state.
    std::lock_guard lock(m_logMutex);
    m_log << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    // Flushed after each line, so the file holds every call even if the process stops abruptly.
    m_log.flush();
}

namespace {

// Only a web address may receive the code: a "javascript:" or "data:" address would run in the
// authorisation page's origin.
bool webAddress(const std::string &uri)
{
    // The scheme is every character before the first ':', lowercased. A uri with no ':' becomes
    // all scheme with nothing after it, and is refused.
    std::string scheme;
    for (const char c : uri) {
        if (c == ':')
            break;
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string rest = uri.size() > scheme.size() ? uri.substr(scheme.size()) : std::string();
    return (scheme == "http" || scheme == "https") && rest.rfind("://", 0) == 0 && rest.size() > 3;
}

} // namespace

// Checks client_id, response_type, a non-empty redirect and then its scheme, in that order; the
// first failure gives a 400 page. On success it serves a GET form to /authorize/grant. The form
// carries client_id, redirect_uri and, only when given, state as hidden fields, plus a choice of
// seller by index, which grant reads back.
Reply Shop::authorize(const Params &params)
{
    std::lock_guard lock(m_mutex);
    Reply r;
    r.contentType = "text/html;charset=UTF-8";
    const std::string clientId = param(params, "client_id").value_or("");
    const std::string redirect = param(params, "redirect_uri").value_or("");
    const std::string responseType = param(params, "response_type").value_or("");
    auto errorPage = [&](const std::string &text) {
        r.status = 400;
        r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>授权失败</title></head><body>"
                 "<h1 id=\"error\">授权失败</h1><p>" + htmlEscape(text) + "</p></body></html>";
        return r;
    };
    if (clientId != m_appKey)
        return errorPage("应用不存在 (client_id " + clientId + ")");
    if (responseType != "code")
        return errorPage("response_type 必须是 code");
    if (redirect.empty())
        return errorPage("缺少 redirect_uri");
    if (!webAddress(redirect))
        return errorPage("redirect_uri 必须是 http 或 https 地址");

    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>淘宝授权</title></head><body>"
                       "<h1>淘宝开放平台 授权</h1><p>应用 <b id=\"app\">" + htmlEscape(m_appName) +
                       "</b> 申请访问您的店铺数据。</p>"
                       "<form id=\"grant\" method=\"get\" action=\"/authorize/grant\">"
                       "<input type=\"hidden\" name=\"client_id\" value=\"" + htmlEscape(clientId) + "\">"
                       "<input type=\"hidden\" name=\"redirect_uri\" value=\"" + htmlEscape(redirect) + "\">";
    if (const auto state = param(params, "state"))
        page += "<input type=\"hidden\" name=\"state\" value=\"" + htmlEscape(*state) + "\">";
    page += "<label>卖家账号 <select id=\"seller\" name=\"seller\">";
    for (size_t i = 0; i < m_sellers.size(); ++i)
        page += "<option value=\"" + std::to_string(i) + "\">" + htmlEscape(m_sellers[i].nick) + "</option>";
    page += "</select></label> <button id=\"authorize\" type=\"submit\">授权</button></form></body></html>";
    r.body = page;
    return r;
}

// Checks client_id and the redirect again, because this address can be called without the form. A
// missing seller means "0", the first seller. Text that stoul cannot read is set to the seller
// count, which the range check then refuses.
Reply Shop::grant(const Params &params)
{
    std::lock_guard lock(m_mutex);
    Reply r;
    r.contentType = "text/html;charset=UTF-8";
    const std::string clientId = param(params, "client_id").value_or("");
    const std::string redirect = param(params, "redirect_uri").value_or("");
    size_t seller = 0;
    try {
        seller = std::stoul(param(params, "seller").value_or("0"));
    } catch (...) {
        seller = m_sellers.size();
    }
    if (clientId != m_appKey || !webAddress(redirect) || seller >= m_sellers.size()) {
        r.status = 400;
        r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><h1 id=\"error\">授权失败</h1></body></html>";
        return r;
    }
    // The code remembers both the seller and the redirect, so that token can require the same
    // redirect_uri.
    const std::string code = randomHex(24);
    m_codes[code] = Grant{seller, redirect};
    std::string location = redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "code=" + code;
    if (const auto state = param(params, "state"))
        location += "&state=" + urlEncode(*state);
    r.status = 302;
    r.location = location;
    r.body = "<html><body><a href=\"" + htmlEscape(location) + "\">continue</a></body></html>";
    return r;
}

Reply Shop::token(const Params &params)
{
    std::lock_guard lock(m_mutex);
    // Errors come back as JSON without "access_token", with status 200 as the client expects.
    auto error = [](const std::string &code, const std::string &text) {
        return json(Json{{"error", code}, {"error_description", text}});
    };
    // The client_id and the client_secret must both match the loaded app.
    if (param(params, "client_id").value_or("") != m_appKey || param(params, "client_secret").value_or("") != m_appSecret)
        return error("invalid_client", "client_id or client_secret is wrong");
    if (param(params, "grant_type").value_or("") != "authorization_code")
        return error("unsupported_grant_type", "grant_type must be authorization_code");
    // Codes are single-use: they are erased both on success and on a redirect mismatch, so
    // exchanging a code a second time gives invalid_grant.
    const auto it = m_codes.find(param(params, "code").value_or(""));
    if (it == m_codes.end())
        return error("invalid_grant", "the authorization code is unknown or used");
    if (param(params, "redirect_uri").value_or("") != it->second.redirectUri) {
        m_codes.erase(it);
        return error("invalid_grant", "redirect_uri does not match the authorisation");
    }
    const size_t seller = it->second.seller;
    m_codes.erase(it);
    // Only the access token is recorded. Nothing here removes it from m_tokens, so the lifetimes
    // in the answer are not enforced. The refresh token is returned but not stored.
    const std::string token = "6201" + randomHex(36);
    m_tokens[token] = seller;
    Json answer;
    answer["access_token"] = token;
    answer["token_type"] = "Bearer";
    answer["expires_in"] = 86400;
    answer["refresh_token"] = "6202" + randomHex(36);
    answer["re_expires_in"] = 2592000;
    answer["taobao_user_id"] = m_sellers[seller].userId;
    answer["taobao_user_nick"] = m_sellers[seller].nick;
    return json(answer);
}

// The delay is taken before locking, so a slow call does not hold up the others. Changes that are
// due are applied before the answer, so a call sees every change whose time has come.
Reply Shop::rest(const Params &params)
{
    if (m_options.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.delayMs));
    std::lock_guard lock(m_mutex);
    applyDueChanges();
    return restLocked(params);
}

Reply Shop::restLocked(const Params &params)
{
    // A request id is drawn first, so the counter also advances for calls that are refused.
    const std::string rid = newRequestId();
    const auto method = param(params, "method");
    if (!method || method->empty())
        return json(errorBody(21, "Missing Method", "isv.missing-method", "缺少方法名参数", rid));
    static const std::set<std::string> known = {
        "taobao.user.seller.get", "taobao.trades.sold.get", "taobao.trades.sold.increment.get", "taobao.trade.get", "taobao.logistics.companies.get",
        "taobao.logistics.offline.send", "taobao.logistics.address.search", "taobao.logistics.address.add"};
    if (!known.count(*method) && !Waybills::handles(*method))
        return json(errorBody(22, "Invalid Method", "isv.invalid-method", "不存在的方法名:" + *method, rid));
    // The platform takes the token under either name; TOP's own clients send "session".
    auto token = param(params, "access_token");
    // access_token wins; session is used when access_token is absent or empty.
    if (!token || token->empty())
        token = param(params, "session");
    if (!token || token->empty())
        return json(errorBody(26, "Missing Session", "isv.missing-session", "缺少授权令牌 session 或 access_token", rid));
    const auto who = m_tokens.find(*token);
    if (who == m_tokens.end())
        return json(errorBody(27, "Invalid session", "invalid-sessionkey", "SessionKey非法或已过期", rid));
    const size_t seller = who->second;
    // Counts only calls whose token was accepted, before any non-JSON or failure injection. A
    // failure with "call": 2 therefore matches the second such call of that method.
    const int call = ++m_methodCalls[*method];   // 1 for the first call of the method

    // Methods configured this way get an HTML gateway page in place of JSON.
    if (m_options.nonJsonMethods.count(*method)) {
        Reply r;
        r.contentType = "text/html;charset=UTF-8";
        r.body = "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>";
        return r;
    }
    const std::string tid = param(params, "tid").value_or("");
    // Failures configured by method or tid in the options give a generic error 15. Otherwise the
    // first m_failures entry whose present keys all match is used: method, tid compared as text,
    // page_no (an absent parameter counts as "1"), and call number.
    auto injected = [&]() -> std::optional<Json> {
        if (m_options.failMethods.count(*method) || (!tid.empty() && m_options.failTids.count(tid)))
            return errorBody(15, "Remote service error", "isp.remote-service-error", "淘宝服务暂时不可用，请稍后再试", rid);
        for (const auto &f : m_failures) {
            if (f.contains("method") && f["method"].get<std::string>() != *method)
                continue;
            if (f.contains("tid") && idText(f["tid"]) != tid)
                continue;
            if (f.contains("page_no") && idText(f["page_no"]) != param(params, "page_no").value_or("1"))
                continue;
            if (f.contains("call") && f["call"].get<int>() != call)
                continue;
            const Json &e = f.at("error");
            return errorBody(e.value("code", 15), e.value("msg", std::string("Remote service error")),
                             e.value("sub_code", std::string()), e.value("sub_msg", std::string()), rid);
        }
        return std::nullopt;
    }();
    if (injected)
        return json(*injected);

    if (Waybills::handles(*method)) {
        const Json answer = m_waybills.answer(*method, m_sellers[seller].user, params, rid);
        // An answer marked "__unreadable__" becomes an HTML timeout page instead of JSON.
        if (answer.contains("__unreadable__")) {
            Reply r;
            r.contentType = "text/html;charset=UTF-8";
            r.body = "<html><head><title>504 Gateway Timeout</title></head><body><h1>504 Gateway Timeout</h1></body></html>";
            return r;
        }
        return json(answer);
    }
    if (*method == "taobao.user.seller.get") return sellerGet(seller, params);
    if (*method == "taobao.trades.sold.get") return tradesSoldGet(seller, params);
    if (*method == "taobao.trades.sold.increment.get") return tradesIncrementGet(seller, params);
    if (*method == "taobao.trade.get") return tradeGet(seller, params);
    if (*method == "taobao.logistics.companies.get") return companiesGet(params);
    if (*method == "taobao.logistics.offline.send") return offlineSend(seller, params);
    if (*method == "taobao.logistics.address.search") return addressSearch(seller);
    // Of the known methods, only taobao.logistics.address.add is left at this point.
    return addressAdd(seller, params);
}

namespace {

// Error 40 names the parameter in both msg and sub_code.
Json missing(const std::string &name, const std::string &rid)
{
    return errorBody(40, "Missing required arguments:" + name, "isv.missing-parameter:" + name,
                     "缺少必选参数:" + name, rid);
}

// The value of a text that is a decimal integer and nothing else (a sign allowed); nothing for
// anything else, trailing letters and numbers beyond long included.
std::optional<long> wholeNumber(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    // errno is reset so that an ERANGE left over from earlier cannot refuse this text.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol skips leading spaces, so " 12" is refused by hand. "12abc" stops at 'a', short of the
    // end, and is refused too.
    if (errno == ERANGE || end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    return v;
}

// Error 41, with the parameter name in msg and sub_code and the reason as sub_msg.
Json invalid(const std::string &name, const std::string &why, const std::string &rid)
{
    return errorBody(41, "Invalid arguments:" + name, "isv.invalid-parameter:" + name, why, rid);
}

} // namespace

// Fields are required. The answer is the seller's "user" record with only the named members kept.
Reply Shop::sellerGet(size_t seller, const Params &params)
{
    const auto fields = param(params, "fields");
    if (!fields || fields->empty())
        return json(missing("fields", newRequestId()));
    return json(Json{{"user_seller_get_response", {{"user", filterMembers(m_sellers[seller].user, splitFields(*fields))}}}});
}

namespace {

// What taobao.trades.sold.get and taobao.trades.sold.increment.get share: fields, status and
// paging, each checked on its own so that an error names the right parameter.
struct TradeQuery {
    std::set<std::string> fields;
    std::set<std::string> statuses;   // empty: every status
    // Defaults when the parameter is absent or empty: page 1, 40 trades per page.
    long pageNo = 1, pageSize = 40;
    bool useHasNext = false;
};

// Returns the error body for the first bad parameter, with q then only partly filled; returns
// nothing when all are good. An empty status, page_no or page_size counts as absent. use_has_next
// is on only for exactly "true".
std::optional<Json> readTradeQuery(const Params &params, const std::string &rid, TradeQuery &q)
{
    const auto fieldsText = param(params, "fields");
    if (!fieldsText || fieldsText->empty())
        return missing("fields", rid);
    q.fields = splitFields(*fieldsText);
    if (const auto s = param(params, "status"); s && !s->empty()) {
        // Each group name stands for two statuses; any other value must be one of kTradeStatuses.
        if (*s == "ALL_WAIT_PAY")
            q.statuses = {"WAIT_BUYER_PAY", "TRADE_NO_CREATE_PAY"};
        else if (*s == "ALL_CLOSED")
            q.statuses = {"TRADE_CLOSED", "TRADE_CLOSED_BY_TAOBAO"};
        else if (kTradeStatuses.count(*s))
            q.statuses = {*s};
        else
            return invalid("status", "交易状态不正确:" + *s, rid);
    }
    // "12abc" is no 12.
    if (const auto s = param(params, "page_no"); s && !s->empty()) {
        const auto n = wholeNumber(*s);
        if (!n)
            return invalid("page_no", "page_no 必须是整数", rid);
        if (*n < 1)
            return invalid("page_no", "page_no 必须大于 0", rid);
        q.pageNo = *n;
    }
    if (const auto s = param(params, "page_size"); s && !s->empty()) {
        const auto n = wholeNumber(*s);
        if (!n)
            return invalid("page_size", "page_size 必须是整数", rid);
        if (*n < 1 || *n > 100)
            return invalid("page_size", "page_size 的范围是 1 到 100", rid);
        q.pageSize = *n;
    }
    q.useHasNext = param(params, "use_has_next").value_or("") == "true";
    return std::nullopt;
}

// One page of a selection under the response's name.
Json tradePage(const std::vector<const Json *> &selection, const TradeQuery &q, const char *response)
{
    // A page past the end is empty; the offset is computed only when it exists, so that a huge
    // page_no cannot wrap round to the first page.
    const size_t pageSize = size_t(q.pageSize);
    // Rounds up. For example, 95 trades at 40 a page make 3 pages. Page 3 starts at 80 and holds
    // trades 80 to 94, while page 4 starts at 95 and is empty.
    const size_t pages = (selection.size() + pageSize - 1) / pageSize;
    // readTradeQuery guarantees pageNo is at least 1, so pageNo - 1 cannot go negative.
    const size_t first = size_t(q.pageNo) <= pages ? size_t(q.pageNo - 1) * pageSize : selection.size();
    Json page = Json::array();
    for (size_t i = first; i < selection.size() && i < first + pageSize; ++i)
        page.push_back(filterTrade(*selection[i], q.fields));
    Json body = Json::object();
    // An empty page has no "trades" member at all.
    if (!page.empty())
        body["trades"] = Json{{"trade", page}};
    // For 95 trades at 40 a page: on page 2, 40 + 40 = 80 < 95 gives true; on page 3, 80 + 40 =
    // 120 gives false. total_results counts the whole selection, not the page.
    if (q.useHasNext)
        body["has_next"] = first + pageSize < selection.size();
    else
        body["total_results"] = selection.size();
    return Json{{response, body}};
}

} // namespace

Reply Shop::tradesSoldGet(size_t seller, const Params &params)
{
    const std::string rid = newRequestId();
    TradeQuery q;
    if (const auto refused = readTradeQuery(params, rid, q))
        return json(*refused);
    // Both bounds are optional and inclusive, and are compared as milliseconds against the indexed
    // "created" times.
    std::optional<QDateTime> start, end;
    if (const auto s = param(params, "start_created"); s && !s->empty()) {
        start = parseTime(*s);
        if (!start)
            return json(invalid("start_created", "时间格式应为 yyyy-MM-dd HH:mm:ss", rid));
    }
    if (const auto s = param(params, "end_created"); s && !s->empty()) {
        end = parseTime(*s);
        if (!end)
            return json(invalid("end_created", "时间格式应为 yyyy-MM-dd HH:mm:ss", rid));
    }

    const long long startMs = start ? start->toMSecsSinceEpoch() : 0, endMs = end ? end->toMSecsSinceEpoch() : 0;
    // Indexed by status code. Every entry is true when no status was asked for. A status asked for
    // that no trade has simply matches nothing.
    std::vector<bool> wanted(m_statusNames.size(), q.statuses.empty());
    for (size_t i = 0; i < m_statusNames.size(); ++i)
        if (q.statuses.count(m_statusNames[i]))
            wanted[i] = true;
    std::vector<const Json *> selection;
    // The list is already newest-created first, so the selection needs no sort.
    for (const Listed &l : m_listed[seller]) {
        if (!q.statuses.empty() && (l.status < 0 || !wanted[size_t(l.status)]))
            continue;
        const Json &t = m_trades[l.trade];
        if ((start || end) && !l.hasCreated)
            continue;
        if (start && l.createdMs < startMs)
            continue;
        if (end && l.createdMs > endMs)
            continue;
        selection.push_back(&t);
    }
    return json(tradePage(selection, q, "trades_sold_get_response"));
}

// The trades whose "modified" falls in [start_modified, end_modified] (both required, at most
// one day apart), newest modification first. Times are "yyyy-MM-dd HH:mm:ss", which compare as
// texts in time order: a change moves "modified", so it is read at each call.
Reply Shop::tradesIncrementGet(size_t seller, const Params &params)
{
    const std::string rid = newRequestId();
    TradeQuery q;
    if (const auto refused = readTradeQuery(params, rid, q))
        return json(*refused);
    std::optional<QDateTime> bounds[2];
    const char *names[2] = {"start_modified", "end_modified"};
    for (int i = 0; i < 2; ++i) {
        const auto s = param(params, names[i]);
        if (!s || s->empty())
            return json(missing(names[i], rid));
        bounds[i] = parseTime(*s);
        if (!bounds[i])
            return json(invalid(names[i], "时间格式应为 yyyy-MM-dd HH:mm:ss", rid));
    }
    // An end before the start is refused. A span of exactly one day is still accepted.
    if (*bounds[1] < *bounds[0])
        return json(invalid("end_modified", "end_modified 不能早于 start_modified", rid));
    if (bounds[0]->secsTo(*bounds[1]) > 24 * 3600)
        return json(invalid("end_modified", "start_modified 与 end_modified 的间隔不能超过一天", rid));
    // Both bounds are rewritten in the one format, so the text comparisons below follow time
    // order.
    const std::string from = bounds[0]->toString(QString::fromLatin1(kTimeFormat)).toStdString();
    const std::string to = bounds[1]->toString(QString::fromLatin1(kTimeFormat)).toStdString();

    std::vector<const Json *> selection;
    for (const Listed &l : m_listed[seller]) {
        // Statuses are compared by name here, not through a vector of codes as in tradesSoldGet.
        if (!q.statuses.empty() && (l.status < 0 || !q.statuses.count(m_statusNames[size_t(l.status)])))
            continue;
        const Json &t = m_trades[l.trade];
        const auto m = t.find("modified");
        if (m == t.end() || !m->is_string())
            continue;
        const std::string &modified = m->get_ref<const std::string &>();
        if (modified < from || modified > to)
            continue;
        selection.push_back(&t);
    }
    // Stable, so trades with equal "modified" keep their newest-created-first order.
    std::stable_sort(selection.begin(), selection.end(), [](const Json *a, const Json *b) {
        return a->at("modified").get_ref<const std::string &>() > b->at("modified").get_ref<const std::string &>();
    });
    return json(tradePage(selection, q, "trades_sold_increment_get_response"));
}

// Among the trades sharing this tid, returns the first whose seller_nick is this seller's nick.
// Returns null otherwise, so one seller's token cannot reach another seller's trade.
Json *Shop::findTrade(size_t seller, const std::string &tid)
{
    const auto it = m_byTid.find(tid);
    if (it == m_byTid.end())
        return nullptr;
    for (size_t i : it->second)
        if (m_trades[i].value("seller_nick", std::string()) == m_sellers[seller].nick)
            return &m_trades[i];
    return nullptr;
}

Reply Shop::tradeGet(size_t seller, const Params &params)
{
    const std::string rid = newRequestId();
    const auto fields = param(params, "fields");
    if (!fields || fields->empty())
        return json(missing("fields", rid));
    const auto tid = param(params, "tid");
    if (!tid || tid->empty())
        return json(missing("tid", rid));
    // An unknown tid and another seller's tid give the same trade-not-exist error.
    const Json *trade = findTrade(seller, *tid);
    if (!trade)
        return json(errorBody(15, "Remote service error", "isv.trade-not-exist", "交易不存在:" + *tid, rid));
    return json(Json{{"trade_get_response", {{"trade", filterTrade(*trade, splitFields(*fields))}}}});
}

// Each company keeps only the named members. With no companies, the body has no
// "logistics_companies" member.
Reply Shop::companiesGet(const Params &params)
{
    const auto fieldsText = param(params, "fields");
    if (!fieldsText || fieldsText->empty())
        return json(missing("fields", newRequestId()));
    const auto fields = splitFields(*fieldsText);
    Json list = Json::array();
    for (const auto &c : m_companies)
        list.push_back(filterMembers(c, fields));
    Json body = Json::object();
    if (!list.empty())
        body["logistics_companies"] = Json{{"logistics_company", list}};
    return json(Json{{"logistics_companies_get_response", body}});
}

Reply Shop::offlineSend(size_t seller, const Params &params)
{
    const std::string rid = newRequestId();
    // Only presence is checked here; an empty out_sid gets through to the B04 check below.
    for (const char *name : {"tid", "out_sid", "company_code"})
        if (!param(params, name))
            return json(missing(name, rid));
    const std::string tid = *param(params, "tid");
    const std::string outSid = *param(params, "out_sid");
    const std::string company = *param(params, "company_code");
    auto refuse = [&](const std::string &code, const std::string &text) {
        return json(errorBody(15, "Remote service error", "isv.logistics-offline-service-error:" + code, text, rid));
    };
    // Checks run in this order: trade, company code, out_sid, status. The first failure decides
    // the sub_code.
    Json *trade = findTrade(seller, tid);
    if (!trade)
        return json(errorBody(15, "Remote service error", "isv.trade-not-exist", "交易不存在:" + tid, rid));
    const bool known = std::any_of(m_companies.begin(), m_companies.end(),
                                   [&](const Json &c) { return c.value("code", std::string()) == company; });
    if (!known)
        return refuse("B60", "物流公司编码不存在:" + company);
    if (outSid.empty())
        return refuse("B04", "运单号不能为空");
    if ((*trade)["status"] != "WAIT_SELLER_SEND_GOODS")
        return refuse("B27", "订单状态不是等待卖家发货，不能发货");
    // The new "modified" is now, so the trade appears in increment queries whose range covers this
    // moment.
    const std::string t = now();
    (*trade)["status"] = "WAIT_BUYER_CONFIRM_GOODS";
    (*trade)["consign_time"] = t;
    (*trade)["modified"] = t;
    (*trade)["out_sid"] = outSid;
    (*trade)["company_code"] = company;
    // Only order lines still waiting for shipment move; lines that are closed or otherwise
    // finished keep their status.
    if (trade->contains("orders"))
        for (auto &o : (*trade)["orders"])
            if (o.value("status", std::string()) == "WAIT_SELLER_SEND_GOODS")
                o["status"] = "WAIT_BUYER_CONFIRM_GOODS";
    // Keeps the index's status code in step, so status queries see the shipment at once.
    restatus(trade);
    return json(Json{{"logistics_offline_send_response", {{"shipping", {{"is_success", true}}}}}});
}

Reply Shop::addressSearch(size_t seller)
{
    const auto &book = m_sellers[seller].addresses;
    Json body = Json::object();
    // An empty book has no "addresses" member at all, as Taobao leaves out empty lists.
    if (!book.empty())
        body["addresses"] = Json{{"address_result", Json(book)}};
    return json(Json{{"logistics_address_search_response", body}});
}

// contact_name, province and addr must be non-empty, and so must at least one of phone and
// mobile_phone. The answer reports only the new contact_id and modify_date.
Reply Shop::addressAdd(size_t seller, const Params &params)
{
    const std::string rid = newRequestId();
    for (const char *name : {"contact_name", "province", "addr"}) {
        const auto v = param(params, name);
        if (!v || v->empty())
            return json(missing(name, rid));
    }
    if (param(params, "phone").value_or("").empty() && param(params, "mobile_phone").value_or("").empty())
        return json(errorBody(15, "Remote service error", "isv.logistics-address-error:phone",
                              "电话和手机至少填写一个", rid));
    Json a;
    // The counter starts above every id loaded, so each added address gets a fresh id.
    a["contact_id"] = m_nextContactId++;
    for (const char *name : {"contact_name", "province", "city", "country", "addr", "zip_code", "phone", "mobile_phone", "seller_company", "memo"})
        if (const auto v = param(params, name); v && !v->empty())
            a[name] = *v;
    for (const char *flag : {"get_def", "send_def", "cancel_def"})
        a[flag] = param(params, flag).value_or("false") == "true";
    a["modify_date"] = now();
    auto &book = m_sellers[seller].addresses;
    // A new default pick-up address clears get_def on every earlier entry. send_def and cancel_def
    // are not cleared on the others.
    if (a["get_def"] == true)
        for (auto &other : book)
            other["get_def"] = false;
    book.push_back(a);
    return json(Json{{"logistics_address_add_response",
                      {{"address_result", {{"contact_id", a["contact_id"]}, {"modify_date", a["modify_date"]}}}}}});
}

namespace {

// The receiver members an address change may set, whether they come from a scheduled change or
// from change()'s parameters.
const char *const kReceiverFields[] = {"receiver_name", "receiver_state", "receiver_city", "receiver_district",
                                       "receiver_address", "receiver_zip", "receiver_mobile", "receiver_phone"};

} // namespace

// The seven kinds applyChange understands. load also uses this to refuse bad scheduled changes.
bool isChangeKind(const std::string &kind)
{
    static const std::set<std::string> kinds = {"pay", "refund_asked", "refund_agreed", "refund_refused",
                                                "close", "address", "shipped"};
    return kinds.count(kind) > 0;
}

// Returns a reason text when the change is refused, and nothing when it was applied. The trade is
// looked up under every seller in turn, and the first match is used. "modified" defaults to now
// and must be in the time format. A non-empty "oid" limits the line changes to that order line.
std::optional<std::string> Shop::applyChange(const Json &change)
{
    const std::string tid = idText(change.value("tid", Json()));
    const std::string kind = change.value("kind", std::string());
    if (!isChangeKind(kind))
        return "unknown kind of change: " + kind;
    Json *trade = nullptr;
    for (size_t s = 0; s < m_sellers.size() && !trade; ++s)
        trade = findTrade(s, tid);
    if (!trade)
        return "no such trade: " + tid;
    const std::string t = change.contains("modified") ? change["modified"].get<std::string>() : now();
    if (!parseTime(t))
        return "modified is not yyyy-MM-dd HH:mm:ss: " + t;
    const std::string oid = idText(change.value("oid", Json()));
    Json &trade_ = *trade;
    // Does nothing for a trade without "orders".
    auto lines = [&](const std::function<void(Json &)> &f) {
        if (!trade_.contains("orders"))
            return;
        for (auto &o : trade_["orders"])
            if (oid.empty() || idText(o.value("oid", Json())) == oid)
                f(o);
    };
    auto setStatus = [&](const std::string &status) {
        trade_["status"] = status;
        lines([&](Json &o) { o["status"] = status; });
    };
    const std::string status = trade_.value("status", std::string());
    // Payment is allowed only from the two waiting-for-payment statuses. It moves the trade and
    // its lines to waiting for shipment.
    if (kind == "pay") {
        if (status != "WAIT_BUYER_PAY" && status != "TRADE_NO_CREATE_PAY")
            return "the trade is not waiting for payment: " + status;
        setStatus("WAIT_SELLER_SEND_GOODS");
        trade_["pay_time"] = t;
    } else if (kind == "refund_asked" || kind == "refund_refused") {
        // Only the lines' refund_status changes; the trade's status stays as it was.
        lines([&](Json &o) { o["refund_status"] = kind == "refund_asked" ? "WAIT_SELLER_AGREE" : "SELLER_REFUSE_BUYER"; });
    } else if (kind == "refund_agreed") {
        lines([&](Json &o) {
            o["refund_status"] = "SUCCESS";
            o["status"] = "TRADE_CLOSED";
        });
        // Every line refunded closes the trade.
        bool open = false;
        // A trade without order lines counts as fully refunded and closes too.
        for (const auto &o : trade_.value("orders", Json::array()))
            open = open || o.value("status", std::string()) != "TRADE_CLOSED";
        if (!open) {
            trade_["status"] = "TRADE_CLOSED";
            trade_["end_time"] = t;
        }
    } else if (kind == "close") {
        setStatus("TRADE_CLOSED");
        trade_["end_time"] = t;
    } else if (kind == "address") {
        bool any = false;
        if (change.contains("append_address")) {
            // Appends to the existing receiver_address, or to empty text when there is none.
            // change() never passes append_address, so only scheduled changes use it.
            trade_["receiver_address"] = trade_.value("receiver_address", std::string()) + change["append_address"].get<std::string>();
            any = true;
        }
        for (const char *f : kReceiverFields)
            if (change.contains(f)) {
                trade_[f] = change[f];
                any = true;
            }
        // Returns before touching the trade, so a refused address change leaves "modified" alone.
        if (!any)
            return "an address change names at least one receiver_ member";
    } else if (kind == "shipped") {
        if (status != "WAIT_SELLER_SEND_GOODS")
            return "the trade is not waiting for shipment: " + status;
        setStatus("WAIT_BUYER_CONFIRM_GOODS");
        trade_["consign_time"] = t;
        // When the change names no out_sid or company_code, these fixed values are used.
        trade_["out_sid"] = change.value("out_sid", std::string("SF1000000000"));
        trade_["company_code"] = change.value("company_code", std::string("SF"));
    }
    // Every accepted change moves "modified", so it shows up in increment queries.
    trade_["modified"] = t;
    restatus(trade);
    return std::nullopt;
}

// Elapsed time is in seconds since load. Each entry whose "after" (default 0) has passed is
// applied in schedule order and then removed, whether or not it applied. For example, "after": 30
// fires at the first call made at least 30 seconds after load.
void Shop::applyDueChanges()
{
    if (m_schedule.empty())
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    for (auto it = m_schedule.begin(); it != m_schedule.end();) {
        if (it->value("after", 0.0) > elapsed) {
            ++it;
            continue;
        }
        applyChange(*it);   // a change that no longer fits the trade is dropped
        it = m_schedule.erase(it);
    }
}

// Due scheduled changes go first, so they land before this one, as their times require.
Reply Shop::change(const Params &params)
{
    std::lock_guard lock(m_mutex);
    applyDueChanges();
    Json c = Json::object();
    // For these names, an empty parameter counts as absent.
    for (const char *name : {"tid", "kind", "oid", "modified", "out_sid", "company_code"})
        if (const auto v = param(params, name); v && !v->empty())
            c[name] = *v;
    // Receiver members are copied even when empty, so a field can be set to empty text.
    for (const char *f : kReceiverFields)
        if (const auto v = param(params, f))
            c[f] = *v;
    Reply r;
    // A refused change answers 400 with the reason under "error".
    if (const auto refused = applyChange(c)) {
        r = json(Json{{"error", *refused}});
        r.status = 400;
        return r;
    }
    // Looks the trade up again, the same way applyChange did, to report its new status and
    // "modified".
    const Json *trade = nullptr;
    for (size_t s = 0; s < m_sellers.size() && !trade; ++s)
        trade = findTrade(s, c.value("tid", std::string()));
    return json(Json{{"change_response", {{"tid", c["tid"]}, {"status", trade->value("status", std::string())},
                                          {"modified", trade->value("modified", std::string())}}}});
}

} // namespace fake
