/*
 * Posts one bill. PostBill checks the header table name and the dialect, and opens a transaction
 * when the caller has none. postInTransaction then locks and checks the header row, marks the cost
 * flags, runs the steps that planOf gives for the bill type through runStep in order, and sets the
 * approval mark last. Each Step picks one block by its Op and carries that block's tables, columns
 * and sign. The first failure ends the posting with the code from codeOf. receivePayId is the only
 * state shared between steps: the rebate step fills it, and the onReceivePay steps that follow it
 * use it.
 */
#include "bills/cvUpdateData.h"

#include "bills/BillSql.h"
#include "common/DBFun.h"
#include "platform/db/Transaction.h"

#include <optional>
#include <vector>

using bills::Int;

namespace {

// Each kind names the block runStep calls. The OneTable kinds read storehouse, product and
// quantity from a single table. Rebate calls PostRebate.
enum class Op {
    ClientPaid, ClientTotal, ClientUnpaid,
    ProductStock, Balance, BalanceOneTable,
    BatchIn, BatchInOneTable, BatchOut,
    SourceLines, LastPrice, ClientPrice, Cash,
    Rebate,
};

// When a step runs at all.
enum class When {
    Always,
    PartyIsNotItemType1,   // other inbound/outbound bills book on a party only for FItemTypeID <> 1
    AccountIsIncome,       // t_Account.FBillTypeID 1
    AccountIsExpense,      // t_Account.FBillTypeID 2
};

// One step of a plan. Which fields a step reads depends on its kind; the names are those of the
// blocks' arguments. Unless the plan says otherwise the header is selected by FID and the lines
// by FFormID, storehouse is FStorehouseID, product FProductID and quantity FNumber.
struct Step {
    // The kind decides which of the fields below runStep reads; it ignores the others.
    Op op;
    // +1 adds the bill and -1 takes it back. For LastPrice this field carries the direction
    // instead: 1 is purchase, -1 is sale.
    int sign = 1;
    const char *head = "";      // header, or the one table of the OneTable blocks and product stock
    const char *lines = "";
    const char *party = "";     // client, storehouse or cash-account column
    // The client steps put their amount column here. ClientPrice leaves it alone, because runStep
    // passes FNumber itself.
    const char *qty = "FNumber";  // quantity or amount column
    const char *amount = "";    // second amount (batch value), or the cash step's amount
    const char *where = "";     // column selecting the bill's rows ("" = the kind's default)
    const char *target = "";    // AddToSourceLines: table and column added to, and the link
    const char *targetColumn = "";
    const char *link = "";
    When when = When::Always;
    // A value of 0 or more replaces the kind's code in codeOf. Types 3032 to 3035 use this to
    // report their client-total step as psClientPaid.
    int code = -1;              // -1: the kind's own code
    // When false the step runs on the bill id. When true it runs on receivePayId, which stays 0
    // until a rebate step has set it.
    bool onReceivePay = false;  // selects the receive-pay bill the rebate made, not the bill
};

// An explicit code wins; otherwise the kind's own code is used. Balance, BalanceOneTable and
// BatchOut share psBalance, and both batch-in kinds give psBatchIn. LastPrice, ClientPrice, Cash
// and Rebate fall to psOK, so their failure is reported as 0.
int codeOf(const Step &s)
{
    if (s.code >= 0)
        return s.code;
    switch (s.op) {
    case Op::ClientPaid: return psClientPaid;
    case Op::ClientTotal: return psClientTotal;
    case Op::ClientUnpaid: return psClientUnpaid;
    case Op::ProductStock: return psProductStock;
    case Op::Balance:
    case Op::BalanceOneTable:
    case Op::BatchOut: return psBalance;
    case Op::BatchIn:
    case Op::BatchInOneTable: return psBatchIn;
    case Op::SourceLines: return psSourceLines;
    default: return psOK;
    }
}

// Shorthands that read like the plan table.
Step clientPaid(const char *h, const char *client, const char *amount, int sign) { return {.op = Op::ClientPaid, .sign = sign, .head = h, .party = client, .qty = amount}; }
Step clientTotal(const char *h, const char *client, const char *amount, int sign) { return {.op = Op::ClientTotal, .sign = sign, .head = h, .party = client, .qty = amount}; }
Step clientUnpaid(const char *h, const char *client, const char *amount, int sign) { return {.op = Op::ClientUnpaid, .sign = sign, .head = h, .party = client, .qty = amount}; }
// UpdateProductStock takes a single table, so the table goes in head. stock selects lines by
// FFormID, and headStock selects the header itself by FID for the product it names.
Step stock(const char *l, const char *qty, int sign) { return {.op = Op::ProductStock, .sign = sign, .head = l, .qty = qty, .where = "FFormID"}; }
Step headStock(const char *h, int sign) { return {.op = Op::ProductStock, .sign = sign, .head = h, .where = "FID"}; }
Step balance(const char *h, const char *l, const char *store, const char *qty, int sign) { return {.op = Op::Balance, .sign = sign, .head = h, .lines = l, .party = store, .qty = qty}; }
// The OneTable kinds fix the storehouse column to FStorehouseID and take the where column from the
// plan. One table can then serve as header (FID) or as lines (FFormID).
Step balanceOne(const char *t, const char *where, int sign) { return {.op = Op::BalanceOneTable, .sign = sign, .head = t, .party = "FStorehouseID", .where = where}; }
// batchIn always adds (+1) and batchOut always subtracts (-1). The plan picks which of the two to
// use instead of passing a sign.
Step batchIn(const char *h, const char *l, const char *store, const char *qty, const char *amount) { return {.op = Op::BatchIn, .sign = 1, .head = h, .lines = l, .party = store, .qty = qty, .amount = amount}; }
Step batchInOne(const char *t, const char *where, const char *amount) { return {.op = Op::BatchInOneTable, .sign = 1, .head = t, .party = "FStorehouseID", .amount = amount, .where = where}; }
Step batchOut(const char *h, const char *l, const char *store, const char *qty) { return {.op = Op::BatchOut, .sign = -1, .head = h, .lines = l, .party = store, .qty = qty}; }
// Always adds. The bill's lines reach the target rows through the link column.
Step sourceLines(const char *target, const char *column, const char *l, const char *link, const char *qty) { return {.op = Op::SourceLines, .sign = 1, .lines = l, .qty = qty, .target = target, .targetColumn = column, .link = link}; }
// The direction is stored in sign, and runStep hands it on as UpdateLastPrice's direction.
Step lastPrice(const char *l, int direction) { return {.op = Op::LastPrice, .sign = direction, .lines = l}; }
Step clientPrice(const char *h, const char *l, const char *client) { return {.op = Op::ClientPrice, .head = h, .lines = l, .party = client}; }
// The cash account is read from FCashID of the header. The amount column goes into amount, not
// qty.
Step cash(const char *h, const char *amount, int sign) { return {.op = Op::Cash, .sign = sign, .head = h, .party = "FCashID", .amount = amount}; }
// These take the step by value and return a changed copy, so they can wrap a shorthand inside a
// plan's initializer list.
Step when(Step s, When w) { s.when = w; return s; }
Step withCode(Step s, int code) { s.code = code; return s; }
Step onReceivePay(Step s) { s.onReceivePay = true; return s; }

using Plan = std::vector<Step>;

// The client's paid and total rise, stock and storehouse balance fall, batches are allocated out,
// and the sale-order lines gain fulfilled quantity. Only 3004 also records the last sale price and
// client prices. The receipt enters cash last.
Plan saleOutPlan(bool lastAndClientPrice)
{
    Plan p = {
        clientPaid("t_SaleOutForm", "FClientID", "FReceiveAmount", +1),
        clientTotal("t_SaleOutForm", "FClientID", "FAmount", +1),
        stock("t_SaleOutList", "FNumber", -1),
        balance("t_SaleOutForm", "T_SaleOutList", "FStorehouseID", "FNumber", -1),
        batchOut("t_SaleOutForm", "T_SaleOutList", "FStorehouseID", "FNumber"),
        sourceLines("t_SaleOrderList", "FFinishNumber", "t_SaleOutList", "FFromOrderListID", "FNumber"),
    };
    if (lastAndClientPrice) {
        p.push_back(lastPrice("T_SaleOutList", -1));
        p.push_back(clientPrice("t_SaleOutForm", "T_SaleOutList", "FClientID"));
    }
    p.push_back(cash("t_SaleOutForm", "FReceiveAmount", +1));
    return p;
}

// Mirrors the sale-out plan: stock comes in (+1) and batches are created at the
// FTobeDiscountAmount value. Only 3002 updates purchase-order fulfilment and the last purchase
// price. The payment takes cash out (-1).
Plan purchasePlan(bool fromOrders)
{
    Plan p = {
        clientPaid("t_PurForm", "FClientID", "FPayAmount", +1),
        clientTotal("t_PurForm", "FClientID", "FAmount", +1),
        stock("t_PurList", "FNumber", +1),
        balance("t_PurForm", "T_PurList", "FStorehouseID", "FNumber", +1),
        batchIn("t_PurForm", "T_PurList", "FStorehouseID", "FNumber", "FTobeDiscountAmount"),
    };
    if (fromOrders) {
        p.push_back(sourceLines("t_PurOrderList", "FFinishNumber", "t_PurList", "FFromOrderListID", "FNumber"));
        p.push_back(lastPrice("T_PurList", 1));
    }
    p.push_back(cash("t_PurForm", "FPayAmount", -1));
    return p;
}

// Receipts (+1 on cash, settle sale-outs) and payments (-1, settle purchases).
Plan receivePayPlan(int cashSign, bool purchases)
{
    // Paid rises and unpaid falls by the same FAmount. A receipt of 100 therefore moves 100 of the
    // client's balance from unpaid to paid.
    Plan p = {
        clientPaid("t_ReceivePayForm", "FClientID", "FAmount", +1),
        clientUnpaid("t_ReceivePayForm", "FClientID", "FAmount", -1),
    };
    // A cashSign of 0 (types 3041 and 3042) settles bills without touching any cash account.
    if (cashSign != 0)
        p.push_back(cash("t_ReceivePayForm", "FAmount", cashSign));
    // The settled amount is added to FFinishAmount of the purchase or sale-out header that each
    // receive-pay line names in FFromBillID.
    p.push_back(sourceLines(purchases ? "t_PurForm" : "t_SaleOutForm", "FFinishAmount", "t_receivepayList", "FFromBillID", "FAmount"));
    return p;
}

Plan otherInOutPlan(int sign)
{
    // For both directions the party's paid and total are subtracted. This only happens when the
    // header's FItemTypeID is not 1.
    Plan p = {
        when(clientPaid("t_OtherOutInForm", "FItemID", "FAmount", -1), When::PartyIsNotItemType1),
        when(clientTotal("t_OtherOutInForm", "FItemID", "FTobeAmount", -1), When::PartyIsNotItemType1),
        stock("t_OtherOutInList", "FNumber", sign),
        balance("t_OtherOutInForm", "T_OtherOutInList", "FStorehouseID", "FNumber", sign),
    };
    if (sign > 0)
        p.push_back(batchIn("t_OtherOutInForm", "T_OtherOutInList", "FStorehouseID", "FNumber", "FTobeDiscountAmount"));
    else
        p.push_back(batchOut("t_OtherOutInForm", "T_OtherOutInList", "FStorehouseID", "FNumber"));
    // Cash moves against the goods. An inbound bill (sign +1) takes cash out with -1, and an
    // outbound bill brings it in.
    p.push_back(cash("t_OtherOutInForm", "FAmount", -sign));
    return p;
}

Plan lossGainPlan(int sign)
{
    // Loss (-1) or gain (+1) has no client or cash step. A gain creates batches and a loss
    // allocates them.
    Plan p = {
        stock("t_LossGainList", "FNumber", sign),
        balance("t_LossGainForm", "t_LossGainList", "FStorehouseID", "FNumber", sign),
    };
    p.push_back(sign > 0 ? batchIn("t_LossGainForm", "t_LossGainList", "FStorehouseID", "FNumber", "FTobeDiscountAmount")
                         : batchOut("t_LossGainForm", "t_LossGainList", "FStorehouseID", "FNumber"));
    return p;
}

// The plan of a bill type; empty for the types that only get flags and the check mark.
Plan planOf(int billType)
{
    switch (billType) {
    case 3004: return saleOutPlan(true);
    case 3016: return saleOutPlan(false);
    // Retail sale-out has two cash steps, one per payment column, both booked to the header's
    // FCashID. It has no order fulfilment and no last price.
    case 3005:
        return {
            clientPaid("t_SaleOutForm", "FClientID", "FReceiveAmount", +1),
            clientTotal("t_SaleOutForm", "FClientID", "FAmount", +1),
            stock("t_SaleOutList", "FNumber", -1),
            balance("t_SaleOutForm", "T_SaleOutList", "FStorehouseID", "FNumber", -1),
            clientPrice("t_SaleOutForm", "T_SaleOutList", "FClientID"),
            cash("t_SaleOutForm", "FPosCashAmount", +1),
            cash("t_SaleOutForm", "FPosBankAmount", +1),
            batchOut("t_SaleOutForm", "T_SaleOutList", "FStorehouseID", "FNumber"),
        };
    case 3003:
        return {
            clientPaid("t_SaleOrderForm", "FClientID", "FReceiveAmount", +1),
            clientUnpaid("t_SaleOrderForm", "FClientID", "FReceiveAmount", -1),
            cash("t_SaleOrderForm", "FReceiveAmount", +1),
        };
    // Purchase-order prepayment. Its lines add to FPurOrderFinishNumber of the sale-order lines
    // named by FFromOrderListID.
    case 3001:
        return {
            clientPaid("t_PurOrderForm", "FClientID", "FPayAmount", +1),
            clientUnpaid("t_PurOrderForm", "FClientID", "FPayAmount", -1),
            cash("t_PurOrderForm", "FPayAmount", -1),
            sourceLines("t_SaleOrderList", "FPurOrderFinishNumber", "t_purorderlist", "FFromOrderListID", "FNumber"),
        };
    case 3002: return purchasePlan(true);
    case 3015: return purchasePlan(false);
    // Two parties. The customer's account moves as on a sale and the supplier's as on a purchase.
    // Cash comes in for the receipt and goes out for the payment.
    case 3006:
        return {
            clientPaid("t_SaleForForm", "FCustomerID", "FReceiveAmount", +1),
            clientTotal("t_SaleForForm", "FCustomerID", "FAmount", +1),
            cash("t_SaleForForm", "FReceiveAmount", +1),
            clientPaid("t_SaleForForm", "FSupplierID", "FPayAmount", +1),
            clientTotal("t_SaleForForm", "FSupplierID", "FPayTobeAmount", +1),
            lastPrice("T_SaleForList", -1),
            clientPrice("t_SaleForForm", "T_SaleForList", "FCustomerID"),
            cash("t_SaleForForm", "FPayAmount", -1),
        };
    // Stocktake: the same lines carry gains and losses in separate columns, and each column is
    // posted with its own sign. Gains create batches valued at FAmount.
    case 3011:
        return {
            stock("t_inventorylist", "FInGainNumber", +1),
            balance("t_inventoryform", "t_inventorylist", "FStorehouseID", "FInGainNumber", +1),
            stock("t_inventorylist", "FOutLossNumber", -1),
            balance("t_inventoryform", "t_inventorylist", "FStorehouseID", "FOutLossNumber", -1),
            batchIn("t_inventoryform", "t_inventorylist", "FStorehouseID", "FInGainNumber", "FAmount"),
            batchOut("t_inventoryform", "t_inventorylist", "FStorehouseID", "FOutLossNumber"),
        };
    // Rebate must stay first. PostRebate sets receivePayId, and the two steps after it post to the
    // client account of that receive-pay bill, not of the rebate bill.
    case 3017:
        return {
            {.op = Op::Rebate},
            onReceivePay(clientPaid("t_ReceivePayForm", "FClientID", "FAmount", +1)),
            onReceivePay(clientUnpaid("t_ReceivePayForm", "FClientID", "FAmount", -1)),
        };
    case 3007:
    case 3013: return receivePayPlan(+1, false);
    case 3041: return receivePayPlan(0, false);
    case 3008:
    case 3012: return receivePayPlan(-1, true);
    case 3042: return receivePayPlan(0, true);
    case 3032:
    case 3033:
    case 3034:
    // A single client-total step that adds FTobeAmount and reports psClientPaid if it fails.
    case 3035: return {withCode(clientTotal("t_ReceivePayForm", "FClientID", "FTobeAmount", +1), psClientPaid)};
    case 3014:
    case 3028:
    case 3029:
        // The cash step is picked by the header's FBillTypeID: 1 brings cash in, 2 takes it out,
        // and any other value moves no cash.
        return {
            clientPaid("t_Account", "FClientID", "FAmount", +1),
            clientUnpaid("t_Account", "FClientID", "FAmount", -1),
            when(cash("t_Account", "FAmount", +1), When::AccountIsIncome),
            when(cash("t_Account", "FAmount", -1), When::AccountIsExpense),
        };
    // Transfer: the same lines leave the out storehouse and enter the in storehouse. It has no
    // product stock step.
    case 3018:
        return {
            balance("t_TransferForm", "T_TransferList", "FOutStorehouseID", "FNumber", -1),
            balance("t_TransferForm", "T_TransferList", "FInStorehouseID", "FNumber", +1),
            batchOut("t_TransferForm", "T_TransferList", "FOutStorehouseID", "FNumber"),
            batchIn("t_TransferForm", "T_TransferList", "FInStorehouseID", "FNumber", "FTobeDiscountAmount"),
        };
    case 3019: return otherInOutPlan(+1);
    case 3020: return otherInOutPlan(-1);
    case 3010: return {cash("t_FeeForm", "FAmount", -1)};
    case 3021: return lossGainPlan(+1);
    case 3022: return lossGainPlan(-1);
    // Assembly: component lines leave stock and the header's product enters it. The product's
    // batch is created from the header's FAmount.
    case 3025:
        return {
            stock("t_AssemblyList", "FNumber", -1),
            headStock("t_AssemblyForm", +1),
            batchInOne("t_AssemblyForm", "FID", "FAmount"),
            balanceOne("t_AssemblyList", "FFormID", -1),
            balanceOne("t_AssemblyForm", "FID", +1),
            batchOut("t_AssemblyForm", "t_AssemblyList", "FStorehouseID", "FNumber"),
        };
    // Disassembly reverses the stock and balance signs of 3025. The components' batches are
    // created from FTobeDiscountAmount of the lines.
    case 3026:
        return {
            stock("t_AssemblyList", "FNumber", +1),
            headStock("t_AssemblyForm", -1),
            balanceOne("t_AssemblyList", "FFormID", +1),
            balanceOne("t_AssemblyForm", "FID", -1),
            batchOut("t_AssemblyForm", "t_AssemblyList", "FStorehouseID", "FNumber"),
            batchInOne("t_AssemblyList", "FFormID", "FTobeDiscountAmount"),
        };
    default: return {};
    }
}

// The value of one column of a bill's header, read for a step's condition. A read that failed
// is no answer: the step is then failed rather than skipped.
int headerInt(const TDesk &desk, const QString &table, const QString &column, int id, bool *found, bool *failed)
{
    db::TUniQuery q(&desk.conn);
    // bills::Open answers a negative count on failure and 0 when no row matches. The failed flag
    // is only ever set, never cleared.
    const int n = bills::Open(q, QStringLiteral("select ") + column + QStringLiteral(" from ") + table + QStringLiteral(" where FID = ") + Int(id));
    *failed = *failed || n < 0;
    *found = n > 0;
    // A missing header gives 0, a value no condition below accepts.
    return *found ? VarAsInt(q.FieldByName(column).Value()) : 0;
}

// A missing header row makes the step skip. A failed read sets *failed, and the caller then fails
// the step.
bool conditionHolds(const TDesk &desk, When w, int id, bool *failed)
{
    bool found = false;
    switch (w) {
    case When::Always: return true;
    case When::PartyIsNotItemType1: {
        const int t = headerInt(desk, QStringLiteral("t_OtherOutInForm"), QStringLiteral("FItemTypeID"), id, &found, failed);
        return found && t != 1;
    }
    case When::AccountIsIncome: return headerInt(desk, QStringLiteral("t_Account"), QStringLiteral("FBillTypeID"), id, &found, failed) == 1;
    case When::AccountIsExpense: return headerInt(desk, QStringLiteral("t_Account"), QStringLiteral("FBillTypeID"), id, &found, failed) == 2;
    }
    // Reached only for a When value outside the enum.
    return false;
}

QString str(const char *s) { return QString::fromLatin1(s); }
// An empty where in the step means the kind's default column.
QString orDefault(const char *s, const char *fallback) { return str(*s ? s : fallback); }

// Turns one Step into a call to its block. Headers are selected by FID and lines by FFormID, and
// the product column is always FProductID. receivePayId goes by reference to PostRebate only.
bool runStep(const TDesk &desk, const Step &s, int billType, int id, int &receivePayId)
{
    const QString H = str(s.head), L = str(s.lines), party = str(s.party), qty = str(s.qty);
    const QString product = QStringLiteral("FProductID");
    switch (s.op) {
    case Op::ClientPaid: return AddClientPaid(desk, H, QStringLiteral("FID"), id, party, qty, s.sign);
    case Op::ClientTotal: return AddClientTotal(desk, H, QStringLiteral("FID"), id, party, qty, s.sign);
    case Op::ClientUnpaid: return AddClientUnpaid(desk, H, QStringLiteral("FID"), id, party, qty, s.sign);
    case Op::ProductStock: return UpdateProductStock(desk, H, id, s.sign, orDefault(s.where, "FFormID"), product, qty);
    case Op::Balance: return UpdateBalance(desk, H, L, id, s.sign, party, product, QStringLiteral("FID"), qty);
    case Op::BalanceOneTable: return UpdateBalanceOneTable(desk, H, id, s.sign, party, product, str(s.where), qty);
    case Op::BatchIn: return AddBatchStock(desk, H, L, id, s.sign, party, product, QStringLiteral("FID"), qty, str(s.amount));
    case Op::BatchInOneTable: return AddBatchStockOneTable(desk, H, id, s.sign, party, product, str(s.where), qty, str(s.amount));
    // The batch allocation also takes the bill type, and it takes the id as text.
    case Op::BatchOut: return AllocateOutBatches(desk, billType, H, L, Int(id), s.sign, party, product, QStringLiteral("FID"), qty);
    case Op::SourceLines:
        return AddToSourceLines(desk, str(s.target), str(s.targetColumn), L, str(s.link), qty, id, s.sign, QStringLiteral("FFormID"));
    case Op::LastPrice: return UpdateLastPrice(desk, L, id, s.sign, QStringLiteral("FFormID"));
    case Op::ClientPrice:
        // Client prices always read FNumber, FPrice and FAmount, whatever the step's qty holds.
        return UpdateClientPrice(desk, H, L, id, party, product, QStringLiteral("FID"), QStringLiteral("FNumber"), QStringLiteral("FPrice"),
                                 QStringLiteral("FAmount"));
    case Op::Cash: return UpdateCashBalance(desk, H, id, s.sign, str(s.amount), party, QStringLiteral("FID"));
    case Op::Rebate: return PostRebate(desk, id, receivePayId);
    }
    // Reached only for an Op outside the switch.
    return false;
}

// Reads whether the bill exists and is approved, locking its header row until the transaction
// ends so that a second workstation posting the same bill waits and then finds it approved. A
// read that failed (a lock-wait time-out among others) is told apart from a bill that is not there.
int refusal(const TDesk &desk, const QString &H, int id)
{
    db::TUniQuery q(&desk.conn);
    const int n = bills::Open(q, QStringLiteral("select FIsChecked from ") + H + QStringLiteral(" where FID = ") + Int(id) + QStringLiteral(" for update"));
    if (n < 0)
        return psBillRead;
    if (n == 0)
        return psNoSuchBill;
    // 0 means the posting goes on. Any other value is the refusal code that postInTransaction
    // returns unchanged.
    return VarAsInt(q.FieldByName(QStringLiteral("FIsChecked")).Value()) == 1 ? psAlreadyChecked : psOK;
}

TPostResult postInTransaction(const TDesk &desk, int billType, int billId, const QString &H)
{
    // Any nonzero code ends the posting before a statement has changed anything.
    if (const int code = refusal(desk, H, billId))
        return {false, code};
    // A failed statement can mean that the server rolled the whole transaction back (a deadlock
    // with another desk); going on would write the rest outside any transaction.
    if (!MarkCostRecalc(desk, billType, billId))
        return {false, psCostFlags};
    // 0 until a rebate step sets it. Steps marked onReceivePay read it as their id.
    int receivePayId = 0;
    for (const Step &s : planOf(billType)) {
        const int id = s.onReceivePay ? receivePayId : billId;
        bool readFailed = false;
        const bool holds = conditionHolds(desk, s.when, id, &readFailed);
        // A condition whose read failed fails the step with that step's code rather than skipping
        // it.
        if (readFailed)
            return {false, codeOf(s)};
        if (!holds)
            continue;
        if (!runStep(desk, s, billType, id, receivePayId))
            return {false, codeOf(s)};
    }
    // The check mark comes only after every step has worked. It records the desk's user and the
    // server's now().
    if (!bills::Exec(desk, QStringLiteral("update ") + H + QStringLiteral(" set FIsChecked = 1, FCheckerID = ") + Int(desk.userId)
                     + QStringLiteral(" ,FCheckerDate = now() where FID = ") + Int(billId)))
        return {false, psCheckMark};
    return {true, psOK};
}

} // namespace

TPostResult PostBill(const TDesk &desk, int billType, int billId, const QString &headTable)
{
    // A bill that could never be marked approved is not posted at all: it would be posted again.
    const QString H = headTable.trimmed();
    if (H.isEmpty())
        return {false, psNoHeaderTable};
    // Other dialects are refused before any statement runs.
    if (!bills::MySqlDialect(desk))
        return {false, psNotThisDatabase};
    db::TUniConnection &conn = desk.conn;
    // Without a transaction of the caller's, the posting makes its own: it never stays half done.
    std::optional<db::TransactionGuard> own;
    // When the caller's transaction is already open, nothing is committed here; the caller commits
    // or rolls back.
    if (!conn.InTransaction())
        own.emplace(conn);
    TPostResult r = postInTransaction(desk, billType, billId, H);
    // Only a successful posting in its own transaction is committed. A commit that throws is
    // reported as psCheckMark.
    if (own && r.ok) {
        try {
            own->Commit();
        } catch (const db::DbError &) {
            r = {false, psCheckMark};
        }
    }
    return r;
}

bool PostBill(const TDesk &desk, int billType, int billId, const QString &headTable, int &stepCode)
{
    const TPostResult r = PostBill(desk, billType, billId, headTable);
    // Written on success too, as psOK.
    stepCode = r.stepCode;
    return r.ok;
}
