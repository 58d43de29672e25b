/*
 * Wraps the platform's electronic-waybill calls made through a TTopCaller: searching the shop's
 * subscribed branches, getting codes for parcels, cancelling a code, querying codes by trade, and
 * reading a code's print data. Requests go out as form items, structured parameters as compact
 * JSON, and answers are read through TSuperObject paths. Every call passes through ask, so a
 * refused answer never reaches the parsers and becomes a TWaybillError carrying the platform's
 * text and sub code. Lists in answers are read with listOf, which accepts the wrapped form as well
 * as a bare array.
 */
#include "taobao/CainiaoWaybill.h"


#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// Converts through toStdString, so the JSON text carries the UTF-8 form of the QString.
std::string U(const QString &s) { return s.toStdString(); }

// The platform's words for a refusal.
[[noreturn]] void refuse(const TTopAnswer &answer)
{
    // The detailed sub_msg wins over msg, and the fixed text is used only when both are empty; the
    // sub_code goes along as the error's code and may be empty.
    QString text = answer.Format(QStringLiteral("%error_response.sub_msg%"));
    if (text.isEmpty())
        text = answer.Format(QStringLiteral("%error_response.msg%"));
    if (text.isEmpty())
        text = QStringLiteral("电子面单服务应答无法识别");
    throw TWaybillError(text, answer.Format(QStringLiteral("%error_response.sub_code%")));
}

TTopAnswer ask(const TTopCaller &call, const QString &method, const QStringList &items)
{
    // Callers get only answers that report ok; any other answer raises through refuse and does not
    // return.
    TTopAnswer answer = call(method, items);
    if (!answer.ok())
        refuse(answer);
    return answer;
}

// A structured parameter travels as JSON text; the call form encodes it once on the wire, so
// "+", "%" and "&" inside an address arrive as written.
QString jsonItem(const char *name, const Json &value)
{
    // The dump has no indentation and keeps non-ASCII characters as they are, and invalid UTF-8 is
    // replaced instead of throwing; for example name "param_list" gives "&param_list=[{...}]".
    return QStringLiteral("&") + QLatin1String(name) + u'='
           + QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A list member as the platform wraps it ({"x_cols":{"x":[...]}}), or a bare array.
TSuperArray listOf(const TSuperObject &holder, const char *wrapped)
{
    // A missing holder gives an empty array, so an answer without the member yields no rows rather
    // than an error.
    if (!holder)
        return {};
    if (holder.DataType() == TSuperType::stArray)
        return holder.AsArray();
    return holder.O(wrapped).AsArray();
}

// A small code the service answers as a number or as its text ("1", "1.0"); anything else is 0.
qlonglong number(const TSuperObject &o, const char *path)
{
    const QString t = o.O(path).AsString().trimmed();
    bool ok = false;
    // "1" is read directly; "1.0" fails as an integer but parses as the double 1.0 and gives 1;
    // "abc" gives 0, and the bound keeps the cast within range.
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n;
    const double d = t.toDouble(&ok);
    return ok && d > -1e15 && d < 1e15 ? qlonglong(d) : 0;
}

Json addressJson(const TWaybillAddress &a)
{
    return Json{{"province", U(a.province)}, {"city", U(a.city)}, {"district", U(a.district)},
                {"town", U(a.town)}, {"detail", U(a.detail)}};
}

Json contactJson(const TWaybillContact &c)
{
    return Json{{"address", addressJson(c.address)}, {"name", U(c.name)}, {"mobile", U(c.mobile)}, {"phone", U(c.phone)}};
}

// A quantity as the platform wrote it: a whole number that fits, else -1 (never read through a
// double, which would turn 2^63 into a nearby number nobody answered).
qlonglong quantityOf(const TSuperObject &o, const char *path)
{
    const TSuperObject v = o.O(path);
    // A missing member gives 0, kept apart from -1, which marks a value that is present but
    // negative or not a whole number (for example "-3" or "1.5").
    if (!v)
        return 0;
    const QString t = v.AsString().trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok && n >= 0 ? n : -1;
}

TWaybillCode codeOf(const TSuperObject &o)
{
    TWaybillCode c{o.O("object_id").AsString(), o.O("waybill_code").AsString(), o.O("print_data").AsString(),
                   o.O("parent_waybill_code").AsString(), o.O("cp_code").AsString()};
    // When the module has no cp_code, it is taken from data.cpCode of the print data, but only if
    // that parses as an object.
    if (c.cpCode.isEmpty()) {
        const TSuperObject data = ParseString(c.printData);
        if (data && data.DataType() == TSuperType::stObject)
            c.cpCode = data.O("data.cpCode").AsString();
    }
    return c;
}

} // namespace

QString TWaybillSubscription::Caption() const
{
    // A quantity of -1 from quantityOf is shown as 未知 rather than as a number.
    return companyName + QStringLiteral(" · ") + branch.branchName + QStringLiteral(" · ")
           + (HasAddress() ? address.Text() : QStringLiteral("无发货地址")) + QStringLiteral(" · 余量 ")
           + (branch.quantity < 0 ? QStringLiteral("未知") : QString::number(branch.quantity));
}

QList<TWaybillBranch> SearchWaybillBranches(const TTopCaller &call, const QString &cpCode)
{
    QStringList items;
    // An empty cpCode sends no cp_code item at all, which asks for every company's subscriptions.
    if (!cpCode.isEmpty())
        items << QStringLiteral("&cp_code=") + cpCode;
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.search"), items);
    QList<TWaybillBranch> out;
    const TSuperObject root = answer.json.O("cainiao_waybill_ii_search_response");
    const TSuperArray subs = listOf(root.O("waybill_apply_subscription_cols"), "waybill_apply_subscription_info");
    // Each branch account of each subscription becomes one TWaybillBranch that repeats the
    // subscription's cp_code and cp_type, so a subscription without accounts adds nothing.
    for (int i = 0; i < subs.Length(); ++i) {
        const TSuperObject s = subs[i];
        const TSuperArray accounts = listOf(s.O("branch_account_cols"), "waybill_branch_account");
        for (int k = 0; k < accounts.Length(); ++k) {
            const TSuperObject a = accounts[k];
            TWaybillBranch b;
            b.cpCode = s.O("cp_code").AsString();
            b.cpType = int(number(s, "cp_type"));
            b.branchCode = a.O("branch_code").AsString();
            b.branchName = a.O("branch_name").AsString();
            b.branchStatus = int(number(a, "branch_status"));
            b.quantity = quantityOf(a, "quantity");
            b.allocatedQuantity = quantityOf(a, "allocated_quantity");
            b.cancelQuantity = quantityOf(a, "cancel_quantity");
            b.printQuantity = quantityOf(a, "print_quantity");
            const TSuperArray addresses = listOf(a.O("shipp_address_cols"), "address_dto");
            for (int j = 0; j < addresses.Length(); ++j) {
                const TSuperObject d = addresses[j];
                b.shippAddressCols << TWaybillAddress{d.O("province").AsString(), d.O("city").AsString(),
                                                      d.O("district").AsString(), d.O("town").AsString(),
                                                      d.O("detail").AsString(), d.O("waybill_address_id").AsString()};
            }
            out << b;
        }
    }
    return out;
}

QList<TWaybillCode> GetWaybillCodes(const TTopCaller &call, const QString &cpCode, const TWaybillContact &sender,
                                    const QList<TWaybillParcel> &parcels)
{
    Json dtos = Json::array();
    // Each parcel becomes one dto whose objectId serves as both object_id and package id; item
    // pairs are written with the second as count and the first as name.
    for (const TWaybillParcel &p : parcels) {
        Json tids = Json::array();
        for (const QString &t : p.tradeOrderList)
            tids.push_back(U(t));
        Json items = Json::array();
        for (const auto &item : p.items)
            items.push_back(Json{{"count", item.second}, {"name", U(item.first)}});
        dtos.push_back(Json{{"object_id", U(p.objectId)},
                            {"order_info", Json{{"order_channels_type", "TB"}, {"trade_order_list", tids}}},
                            {"package_info", Json{{"id", U(p.objectId)}, {"items", items}}},
                            {"recipient", contactJson(p.recipient)},
                            {"template_url", "http://cloudprint.cainiao.com/template/standard/101"}});
    }
    const Json request{{"cp_code", U(cpCode)}, {"sender", contactJson(sender)}, {"trade_order_info_dtos", dtos}};
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.get"),
                                  {jsonItem("param_waybill_cloud_print_apply_new_request", request)});
    QList<TWaybillCode> out;
    const TSuperArray modules =
        listOf(answer.json.O("cainiao_waybill_ii_get_response.modules"), "waybill_cloud_print_response");
    // The codes come back in the answer's order and are not matched to the parcels here.
    for (int i = 0; i < modules.Length(); ++i)
        out << codeOf(modules[i]);
    return out;
}

void CancelWaybillCode(const TTopCaller &call, const QString &cpCode, const QString &waybillCode)
{
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.cancel"),
                                  {QStringLiteral("&cp_code=") + cpCode, QStringLiteral("&waybill_code=") + waybillCode});
    // Only the literal text "true" counts as a confirmed cancellation; anything else raises with
    // an empty code.
    if (answer.Format(QStringLiteral("%cainiao_waybill_ii_cancel_response.cancel_result%")) != QLatin1String("true"))
        throw TWaybillError(QStringLiteral("电子面单服务未确认取消"), QString());
}

QList<TWaybillCode> QueryWaybillCodesByTrade(const TTopCaller &call, const QString &tid)
{
    // The trade id is sent as both object_id and biz_sub_code of a single-entry list.
    const Json list = Json::array({Json{{"object_id", U(tid)}, {"biz_sub_code", U(tid)}}});
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.query.by.tradecode"), {jsonItem("param_list", list)});
    QList<TWaybillCode> out;
    const TSuperArray modules = listOf(answer.json.O("cainiao_waybill_ii_query_by_tradecode_response.modules"),
                                       "waybill_cloud_print_with_result_desc_response");
    for (int i = 0; i < modules.Length(); ++i) {
        const TSuperObject m = modules[i];
        // A module marked "false" is skipped, and so is a code without a waybill number; object_id
        // is taken from the outer module, overriding the one codeOf read.
        if (m.O("success").AsString() == QLatin1String("false"))
            continue;
        TWaybillCode c = codeOf(m.O("waybill_cloud_print_response"));
        c.objectId = m.O("object_id").AsString();
        if (!c.waybillCode.isEmpty())
            out << c;
    }
    return out;
}

bool UsableWaybillPrintData(const QString &printData)
{
    // Print data over 60000 characters is refused before it is parsed.
    if (printData.size() > 60000)
        return false;
    const TSuperObject data = ParseString(printData);
    return data && data.DataType() == TSuperType::stObject;
}

TWaybillRouting ParseWaybillRouting(const QString &printData)
{
    const TSuperObject data = ParseString(printData);
    TWaybillRouting r;
    // Unparsable print data gives a routing with every field left at its default.
    if (!data)
        return r;
    r.sortation = data.O("data.routingInfo.sortation.name").AsString();
    r.routeCode = data.O("data.routingInfo.routeCode").AsString();
    r.consolidation = data.O("data.routingInfo.consolidation.name").AsString();
    return r;
}

