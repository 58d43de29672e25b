/*
 * Takes electronic waybill numbers from the platform for selected orders, records them in the
 * store, and finds, cancels or renumbers them afterwards. TakeEWaybills reads the whole selection
 * once through readSelection and gives every selected order a result line. For each parcel still
 * waiting for shipment, it asks the platform what it already holds, keeps or frees the stored
 * number, then recovers a live one or takes a new one. It checks the number and writes it under
 * lock through writeNumber; numbers it does not use go back through CancelWaybillCode.
 * CancelEWaybill and RenumberEWaybill build on FindEWaybill and freeNumber, and all store reads go
 * through openOrThrow, so a failed read raises instead of looking empty.
 */
#include "fulfilment/EWaybills.h"

#include "common/DBFun.h"
#include "express/WaybillNo.h"
#include "fulfilment/ParcelStore.h"
#include "platform/db/Retry.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Clock.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Ends each line of the text that Summary builds.
const QString kLineEnd = QStringLiteral("\n");
// The only status that lets an order get a number; an order with any other status, or one already
// marked sent, becomes a Skipped line.
const QString kWaiting = QStringLiteral("WAIT_SELLER_SEND_GOODS");

// Every value put into the SQL text in this file is quoted through this.
QString Q(const QString &s) { return db::QuotedStr(s); }

// ---- the store ----

void openOrThrow(db::TUniQuery &q, const QString &sql)
{
    // Closing first lets one query object be reused for statement after statement, as every caller
    // here does.
    q.Close();
    q.SetSQL(sql);
    q.Open();   // raises DbError: a failed read is never "nothing found"
}

// Returns whatever Execute returns; the callers in this file do not use it.
int execOrThrow(db::TUniQuery &q, const QString &sql)
{
    q.Close();
    q.SetSQL(sql);
    return q.Execute();
}

// A field missing from the result reads as an empty string rather than raising, so a column left
// out of a select looks blank.
QString text(db::TUniQuery &q, const char *field)
{
    db::TField *f = q.FindField(QLatin1String(field));
    return f ? VarAsStr(f->Value()) : QString();
}

// Quotes and comma-joins the values for an in(...) clause; for example {a, b} becomes the two
// quoted values separated by a comma.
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
    // The key of a merged parcel is the FExpress_BillNo shared by its FIsMoreSend=1 orders; a
    // single order is its own key through its tid.
    return merged ? QStringLiteral("FIsMoreSend=1 and FExpress_BillNo=") + Q(key) : QStringLiteral("tid=") + Q(key);
}

// One selected order as read; parcel and merged come from ParcelKey, and recipient from the
// order's receiver columns.
struct OrderRow {
    QString tid, parcel, status;
    bool merged = false;
    bool sent = false;
    TWaybillContact recipient;
};

// One parcel to be numbered; items are (title, quantity) pairs from the order lines, each quantity
// at least 1.
struct Parcel {
    QString key;
    bool merged = false;
    QStringList tids;          // every trade of the parcel in the store
    TWaybillContact recipient;
    QList<QPair<QString, int>> items;
};

} // namespace

// Prefers a non-blank name from t_taologisticscompany; otherwise it uses the built-in table, and
// the code itself when the table lacks it. For example, ZTO with no row gives 中通快递, and an unknown
// code X gives X.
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

// One subscription per branch and shipping address, with each company name looked up only once per
// courier code through the names cache.
QList<TWaybillSubscription> SearchWaybillSubscriptions(db::TUniConnection &conn, const TTopCaller &call, const QString &cpCode)
{
    QList<TWaybillSubscription> out;
    QHash<QString, QString> names;
    for (const TWaybillBranch &b : SearchWaybillBranches(call, cpCode)) {
        if (!names.contains(b.cpCode))
            names.insert(b.cpCode, WaybillCompanyName(conn, b.cpCode));
        for (const TWaybillAddress &a : b.shippAddressCols)
            out << TWaybillSubscription{b.cpCode, names.value(b.cpCode), b, a};
        // Shown, so that the user learns why the branch cannot be used.
        if (b.shippAddressCols.isEmpty())
            out << TWaybillSubscription{b.cpCode, names.value(b.cpCode), b, TWaybillAddress{}};
    }
    return out;
}

// Returns an empty string when the number may be kept, else the message to show. The number must
// first be letters and digits only, non-empty, and at most kMaxWaybillNoLength long; after that it
// must match the company's reg_mail_no pattern when the cache holds one.
QString CheckTakenWaybillCode(db::TUniConnection &conn, const QString &cpCode, const QString &waybillCode)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    if (waybillCode.isEmpty() || !plain.match(waybillCode).hasMatch() || waybillCode.size() > kMaxWaybillNoLength) {
        // Shown as one line the user can read: breaks and tabs spelled out, a long text cut.
        QString shown;
        // Only the first kMaxWaybillNoLength characters are shown; any other control character
        // becomes a two-digit hex escape such as \x1b.
        for (const QChar c : waybillCode.left(kMaxWaybillNoLength)) {
            if (c == u'\n')
                shown += QStringLiteral("\\n");
            else if (c == u'\t')
                shown += QStringLiteral("\\t");
            else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
        // A cut text also shows its full length, so the user sees how much was dropped.
        if (waybillCode.size() > kMaxWaybillNoLength)
            shown += QStringLiteral("…(共%1个字符)").arg(waybillCode.size());
        return QStringLiteral("电子面单服务返回的面单号无效:") + shown;
    }
    db::TUniQuery q(&conn);
    openOrThrow(q, QStringLiteral("select reg_mail_no from t_taologisticscompany where code=") + Q(cpCode));
    // No company row, or a blank pattern, means no rule to check against, so the number is
    // accepted.
    if (q.IsEmpty())
        return QString();
    q.First();
    const QString pattern = text(q, "reg_mail_no").trimmed();
    if (pattern.isEmpty())
        return QString();
    // A pattern that cannot be used is logged with the courier code and the number is accepted.
    try {
        if (!MatchWaybillPattern(pattern, waybillCode))
            return QStringLiteral("电子面单服务返回的面单号不符合快递公司的单号规则:") + waybillCode;
    } catch (const WaybillPatternError &e) {
        // A broken pattern in the cache says nothing about the number.
        AppendDailyLog(QStringLiteral("快递公司单号规则有误 ") + cpCode + u' ' + QString::fromStdString(e.what()));
    }
    return QString();
}

// ---- the run ----

int TEWaybillResult::count(TEWaybillLine::Outcome outcome) const
{
    // Adds the comparison result, which is 0 or 1, so n ends as the number of lines with that
    // outcome.
    int n = 0;
    for (const TEWaybillLine &l : lines)
        n += l.outcome == outcome;
    return n;
}

QString TEWaybillResult::Summary() const
{
    using O = TEWaybillLine::Outcome;
    // Taken lines come first, kept lines next, and all other outcomes last; within each group,
    // lines keep their selection order.
    QString taken, kept, other;
    for (const TEWaybillLine &l : lines) {
        const QString head = QStringLiteral("订单号:") + l.tid;
        switch (l.outcome) {
        case O::Taken:
            taken += head + QStringLiteral(" 取号成功:") + l.waybillCode + l.detail + kLineEnd;
            break;
        case O::Kept:
            kept += head + QStringLiteral(" 已有电子面单") + l.waybillCode + QStringLiteral(",不再取号") + l.detail + kLineEnd;
            break;
        case O::Refused:
            other += head + QStringLiteral(" 取号失败,错误:") + l.detail + kLineEnd;
            break;
        case O::Skipped:
            other += head + u' ' + l.detail + QStringLiteral(",未取号") + kLineEnd;
            break;
        case O::Unknown:
            other += head + QStringLiteral(" 取号结果未知,再次取号时从平台找回") + kLineEnd;
            break;
        case O::NotSaved:
            other += head + QStringLiteral(" 面单号") + l.waybillCode + QStringLiteral("未能保存:") + l.detail
                     + QStringLiteral(",再次取号时从平台找回") + kLineEnd;
            break;
        case O::NotTried:
            other += head + QStringLiteral(" 未取号") + kLineEnd;
            break;
        }
    }
    QString all = taken + kept + other;
    // A stop reason, such as a cancel, a network error or a failed save, heads the text.
    if (!stopReason.isEmpty())
        all = stopReason + kLineEnd + all;
    return all;
}

namespace {

// The selected orders and their parcels, read in one pass (slices keep the statements short).
struct Selection {
    QList<OrderRow> rows;                 // found orders, by tid
    QHash<QString, int> rowOfTid;
    QList<Parcel> parcels;                // parcels waiting for shipment, in the order first selected
    QHash<QString, QString> keptCode;     // parcel key -> its electronic number
    QHash<QString, QString> typedNo;      // parcel key -> a typed or pre-printed number of one of its orders
    QHash<QString, ParcelHold> hold;      // parcel key -> what the buyer or Taobao holds it back with
};

// Works in three phases: the selected orders, then the parcels waiting for shipment, then for
// those parcels their trades, numbers, holds and goods.
Selection readSelection(db::TUniConnection &conn, const QStringList &tids)
{
    Selection s;
    db::TUniQuery q(&conn);
    // Keys go 500 to a statement, so long selections need several reads.
    for (qsizetype at = 0; at < tids.size(); at += 500) {
        openOrThrow(q, QStringLiteral("select tid,status,FIsSendGood,FIsMoreSend,FExpress_BillNo,receiver_name,receiver_mobile,"
                                      "receiver_phone,receiver_state,receiver_city,receiver_district,receiver_address "
                                      "from t_taoorderform where tid in(")
                           + inList(tids.mid(at, 500)) + u')');
        for (q.First(); !q.Eof(); q.Next()) {
            OrderRow r;
            r.tid = text(q, "tid");
            r.status = text(q, "status");
            // LooseInt reads the flag loosely; only the value 1 counts as sent.
            r.sent = db::LooseInt(q.FieldByName(QStringLiteral("FIsSendGood")).Value()) == 1;
            r.parcel = ParcelKey(q, &r.merged);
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
    // Walks the request's own order, so parcels appear in the order of their first selected order.
    // Later orders of the same parcel add nothing, and sent or non-waiting orders make no parcel.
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
    // Without a waiting parcel, the number, hold and goods maps stay empty.
    if (keys.isEmpty())
        return s;

    // Numbers the parcels already hold, every trade of a merged parcel, and the goods.
    QHash<QString, QString> parcelOfTid, anyNumber;
    for (qsizetype at = 0; at < keys.size(); at += 500) {
        const QString slice = inList(keys.mid(at, 500));
        // The orders' numbers first, the electronic ones after: another desk writes both in one
        // transaction, so a number seen on an order is then found electronic too, and is never
        // taken for a typed one.
        openOrThrow(q, QStringLiteral("select tid,FIsMoreSend,FExpress_BillNo,FExpress_No from t_taoorderform where tid in(") + slice
                           + QStringLiteral(") or (FIsMoreSend=1 and FExpress_BillNo in(") + slice + QStringLiteral(")) order by FID"));
        for (q.First(); !q.Eof(); q.Next()) {
            bool merged = false;
            const QString key = ParcelKey(q, &merged);
            const auto p = parcelAt.constFind(key);
            // Rows whose merged flag differs from the parcel's are left out, so a single order and
            // a merged parcel with the same key text stay apart.
            if (p == parcelAt.cend() || s.parcels[*p].merged != merged)
                continue;
            const QString tid = text(q, "tid");
            s.parcels[*p].tids << tid;
            parcelOfTid.insert(tid, key);
            const QString no = text(q, "FExpress_No").trimmed();
            // Rows come in FID order, so the first non-empty FExpress_No of the parcel is the one
            // recorded.
            if (!no.isEmpty() && !anyNumber.contains(key))
                anyNumber.insert(key, no);
        }
        // t_ewaybill's tid column holds the parcel key, as writeNumber inserts it, so keptCode is
        // keyed by parcel.
        openOrThrow(q, QStringLiteral("select tid,waybill_code from t_ewaybill where state=1 and tid in(") + slice + u')');
        for (q.First(); !q.Eof(); q.Next())
            s.keptCode.insert(text(q, "tid"), text(q, "waybill_code"));
    }
    // An order's number counts as typed only when the parcel holds no live electronic number; an
    // electronic number also sits in FExpress_No.
    for (auto it = anyNumber.cbegin(); it != anyNumber.cend(); ++it)
        if (!s.keptCode.contains(it.key()))
            s.typedNo.insert(it.key(), it.value());
    const QStringList allTids = parcelOfTid.keys();
    const QHash<QString, ParcelHold> holds = ReadParcelHolds(ParcelStore(conn), allTids);
    // A parcel takes the first hold found among its trades, in the order its trades were read.
    for (const Parcel &p : s.parcels)
        for (const QString &t : p.tids)
            if (holds.contains(t) && !s.hold.contains(p.key))
                s.hold.insert(p.key, holds.value(t));
    for (qsizetype at = 0; at < allTids.size(); at += 500) {
        openOrThrow(q, QStringLiteral("select tid,title,num from t_taoOrderList where tid in(") + inList(allTids.mid(at, 500))
                           + QStringLiteral(") order by FID"));
        for (q.First(); !q.Eof(); q.Next()) {
            // Maps an order line to its parcel through tid, then key, then index; a line of no
            // selected parcel gives -1 and is dropped.
            const int at2 = parcelAt.value(parcelOfTid.value(text(q, "tid")), -1);
            if (at2 >= 0)
                s.parcels[at2].items << qMakePair(text(q, "title"), qMax(1, db::LooseInt(q.FieldByName(QStringLiteral("num")).Value())));
        }
    }
    return s;
}

// Frees a parcel from a number the platform no longer holds: t_ewaybill state 0, the orders'
// and the express record's number cleared where it is this one, and the parcel's scan removed,
// so that the packing table scans the number that replaces it.
void freeNumber(db::TUniConnection &conn, const QString &parcel, const QString &code)
{
    db::RunGuarded(conn, [&] {
        db::TUniQuery w(&conn);
        // The live row of this number is selected with ParcelStore's lock suffix before anything
        // is changed.
        openOrThrow(w, QStringLiteral("select FID from t_ewaybill where state=1 and waybill_code=") + Q(code) + ParcelStore(conn).LockRows());
        execOrThrow(w, QStringLiteral("update t_ewaybill set state=0,FCancelTime=")
                           + Q(ui::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                           + QStringLiteral(" where state=1 and waybill_code=") + Q(code));
        // Only orders of this parcel whose number is exactly this code are cleared, so a different
        // number typed since stays.
        execOrThrow(w, QStringLiteral("update t_taoorderform set FExpress_No='' where FExpress_No=") + Q(code)
                           + QStringLiteral(" and (tid=") + Q(parcel) + QStringLiteral(" or (FIsMoreSend=1 and FExpress_BillNo=")
                           + Q(parcel) + QStringLiteral("))"));
        execOrThrow(w, QStringLiteral("update t_express set FExpressNo='' where FFromType=2 and FFromNo=") + Q(parcel)
                           + QStringLiteral(" and FExpressNo=") + Q(code));
        // The scan goes by parcel key, whichever number it was made for.
        execOrThrow(w, QStringLiteral("delete from t_parcelscan where tid=") + Q(parcel));
    });
}

enum class WriteOutcome {
    Written,
    AlreadyHeld,     // the parcel got an electronic number meanwhile: *held
    OrdersGone,
    TypedNumber,     // an order of the parcel holds a typed number: *held
    HeldElsewhere,   // the number belongs to another parcel or order: *held is that order
    HeldBack,        // the buyer or Taobao holds the parcel back meanwhile: *held is the reason
};

// Writes one number for its parcel: locked, re-checked, written together.
WriteOutcome writeNumber(const TDesk &desk, const Parcel &p, const TWaybillCode &code,
                         const TEWaybillRequest &request, QString *held)
{
    db::TUniConnection &conn = desk.conn;
    WriteOutcome outcome = WriteOutcome::Written;
    const QString company = request.subscription.companyName;
    db::RunGuarded(conn, [&] {
        // Reset inside the body, so each pass of it starts from Written.
        outcome = WriteOutcome::Written;
        db::TUniQuery q(&conn);
        const QString where = parcelWhere(p.key, p.merged);
        // Orders come in FID order, so firstFid is the parcel's lowest FID and typed is the first
        // non-empty FExpress_No.
        openOrThrow(q, QStringLiteral("select FID,tid,FExpress_No from t_taoorderform where ") + where + QStringLiteral(" order by FID")
                           + ParcelStore(conn).LockRows());
        if (q.IsEmpty()) {
            outcome = WriteOutcome::OrdersGone;
            return;
        }
        q.First();
        const QString firstFid = text(q, "FID");
        QStringList tids;
        QString typed;
        for (; !q.Eof(); q.Next()) {
            tids << text(q, "tid");
            if (typed.isEmpty())
                typed = text(q, "FExpress_No").trimmed();
        }
        // The checks run in a fixed order: live number of this parcel, typed number, hold, then
        // the number's owner. The first one that applies decides the outcome.
        openOrThrow(q, QStringLiteral("select waybill_code from t_ewaybill where state=1 and tid=") + Q(p.key) + ParcelStore(conn).LockRows());
        if (!q.IsEmpty()) {
            q.First();
            *held = text(q, "waybill_code");
            outcome = WriteOutcome::AlreadyHeld;
            return;
        }
        if (!typed.isEmpty()) {
            *held = typed;
            outcome = WriteOutcome::TypedNumber;
            return;
        }
        const ParcelHold hold = ReadParcelHold(ParcelStore(conn), tids);
        if (hold.held()) {
            *held = hold.Text();
            outcome = WriteOutcome::HeldBack;
            return;
        }
        // A number is one parcel's: say whose it is rather than let the unique key refuse it.
        openOrThrow(q, QStringLiteral("select tid,state from t_ewaybill where waybill_code=") + Q(code.waybillCode) + ParcelStore(conn).LockRows());
        if (!q.IsEmpty()) {
            q.First();
            // A row of another parcel, or any live row, makes the number held elsewhere, and its
            // tid is reported.
            if (text(q, "tid") != p.key || text(q, "state") == QLatin1String("1")) {
                *held = text(q, "tid");
                outcome = WriteOutcome::HeldElsewhere;
                return;
            }
            // Given back by this parcel before and answered for it again: the old row goes.
            execOrThrow(q, QStringLiteral("delete from t_ewaybill where waybill_code=") + Q(code.waybillCode));
        }
        // Any order in the store that already carries this number as FExpress_No also owns it.
        openOrThrow(q, QStringLiteral("select tid from t_taoorderform where FExpress_No=") + Q(code.waybillCode));
        if (!q.IsEmpty()) {
            q.First();
            *held = text(q, "tid");
            outcome = WriteOutcome::HeldElsewhere;
            return;
        }
        const QDateTime now = ui::Now();
        const QString stamp = Q(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // The new live row has the parcel key as tid, all of the parcel's trades comma-joined,
        // state 1 and the current time.
        execOrThrow(q, QStringLiteral("insert into t_ewaybill(tid,trade_order_list,cp_code,FExpress_Name,branch_code,send_address,"
                                      "waybill_code,print_data,state,FDate) values(")
                           + Q(p.key) + u',' + Q(tids.join(u',')) + u',' + Q(request.subscription.cpCode) + u','
                           + Q(company) + u',' + Q(request.subscription.branch.branchCode) + u','
                           + Q(request.subscription.address.Text()) + u',' + Q(code.waybillCode) + u',' + Q(code.printData)
                           + QStringLiteral(",1,") + stamp + u')');
        // Every order of the parcel gets the number and the company name, through the same where
        // clause used for the locked read.
        execOrThrow(q, QStringLiteral("update t_taoorderform set FExpress_No=") + Q(code.waybillCode) + QStringLiteral(",FExpress_Name=")
                           + Q(company) + QStringLiteral(" where ") + where);
        // The parcel's express record carries the number as a typed one does; a parcel without
        // one gets it the way the print run makes it.
        openOrThrow(q, QStringLiteral("select FID from t_express where FFromType=2 and FFromNo=") + Q(p.key) + ParcelStore(conn).LockRows());
        if (!q.IsEmpty()) {
            execOrThrow(q, QStringLiteral("update t_express set FExpressNo=") + Q(code.waybillCode) + QStringLiteral(",FExpressName=")
                               + Q(company) + QStringLiteral(" where FFromType=2 and FFromNo=") + Q(p.key));
        } else {
            // Built from the lowest-FID order; 2 marks a merged parcel and 1 a single order.
            CreateExpressRecords(desk, QStringLiteral("select * from t_taoorderform where FID=") + Q(firstFid),
                                 p.merged ? QStringLiteral("2") : QStringLiteral("1"), company, request.shop, code.waybillCode);
        }
    });
    return outcome;
}

// Whether a number is held live by any parcel here.
bool heldHere(db::TUniConnection &conn, const QString &code)
{
    // Looks for a live row only; a number given back earlier (state 0) does not count.
    db::TUniQuery q(&conn);
    openOrThrow(q, QStringLiteral("select FID from t_ewaybill where state=1 and waybill_code=") + Q(code));
    return !q.IsEmpty();
}

// The trade a parcel is asked about at the platform: its key trade when it is one of them.
QString tradeOfParcel(const QString &key, const QStringList &tids)
{
    // For example, key T1 with trades {T2, T3} asks about T2; a key among its trades, or no trades
    // at all, asks about the key.
    return tids.isEmpty() || tids.contains(key) ? key : tids.first();
}

} // namespace

// Each selected order ends with exactly one line, in request order; the outcomes of the parcels
// fill in the lines of their orders.
TEWaybillResult TakeEWaybills(const TDesk &desk, const TTopCaller &call, const TEWaybillRequest &request,
                              const TEWaybillProgressHook &progress)
{
    db::TUniConnection &conn = desk.conn;
    using O = TEWaybillLine::Outcome;
    TEWaybillResult result;
    const Selection s = readSelection(conn, request.tids);
    const QString cp = request.subscription.cpCode;

    // Every selected order gets its line now; the parcels' outcomes fill them in.
    QHash<QString, QList<int>> linesOfParcel;
    // A tid given twice gets two lines, and both are filled in by its parcel.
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
            } else if (s.typedNo.contains(r.parcel)) {
                // Never overwritten: the user clears the number first.
                line.outcome = O::Skipped;
                line.detail = QStringLiteral("已有快递单号") + s.typedNo.value(r.parcel);
            } else if (s.hold.contains(r.parcel)) {
                line.outcome = O::Skipped;
                line.detail = s.hold.value(r.parcel).Reason(s.keptCode.contains(r.parcel));
            } else {
                // Line indexes per parcel let setParcel fill in all of a parcel's orders at once.
                linesOfParcel[r.parcel] << int(result.lines.size());
            }
        }
        result.lines << line;
    }
    // Pointers into s.parcels; s is const and lives until the function returns.
    QList<const Parcel *> todo;
    for (const Parcel &p : s.parcels)
        if (!s.typedNo.contains(p.key) && !s.hold.contains(p.key))
            todo << &p;

    const auto setParcel = [&](const Parcel &p, O outcome, const QString &code, const QString &detail, bool raced = false) {
        for (int i : linesOfParcel.value(p.key)) {
            result.lines[i].outcome = outcome;
            result.lines[i].waybillCode = code;
            result.lines[i].detail = detail;
            result.lines[i].raced = raced;
        }
    };
    // Without a shipping address no platform call is made, and every parcel left to do is refused
    // with the branch's name.
    if (!request.subscription.HasAddress()) {
        for (const Parcel *p : todo)
            setParcel(*p, O::Refused, QString(),
                      QStringLiteral("网点") + request.subscription.branch.branchName
                          + QStringLiteral("没有发货地址,请先在电子面单平台为网点设置发货地址"));
        return result;
    }

    const TWaybillContact sender{request.shop.FContactMan, request.shop.FPhone, request.shop.FTel, request.subscription.address};
    // A number nobody can use goes back at once, unless a parcel here holds it; a refusal here
    // leaves it to the platform's own expiry and is only noted.
    const auto giveBack = [&](const QString &code) {
        if (heldHere(conn, code))
            return QString();
        try {
            CancelWaybillCode(call, cp, code);
            return QStringLiteral("(多取的面单号") + code + QStringLiteral("已取消)");
        } catch (const std::exception &e) {
            return QStringLiteral("(多取的面单号") + code + QStringLiteral("未能取消:") + QString::fromStdString(e.what()) + u')';
        }
    };
    // A net::HttpError is reported as a network error; any other error gets the general wording.
    // Both mark the run as failed.
    const auto stopOn = [&](const std::exception &e) {
        const bool network = dynamic_cast<const net::HttpError *>(&e) != nullptr;
        result.stopReason = (network ? QStringLiteral("取号中止,网络错误:") : QStringLiteral("取号中止,错误:"))
                            + QString::fromStdString(e.what());
        result.failed = true;
    };

    for (qsizetype i = 0; i < todo.size(); ++i) {
        const Parcel &p = *todo[i];
        // The hook gets a 1-based position before each parcel; returning false stops the run, and
        // the remaining lines stay as they are.
        if (progress && !progress(TEWaybillProgress{int(i) + 1, int(todo.size()), p.key})) {
            result.stopReason = QStringLiteral("已取消，其余订单未取号");
            break;
        }
        // What the platform holds for the parcel comes first: a kept number must still be live,
        // and a live one the store lost is kept again rather than a second one taken.
        QList<TWaybillCode> live;
        // A platform refusal affects only this parcel; any other error stops the whole run.
        try {
            live = QueryWaybillCodesByTrade(call, tradeOfParcel(p.key, p.tids));
        } catch (const TWaybillError &e) {
            setParcel(p, O::Refused, QString(), QStringLiteral("查询平台面单号失败:") + e.message());
            continue;
        } catch (const std::exception &e) {
            stopOn(e);
            break;
        }
        const QString kept = s.keptCode.value(p.key);
        QString note;
        // A stored number still live at the platform is kept with no new request; one the platform
        // dropped is freed here first, and the note says so.
        if (!kept.isEmpty()) {
            const bool stillLive = std::any_of(live.cbegin(), live.cend(), [&](const TWaybillCode &c) { return c.waybillCode == kept; });
            if (stillLive) {
                setParcel(p, O::Kept, kept, QString());
                continue;
            }
            try {
                freeNumber(conn, p.key, kept);
            } catch (const std::exception &e) {
                setParcel(p, O::NotSaved, QString(), QString::fromStdString(e.what()));
                stopOn(e);
                break;
            }
            note = QStringLiteral("(原面单号") + kept + QStringLiteral("已在平台作废)");
        }
        TWaybillCode code;
        bool recovered = false;
        QString otherCourier;
        // Skips the stored number. A number of another courier refuses the parcel even after a
        // match of this courier; otherwise the first live number of this courier is recovered.
        for (const TWaybillCode &c : live) {
            if (c.waybillCode == kept)
                continue;
            if (c.cpCode != cp) {
                // Another courier's number stays the parcel's until it is given back there.
                const QString name = c.cpCode.isEmpty() ? QStringLiteral("其他快递公司") : WaybillCompanyName(conn, c.cpCode);
                otherCourier = QStringLiteral("平台上已有") + name + QStringLiteral("面单号") + c.waybillCode
                               + QStringLiteral(",请选该快递公司取号找回");
                break;
            }
            if (!recovered) {
                code = c;
                recovered = true;
            }
        }
        if (!otherCourier.isEmpty()) {
            setParcel(p, O::Refused, QString(), otherCourier + note);
            continue;
        }

        QStringList extras;
        if (!recovered) {
            QList<TWaybillCode> codes;
            try {
                codes = GetWaybillCodes(call, cp, sender, {TWaybillParcel{p.key, p.tids, p.recipient, p.items}});
            } catch (const TWaybillError &e) {
                setParcel(p, O::Refused, QString(), e.message() + note);
                continue;
            } catch (const std::exception &e) {
                // The platform may have handed out the number whose answer was lost; the next
                // run finds it there before it asks for one.
                setParcel(p, O::Unknown, QString(), QString());
                stopOn(e);
                break;
            }
            // Counts answered requests, not numbers.
            ++result.numbersTaken;
            // Only a module naming this parcel counts, its first number; every other number
            // answered goes back.
            QStringList others;
            // For example, answers A and B for this parcel and C for parcel X give code A, extras
            // B and C, and others X.
            for (const TWaybillCode &c : codes) {
                if (c.objectId == p.key && code.waybillCode.isEmpty() && !c.waybillCode.isEmpty())
                    code = c;
                else if (!c.waybillCode.isEmpty())
                    extras << c.waybillCode;
                if (c.objectId != p.key)
                    others << c.objectId;
            }
            // When nothing names this parcel, every number answered goes back, and the line says
            // whose numbers came instead.
            if (code.waybillCode.isEmpty()) {
                QString notes;
                for (const QString &x : extras)
                    notes += giveBack(x);
                setParcel(p, O::Refused, QString(),
                          (others.isEmpty() ? QStringLiteral("电子面单服务未返回面单号")
                                            : QStringLiteral("电子面单服务返回的面单不是本订单的(") + others.join(u',') + u')')
                              + notes);
                continue;
            }
        }
        // Nothing is kept before it is checked.
        QString refusal;
        try {
            // A store error during the check stops the run before anything is written.
            refusal = CheckTakenWaybillCode(conn, cp, code.waybillCode);
        } catch (const std::exception &e) {
            stopOn(e);
            break;
        }
        QString notes = note;
        // Extra numbers go back whether the chosen one passes the check or not.
        for (const QString &x : extras)
            if (x != code.waybillCode)
                notes += giveBack(x);
        // The refused number itself is not given back.
        if (!refusal.isEmpty()) {
            // Not a number that could be named back to the platform safely: left to its expiry.
            setParcel(p, O::Refused, QString(), refusal + notes);
            continue;
        }
        // Print data that cannot be used sends the number back; the message includes giveBack's
        // note only when it reports a failed cancel.
        if (!UsableWaybillPrintData(code.printData)) {
            const QString back = giveBack(code.waybillCode);
            setParcel(p, O::Refused, QString(),
                      QStringLiteral("电子面单服务返回的打印数据无法识别,面单号") + code.waybillCode
                          + (back.contains(QStringLiteral("未能取消")) ? back : QStringLiteral("已退回")) + notes);
            continue;
        }

        try {
            QString held;
            switch (writeNumber(desk, p, code, request, &held)) {
            case WriteOutcome::Written:
                if (recovered) {
                    ++result.numbersRecovered;
                    notes += QStringLiteral("(平台已有的面单号,已找回)");
                }
                setParcel(p, O::Taken, code.waybillCode, notes);
                break;
            case WriteOutcome::AlreadyHeld:
                // Another desk was quicker with the same parcel: its number stays.
                setParcel(p, O::Kept, held, held == code.waybillCode ? notes : giveBack(code.waybillCode) + notes, true);
                break;
            case WriteOutcome::OrdersGone:
                setParcel(p, O::Skipped, QString(), QStringLiteral("订单已删除") + giveBack(code.waybillCode) + notes);
                break;
            case WriteOutcome::TypedNumber:
                setParcel(p, O::Skipped, QString(), QStringLiteral("已有快递单号") + held + giveBack(code.waybillCode) + notes);
                break;
            case WriteOutcome::HeldBack:
                setParcel(p, O::Refused, QString(), held + giveBack(code.waybillCode) + notes);
                break;
            case WriteOutcome::HeldElsewhere:
                setParcel(p, O::Refused, QString(),
                          QStringLiteral("电子面单服务返回的面单号") + code.waybillCode + QStringLiteral("已属于订单") + held
                              + QStringLiteral(",未保存") + notes);
                break;
            }
        } catch (const std::exception &e) {
            const QString why = QString::fromStdString(e.what());
            AppendDailyLog(QStringLiteral("电子面单未能保存 ") + p.key + u' ' + cp + u' ' + code.waybillCode + u' ' + why);
            setParcel(p, O::NotSaved, code.waybillCode, why);
            result.stopReason = QStringLiteral("取号中止,面单号未能保存:") + why;
            result.failed = true;
            break;
        }
    }
    return result;
}

// The tid is turned into its parcel key when the order exists, and used as it is otherwise. The
// newest live row by FID wins, and record may be null when only the answer is wanted.
bool FindEWaybill(db::TUniConnection &conn, const QString &tid, TEWaybillRecord *record)
{
    db::TUniQuery q(&conn);
    QString key = tid;
    openOrThrow(q, QStringLiteral("select tid,FIsMoreSend,FExpress_BillNo from t_taoorderform where tid=") + Q(tid));
    if (!q.IsEmpty()) {
        q.First();
        key = ParcelKey(q);
    }
    openOrThrow(q, QStringLiteral("select * from t_ewaybill where state=1 and tid=") + Q(key) + QStringLiteral(" order by FID desc"));
    if (q.IsEmpty())
        return false;
    q.First();
    if (record)
        *record = TEWaybillRecord{text(q, "tid"), text(q, "cp_code"), text(q, "FExpress_Name"), text(q, "waybill_code"),
                                  text(q, "print_data"), text(q, "trade_order_list"), text(q, "branch_code"),
                                  text(q, "send_address")};
    return true;
}

// Returns an empty string when the number is cancelled and freed, else the text to show. A parcel
// with any sent order is refused before the platform is called.
QString CancelEWaybill(db::TUniConnection &conn, const TTopCaller &call, const QString &tid)
{
    TEWaybillRecord r;
    if (!FindEWaybill(conn, tid, &r))
        return QStringLiteral("订单号:") + tid + QStringLiteral(" 没有电子面单");
    const QString head = QStringLiteral("订单号:") + tid;
    db::TUniQuery q(&conn);
    openOrThrow(q, QStringLiteral("select tid from t_taoorderform where FIsSendGood=1 and (tid=") + Q(r.parcel)
                       + QStringLiteral(" or (FIsMoreSend=1 and FExpress_BillNo=") + Q(r.parcel) + QStringLiteral("))"));
    if (!q.IsEmpty())
        return head + QStringLiteral(" 已发货,电子面单不能取消");
    QString failure;
    try {
        // A platform answer that the number was already cancelled counts as success.
        CancelWaybillCode(call, r.cpCode, r.waybillCode);
    } catch (const TWaybillError &e) {
        // Cancelled before (a cancel whose answer was lost, or at the platform itself): done.
        if (e.subCode() != QLatin1String("isv.WAYBILL_ALREADY_CANCELLED"))
            failure = e.message();
    } catch (const net::HttpError &e) {
        failure = QString::fromStdString(e.what());
    }
    // After a failed cancel, the platform's live numbers decide: still listed means failed, absent
    // means cancelled, and a failed query leaves the result unknown.
    if (!failure.isEmpty()) {
        // The cancel may have landed all the same: the platform says whether the number lives.
        QList<TWaybillCode> live;
        try {
            live = QueryWaybillCodesByTrade(call, tradeOfParcel(r.parcel, r.tradeOrderList.split(u',', Qt::SkipEmptyParts)));
        } catch (const TWaybillError &e) {
            return head + QStringLiteral(" 取消电子面单结果未知,请稍后再试:") + failure + QStringLiteral(";") + e.message();
        } catch (const net::HttpError &e) {
            return head + QStringLiteral(" 取消电子面单结果未知,请稍后再试:") + failure + QStringLiteral(";") + QString::fromStdString(e.what());
        }
        for (const TWaybillCode &c : live)
            if (c.waybillCode == r.waybillCode)
                return head + QStringLiteral(" 取消电子面单失败,错误:") + failure;
    }
    // The platform no longer holds it: the order is free whatever this desk finds now.
    freeNumber(conn, r.parcel, r.waybillCode);
    return QString();
}

// Looks for the subscription with the recorded branch and address, where an empty recorded address
// matches any address of the branch. It cancels the old number, then takes a new one for this
// order alone.
TOutcome RenumberEWaybill(const TDesk &desk, const TTopCaller &call, const QString &tid, const TExpressSender &shop)
{
    const QString head = QStringLiteral("订单号:") + tid;
    TEWaybillRecord r;
    if (!FindEWaybill(desk.conn, tid, &r))
        return TOutcome::Refuse(head + QStringLiteral(" 没有电子面单"));
    TEWaybillRequest request;
    bool found = false;
    for (const TWaybillSubscription &sub : SearchWaybillSubscriptions(desk.conn, call, r.cpCode)) {
        if (sub.branch.branchCode == r.branchCode && (r.sendAddress.isEmpty() || sub.address.Text() == r.sendAddress)) {
            request.subscription = sub;
            found = true;
            break;
        }
    }
    if (!found)
        return TOutcome::Refuse(head + QStringLiteral(" 原网点或发货地址已不可用,请在电子面单窗口取消面单号后重新取号"));
    // Cancelling comes only after a usable subscription is found, so an order without one keeps
    // its old number.
    const QString refusal = CancelEWaybill(desk.conn, call, tid);
    if (!refusal.isEmpty())
        return TOutcome::Refuse(refusal);
    request.shop = shop;
    request.tids = QStringList{tid};
    const TEWaybillResult result = TakeEWaybills(desk, call, request);
    // Only one tid is requested, so the result holds exactly one line.
    const TEWaybillLine &line = result.lines.first();
    // The old number is already gone at this point, so the refusal is a warning that carries the
    // run's summary.
    if (line.outcome != TEWaybillLine::Outcome::Taken)
        return TOutcome::Refuse(head + QStringLiteral(" 原面单号") + r.waybillCode + QStringLiteral("已取消,重新取号未成功:\n")
                                + result.Summary().trimmed(), TOutcome::Kind::Warning);
    return TOutcome::Ok(head + QStringLiteral(" 原面单号") + r.waybillCode + QStringLiteral("已取消,新面单号") + line.waybillCode
                        + QStringLiteral(",请重新打印面单"));
}
