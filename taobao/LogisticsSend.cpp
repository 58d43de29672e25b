#include "taobao/LogisticsSend.h"

namespace {

// Taobao's own words for a refusal: the sub-message as the user is shown it, the message when
// there is none, and a note of ours for an answer that is no Taobao answer at all.
QString refusalText(const TTopAnswer &answer)
{
    QString text = answer.Format(QStringLiteral("%error_response.sub_msg%"));
    if (text.isEmpty())
        text = answer.Format(QStringLiteral("%error_response.msg%"));
    if (text.isEmpty())
        text = QStringLiteral("淘宝应答无法识别");
    return text;
}

} // namespace

TTradeState GetTradeState(const TTopCaller &call, const QString &tid)
{
    const TTopAnswer answer = call(QStringLiteral("taobao.trade.get"),
                                   {QStringLiteral("&fields=status,orders.oid,orders.refund_status"), QStringLiteral("&tid=") + tid});
    if (!answer.ok())
        throw TTradeCheckError(QStringLiteral("查询发货订单失败：") + refusalText(answer));
    TTradeState state;
    state.status = answer.Format(QStringLiteral("%trade_get_response.trade.status%")).trimmed();
    // No status is no answer: nothing may be decided on the strength of it.
    if (state.status.isEmpty())
        throw TTradeCheckError(QStringLiteral("查询发货订单失败：") + QStringLiteral("淘宝未返回交易状态"));
    const TSuperObject orders = answer.json.O("trade_get_response.trade.orders");
    const TSuperArray lines = !orders ? TSuperArray() : orders.DataType() == TSuperType::stArray ? orders.AsArray() : orders.O("order").AsArray();
    for (int i = 0; i < lines.Length(); ++i)
        state.lines << TTradeState::Line{lines[i].O("oid").AsString(), lines[i].O("refund_status").AsString()};
    return state;
}

QString OfflineSend(const TTopCaller &call, const QString &tid, const QString &waybillNo, const QString &companyCode,
                    const QString &contactId)
{
    const TTopAnswer answer = call(QStringLiteral("taobao.logistics.offline.send"),
                                   {QStringLiteral("&tid=") + tid, QStringLiteral("&out_sid=") + waybillNo,
                                    QStringLiteral("&company_code=") + companyCode, QStringLiteral("&sender_id=") + contactId,
                                    QStringLiteral("&cancel_id=") + contactId});
    if (!answer.ok())
        return refusalText(answer);
    // An answer without the confirmation is no shipment.
    if (answer.Format(QStringLiteral("%logistics_offline_send_response.shipping.is_success%")) != QLatin1String("true"))
        return QStringLiteral("淘宝未确认发货");
    return QString();
}
