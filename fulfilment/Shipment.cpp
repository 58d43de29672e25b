#include "fulfilment/Shipment.h"

#include "fulfilment/ParcelStore.h"
#include "platform/db/Retry.h"
#include "platform/net/HttpClient.h"

#include <exception>

namespace {

const QString kLineEnd = QStringLiteral("\n\r");
const QString kWaiting = QStringLiteral("WAIT_SELLER_SEND_GOODS");

// One statement as a guarded unit of work of its own: it lands or leaves nothing, and a lock
// conflict with another desk runs it again (ExecSQL logs a failed statement; the guard turns it
// into a rollback).
bool writeAlone(db::TUniConnection &conn, const QString &sql)
{
    try {
        db::RunGuarded(conn, [&] {
            db::TUniQuery q(&conn);
            ExecSQL(q, sql);
        });
        return true;
    } catch (const db::DbError &e) {
        AppendDailyLog(e.message());
        return false;
    }
}

} // namespace

TOutcomeWith<TShipOrder> CheckShipOrder(const TShipOrder &order, const QString &loginNick, const TCompanyCodeCheck &codeOf)
{
    TOutcomeWith<TShipOrder> out;
    const QString head = QStringLiteral("订单号:") + order.tid;
    const auto refuse = [&](const QString &text) {
        out.outcome = TOutcome::Refuse(head + text);
        return out;
    };
    if (order.company.trimmed().isEmpty())
        return refuse(QStringLiteral(" 快递公司未填写,发货失败!"));
    if (order.waybillNo.trimmed().isEmpty())
        return refuse(QStringLiteral(" 快递单号未填写,发货失败!"));
    // Only the seller whose token the run uses can ship the trade; the message names that
    // seller, not the one the list happens to be filtered by.
    if (order.seller != loginNick)
        return refuse(QStringLiteral(" 卖家不是登陆用户") + loginNick + QStringLiteral(",发货失败!"));
    // The number is tested here, before anything goes to Taobao, so that one wrong number
    // cannot leave a run half sent.
    const TOutcomeWith<QString> code = codeOf(order.tid, order.company, order.waybillNo);
    if (!code.done()) {
        out.outcome = code.outcome;
        return out;
    }
    out.value = order;
    out.value.companyCode = code.value;
    return out;
}

TOutcomeWith<QList<TShipOrder>> CheckShipOrders(const QList<TShipOrder> &orders, const QString &loginNick,
                                                const TCompanyCodeCheck &codeOf)
{
    TOutcomeWith<QList<TShipOrder>> out;
    for (const TShipOrder &order : orders) {
        const TOutcomeWith<TShipOrder> checked = CheckShipOrder(order, loginNick, codeOf);
        if (!checked.done()) {
            out.value.clear();
            out.outcome = checked.outcome;
            return out;
        }
        out.value << checked.value;
    }
    return out;
}

bool CheckTradeWaiting(db::TUniConnection &conn, const TTopCaller &call, const QString &tid, QString *status, bool *saved,
                       QString *refund)
{
    const TTradeState state = GetTradeState(call, tid);
    if (status)
        *status = state.status;
    // What Taobao says of the lines now is kept at once, so that the list and every later step
    // see the refund without waiting for the next download.
    for (const TTradeState::Line &l : state.lines) {
        if (l.oid.isEmpty() || l.refundStatus.isEmpty())
            continue;
        writeAlone(conn, QStringLiteral("update t_taoOrderList set refund_status=") + db::QuotedStr(l.refundStatus)
                             + QStringLiteral(" where tid=") + db::QuotedStr(tid) + QStringLiteral(" and oid=") + db::QuotedStr(l.oid));
        if (refund && refund->isEmpty() && RefundStopsParcel(l.refundStatus))
            *refund = l.refundStatus == QLatin1String("SUCCESS") ? QStringLiteral("已退款") : QStringLiteral("退款中");
    }
    if (state.status == kWaiting)
        return true;
    // Shipped, finished or closed at Taobao: the local order follows, without a send time.
    const bool ok = writeAlone(conn, QStringLiteral("update t_taoorderform set FIsSendGood=1,status=") + db::QuotedStr(state.status)
                                         + QStringLiteral(" where tid=") + db::QuotedStr(tid));
    if (saved)
        *saved = ok;
    return false;
}

int TShipResult::count(TShipLine::Outcome outcome) const
{
    int n = 0;
    for (const TShipLine &l : lines)
        n += l.outcome == outcome;
    return n;
}

QString TShipResult::Summary() const
{
    using O = TShipLine::Outcome;
    QString sent, refused, other;
    for (const TShipLine &l : lines) {
        const QString head = QStringLiteral("订单号:") + l.tid;
        const QString unsaved = l.savedLocally ? QString() : QStringLiteral("(本地记录未保存,请刷新后核对)");
        switch (l.outcome) {
        case O::Sent:
            sent += head + QStringLiteral(" 发货成功!") + unsaved + kLineEnd;
            break;
        case O::Refused:
            refused += head + QStringLiteral(" 发货失败,错误:") + l.detail + kLineEnd;
            break;
        case O::HeldBack:
            other += head + u' ' + l.detail + QStringLiteral(",未发货") + kLineEnd;
            break;
        case O::NotWaiting:
            other += head + QStringLiteral(" 淘宝交易状态为") + l.detail + QStringLiteral(",未发货") + unsaved + kLineEnd;
            break;
        case O::Unknown:
            other += head + QStringLiteral(" 发货结果未知,再次发货时先向淘宝核对状态") + kLineEnd;
            break;
        case O::NotTried:
            other += head + QStringLiteral(" 未发货") + kLineEnd;
            break;
        }
    }
    QString text = sent + refused + other;
    if (!stopReason.isEmpty())
        text = stopReason + kLineEnd + text;
    return text;
}

TShipResult SendGoods(db::TUniConnection &conn, const TDBFun &dbFun, const QList<TShipOrder> &orders,
                      const QString &contactId, const TTopCaller &call, const TShipProgressHook &progress)
{
    using O = TShipLine::Outcome;
    TShipResult result;
    for (const TShipOrder &o : orders)
        result.lines << TShipLine{o.tid, O::NotTried, QString(), true};

    for (qsizetype i = 0; i < orders.size(); ++i) {
        const TShipOrder &order = orders[i];
        TShipLine &line = result.lines[i];
        if (progress && !progress(TShipProgress{int(i) + 1, int(orders.size()), order.tid})) {
            result.stopReason = QStringLiteral("已取消，其余订单未发货");
            break;
        }
        bool sending = false;
        try {
            // The store first: a refund, a closed trade or a changed address synced meanwhile.
            const ParcelHold hold = ReadParcelHold(ParcelStore(conn), {order.tid});
            if (hold.held()) {
                line.outcome = O::HeldBack;
                line.detail = hold.Reason(true);
                continue;
            }
            QString status, refund;
            bool saved = true;
            if (!CheckTradeWaiting(conn, call, order.tid, &status, &saved, &refund)) {
                line.outcome = O::NotWaiting;
                line.detail = status;
                line.savedLocally = saved;
                continue;
            }
            if (!refund.isEmpty()) {
                line.outcome = O::HeldBack;
                line.detail = QStringLiteral("淘宝上") + refund;
                continue;
            }
            sending = true;
            const QString refusal = OfflineSend(call, order.tid, order.waybillNo, order.companyCode, contactId);
            sending = false;
            if (!refusal.isEmpty()) {
                line.outcome = O::Refused;
                line.detail = refusal;
                continue;
            }
            line.outcome = O::Sent;
            line.savedLocally = writeAlone(conn, QStringLiteral("update t_taoorderform set FIsSendGood=1,FSend_Time=")
                                                     + dbFun.DateTimeNow
                                                     + QStringLiteral(",Status='WAIT_BUYER_CONFIRM_GOODS' where tid =")
                                                     + db::QuotedStr(order.tid));
        } catch (const TTradeCheckError &e) {
            result.stopReason = e.message();
            break;
        } catch (const std::exception &e) {
            // Whether Taobao took a send whose answer was lost cannot be known here; the next
            // run's status check finds out before sending again.
            if (sending)
                line.outcome = O::Unknown;
            const bool network = dynamic_cast<const net::HttpError *>(&e) != nullptr;
            result.stopReason = (network ? QStringLiteral("发货中止,网络错误:") : QStringLiteral("发货中止,错误:"))
                                + QString::fromStdString(e.what());
            result.failed = true;
            break;
        }
    }
    return result;
}
