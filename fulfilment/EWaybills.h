#pragma once
// Electronic waybill numbers (电子面单) of parcels: the subscriptions the user chooses from,
// numbers taken for the workbench's selection and written back like a typed number, at once and
// in a transaction of their own; a number given back; the number of an order's parcel.
//
// A number taken stays with its parcel: t_ewaybill holds it (state 1) until it is given back
// (state 0), and an order whose parcel holds one is printed again under it instead of taking a
// second one, as long as the platform still holds it live. Nothing the service answers is kept
// before it is checked (CheckTakenWaybillCode, UsableWaybillPrintData); a number answered beyond
// the one kept is given back.

#include "common/Desk.h"
#include "common/Outcome.h"
#include "express/ExpressRecords.h"
#include "taobao/CainiaoWaybill.h"

#include "platform/db/UniQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The seller's subscriptions, one per branch and sending address, with the courier's name as
// the logistics company cache gives it. Raises TWaybillError on a refusal, net::HttpError on a
// transport failure.
QList<TWaybillSubscription> SearchWaybillSubscriptions(db::TUniConnection &conn, const TTopCaller &call,
                                                       const QString &cpCode = QString());

// The courier's name for a platform code: the logistics company cache first (t_taologisticscompany),
// then the names the common couriers go by; the code itself when neither knows it.
QString WaybillCompanyName(db::TUniConnection &conn, const QString &cpCode);

// Why a number the service answered cannot be kept ("" when it can): not a plain code of
// letters and digits, longer than kMaxWaybillNoLength, or not of the courier's pattern
// (t_taologisticscompany.reg_mail_no of cpCode, where there is one). Raises db::DbError when the
// pattern cannot be read.
QString CheckTakenWaybillCode(db::TUniConnection &conn, const QString &cpCode, const QString &waybillCode);

// ---- Taking numbers for the workbench's selection ----

struct TEWaybillRequest {
    TWaybillSubscription subscription;
    TExpressSender shop;    // the company record: sender name and telephones, the express records
    QStringList tids;       // the selected orders, in the user's order
};

struct TEWaybillProgress {
    int parcel = 0;   // 1-based number of the parcel about to get its number
    int total = 0;    // parcels that need one
    QString tid;      // the parcel's key
};
// Told before each parcel; answering false stops the run there.
using TEWaybillProgressHook = std::function<bool(const TEWaybillProgress &)>;

struct TEWaybillLine {
    enum class Outcome {
        Taken,      // a new number, written to the order and its express record
        Kept,       // the parcel already had an electronic number: printed again, none taken
        Refused,    // the platform refused (no subscription, none left, address out of reach), or
                    // answered what cannot be kept (detail says which; a usable number went back)
        Skipped,    // not an order waiting for shipment, unknown here, or holding a typed number
        Unknown,    // asked for, but the answer never came; the platform gives it again next time
        NotSaved,   // taken, but it could not be written; asking again gives the same number
        NotTried,   // the run stopped before this order
    };
    QString tid;
    QString parcel;        // the parcel key (the tid of a single order, FExpress_BillNo of a merged one)
    Outcome outcome = Outcome::NotTried;
    QString waybillCode;
    QString detail;        // the platform's words, or why the order was left out
    bool raced = false;    // another desk wrote the parcel's number while this one asked for it
};

struct TEWaybillResult {
    QList<TEWaybillLine> lines;   // one per selected order, in the selection's order
    QString stopReason;
    bool failed = false;          // ended by a transport or database failure
    int numbersTaken = 0;         // calls that gave a new number (a merged parcel counts once)
    int numbersRecovered = 0;     // numbers the platform held for a parcel, kept without a new one
    qlonglong quantityLeft = -1;  // the branch's quantity the platform answered after the run; -1 unknown

    int count(TEWaybillLine::Outcome outcome) const;
    // One line per order ("订单号:<tid> ..."), taken first, then kept, then the others; a
    // stopped run starts with its reason.
    QString Summary() const;
};

// Takes numbers for the selected orders with the subscription's courier and branch, on the
// desk's connection (express records it makes are keyed by the desk's user). Orders are read
// from the store; a merged parcel (FIsMoreSend=1, sharing FExpress_BillNo) is one request
// for all its trades. An order holding a typed or pre-printed number is left as it is.
// Before anything is asked, the platform is asked for the numbers it holds for the parcel
// (query.by.tradecode): a kept number it no longer holds live is freed here and a new one taken;
// a live number of the same courier that the store lost is kept again without a new one; one of
// another courier refuses the parcel, named. Each number is written as it arrives, in its own
// guarded transaction (rows locked, re-checked): t_ewaybill (with the sending address it was
// taken with), the orders' FExpress_No and FExpress_Name, and the parcel's express record (made
// like the print run makes it when there is none). A number that arrives for a parcel that got
// one meanwhile, or whose orders are gone, or that took a typed number meanwhile, is given
// back; a number another parcel holds is refused in words. A refusal is that parcel's outcome
// and the run goes on; a transport failure or a failed write ends the run after the parcel in
// progress.
TEWaybillResult TakeEWaybills(const TDesk &desk, const TTopCaller &call, const TEWaybillRequest &request,
                              const TEWaybillProgressHook &progress = {});

// The electronic number of an order's parcel, or "" when it has none.
struct TEWaybillRecord {
    QString parcel, cpCode, companyName, waybillCode, printData, tradeOrderList;
    QString branchCode, sendAddress;   // the branch and the sending address it was taken with
};
bool FindEWaybill(db::TUniConnection &conn, const QString &tid, TEWaybillRecord *record = nullptr);

// Gives the electronic number of the order's parcel back to the platform and frees the order
// (FExpress_No and the express record's number cleared, t_ewaybill state 0, the parcel's scan
// removed). Also for an order deleted meanwhile, by its parcel key. A platform answering the
// number was cancelled already frees the order too; any other failure or an answer that never
// came asks the platform for the parcel's live numbers: the order is freed when the number is
// not among them. Answers "" when done, else the reason nothing changed: no electronic number,
// the parcel already shipped, the platform's refusal, or an outcome still unknown.
QString CancelEWaybill(db::TUniConnection &conn, const TTopCaller &call, const QString &tid);

// Gives the number of the order's parcel back and takes a new one with the same courier, branch
// and sending address (the receiver moved since it was taken). Refused, with nothing given back,
// when that branch and address are no longer among the subscriptions; the give-back's and the
// new number's refusals are said with the order named.
TOutcome RenumberEWaybill(const TDesk &desk, const TTopCaller &call, const QString &tid, const TExpressSender &shop);
