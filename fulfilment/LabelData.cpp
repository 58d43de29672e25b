/*
 * Builds the values printed on electronic waybill labels and marks their parcels printed. For each
 * selected order it finds its parcel's electronic number, skips parcels already done or held
 * (adding the hold's text to held when given), and fills one map of label fields per parcel from
 * the number's print data, the first trade's receiver, the trades' goods and the sender record.
 * MarkLabelsPrinted sets FIsPrint on each parcel's orders, and on every order of a merged parcel
 * sharing its FExpress_BillNo, in one guarded write.
 */
#include "fulfilment/LabelData.h"

#include "common/DBFun.h"
#include "fulfilment/EWaybills.h"
#include "fulfilment/ParcelStore.h"
#include "platform/db/Retry.h"
#include "platform/ui/Clock.h"

#include <QSet>

namespace {

QString Q(const QString &s) { return db::QuotedStr(s); }

// A column the query lacks gives "", so its label field stays empty instead of failing.
QString text(db::TUniQuery &q, const char *field)
{
    db::TField *f = q.FindField(QLatin1String(field));
    return f ? VarAsStr(f->Value()) : QString();
}

// Closing first lets one query be reused for each parcel's reads; a failing Open is left to the
// caller.
void openOrThrow(db::TUniQuery &q, const QString &sql)
{
    q.Close();
    q.SetSQL(sql);
    q.Open();
}

} // namespace

QList<QMap<QString, QString>> EWaybillLabelValues(db::TUniConnection &conn, const QStringList &tids, const TExpressSender &shop,
                                                  QStringList *held)
{
    QList<QMap<QString, QString>> out;
    QSet<QString> parcels;
    db::TUniQuery q(&conn);
    const QString printed = ui::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (const QString &tid : tids) {
        TEWaybillRecord r;
        // Several selected orders of one parcel give one label; orders with no electronic number
        // are left out without a word.
        if (!FindEWaybill(conn, tid, &r) || parcels.contains(r.parcel))
            continue;
        parcels.insert(r.parcel);
        const QStringList trades = r.tradeOrderList.split(u',', Qt::SkipEmptyParts);
        // A record with no trade list is looked up by its parcel key: parcel "A" with an empty
        // list reads the hold of {"A"}.
        const ParcelHold hold = ReadParcelHold(ParcelStore(conn), trades.isEmpty() ? QStringList{r.parcel} : trades);
        if (hold.held()) {
            if (held)
                *held << hold.Text(true);
            continue;
        }
        QMap<QString, QString> v;
        v.insert(QStringLiteral("运单号"), r.waybillCode);
        v.insert(QStringLiteral("快递公司"), r.companyName);
        const TWaybillRouting routing = ParseWaybillRouting(r.printData);
        v.insert(QStringLiteral("大头笔"), routing.sortation);
        v.insert(QStringLiteral("三段码"), routing.routeCode);
        v.insert(QStringLiteral("集包地"), routing.consolidation);
        // Only the first trade's receiver is printed; when that row is gone the receiver fields
        // are absent from the map.
        openOrThrow(q, QStringLiteral("select receiver_name,receiver_mobile,receiver_phone,receiver_state,receiver_city,"
                                      "receiver_district,receiver_address from t_taoorderform where tid=") + Q(trades.isEmpty() ? r.parcel : trades.first()));
        if (!q.IsEmpty()) {
            q.First();
            const QString mobile = text(q, "receiver_mobile").trimmed();
            v.insert(QStringLiteral("收件人"), text(q, "receiver_name"));
            v.insert(QStringLiteral("收件人电话"), mobile.isEmpty() ? text(q, "receiver_phone") : mobile);
            v.insert(QStringLiteral("收件地址"), ComposeReceiveAddr(text(q, "receiver_state"), text(q, "receiver_city"),
                                                                  text(q, "receiver_district"), text(q, "receiver_address")));
        }
        QStringList goods;
        QStringList quoted;
        for (const QString &t : trades)
            quoted << Q(t);
        // With no trade list there are no goods, so 商品 is "". Each line is title×num with num at
        // least 1: a stored 0 prints ×1.
        if (!quoted.isEmpty()) {
            openOrThrow(q, QStringLiteral("select title,num from t_taoOrderList where tid in(") + quoted.join(u',')
                               + QStringLiteral(") order by FID"));
            for (q.First(); !q.Eof(); q.Next())
                goods << text(q, "title") + QStringLiteral("×") + QString::number(qMax(1, VarAsInt(q.FieldByName(QStringLiteral("num")).Value())));
        }
        v.insert(QStringLiteral("商品"), goods.join(QStringLiteral("；")));
        v.insert(QStringLiteral("寄件人"), shop.FContactMan);
        // The mobile-style phone is preferred; a blank one falls back to the telephone.
        v.insert(QStringLiteral("寄件人电话"), shop.FPhone.trimmed().isEmpty() ? shop.FTel : shop.FPhone);
        // The address the number was taken with (a branch may collect at another warehouse);
        // numbers taken before it was kept fall back to the company's.
        v.insert(QStringLiteral("寄件地址"), r.sendAddress.trimmed().isEmpty() ? shop.Faddress : r.sendAddress);
        v.insert(QStringLiteral("店铺"), shop.FName);
        v.insert(QStringLiteral("订单号"), trades.join(u' '));
        v.insert(QStringLiteral("打印时间"), printed);
        out << v;
    }
    return out;
}

void MarkLabelsPrinted(db::TUniConnection &conn, const QStringList &tids)
{
    // A parcel met through several orders is listed more than once, which the IN lists tolerate.
    QVariantList parcels;
    for (const QString &tid : tids) {
        TEWaybillRecord r;
        if (FindEWaybill(conn, tid, &r))
            parcels << r.parcel;
    }
    if (parcels.isEmpty())
        return;
    const ParcelStore store(conn);
    const QString in = ParcelStore::Marks(parcels.size());
    // The parcel keys are bound twice, first for the tid list and then for the FExpress_BillNo
    // list, matching the two placeholder lists in the statement's order.
    db::RunGuarded(conn, [&] {
        store.Execute(QStringLiteral("update t_taoorderform set FIsPrint=1 where tid in(") + in
                          + QStringLiteral(") or (FIsMoreSend=1 and FExpress_BillNo in(") + in + QStringLiteral("))"),
                      parcels + parcels);
    });
}
