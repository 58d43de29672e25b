/*
 * Works out which parcel an order belongs to, runs statements with bound values for a ParcelStore,
 * and reads what holds orders back. Select and Execute pass each statement through RunBound, and
 * Select turns every row into a map keyed by lower-case column name. ReadParcelHolds reads
 * t_taoorderform and t_taoOrderList in slices of 500 tids, with Marks supplying the placeholders,
 * and keeps one hold per tid. ReadParcelHold returns the first held tid in the caller's order.
 */
#include "fulfilment/ParcelStore.h"

#include "common/DBFun.h"
#include "platform/db/Bound.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

QString ParcelKey(const QString &tid, const QVariant &isMoreSend, const QString &expressBillNo, bool *merged)
{
    const QString billNo = expressBillNo.trimmed();
    // An order counts as merged only when FIsMoreSend reads as 1 and the trimmed bill number is
    // non-empty; FIsMoreSend=1 with a blank bill number keeps the tid as key.
    const bool m = db::LooseInt(isMoreSend) == 1 && !billNo.isEmpty();
    if (merged)
        *merged = m;
    return m ? billNo : tid;
}

QString ParcelKey(db::TUniQuery &row, bool *merged)
{
    const auto text = [&](const char *field) {
        db::TField *f = row.FindField(QLatin1String(field));
        return f ? VarAsStr(f->Value()) : QString();
    };
    db::TField *more = row.FindField(QStringLiteral("FIsMoreSend"));
    return ParcelKey(text("tid"), more ? more->Value() : QVariant(), text("FExpress_BillNo"), merged);
}

QString ParcelStore::LockRows() const
{
    // SQLite gets nothing appended; every other server gets " for update" on the select.
    return m_conn.IsSQLite() ? QString() : QStringLiteral(" for update");
}

namespace {

QSqlQuery run(db::TUniConnection &conn, const QString &sql, const QVariantList &values) { return db::RunBound(conn, sql, values); }

} // namespace

QList<QVariantMap> ParcelStore::Select(const QString &sql, const QVariantList &values) const
{
    QSqlQuery q = run(m_conn, sql, values);
    QList<QVariantMap> rows;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), r.value(i));
        rows << row;
    }
    return rows;
}

int ParcelStore::Execute(const QString &sql, const QVariantList &values) const
{
    return run(m_conn, sql, values).numRowsAffected();
}

QString ParcelStore::Marks(qsizetype n)
{
    QString s;
    for (qsizetype i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

QString ParcelHold::Reason(bool numbered) const
{
    if (kind != Kind::AddressChanged)
        return reason;
    // Only an address change gains an instruction, and which one depends on whether the parcel
    // already holds a waybill number.
    return reason + (numbered ? QStringLiteral(",请取消面单号后重新取号") : QStringLiteral(",请核对收货地址并保存"));
}

QString ParcelHold::Text(bool numbered) const
{
    // An unheld value gives empty text.
    return held() ? QStringLiteral("订单号:") + tid + u' ' + Reason(numbered) : QString();
}

bool RefundStopsParcel(const QString &refundStatus)
{
    static const QSet<QString> stopping{QStringLiteral("WAIT_SELLER_AGREE"), QStringLiteral("WAIT_BUYER_RETURN_GOODS"),
                                        QStringLiteral("WAIT_SELLER_CONFIRM_GOODS"), QStringLiteral("SUCCESS")};
    // The status is trimmed first, so " SUCCESS " still stops the parcel.
    return stopping.contains(refundStatus.trimmed());
}

QHash<QString, ParcelHold> ReadParcelHolds(const ParcelStore &store, const QStringList &tids)
{
    QHash<QString, ParcelHold> found;
    const auto note = [&](const QString &tid, ParcelHold::Kind kind, const QString &reason) {
        auto it = found.find(tid);
        // The lower Kind wins, so Closed replaces Refund, which replaces AddressChanged. An equal
        // or weaker later hold leaves the first one in place.
        if (it == found.end() || int(kind) < int(it->kind))
            found.insert(tid, ParcelHold{kind, tid, reason});
    };
    // 1200 tids run as three slices of 500, 500 and 200 values.
    for (qsizetype at = 0; at < tids.size(); at += 500) {
        QVariantList values;
        for (const QString &t : tids.mid(at, 500))
            values << t;
        const QString in = ParcelStore::Marks(values.size());
        for (const QVariantMap &r : store.Select(QStringLiteral("select tid,status,FAddrChanged from t_taoorderform where tid in(") + in + u')',
                                                 values)) {
            const QString tid = VarAsStr(r.value(QStringLiteral("tid")));
            // Closed is tested before the address flag, so a closed trade with a changed address
            // is noted only as closed.
            if (VarAsStr(r.value(QStringLiteral("status"))).startsWith(QLatin1String("TRADE_CLOSED")))
                note(tid, ParcelHold::Kind::Closed, QStringLiteral("交易已关闭"));
            else if (db::LooseInt(r.value(QStringLiteral("faddrchanged"))) == 1)
                note(tid, ParcelHold::Kind::AddressChanged, QStringLiteral("买家已修改收货地址"));
        }
        // A tid may have several order lines here; the first stopping refund found keeps its
        // reason.
        for (const QVariantMap &r : store.Select(QStringLiteral("select tid,refund_status from t_taoOrderList where tid in(") + in + u')',
                                                 values)) {
            const QString refund = VarAsStr(r.value(QStringLiteral("refund_status"))).trimmed();
            if (RefundStopsParcel(refund))
                note(VarAsStr(r.value(QStringLiteral("tid"))), ParcelHold::Kind::Refund,
                     refund == QLatin1String("SUCCESS") ? QStringLiteral("已退款") : QStringLiteral("退款中"));
        }
    }
    return found;
}

ParcelHold ReadParcelHold(const ParcelStore &store, const QStringList &tids)
{
    const QHash<QString, ParcelHold> found = ReadParcelHolds(store, tids);
    // Walking the given list, not the hash, makes the answer follow the caller's order.
    for (const QString &t : tids)
        if (found.contains(t))
            return found.value(t);
    // The default Kind is None, so held() is false.
    return ParcelHold{};
}
