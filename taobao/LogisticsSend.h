#pragma once
// The two calls a shipment makes, as a typed client: the trade's state at Taobao right before
// sending (taobao.trade.get: the status and the refund state of each line) and the send itself
// (taobao.logistics.offline.send). Each answers values or raises; nothing is stored here.

#include "taobao/SellerAddress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A status check Taobao refused: "查询发货订单失败：" and Taobao's sub-message.
class TTradeCheckError : public std::runtime_error {
public:
    explicit TTradeCheckError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct TTradeState {
    QString status;          // the trade's status ("WAIT_SELLER_SEND_GOODS", ...)
    struct Line {
        QString oid, refundStatus;
    };
    QList<Line> lines;       // each line's oid and refund_status, as Taobao answered them
};

// taobao.trade.get with fields status, orders.oid and orders.refund_status. The platform has no lookup of
// several trades by number, so a batch asks trade by trade, each right before its send. A
// refusal, or an answer without a status, raises TTradeCheckError.
TTradeState GetTradeState(const TTopCaller &call, const QString &tid);

// taobao.logistics.offline.send with the sender and cancel address contactId. Answers "" when
// Taobao confirmed the send, else Taobao's words (or ours for an answer that confirms nothing).
// A transport failure raises as the caller's call does.
QString OfflineSend(const TTopCaller &call, const QString &tid, const QString &waybillNo, const QString &companyCode,
                    const QString &contactId);
