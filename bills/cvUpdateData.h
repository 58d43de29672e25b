#pragma once
// The posting engine: PostBill applies a bill's effects to the running totals the host keeps
// outside the bills (stock, storehouse balances, batches, prices, client accounts, cash, order
// fulfilment) and marks the bill approved. Each bill type has a plan: a fixed list of steps,
// each one a block of StockUpdates/BatchNo/CostFlags with its tables, columns and sign.
//
// Everything runs on the connection of the desk it is given, inside the caller's transaction
// there (or a transaction of its own when the caller has none); the desk's user is the one who
// approved the bill. A failed step stops at once and names itself by its step code; the caller rolls
// back, and nothing of the posting stays.

#include "bills/BatchNo.h"
#include "bills/BillNo.h"
#include "bills/BillTypes.h"
#include "bills/CostFlags.h"
#include "bills/StockUpdates.h"

#include <QString>

// Step codes: which step failed (0 for the steps without a code of their own: last price, client
// price, cash, rebate).
enum TPostStepCode : int {
    psOK = 0,
    psClientPaid = 1,         // client paid amount, or the first client step of a plan
    psClientTotal = 2,
    psProductStock = 3,
    psBalance = 4,            // storehouse balance, or the outbound batch allocation
    psSourceLines = 5,
    psClientUnpaid = 6,
    psCheckMark = 7,
    psNoHeaderTable = 8,      // the header table name was blank: nothing was run
    psAlreadyChecked = 9,     // the bill is already approved: nothing was run
    psNoSuchBill = 10,        // no bill with that id in the header table: nothing was run
    psNotThisDatabase = 11,   // the posting statements need MariaDB: nothing was run
    psCostFlags = 12,         // the cost-recalculation flags of the bill's products
    psBillRead = 13,          // the bill's header could not be read (a lock-wait time-out among others)
    psBatchIn = 14,
};

struct TPostResult {
    bool ok = false;
    int stepCode = psOK;
};

// Posts a bill once: a bill already approved, or an id naming no bill, is refused with its own
// code and nothing changes. The header row stays locked until the caller's transaction ends, so
// two workstations cannot post one bill twice.
TPostResult PostBill(const TDesk &desk, int billType, int billId, const QString &headTable);
// The same with the result split as the host's interface has it.
bool PostBill(const TDesk &desk, int billType, int billId, const QString &headTable, int &stepCode);
