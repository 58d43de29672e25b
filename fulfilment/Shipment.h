#pragma once
// Shipment confirmation to Taobao ("淘宝发货"): the local checks of the selected orders, the
// status check of each trade and taobao.logistics.offline.send, with what each confirmed order
// writes locally and the summary the user is shown.
//
// A run has two passes. The check pass looks at every selected order before anything goes to
// Taobao and stops the whole run at the first order that cannot be shipped. The send pass asks
// Taobao for each trade's status, sends the waiting ones and writes each accepted send at once,
// as a guarded unit of work of its own (db::RunGuarded: run again when another desk's lock got
// in the way), so that a run broken off later has nothing to undo and a second run finds the
// trade shipped at Taobao instead of sending it again.

#include "common/DBFun.h"
#include "common/Outcome.h"
#include "taobao/LogisticsSend.h"

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

// One selected order as the list shows it.
struct TShipOrder {
    QString tid;
    QString company;       // FExpress_Name
    QString waybillNo;     // FExpress_No
    QString seller;        // seller_nick
    QString companyCode;   // Taobao's company code, filled by the check pass
};

// The Taobao company code of a company name, after testing the number against the company's
// pattern, or the refusal of the number. The window passes GetValidExpNO of the express rules.
using TCompanyCodeCheck = std::function<TOutcomeWith<QString>(const QString &tid, const QString &company, const QString &number)>;

// The check pass, in the order given: a company, a waybill number, the seller who logged in
// (loginNick) and a number the company's pattern accepts. The first order that fails refuses
// the whole run with its message ("订单号:<tid> 快递公司未填写,发货失败!", "... 快递单号未填写,发货失败!",
// "... 卖家不是登陆用户<loginNick>,发货失败!" or the pattern's; information box): no order is
// sent. Answers the orders with their company codes.
// The check of one order, with its message when it fails ("订单号:<tid> ..." as below); answers
// the order with its company code.
TOutcomeWith<TShipOrder> CheckShipOrder(const TShipOrder &order, const QString &loginNick, const TCompanyCodeCheck &codeOf);

TOutcomeWith<QList<TShipOrder>> CheckShipOrders(const QList<TShipOrder> &orders, const QString &loginNick,
                                                const TCompanyCodeCheck &codeOf);

// Asks Taobao for the trade's status and its lines' refund states (taobao.trade.get). True when
// it still waits for shipment ("WAIT_SELLER_SEND_GOODS"). Otherwise the order is marked sent
// locally with Taobao's status (no send time), that status is put in *status, whether the write
// landed in *saved, and the answer is false. The refund states are stored on the order's lines
// (a refund asked since the last download shows at once); *refund, when given, receives the
// first one that stops the parcel. A refused check, or an answer without a status, raises
// TTradeCheckError.
bool CheckTradeWaiting(db::TUniConnection &conn, const TTopCaller &call, const QString &tid,
                       QString *status = nullptr, bool *saved = nullptr, QString *refund = nullptr);

struct TShipProgress {
    int order = 0;   // 1-based number of the order about to be handled
    int total = 0;
    QString tid;
};
// Told before each order; answering false stops the run before that order.
using TShipProgressHook = std::function<bool(const TShipProgress &)>;

struct TShipLine {
    enum class Outcome {
        Sent,         // Taobao confirmed the send
        Refused,      // Taobao refused it, or answered without confirming
        NotWaiting,   // the trade no longer waits for shipment at Taobao; marked locally
        HeldBack,     // the buyer or Taobao holds the parcel back (refund, closed, address changed)
        Unknown,      // the send went out but its answer never came
        NotTried,     // the run stopped before this order
    };
    QString tid;
    Outcome outcome = Outcome::NotTried;
    QString detail;            // Taobao's sub-message, or the trade's status at Taobao
    bool savedLocally = true;  // Sent and NotWaiting: the local write landed
};

struct TShipResult {
    QList<TShipLine> lines;   // one per order, in the run's order
    QString stopReason;       // why the run stopped early; empty when it ran to its end
    bool failed = false;      // ended by an error (transport or other) rather than by Taobao or the user

    int count(TShipLine::Outcome outcome) const;
    // "订单号:<tid> 发货成功!" lines, then "订单号:<tid> 发货失败,错误:<sub-message>" lines, then the
    // orders not sent for another reason; a stopped run starts with its reason. Lines end with
    // a line feed and a carriage return. Empty when no order was handled.
    QString Summary() const;
};

// The send pass over orders that passed the check pass. Right before each send the order is
// looked at once more, in the store (ReadParcelHold) and at Taobao (its status and the refund
// state of its lines): an order the buyer or Taobao holds back is skipped and named (HeldBack). contactId is the sender and cancel
// address (GetSenderContactID). Calls travel through call; a transport failure (or any other
// exception from call) ends the run after the order in progress, and a status check Taobao refuses ends it
// too ("查询发货订单失败：" and the sub-message); either way the result tells which orders were
// done. Writes go through the connection, each order's in its own transaction.
TShipResult SendGoods(db::TUniConnection &conn, const TDBFun &dbFun, const QList<TShipOrder> &orders,
                      const QString &contactId, const TTopCaller &call, const TShipProgressHook &progress = {});
