#pragma once
// The platform's electronic waybill service (电子面单), as a typed client: the seller's
// subscriptions per courier, numbers asked for parcels, a number given back, the numbers the
// platform holds for a trade. Each call answers values or raises; nothing is stored here (the
// fulfilment library keeps the numbers with their parcels).
//
// The four calls keep the platform's own names for requests and answers:
//   cainiao.waybill.ii.search                cp_code → waybill_apply_subscription_cols
//   cainiao.waybill.ii.get                   param_waybill_cloud_print_apply_new_request → modules
//   cainiao.waybill.ii.cancel                cp_code, waybill_code → cancel_result
//   cainiao.waybill.ii.query.by.tradecode    param_list [{object_id, biz_sub_code}] → modules

#include "taobao/SellerAddress.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A refusal of the waybill service: the platform's sub-message (or message) as the user reads it.
class TWaybillError : public std::runtime_error {
public:
    TWaybillError(const QString &message, const QString &subCode)
        : std::runtime_error(message.toStdString()), m_message(message), m_subCode(subCode) {}
    QString message() const { return m_message; }
    QString subCode() const { return m_subCode; }

private:
    QString m_message, m_subCode;
};

struct TWaybillAddress {
    QString province, city, district, town, detail;
    QString waybillAddressId;   // waybill_address_id of a subscription's sending address
    QString Text() const { return province + city + district + town + detail; }
};

// One branch account (网点) of a courier the seller subscribed to.
struct TWaybillBranch {
    QString cpCode;
    int cpType = 0;                 // 1 direct, 2 franchise
    QString branchCode, branchName;
    int branchStatus = 0;
    qlonglong quantity = 0;         // numbers left; -1 when the answer was no whole number in range
    qlonglong allocatedQuantity = 0, cancelQuantity = 0, printQuantity = 0;
    QList<TWaybillAddress> shippAddressCols;   // may be empty: the branch cannot be used then
};

// What the user chooses from: a branch with one of its sending addresses (a branch without one
// is listed once, with an empty address, and refused when numbers are asked of it).
struct TWaybillSubscription {
    QString cpCode;
    QString companyName;            // the courier's name in the logistics company cache
    TWaybillBranch branch;
    TWaybillAddress address;
    // "中通快递 · 杭州西湖一部 · 浙江省杭州市西湖区… · 余量 980"; "无发货地址" and "余量 未知" where
    // the platform gave none or no readable one.
    QString Caption() const;
    bool HasAddress() const { return !address.Text().trimmed().isEmpty(); }
};

// The seller's subscriptions, one per branch and sending address, in the platform's order.
// cpCode empty: every courier. Raises TWaybillError on a refusal, net::HttpError on a transport
// failure.
QList<TWaybillBranch> SearchWaybillBranches(const TTopCaller &call, const QString &cpCode = QString());

struct TWaybillContact {
    QString name, mobile, phone;
    TWaybillAddress address;
};

// One parcel of a number request (trade_order_info_dto).
struct TWaybillParcel {
    QString objectId;                     // our parcel key; the answer names it again
    QStringList tradeOrderList;           // the trades packed in it
    TWaybillContact recipient;
    QList<QPair<QString, int>> items;     // goods: name and count
};

// One number the platform gave (waybill_cloud_print_response).
struct TWaybillCode {
    QString objectId, waybillCode, printData, parentWaybillCode;
    QString cpCode;   // the module's cp_code, else the print data's cpCode; may be empty
};

// Whether print data can make a label: a JSON object of a sane size.
bool UsableWaybillPrintData(const QString &printData);

// cainiao.waybill.ii.get for up to ten parcels. The sender's address must be one of the
// subscription's sending addresses. Raises TWaybillError on a refusal.
QList<TWaybillCode> GetWaybillCodes(const TTopCaller &call, const QString &cpCode, const TWaybillContact &sender,
                                    const QList<TWaybillParcel> &parcels);
// cainiao.waybill.ii.cancel; raises TWaybillError on a refusal or a cancel_result that is not true.
void CancelWaybillCode(const TTopCaller &call, const QString &cpCode, const QString &waybillCode);
// cainiao.waybill.ii.query.by.tradecode: the numbers the platform holds for one trade.
QList<TWaybillCode> QueryWaybillCodesByTrade(const TTopCaller &call, const QString &tid);

// The parts of the print data a label shows: 大头笔 (sortation), 三段码 (route code) and the
// 集包地 (consolidation); empty texts when the print data does not carry them.
struct TWaybillRouting {
    QString sortation, routeCode, consolidation;
};
TWaybillRouting ParseWaybillRouting(const QString &printData);

