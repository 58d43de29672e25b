#include "FakeWaybill.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace fake {

namespace {

// Builds the platform's error envelope; missing, invalid and refusal below fix the code (40, 41 or
// 15) and the wording for each kind of failure.
Json error(int code, const std::string &msg, const std::string &subCode, const std::string &subMsg, const std::string &rid)
{
    return Json{{"error_response", {{"code", code}, {"msg", msg}, {"sub_code", subCode}, {"sub_msg", subMsg}, {"request_id", rid}}}};
}

Json missing(const std::string &name, const std::string &rid)
{
    return error(40, "Missing required arguments:" + name, "isv.missing-parameter:" + name, "缺少必选参数:" + name, rid);
}

Json invalid(const std::string &name, const std::string &why, const std::string &rid)
{
    return error(41, "Invalid arguments:" + name, "isv.invalid-parameter:" + name, why, rid);
}

Json refusal(const std::string &subCode, const std::string &subMsg, const std::string &rid)
{
    return error(15, "Remote service error", subCode, subMsg, rid);
}

// Returns the value stored under key, or an empty string when the key is absent, so an absent
// parameter and an empty one are treated alike by every caller.
std::string paramOf(const Params &params, const std::string &key)
{
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// Reads a field as text: a string as it is, a number as its JSON text (123 becomes "123"), and
// anything else, a missing key or a non-object as an empty string.
std::string str(const Json &o, const char *key)
{
    if (!o.is_object() || !o.contains(key))
        return std::string();
    const Json &v = o.at(key);
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number())
        return v.dump();
    return std::string();
}

// A name without its administrative ending: 杭州市 -> 杭州, 西湖区 -> 西湖, 浙江省 -> 浙江.
std::string shortName(std::string name)
{
    // Longer endings come first, so 新疆维吾尔自治区 loses 维吾尔自治区 before 自治区 or 区 could match. The size
    // test counts UTF-8 bytes: at least four bytes must remain, so 西湖区 (9 bytes) becomes 西湖, while
    // a two-character name such as 沙市 (6 bytes) is kept whole.
    static const char *const endings[] = {"特别行政区", "维吾尔自治区", "壮族自治区", "回族自治区", "自治区", "自治州",
                                          "地区", "省", "市", "区", "县"};
    for (const char *e : endings) {
        const std::string end(e);
        if (name.size() > end.size() + 3 && name.compare(name.size() - end.size(), end.size(), end) == 0)
            return name.substr(0, name.size() - end.size());
    }
    return name;
}

// A 64-bit FNV-1a hash over the bytes. Equal text always gives equal output, so the routing codes
// derived from it stay the same for the same courier and address.
unsigned long long fnv(const std::string &text)
{
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Left-pads with zeros up to width: padded(42, 5) gives "00042". A longer value is returned as it
// is, never cut.
std::string padded(unsigned long long value, int width)
{
    std::string s = std::to_string(value);
    if (int(s.size()) < width)
        s.insert(0, size_t(width - int(s.size())), '0');
    return s;
}

// Places a courier does not deliver to.
bool reaches(const std::string &cpCode, const Json &address)
{
    // An address without a province or detail is never reachable, whatever the courier.
    const std::string province = str(address, "province"), city = str(address, "city");
    if (province.empty() || str(address, "detail").empty())
        return false;
    static const std::set<std::string> abroad = {"台湾省", "香港特别行政区", "澳门特别行政区"};
    if (abroad.count(province))
        return false;
    static const std::set<std::string> remote = {"阿里地区", "那曲市", "三沙市"};
    // Only the remote cities depend on the courier: SF reaches them, the others do not.
    return cpCode == "SF" || !remote.count(city);
}

} // namespace

Waybills::Waybills(std::map<std::string, long long> quantities, std::set<std::string> faults)
    : m_quantities(std::move(quantities)), m_faults(std::move(faults))
{
    // Serials start where each courier's real numbers of this kind run.
    m_counters = {{"ZTO", 3100000000ULL}, {"YTO", 8800000000000ULL}, {"YUNDA", 10000000000ULL}, {"SF", 100000000000ULL}};
}

bool Waybills::knownFault(const std::string &name)
{
    static const std::set<std::string> names = {"cancel-answers-cancelled", "cancel-answer-lost", "code-newline", "code-tab",
                                                "code-html", "code-300", "foreign-object", "two-modules", "print-not-json",
                                                "branch-no-address", "huge-balance"};
    // Each of these names is tested through fault() somewhere in this file.
    return names.count(name) > 0;
}

std::string Waybills::answered(const std::string &code) const
{
    // Only the first matching fault applies, in this order; without one the code is returned
    // unchanged.
    if (fault("code-newline"))
        return code + "\n" + code;
    if (fault("code-tab"))
        return code + "\t1";
    if (fault("code-html"))
        return "<b>" + code + "</b>";
    if (fault("code-300"))
        return std::string(300, '7');
    return code;
}

bool Waybills::handles(const std::string &method)
{
    // These are the four methods answer dispatches on.
    return method == "cainiao.waybill.ii.search" || method == "cainiao.waybill.ii.get" || method == "cainiao.waybill.ii.cancel"
           || method == "cainiao.waybill.ii.query.by.tradecode";
}

Json Waybills::answer(const std::string &method, const Json &sellerUser, const Params &params, const std::string &rid)
{
    if (method == "cainiao.waybill.ii.search")
        return search(sellerUser, params);
    if (method == "cainiao.waybill.ii.get")
        return get(sellerUser, params, rid);
    if (method == "cainiao.waybill.ii.cancel")
        return cancel(sellerUser, params, rid);
    // Anything not matched above is answered as the trade-code query, so callers must check
    // handles first.
    return query(sellerUser, params, rid);
}

std::vector<Waybills::Subscription> &Waybills::subscriptionsOf(const Json &sellerUser)
{
    // Subscriptions are keyed by the seller's user_id and built once; later calls return the
    // stored list, along with any changed balances and counters.
    const std::string id = str(sellerUser, "user_id");
    auto found = m_bySeller.find(id);
    if (found != m_bySeller.end())
        return found->second;

    // Every seller subscribed to the four couriers at the shop's own address; 中通 also has a
    // second branch that collects at the shop's warehouse.
    const Json location = sellerUser.value("location", Json::object());
    Address shop{str(location, "state"), str(location, "city"), str(location, "district"), "", str(location, "address"), ""};
    // With no state in the seller's location, a fixed Hangzhou address stands in, so every seller
    // has at least one usable sending address.
    if (shop.province.empty()) {
        shop = Address{"浙江省", "杭州市", "西湖区", "", "文三路 478 号", ""};
    }
    const Address warehouse{shop.province, shop.city, "余杭区", "仓前街道", "良睦路 1399 号 3 号仓", ""};
    // For city 杭州市 and district 西湖区 this gives 杭州西湖, so the first ZTO branch is named 杭州西湖一部.
    const std::string place = shortName(shop.city) + shortName(shop.district);
    auto branch = [&](const std::string &cp, const std::string &code, const std::string &name, long long quantity,
                      Address address, int n) {
        Branch b;
        b.code = code;
        b.name = name;
        const auto q = m_quantities.find(cp);
        // A quantity in Options replaces the default for every branch of that courier, so both ZTO
        // branches get the same figure.
        b.quantity = q != m_quantities.end() ? q->second : quantity;
        // Address ids take the form "<user_id>-<courier>-<n>", which keeps them unique per seller
        // and branch.
        address.id = id + "-" + cp + "-" + std::to_string(n);
        b.address = address;
        return b;
    };
    std::vector<Subscription> subs;
    subs.push_back({"ZTO", 2, {branch("ZTO", "571001", place + "一部", 1000, shop, 1),
                               branch("ZTO", "571035", shortName(shop.city) + "余杭分部", 300, warehouse, 2)}});
    subs.push_back({"YTO", 2, {branch("YTO", "571066", shortName(shop.province) + "省" + place + "公司", 800, shop, 1)}});
    subs.push_back({"YUNDA", 2, {branch("YUNDA", "310011", shortName(shop.province) + place + "公司", 500, shop, 1)}});
    subs.push_back({"SF", 1, {branch("SF", "571AB", place + "营业部", 2000, shop, 1)}});
    return m_bySeller.emplace(id, std::move(subs)).first->second;
}

Json Waybills::search(const Json &sellerUser, const Params &params)
{
    const std::string cp = paramOf(params, "cp_code");
    Json infos = Json::array();
    for (const Subscription &s : subscriptionsOf(sellerUser)) {
        // An empty cp_code lists every courier.
        if (!cp.empty() && s.cpCode != cp)
            continue;
        Json accounts = Json::array();
        for (const Branch &b : s.branches) {
            const Address &a = b.address;
            Json account{{"allocated_quantity", b.allocated},
                         {"branch_code", b.code},
                         {"branch_name", b.name},
                         {"branch_status", 0},
                         {"cancel_quantity", b.cancelled},
                         {"print_quantity", b.printed},
                         {"quantity", b.quantity},
                         {"shipp_address_cols",
                          {{"address_dto",
                            Json::array({Json{{"city", a.city}, {"detail", a.detail}, {"district", a.district}, {"province", a.province},
                                              {"town", a.town}, {"waybill_address_id", a.id}}})}}},
                         {"service_info_cols", Json::object()}};
            if (fault("huge-balance"))
                account["quantity"] = 9223372036854775808ULL;
            // The platform leaves an empty list out.
            if (fault("branch-no-address") && s.cpCode == "ZTO" && b.code == "571035")
                account.erase("shipp_address_cols");
            accounts.push_back(account);
        }
        infos.push_back(Json{{"branch_account_cols", {{"waybill_branch_account", accounts}}}, {"cp_code", s.cpCode}, {"cp_type", s.cpType}});
    }
    Json body = Json::object();
    // When no courier matches, the subscription list is left out entirely rather than sent empty.
    if (!infos.empty())
        body["waybill_apply_subscription_cols"] = Json{{"waybill_apply_subscription_info", infos}};
    return Json{{"cainiao_waybill_ii_search_response", body}};
}

std::string Waybills::nextNumber(const std::string &cpCode)
{
    // The counter is raised before use, so the first ZTO number is 75 followed by 3100000001. Only
    // subscribed couriers reach this function.
    const unsigned long long serial = ++m_counters[cpCode];
    if (cpCode == "ZTO")
        return "75" + padded(serial, 10);            // 12 digits, 75…
    if (cpCode == "YTO")
        return "YT" + padded(serial, 13);            // YT and 13 digits
    if (cpCode == "YUNDA")
        return "43" + padded(serial, 11);            // 13 digits
    return "SF1" + padded(serial, 12);               // SF and 13 digits
}

Json Waybills::get(const Json &sellerUser, const Params &params, const std::string &rid)
{
    static const char *const kParam = "param_waybill_cloud_print_apply_new_request";
    const std::string text = paramOf(params, kParam);
    if (text.empty())
        return missing(kParam, rid);
    // Parsing without exceptions gives a discarded value on bad text, which fails the object test
    // below.
    const Json request = Json::parse(text, nullptr, false);
    if (!request.is_object())
        return invalid(kParam, "参数不是合法的 JSON", rid);
    const std::string cp = str(request, "cp_code");
    if (cp.empty())
        return missing("cp_code", rid);
    const Json dtos = request.value("trade_order_info_dtos", Json::array());
    if (!dtos.is_array() || dtos.empty())
        return missing("trade_order_info_dtos", rid);
    if (dtos.size() > 10)
        return invalid("trade_order_info_dtos", "请求面单信息数量不能超过10", rid);

    std::vector<Subscription> &subs = subscriptionsOf(sellerUser);
    const auto sub = std::find_if(subs.begin(), subs.end(), [&](const Subscription &s) { return s.cpCode == cp; });
    if (sub == subs.end())
        return refusal("isv.WAYBILL_SUBSCRIPTION_NOT_EXIST", "商家未订购该快递公司的电子面单服务:" + cp, rid);

    // The sending address names the branch: it must be one of the subscription's addresses.
    const Json sender = request.value("sender", Json::object());
    const Json from = sender.value("address", Json::object());
    Branch *branch = nullptr;
    // The sender address must match a branch on province, city, district and detail; town is not
    // compared.
    for (Branch &b : sub->branches)
        if (b.address.province == str(from, "province") && b.address.city == str(from, "city")
            && b.address.district == str(from, "district") && b.address.detail == str(from, "detail")) {
            branch = &b;
            break;
        }
    if (!branch)
        return refusal("isv.WAYBILL_SENDER_ADDRESS_NOT_MATCH", "发货地址与电子面单订购地址不一致", rid);
    if (str(sender, "name").empty() || (str(sender, "mobile").empty() && str(sender, "phone").empty()))
        return invalid("sender", "发货人姓名和电话不能为空", rid);

    // Every parcel is checked before any number is handed out: a refused call takes none.
    const std::string seller = str(sellerUser, "user_id");
    std::vector<std::string> keys;
    long long fresh = 0;
    for (const Json &dto : dtos) {
        const std::string objectId = str(dto, "object_id");
        if (objectId.empty())
            return missing("object_id", rid);
        std::vector<std::string> trades;
        for (const Json &t : dto.value("order_info", Json::object()).value("trade_order_list", Json::array()))
            trades.push_back(t.is_string() ? t.get<std::string>() : t.dump());
        if (trades.empty())
            return missing("trade_order_list", rid);
        const Json recipient = dto.value("recipient", Json::object());
        if (str(recipient, "name").empty())
            return invalid("recipient", "收件人姓名不能为空", rid);
        if (!reaches(cp, recipient.value("address", Json::object())))
            return refusal("isv.WAYBILL_ADDRESS_UNREACHABLE", "收件地址不在快递公司服务范围内:" + objectId, rid);
        std::sort(trades.begin(), trades.end());
        // The key is the seller, the courier and the sorted trade ids, so the same trades listed
        // in any order map to one number. For example, seller 7 with trades "B","A" on ZTO gives
        // 7|ZTO|A|B.
        std::string key = seller + "|" + cp;
        for (const std::string &t : trades)
            key += "|" + t;
        keys.push_back(key);
        // Only keys that have no number yet count against the balance. Two parcels in one request
        // with the same key both count here, but the second one reuses the number issued for the
        // first.
        fresh += m_byOrder.count(key) ? 0 : 1;
    }
    // The whole request is refused when its new numbers exceed the matched branch's balance. With
    // a balance of 1 and two unseen keys, nothing is issued.
    if (fresh > branch->quantity)
        return refusal("isv.WAYBILL_QUANTITY_NOT_ENOUGH", "电子面单余额不足,网点" + branch->name + "剩余" + std::to_string(branch->quantity) + "单", rid);

    Json modules = Json::array();
    for (size_t i = 0; i < dtos.size(); ++i) {
        const Json &dto = dtos[i];
        std::string code;
        const auto held = m_byOrder.find(keys[i]);
        // A held number is reused as it stands: no balance is spent and no new print data is made.
        if (held != m_byOrder.end()) {
            code = held->second;
        } else {
            code = nextNumber(cp);
            --branch->quantity;
            ++branch->allocated;
            const Json recipient = dto.value("recipient", Json::object());
            const Json to = recipient.value("address", Json::object());
            const std::string where = str(to, "province") + str(to, "city") + str(to, "district") + str(to, "detail");
            // Hashing the courier plus the full recipient address keeps the route, sortation,
            // consolidation code and signature the same for each repeat of that destination.
            const unsigned long long h = fnv(cp + where);
            // These are 22 letters, matching the modulus used below.
            static const char letters[] = "ABCDEFGHJKLMNPQRSTWXYZ";
            // The route code is three digits from 100 to 999, a dash, a letter and two digits, a
            // space, then two more digits. Each part is taken from a different range of bits of
            // the hash.
            const std::string routeCode = padded(100 + h % 900, 3) + "-" + letters[(h >> 12) % 22] + padded((h >> 20) % 100, 2)
                                          + " " + padded((h >> 30) % 100, 2);
            const std::string sortation = cp == "SF" ? padded(10 + (h >> 40) % 990, 3) + letters[(h >> 50) % 22]
                                                     : shortName(str(to, "city")) + " " + shortName(str(to, "district"));
            const Json print{
                {"data",
                 {{"cpCode", cp},
                  {"waybillCode", code},
                  {"routingInfo",
                   {{"sortation", {{"name", sortation}}},
                    {"routeCode", routeCode},
                    {"consolidation", {{"name", shortName(str(to, "province")) + "集包中心"}, {"code", padded(h % 10000, 4)}}},
                    {"origin", {{"code", branch->code}, {"name", branch->name}}}}},
                  {"recipient", recipient},
                  {"sender", sender},
                  {"packageInfo", dto.value("package_info", Json::object())}}},
                {"signature", "MD:" + padded(h % 1000000000000ULL, 12)},
                {"templateURL", dto.value("template_url", std::string("http://cloudprint.cainiao.com/template/standard/101"))}};
            Issued issued;
            issued.seller = seller;
            issued.cpCode = cp;
            issued.branch = branch->code;
            issued.orderKey = keys[i];
            issued.printData = fault("print-not-json") ? "大头笔:" + sortation + " 三段码:" + routeCode
                                                       : print.dump(-1, ' ', false, Json::error_handler_t::replace);
            // The trades are stored in request order, unsorted; query matches a tid against this
            // list.
            for (const Json &t : dto.value("order_info", Json::object()).value("trade_order_list", Json::array()))
                issued.trades.push_back(t.is_string() ? t.get<std::string>() : t.dump());
            m_issued[code] = issued;
            m_byOrder[keys[i]] = code;
        }
        const std::string objectId = fault("foreign-object") ? "9" + str(dto, "object_id") : str(dto, "object_id");
        // Only a newly issued number passes through answered and its code faults; a reused one is
        // returned as held.
        modules.push_back(Json{{"object_id", objectId}, {"waybill_code", held != m_byOrder.end() ? code : answered(code)},
                               {"print_data", m_issued[code].printData}, {"parent_waybill_code", ""}});
        // The extra number is issued only while the branch still has balance, so this fault never
        // drives a balance below zero.
        if (fault("two-modules") && branch->quantity > 0) {
            // A second number for the same object, issued like the first and live until given back.
            const std::string extra = nextNumber(cp);
            --branch->quantity;
            ++branch->allocated;
            Issued second = m_issued[code];
            // The extra key never enters m_byOrder, so a repeat request cannot return this number.
            // Cancelling it also leaves the main order's key alone.
            second.orderKey = keys[i] + "|extra|" + extra;
            m_issued[extra] = second;
            modules.push_back(Json{{"object_id", objectId}, {"waybill_code", extra}, {"print_data", second.printData},
                                   {"parent_waybill_code", ""}});
        }
    }
    return Json{{"cainiao_waybill_ii_get_response", {{"modules", {{"waybill_cloud_print_response", modules}}}, {"request_id", rid}}}};
}

Json Waybills::cancel(const Json &sellerUser, const Params &params, const std::string &rid)
{
    const std::string cp = paramOf(params, "cp_code"), code = paramOf(params, "waybill_code");
    if (cp.empty())
        return missing("cp_code", rid);
    if (code.empty())
        return missing("waybill_code", rid);
    const auto it = m_issued.find(code);
    // A number issued to another seller, or under another courier, is reported as not existing
    // rather than refused as foreign.
    if (it == m_issued.end() || it->second.seller != str(sellerUser, "user_id") || it->second.cpCode != cp)
        return refusal("isv.WAYBILL_NOT_EXIST", "面单号不存在:" + code, rid);
    if (!it->second.active)
        return refusal("isv.WAYBILL_ALREADY_CANCELLED", "面单号已取消:" + code, rid);
    it->second.active = false;
    // Dropping the order key means a later get for the same trades issues a fresh number.
    m_byOrder.erase(it->second.orderKey);
    for (Subscription &s : subscriptionsOf(sellerUser))
        for (Branch &b : s.branches)
            if (s.cpCode == cp && b.code == it->second.branch) {
                ++b.quantity;
                ++b.cancelled;
            }
    // The fault answers below come after the state change, so the number is already cancelled and
    // its balance returned even though the reply claims otherwise or cannot be read.
    if (fault("cancel-answers-cancelled"))
        return refusal("isv.WAYBILL_ALREADY_CANCELLED", "面单号已取消:" + code, rid);
    if (fault("cancel-answer-lost"))
        return Json{{"__unreadable__", true}};
    return Json{{"cainiao_waybill_ii_cancel_response", {{"cancel_result", true}, {"request_id", rid}}}};
}

Json Waybills::query(const Json &sellerUser, const Params &params, const std::string &rid)
{
    const std::string text = paramOf(params, "param_list");
    if (text.empty())
        return missing("param_list", rid);
    const Json list = Json::parse(text, nullptr, false);
    if (!list.is_array())
        return invalid("param_list", "参数不是合法的 JSON 列表", rid);
    const std::string seller = str(sellerUser, "user_id");
    Json modules = Json::array();
    for (const Json &item : list) {
        // A non-object item reads as empty fields and so matches no number.
        const std::string objectId = str(item, "object_id"), tid = str(item, "biz_sub_code");
        bool any = false;
        // Every active number of this seller whose trades include the tid is listed, so one trade
        // may yield several modules; cancelled numbers are skipped.
        for (const auto &[code, issued] : m_issued) {
            if (!issued.active || issued.seller != seller
                || std::find(issued.trades.begin(), issued.trades.end(), tid) == issued.trades.end())
                continue;
            any = true;
            modules.push_back(Json{{"object_id", objectId}, {"success", true},
                                   {"waybill_cloud_print_response", {{"waybill_code", code}, {"print_data", issued.printData}}}});
        }
        // Each item gets exactly one failure module when nothing matches, so every object_id in
        // the list appears in the answer.
        if (!any)
            modules.push_back(Json{{"object_id", objectId}, {"success", false}, {"error_code", "isv.WAYBILL_NOT_EXIST"},
                                   {"error_message", "未查询到该订单的电子面单"}});
    }
    return Json{{"cainiao_waybill_ii_query_by_tradecode_response",
                 {{"modules", {{"waybill_cloud_print_with_result_desc_response", modules}}}, {"request_id", rid}}}};
}

} // namespace fake
