#include "taobao/CainiaoWaybill.h"

#include "common/DBFun.h"
#include "platform/db/Retry.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Clock.h"

#include <QHash>
#include <QSet>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

const QString kLineEnd = QStringLiteral("\n");
const QString kWaiting = QStringLiteral("WAIT_SELLER_SEND_GOODS");

QString Q(const QString &s) { return db::QuotedStr(s); }

std::string U(const QString &s) { return s.toStdString(); }

// The platform's words for a refusal.
[[noreturn]] void refuse(const TTopAnswer &answer)
{
    QString text = answer.Format(QStringLiteral("%error_response.sub_msg%"));
    if (text.isEmpty())
        text = answer.Format(QStringLiteral("%error_response.msg%"));
    if (text.isEmpty())
        text = QStringLiteral("电子面单服务应答无法识别");
    throw TWaybillError(text, answer.Format(QStringLiteral("%error_response.sub_code%")));
}

TTopAnswer ask(const TTopCaller &call, const QString &method, const QStringList &items)
{
    TTopAnswer answer = call(method, items);
    if (!answer.ok())
        refuse(answer);
    return answer;
}

// A structured parameter travels as JSON text; the call form encodes it once on the wire, so
// "+", "%" and "&" inside an address arrive as written.
QString jsonItem(const char *name, const Json &value)
{
    return QStringLiteral("&") + QLatin1String(name) + u'='
           + QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A list member as the platform wraps it ({"x_cols":{"x":[...]}}), or a bare array.
TSuperArray listOf(const TSuperObject &holder, const char *wrapped)
{
    if (!holder)
        return {};
    if (holder.DataType() == TSuperType::stArray)
        return holder.AsArray();
    return holder.O(wrapped).AsArray();
}

qlonglong number(const TSuperObject &o, const char *path)
{
    return db::LooseInteger(o.O(path).AsString());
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

TWaybillCode codeOf(const TSuperObject &o)
{
    return TWaybillCode{o.O("object_id").AsString(), o.O("waybill_code").AsString(), o.O("print_data").AsString(),
                        o.O("parent_waybill_code").AsString()};
}

// ---- the store ----

void openOrThrow(db::TUniQuery &q, const QString &sql)
{
    q.Close();
    q.SetSQL(sql);
    q.Open();   // raises DbError: a failed read is never "nothing found"
}

int execOrThrow(db::TUniQuery &q, const QString &sql)
{
    q.Close();
    q.SetSQL(sql);
    return q.Execute();
}

QString text(db::TUniQuery &q, const char *field)
{
    db::TField *f = q.FindField(QLatin1String(field));
    return f ? VarAsStr(f->Value()) : QString();
}

QString inList(const QStringList &values)
{
    QStringList quoted;
    for (const QString &v : values)
        quoted << Q(v);
    return quoted.join(u',');
}

// The orders of a parcel: every trade of a merged parcel, or the single order.
QString parcelWhere(const QString &key, bool merged)
{
    return merged ? QStringLiteral("FIsMoreSend=1 and FExpress_BillNo=") + Q(key) : QStringLiteral("tid=") + Q(key);
}

struct OrderRow {
    QString tid, parcel, status;
    bool merged = false;
    bool sent = false;
    TWaybillContact recipient;
};

struct Parcel {
    QString key;
    bool merged = false;
    QStringList tids;          // every trade of the parcel in the store
    TWaybillContact recipient;
    QList<QPair<QString, int>> items;
};

// The parcel key of a stored order row (columns tid, FIsMoreSend, FExpress_BillNo).
QString parcelKeyOf(db::TUniQuery &q, bool *merged)
{
    const QString billNo = text(q, "FExpress_BillNo").trimmed();
    const bool m = db::LooseInt(q.FieldByName(QStringLiteral("FIsMoreSend")).Value()) == 1 && !billNo.isEmpty();
    if (merged)
        *merged = m;
    return m ? billNo : text(q, "tid");
}

QString lockSuffix(db::TUniConnection &conn) { return conn.IsSQLite() ? QString() : QStringLiteral(" for update"); }

} // namespace

QString TWaybillSubscription::Caption() const
{
    return companyName + QStringLiteral(" · ") + branch.branchName + QStringLiteral(" · ") + address.Text()
           + QStringLiteral(" · 余量 ") + QString::number(branch.quantity);
}

QList<TWaybillBranch> SearchWaybillBranches(const TTopCaller &call, const QString &cpCode)
{
    QStringList items;
    if (!cpCode.isEmpty())
        items << QStringLiteral("&cp_code=") + cpCode;
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.search"), items);
    QList<TWaybillBranch> out;
    const TSuperObject root = answer.json.O("cainiao_waybill_ii_search_response");
    const TSuperArray subs = listOf(root.O("waybill_apply_subscription_cols"), "waybill_apply_subscription_info");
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
            b.quantity = number(a, "quantity");
            b.allocatedQuantity = number(a, "allocated_quantity");
            b.cancelQuantity = number(a, "cancel_quantity");
            b.printQuantity = number(a, "print_quantity");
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

QString WaybillCompanyName(db::TUniConnection &conn, const QString &cpCode)
{
    db::TUniQuery q(&conn);
    openOrThrow(q, QStringLiteral("select name from t_taologisticscompany where code=") + Q(cpCode));
    if (!q.IsEmpty()) {
        const QString name = text(q, "name").trimmed();
        if (!name.isEmpty())
            return name;
    }
    static const QHash<QString, QString> common{
        {QStringLiteral("ZTO"), QStringLiteral("中通快递")},   {QStringLiteral("YTO"), QStringLiteral("圆通速递")},
        {QStringLiteral("YUNDA"), QStringLiteral("韵达快递")}, {QStringLiteral("SF"), QStringLiteral("顺丰速运")},
        {QStringLiteral("STO"), QStringLiteral("申通快递")},   {QStringLiteral("HTKY"), QStringLiteral("百世快递")},
        {QStringLiteral("EMS"), QStringLiteral("EMS")},        {QStringLiteral("POSTB"), QStringLiteral("邮政快递包裹")},
    };
    return common.value(cpCode, cpCode);
}

QList<TWaybillSubscription> SearchWaybillSubscriptions(db::TUniConnection &conn, const TTopCaller &call, const QString &cpCode)
{
    QList<TWaybillSubscription> out;
    QHash<QString, QString> names;
    for (const TWaybillBranch &b : SearchWaybillBranches(call, cpCode)) {
        if (!names.contains(b.cpCode))
            names.insert(b.cpCode, WaybillCompanyName(conn, b.cpCode));
        for (const TWaybillAddress &a : b.shippAddressCols)
            out << TWaybillSubscription{b.cpCode, names.value(b.cpCode), b, a};
    }
    return out;
}

QList<TWaybillCode> GetWaybillCodes(const TTopCaller &call, const QString &cpCode, const TWaybillContact &sender,
                                    const QList<TWaybillParcel> &parcels)
{
    Json dtos = Json::array();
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
    for (int i = 0; i < modules.Length(); ++i)
        out << codeOf(modules[i]);
    return out;
}

void CancelWaybillCode(const TTopCaller &call, const QString &cpCode, const QString &waybillCode)
{
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.cancel"),
                                  {QStringLiteral("&cp_code=") + cpCode, QStringLiteral("&waybill_code=") + waybillCode});
    if (answer.Format(QStringLiteral("%cainiao_waybill_ii_cancel_response.cancel_result%")) != QLatin1String("true"))
        throw TWaybillError(QStringLiteral("电子面单服务未确认取消"), QString());
}

QList<TWaybillCode> QueryWaybillCodesByTrade(const TTopCaller &call, const QString &tid)
{
    const Json list = Json::array({Json{{"object_id", U(tid)}, {"biz_sub_code", U(tid)}}});
    const TTopAnswer answer = ask(call, QStringLiteral("cainiao.waybill.ii.query.by.tradecode"), {jsonItem("param_list", list)});
    QList<TWaybillCode> out;
    const TSuperArray modules = listOf(answer.json.O("cainiao_waybill_ii_query_by_tradecode_response.modules"),
                                       "waybill_cloud_print_with_result_desc_response");
    for (int i = 0; i < modules.Length(); ++i) {
        const TSuperObject m = modules[i];
        if (m.O("success").AsString() == QLatin1String("false"))
            continue;
        TWaybillCode c = codeOf(m.O("waybill_cloud_print_response"));
        c.objectId = m.O("object_id").AsString();
        if (!c.waybillCode.isEmpty())
            out << c;
    }
    return out;
}

TWaybillRouting ParseWaybillRouting(const QString &printData)
{
    const TSuperObject data = ParseString(printData);
    TWaybillRouting r;
    if (!data)
        return r;
    r.sortation = data.O("data.routingInfo.sortation.name").AsString();
    r.routeCode = data.O("data.routingInfo.routeCode").AsString();
    r.consolidation = data.O("data.routingInfo.consolidation.name").AsString();
    return r;
}

// ---- the run ----

int TEWaybillResult::count(TEWaybillLine::Outcome outcome) const
{
    int n = 0;
    for (const TEWaybillLine &l : lines)
        n += l.outcome == outcome;
    return n;
}

QString TEWaybillResult::Summary() const
{
    using O = TEWaybillLine::Outcome;
    QString taken, kept, other;
    for (const TEWaybillLine &l : lines) {
        const QString head = QStringLiteral("订单号:") + l.tid;
        switch (l.outcome) {
        case O::Taken:
            taken += head + QStringLiteral(" 取号成功:") + l.waybillCode + kLineEnd;
            break;
        case O::Kept:
            kept += head + QStringLiteral(" 已有电子面单") + l.waybillCode + QStringLiteral(",不再取号") + kLineEnd;
            break;
        case O::Refused:
            other += head + QStringLiteral(" 取号失败,错误:") + l.detail + kLineEnd;
            break;
        case O::Skipped:
            other += head + u' ' + l.detail + QStringLiteral(",未取号") + kLineEnd;
            break;
        case O::Unknown:
            other += head + QStringLiteral(" 取号结果未知,再次取号时平台给回同一单号") + kLineEnd;
            break;
        case O::NotSaved:
            other += head + QStringLiteral(" 面单号") + l.waybillCode + QStringLiteral("未能保存:") + l.detail + kLineEnd;
            break;
        case O::NotTried:
            other += head + QStringLiteral(" 未取号") + kLineEnd;
            break;
        }
    }
    QString all = taken + kept + other;
    if (!stopReason.isEmpty())
        all = stopReason + kLineEnd + all;
    return all;
}

namespace {

// The selected orders and their parcels, read in one pass (slices keep the statements short).
struct Selection {
    QList<OrderRow> rows;                 // found orders, by tid
    QHash<QString, int> rowOfTid;
    QList<Parcel> parcels;                // parcels that need a number, in the order first selected
    QHash<QString, QString> keptCode;     // parcel key -> its electronic number
};

Selection readSelection(db::TUniConnection &conn, const QStringList &tids)
{
    Selection s;
    db::TUniQuery q(&conn);
    for (qsizetype at = 0; at < tids.size(); at += 500) {
        openOrThrow(q, QStringLiteral("select tid,status,FIsSendGood,FIsMoreSend,FExpress_BillNo,receiver_name,receiver_mobile,"
                                      "receiver_phone,receiver_state,receiver_city,receiver_district,receiver_address "
                                      "from t_taoorderform where tid in(")
                           + inList(tids.mid(at, 500)) + u')');
        for (q.First(); !q.Eof(); q.Next()) {
            OrderRow r;
            r.tid = text(q, "tid");
            r.status = text(q, "status");
            r.sent = db::LooseInt(q.FieldByName(QStringLiteral("FIsSendGood")).Value()) == 1;
            r.parcel = parcelKeyOf(q, &r.merged);
            r.recipient = TWaybillContact{text(q, "receiver_name"), text(q, "receiver_mobile"), text(q, "receiver_phone"),
                                          TWaybillAddress{text(q, "receiver_state"), text(q, "receiver_city"),
                                                          text(q, "receiver_district"), QString(),
                                                          text(q, "receiver_address"), QString()}};
            s.rowOfTid.insert(r.tid, int(s.rows.size()));
            s.rows << r;
        }
    }

    QStringList keys;
    QHash<QString, int> parcelAt;
    for (const QString &tid : tids) {
        const auto found = s.rowOfTid.constFind(tid);
        if (found == s.rowOfTid.cend())
            continue;
        const OrderRow &r = s.rows[*found];
        if (r.sent || r.status != kWaiting || parcelAt.contains(r.parcel))
            continue;
        parcelAt.insert(r.parcel, int(s.parcels.size()));
        Parcel p;
        p.key = r.parcel;
        p.merged = r.merged;
        p.recipient = r.recipient;
        s.parcels << p;
        keys << r.parcel;
    }
    if (keys.isEmpty())
        return s;

    // Numbers the parcels already hold, every trade of a merged parcel, and the goods.
    QHash<QString, QString> parcelOfTid;
    for (qsizetype at = 0; at < keys.size(); at += 500) {
        const QString slice = inList(keys.mid(at, 500));
        openOrThrow(q, QStringLiteral("select tid,waybill_code from t_ewaybill where state=1 and tid in(") + slice + u')');
        for (q.First(); !q.Eof(); q.Next())
            s.keptCode.insert(text(q, "tid"), text(q, "waybill_code"));
        openOrThrow(q, QStringLiteral("select tid,FIsMoreSend,FExpress_BillNo from t_taoorderform where tid in(") + slice
                           + QStringLiteral(") or (FIsMoreSend=1 and FExpress_BillNo in(") + slice + QStringLiteral(")) order by FID"));
        for (q.First(); !q.Eof(); q.Next()) {
            bool merged = false;
            const QString key = parcelKeyOf(q, &merged);
            const auto p = parcelAt.constFind(key);
            if (p == parcelAt.cend() || s.parcels[*p].merged != merged)
                continue;
            const QString tid = text(q, "tid");
            s.parcels[*p].tids << tid;
            parcelOfTid.insert(tid, key);
        }
    }
    const QStringList allTids = parcelOfTid.keys();
    for (qsizetype at = 0; at < allTids.size(); at += 500) {
        openOrThrow(q, QStringLiteral("select tid,title,num from t_taoOrderList where tid in(") + inList(allTids.mid(at, 500))
                           + QStringLiteral(") order by FID"));
        for (q.First(); !q.Eof(); q.Next()) {
            const int at2 = parcelAt.value(parcelOfTid.value(text(q, "tid")), -1);
            if (at2 >= 0)
                s.parcels[at2].items << qMakePair(text(q, "title"), qMax(1, db::LooseInt(q.FieldByName(QStringLiteral("num")).Value())));
        }
    }
    return s;
}

enum class WriteOutcome { Written, AlreadyHeld, OrdersGone };

// Writes one number for its parcel: locked, re-checked, written together. *held gets the number
// the parcel was found holding.
WriteOutcome writeNumber(const TDesk &desk, const Parcel &p, const TWaybillCode &code,
                         const TEWaybillRequest &request, QString *held)
{
    db::TUniConnection &conn = desk.conn;
    WriteOutcome outcome = WriteOutcome::Written;
    const QString company = request.subscription.companyName;
    db::RunGuarded(conn, [&] {
        outcome = WriteOutcome::Written;
        db::TUniQuery q(&conn);
        const QString where = parcelWhere(p.key, p.merged);
        openOrThrow(q, QStringLiteral("select FID,tid from t_taoorderform where ") + where + QStringLiteral(" order by FID")
                           + lockSuffix(conn));
        if (q.IsEmpty()) {
            outcome = WriteOutcome::OrdersGone;
            return;
        }
        q.First();
        const QString firstFid = text(q, "FID");
        QStringList tids;
        for (; !q.Eof(); q.Next())
            tids << text(q, "tid");
        openOrThrow(q, QStringLiteral("select waybill_code from t_ewaybill where state=1 and tid=") + Q(p.key) + lockSuffix(conn));
        if (!q.IsEmpty()) {
            q.First();
            *held = text(q, "waybill_code");
            outcome = WriteOutcome::AlreadyHeld;
            return;
        }
        const QDateTime now = ui::Now();
        const QString stamp = Q(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        execOrThrow(q, QStringLiteral("insert into t_ewaybill(tid,trade_order_list,cp_code,FExpress_Name,branch_code,"
                                      "waybill_code,print_data,state,FDate) values(")
                           + Q(p.key) + u',' + Q(tids.join(u',')) + u',' + Q(request.subscription.cpCode) + u','
                           + Q(company) + u',' + Q(request.subscription.branch.branchCode) + u',' + Q(code.waybillCode)
                           + u',' + Q(code.printData) + QStringLiteral(",1,") + stamp + u')');
        execOrThrow(q, QStringLiteral("update t_taoorderform set FExpress_No=") + Q(code.waybillCode) + QStringLiteral(",FExpress_Name=")
                           + Q(company) + QStringLiteral(" where ") + where);
        // The parcel's express record carries the number as a typed one does; a parcel without
        // one gets it the way the print run makes it.
        openOrThrow(q, QStringLiteral("select FID from t_express where FFromType=2 and FFromNo=") + Q(p.key) + lockSuffix(conn));
        if (!q.IsEmpty()) {
            execOrThrow(q, QStringLiteral("update t_express set FExpressNo=") + Q(code.waybillCode) + QStringLiteral(",FExpressName=")
                               + Q(company) + QStringLiteral(" where FFromType=2 and FFromNo=") + Q(p.key));
        } else {
            CreateExpressRecords(desk, QStringLiteral("select * from t_taoorderform where FID=") + Q(firstFid),
                                 p.merged ? QStringLiteral("2") : QStringLiteral("1"), company, request.shop, code.waybillCode);
        }
    });
    return outcome;
}

} // namespace

TEWaybillResult TakeEWaybills(const TDesk &desk, const TTopCaller &call, const TEWaybillRequest &request,
                              const TEWaybillProgressHook &progress)
{
    db::TUniConnection &conn = desk.conn;
    using O = TEWaybillLine::Outcome;
    TEWaybillResult result;
    const Selection s = readSelection(conn, request.tids);

    // Every selected order gets its line now; the parcels' outcomes fill them in.
    QHash<QString, QList<int>> linesOfParcel;
    for (const QString &tid : request.tids) {
        TEWaybillLine line;
        line.tid = tid;
        const auto found = s.rowOfTid.constFind(tid);
        if (found == s.rowOfTid.cend()) {
            line.outcome = O::Skipped;
            line.detail = QStringLiteral("订单不存在");
        } else {
            const OrderRow &r = s.rows[*found];
            line.parcel = r.parcel;
            if (r.sent || r.status != kWaiting) {
                line.outcome = O::Skipped;
                line.detail = QStringLiteral("订单不是待发货状态");
            } else if (s.keptCode.contains(r.parcel)) {
                line.outcome = O::Kept;
                line.waybillCode = s.keptCode.value(r.parcel);
            } else {
                linesOfParcel[r.parcel] << int(result.lines.size());
            }
        }
        result.lines << line;
    }
    QList<const Parcel *> todo;
    for (const Parcel &p : s.parcels)
        if (!s.keptCode.contains(p.key))
            todo << &p;

    const TWaybillContact sender{request.shop.FContactMan, request.shop.FPhone, request.shop.FTel, request.subscription.address};
    const auto setParcel = [&](const Parcel &p, O outcome, const QString &code, const QString &detail) {
        for (int i : linesOfParcel.value(p.key)) {
            result.lines[i].outcome = outcome;
            result.lines[i].waybillCode = code;
            result.lines[i].detail = detail;
        }
    };
    // A number nobody can use goes back at once; a refusal here leaves it to the platform's
    // own expiry and is only noted.
    const auto giveBack = [&](const QString &code) {
        try {
            CancelWaybillCode(call, request.subscription.cpCode, code);
            return QString();
        } catch (const std::exception &e) {
            return QStringLiteral("(多取的面单号") + code + QStringLiteral("未能取消:") + QString::fromStdString(e.what()) + u')';
        }
    };

    for (qsizetype i = 0; i < todo.size(); ++i) {
        const Parcel &p = *todo[i];
        if (progress && !progress(TEWaybillProgress{int(i) + 1, int(todo.size()), p.key})) {
            result.stopReason = QStringLiteral("已取消，其余订单未取号");
            break;
        }
        TWaybillCode code;
        try {
            const QList<TWaybillCode> codes =
                GetWaybillCodes(call, request.subscription.cpCode, sender,
                                {TWaybillParcel{p.key, p.tids, p.recipient, p.items}});
            for (const TWaybillCode &c : codes)
                if (c.objectId == p.key || codes.size() == 1)
                    code = c;
            if (code.waybillCode.trimmed().isEmpty()) {
                setParcel(p, O::Refused, QString(), QStringLiteral("电子面单服务未返回面单号"));
                continue;
            }
        } catch (const TWaybillError &e) {
            setParcel(p, O::Refused, QString(), e.message());
            continue;
        } catch (const std::exception &e) {
            // The platform may have handed out the number whose answer was lost; asking again
            // for the same trades gives that number back.
            setParcel(p, O::Unknown, QString(), QString());
            const bool network = dynamic_cast<const net::HttpError *>(&e) != nullptr;
            result.stopReason = (network ? QStringLiteral("取号中止,网络错误:") : QStringLiteral("取号中止,错误:"))
                                + QString::fromStdString(e.what());
            result.failed = true;
            break;
        }
        ++result.numbersTaken;

        try {
            QString held;
            switch (writeNumber(desk, p, code, request, &held)) {
            case WriteOutcome::Written:
                setParcel(p, O::Taken, code.waybillCode, QString());
                break;
            case WriteOutcome::AlreadyHeld:
                // Another desk was quicker with the same parcel: its number stays.
                setParcel(p, O::Kept, held, held == code.waybillCode ? QString() : giveBack(code.waybillCode));
                break;
            case WriteOutcome::OrdersGone:
                setParcel(p, O::Skipped, QString(), QStringLiteral("订单已删除") + giveBack(code.waybillCode));
                break;
            }
        } catch (const std::exception &e) {
            const QString why = QString::fromStdString(e.what());
            AppendDailyLog(QStringLiteral("电子面单未能保存 ") + p.key + u' ' + code.waybillCode + u' ' + why);
            setParcel(p, O::NotSaved, code.waybillCode, why);
            result.stopReason = QStringLiteral("取号中止,面单号未能保存:") + why;
            result.failed = true;
            break;
        }
    }
    return result;
}

bool FindEWaybill(db::TUniConnection &conn, const QString &tid, TEWaybillRecord *record)
{
    db::TUniQuery q(&conn);
    QString key = tid;
    openOrThrow(q, QStringLiteral("select tid,FIsMoreSend,FExpress_BillNo from t_taoorderform where tid=") + Q(tid));
    if (!q.IsEmpty()) {
        q.First();
        key = parcelKeyOf(q, nullptr);
    }
    openOrThrow(q, QStringLiteral("select * from t_ewaybill where state=1 and tid=") + Q(key) + QStringLiteral(" order by FID desc"));
    if (q.IsEmpty())
        return false;
    q.First();
    if (record)
        *record = TEWaybillRecord{text(q, "tid"), text(q, "cp_code"), text(q, "FExpress_Name"), text(q, "waybill_code"),
                                  text(q, "print_data"), text(q, "trade_order_list")};
    return true;
}

QString CancelEWaybill(db::TUniConnection &conn, const TTopCaller &call, const QString &tid)
{
    TEWaybillRecord r;
    if (!FindEWaybill(conn, tid, &r))
        return QStringLiteral("订单号:") + tid + QStringLiteral(" 没有电子面单");
    db::TUniQuery q(&conn);
    openOrThrow(q, QStringLiteral("select tid from t_taoorderform where FIsSendGood=1 and (tid=") + Q(r.parcel)
                       + QStringLiteral(" or (FIsMoreSend=1 and FExpress_BillNo=") + Q(r.parcel) + QStringLiteral("))"));
    if (!q.IsEmpty())
        return QStringLiteral("订单号:") + tid + QStringLiteral(" 已发货,电子面单不能取消");
    try {
        CancelWaybillCode(call, r.cpCode, r.waybillCode);
    } catch (const TWaybillError &e) {
        return QStringLiteral("订单号:") + tid + QStringLiteral(" 取消电子面单失败,错误:") + e.message();
    }
    // The platform took it back: the order is free whatever this desk finds now.
    db::RunGuarded(conn, [&] {
        db::TUniQuery w(&conn);
        openOrThrow(w, QStringLiteral("select FID from t_ewaybill where state=1 and waybill_code=") + Q(r.waybillCode)
                           + lockSuffix(conn));
        execOrThrow(w, QStringLiteral("update t_ewaybill set state=0,FCancelTime=")
                           + Q(ui::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                           + QStringLiteral(" where state=1 and waybill_code=") + Q(r.waybillCode));
        execOrThrow(w, QStringLiteral("update t_taoorderform set FExpress_No='' where FExpress_No=") + Q(r.waybillCode)
                           + QStringLiteral(" and (tid=") + Q(r.parcel) + QStringLiteral(" or (FIsMoreSend=1 and FExpress_BillNo=")
                           + Q(r.parcel) + QStringLiteral("))"));
        execOrThrow(w, QStringLiteral("update t_express set FExpressNo='' where FFromType=2 and FFromNo=") + Q(r.parcel)
                           + QStringLiteral(" and FExpressNo=") + Q(r.waybillCode));
    });
    return QString();
}
