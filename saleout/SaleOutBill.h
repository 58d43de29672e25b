#pragma once
// Sale-out bills (出货单) made from the trades of one buyer. The workbench hands over what its
// grid shows (the selected rows, the focused trade); everything else is read from the order
// store, written into the bill tables and posted inside one transaction on the connection of the
// desk the caller hands over (whose user is the bill's biller and approver).
//
// A generation either lands whole or not at all: the bill number is taken inside the same
// transaction (so the month's counter advances only with a committed bill), header and line ids
// come from the database, and any failed statement or posting step rolls everything back and
// tells the user which step failed. Several workstations may generate at once: the transaction
// takes the selected trades with a lock first and checks them again, a trade is marked only while
// no other bill names it, and a generation that lost a lock to another desk is run again
// (db::RunGuarded). Bill date and month are the database server's.

#include "common/Desk.h"
#include "common/Outcome.h"

#include <QList>
#include <QString>

namespace db {
class TUniConnection;
}

// One selected row of the order grid, as the grid shows it.
struct TSaleOutRow {
    QString tid;
    QString buyerNick;
    QString expressName;
};

// What the generation starts from.
struct TSaleOutSource {
    QString focusedTid;        // the trade that has the focus: the bill's header comes from it
    QString focusedBuyer;      // its buyer_nick
    QString focusedExpress;    // its FExpress_Name
    QList<TSaleOutRow> rows;   // the selected rows, in selection order
};

// A committed bill.
struct TSaleOutBill {
    int formId = 0;            // t_saleoutform.FID; 0 when nothing was generated
    int lastLineId = 0;        // FID of the last line written
    int lineCount = 0;
    QString billNo;
    bool Made() const { return formId > 0; }
    // The text of the host's request 3004 that opens the bill with its last line in view.
    QString HostRequestText() const;
};

// The checks made before anything is written: one buyer, one express company, no trade that a
// sale-out line names (FirstTradeOnSaleOutLines). Answers the refusal (information box) or, when
// the bills cannot be read, a failure with the step and the database's words (warning box).
// Reads on the desk's connection.
TOutcome CheckSaleOutSelection(const TDesk &desk, const TSaleOutSource &source);

// Checks and then generates and posts the bill. A refusal or a failure comes back as the
// outcome, with a bill of formId 0 (a failure rolls back everything: bill, lines, stock, trade
// marks, new records, counter, and its warning names the step that failed; a trade another desk
// billed meanwhile gives the "already generated" refusal, a selected trade deleted meanwhile a
// refusal naming it). The header's amounts: FAmount the trades' total_fee, FReceiveAmount their
// payment less their post_fee (the postage is on no line), FDiscountAmount the difference.
TOutcomeWith<TSaleOutBill> CreateSaleOut(const TDesk &desk, const TSaleOutSource &source);

// The FID of the sale-out bill that carries the trade's bill number (SaleOutOfTrade), 0 when
// there is none (never made, or deleted in the host), read on the connection. A read that fails
// raises db::DbError.
int SaleOutExists(db::TUniConnection &conn, const QString &tid);

// The host request that shows the trade's bill ("FFormID=" and its FID), read on the connection.
// When the bill is gone, refused with "出货单已被删除！"; a read that failed is a failure with the
// database's words (warning box).
TOutcomeWith<QString> SaleOutViewRequest(db::TUniConnection &conn, const QString &tid);
