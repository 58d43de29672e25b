/*
 * Resolves a scanned text to one parcel and marks it in t_parcelscan. ScanParcel checks seller,
 * holds, shipment and an earlier mark inside one guarded unit before writing. UndoScan deletes a
 * mark only while no order of its parcel has shipped. ScannedParcels and ScannedOrders read the
 * same join of marks to waiting orders, grouping it per mark or per trade. Marks are stored under
 * the parcel key, so the join reaches a parcel's orders by tid or, for a merged parcel, by
 * FExpress_BillNo.
 */
#include "fulfilment/ParcelScan.h"

#include "common/DBFun.h"
#include "fulfilment/ParcelStore.h"
#include "platform/db/Retry.h"
#include "platform/ui/Clock.h"

#include <QHash>
#include <QSet>

namespace {

QString Q(const QString &s) { return db::QuotedStr(s); }

const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Closes first so that one query object can run several statements in turn.
void openOrThrow(db::TUniQuery &q, const QString &sql)
{
    q.Close();
    q.SetSQL(sql);
    q.Open();
}

// Answers an empty string when the result has no such column, instead of failing.
QString text(db::TUniQuery &q, const char *field)
{
    db::TField *f = q.FindField(QLatin1String(field));
    return f ? VarAsStr(f->Value()) : QString();
}

// Takes a real date-time or a text. A text keeps its first 19 characters, the length of kStamp's
// form, before parsing; a text that does not fit gives an invalid QDateTime.
QDateTime stamp(const QVariant &at)
{
    return at.typeId() == QMetaType::QDateTime ? at.toDateTime() : QDateTime::fromString(VarAsStr(at).left(19), kStamp);
}

} // namespace

QString TScanOutcome::Text() const
{
    // An order number scanned in place of the waybill number is named after the number found.
    const QString byOrder = scanned != number && !number.isEmpty() ? QStringLiteral("（订单号 ") + scanned + u'）' : QString();
    switch (kind) {
    case Kind::Found:
        // A merged parcel adds its order count: three trades under one number give （合并 3 单）.
        return QStringLiteral("已扫描 ") + number + QStringLiteral("  ") + receiver
               + (tids.size() > 1 ? QStringLiteral("（合并 %1 单）").arg(tids.size()) : QString()) + byOrder;
    case Kind::AlreadyScanned:
        return QStringLiteral("重复扫描 ") + number + byOrder + QStringLiteral("：") + scannedBy + QStringLiteral(" 已于 ")
               + scannedAt.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" 扫描");
    case Kind::Unknown:
        // With no detail this is the plain unknown-number case. With a detail, tids holds whatever
        // orders the scan collected before it stopped, which is empty when the order had no
        // number.
        if (detail.isEmpty())
            return QStringLiteral("未知单号 ") + scanned;
        return detail + u' ' + scanned + (tids.isEmpty() ? QString() : QStringLiteral("：订单号 ") + tids.join(QStringLiteral("、")));
    case Kind::Closed:
        return QStringLiteral("不能发货 ") + number + byOrder + QStringLiteral("：") + detail;
    case Kind::Shipped:
        return QStringLiteral("已发货 ") + number + byOrder;
    case Kind::OtherSeller:
        return QStringLiteral("非本店包裹 ") + number + byOrder + QStringLiteral("：卖家 ") + seller
               + (loginSeller.isEmpty() ? QStringLiteral("，未登陆淘宝") : QStringLiteral("，当前登陆 ") + loginSeller);
    case Kind::Cancelled:
        return QStringLiteral("已取消 ") + scanned + QStringLiteral("：面单号已回收，请重新取号打印");
    }
    // Reached only if kind holds a value outside the enumerators.
    return QString();
}

TScanOutcome ScanParcel(db::TUniConnection &conn, const QString &scanned, const QString &operatorName, const QString &loginSeller)
{
    TScanOutcome out;
    out.scanned = scanned.trimmed();
    out.loginSeller = loginSeller;
    // An empty scan answers Unknown with no detail and never touches the database.
    if (out.scanned.isEmpty())
        return out;

    // The body resets out at its start so that a rerun of the unit begins from a clean outcome;
    // only the scanned text and the login seller carry over.
    db::RunGuarded(conn, [&] {
        const QString text0 = out.scanned;
        out = TScanOutcome{};
        out.scanned = text0;
        out.loginSeller = loginSeller;
        const ParcelStore store(conn);
        // Rows are read by lowercase column names, which is the form every lookup below uses
        // (fexpress_no, fismoresend, fscantime).
        const auto at = [](const QVariantMap &row, const char *column) { return VarAsStr(row.value(QLatin1String(column))); };
        // The parcel's orders, locked: a second table scanning the same parcel waits here and
        // then finds the mark this one wrote.
        const auto ordersOf = [&](const QString &number) {
            return store.Select(QStringLiteral("select tid,seller_nick,FIsSendGood,FIsMoreSend,FExpress_BillNo,FExpress_Name,receiver_name "
                                               "from t_taoorderform where FExpress_No=? order by FID")
                                    + store.LockRows(),
                                {number});
        };
        out.number = out.scanned;
        QList<QVariantMap> orders = ordersOf(out.number);
        if (orders.isEmpty()) {
            // The order number of a packing slip: its parcel is found under the order's number.
            const QList<QVariantMap> order =
                store.Select(QStringLiteral("select FExpress_No from t_taoorderform where tid=?"), {out.scanned});
            if (order.isEmpty()) {
                // A number given back keeps its t_ewaybill row (state 0) and no order holds it.
                if (!store.Select(QStringLiteral("select FID from t_ewaybill where state=0 and waybill_code=?"), {out.scanned}).isEmpty())
                    out.kind = TScanOutcome::Kind::Cancelled;
                return;
            }
            // The order's own waybill number becomes the parcel's number, and the orders are
            // looked up again, locked, under it.
            out.number = at(order.first(), "fexpress_no").trimmed();
            if (out.number.isEmpty()) {
                out.detail = QStringLiteral("订单没有快递单号");
                return;
            }
            orders = ordersOf(out.number);
        }
        QStringList parcels;
        bool sent = false;
        for (const QVariantMap &o : orders) {
            // ParcelKey folds each order into its parcel key; more than one distinct key means
            // separate parcels share the number.
            const QString key = ParcelKey(at(o, "tid"), o.value(QStringLiteral("fismoresend")), at(o, "fexpress_billno"));
            if (!parcels.contains(key))
                parcels << key;
            out.tids << at(o, "tid");
            if (out.receiver.isEmpty())
                out.receiver = at(o, "receiver_name");
            if (out.company.isEmpty())
                out.company = at(o, "fexpress_name");
            // The first seller is kept unless it equals loginSeller, so any foreign seller
            // replaces it. With A logged in, orders of A then B leave B, and the parcel becomes
            // OtherSeller.
            if (out.seller.isEmpty() || out.seller == loginSeller)
                out.seller = at(o, "seller_nick");
            // One shipped order is enough to count the whole parcel as shipped.
            sent = sent || db::LooseInt(o.value(QStringLiteral("fissendgood"))) == 1;
        }
        // No orders under the number leaves Unknown with no detail.
        if (parcels.isEmpty())
            return;
        if (parcels.size() > 1) {
            // tids keeps the orders of all the parcels, and Text lists them after the detail.
            out.detail = QStringLiteral("单号对应多个包裹");
            return;
        }
        out.parcel = parcels.first();
        // Another seller's parcel cannot be shipped with this seller's token: it is refused
        // here, where the packer still holds it, instead of stopping the batch at shipment.
        if (out.seller != loginSeller) {
            out.kind = TScanOutcome::Kind::OtherSeller;
            return;
        }

        // What the buyer or Taobao did since the parcel was packed stops it here, at the table.
        const ParcelHold hold = ReadParcelHold(store, out.tids);
        if (hold.held()) {
            out.kind = TScanOutcome::Kind::Closed;
            out.detail = hold.Reason(true);
            return;
        }
        // Shipped before scanned-before: a parcel scanned and then shipped is gone, and the
        // packer holding it again must hear that, not that it was scanned.
        if (sent) {
            out.kind = TScanOutcome::Kind::Shipped;
            return;
        }

        // The mark is looked up by parcel key rather than by number. A parcel scanned once by
        // waybill number and once by order number therefore still meets its one mark.
        const QList<QVariantMap> mark =
            store.Select(QStringLiteral("select FID,FOperator,FScanTime from t_parcelscan where tid=?") + store.LockRows(), {out.parcel});
        if (!mark.isEmpty()) {
            out.kind = TScanOutcome::Kind::AlreadyScanned;
            out.scannedBy = at(mark.first(), "foperator");
            out.scannedAt = stamp(mark.first().value(QStringLiteral("fscantime")));
            return;
        }
        const QDateTime now = ui::Now();
        // The time is stored as text in kStamp's form, which stamp reads back.
        store.Execute(QStringLiteral("insert into t_parcelscan(tid,FExpress_No,FScanTime,FOperator) values(?,?,?,?)"),
                      {out.parcel, out.number, now.toString(kStamp), operatorName});
        // The new FID is read back by parcel key for the undo; no row read gives 0.
        const QList<QVariantMap> made = store.Select(QStringLiteral("select FID from t_parcelscan where tid=?"), {out.parcel});
        out.scanId = made.isEmpty() ? 0 : db::LooseInteger(made.first().value(QStringLiteral("fid")));
        out.kind = TScanOutcome::Kind::Found;
        out.scannedBy = operatorName;
        out.scannedAt = now;
    });
    return out;
}

bool UndoScan(db::TUniConnection &conn, qlonglong scanId)
{
    bool undone = false;
    db::RunGuarded(conn, [&] {
        // Reset so that a rerun of the unit does not report an earlier attempt's answer.
        undone = false;
        db::TUniQuery q(&conn);
        // The mark is selected only while no order of its parcel, by tid or as a merged parcel's
        // member, is shipped. It is locked with the store's lock clause before the delete.
        openOrThrow(q, QStringLiteral("select s.FID from t_parcelscan s where s.FID=") + QString::number(scanId)
                           + QStringLiteral(" and not exists(select 1 from t_taoorderform o where o.FIsSendGood=1 and "
                                            "(o.tid=s.tid or (o.FIsMoreSend=1 and o.FExpress_BillNo=s.tid)))")
                           + ParcelStore(conn).LockRows());
        if (q.IsEmpty())
            return;
        q.Close();
        q.SetSQL(QStringLiteral("delete from t_parcelscan where FID=") + QString::number(scanId));
        // True only when the delete actually removed a row.
        undone = q.Execute() > 0;
    });
    return undone;
}

namespace {

// The operator's scanned parcels' orders still waiting, oldest scan first.
QString scannedOrdersSql(const QString &operatorName)
{
    // ifnull counts an order with a null FIsSendGood as waiting. Ordering by scan FID, then order
    // FID, keeps each mark's orders together, oldest mark first.
    return QStringLiteral("select o.tid,o.FExpress_Name,o.FExpress_No,o.seller_nick,o.receiver_name,s.tid parcel,s.FID scan,"
                          "s.FExpress_No scanned,s.FScanTime from t_parcelscan s "
                          "join t_taoorderform o on (o.tid=s.tid or (o.FIsMoreSend=1 and o.FExpress_BillNo=s.tid)) "
                          "where s.FOperator=")
           + Q(operatorName) + QStringLiteral(" and ifnull(o.FIsSendGood,0)=0 order by s.FID,o.FID");
}

} // namespace

QList<TScannedParcel> ScannedParcels(db::TUniConnection &conn, const QString &operatorName)
{
    db::TUniQuery q(&conn);
    openOrThrow(q, scannedOrdersSql(operatorName));
    QList<TScannedParcel> out;
    for (q.First(); !q.Eof(); q.Next()) {
        const qlonglong scan = db::LooseInteger(q.FieldByName(QStringLiteral("scan")).Value());
        // Rows come grouped by scan, oldest first. Each new scan goes to the front, so the list
        // ends newest first while out.first() stays the group being filled.
        if (out.isEmpty() || out.first().scanId != scan) {
            TScannedParcel p;
            p.scanId = scan;
            // number is the number the mark was made with and parcel is its key; receiver and
            // company come from the group's first order row.
            p.number = text(q, "scanned");
            p.parcel = text(q, "parcel");
            p.receiver = text(q, "receiver_name");
            p.company = text(q, "FExpress_Name");
            p.scannedAt = stamp(q.FieldByName(QStringLiteral("FScanTime")).Value());
            out.prepend(p);
        }
        out.first().tids << text(q, "tid");
    }
    return out;
}

QList<TShipOrder> ScannedOrders(db::TUniConnection &conn, const QString &operatorName)
{
    db::TUniQuery q(&conn);
    openOrThrow(q, scannedOrdersSql(operatorName));
    QList<TShipOrder> out;
    QSet<QString> seen;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString tid = text(q, "tid");
        // A trade joined by several marks is listed once, under the first and oldest of them.
        if (seen.contains(tid))
            continue;
        seen.insert(tid);
        out << TShipOrder{tid, text(q, "FExpress_Name"), text(q, "FExpress_No"), text(q, "seller_nick"), QString()};
    }
    return out;
}

int ScannedParcelCount(db::TUniConnection &conn, const QString &operatorName)
{
    // Counts by building the full list, so it costs the same query as ScannedParcels.
    return int(ScannedParcels(conn, operatorName).size());
}
