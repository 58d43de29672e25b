/*
 * Keeps the per-batch stock of batch-managed products in t_comProductBatchNo in step with bills.
 * Inbound bills add their lines' base quantities and amounts to the matching batch rows, creating
 * missing rows first. Outbound bills draw each line from the batch it names, then from the other
 * batches of that storehouse and product in FKFDate, FBatchNo1 order, and book any rest as
 * negative stock. Each draw is logged in t_comProductOutBatchNo with its source batch id, so
 * undoing the bill adds every logged quantity back and deletes the log. The public functions
 * answer true without touching anything when the desk keeps no batches.
 */
#include "bills/BatchNo.h"

#include "bills/BillSql.h"
#include "common/DBFun.h"

#include <vector>

using bills::BaseQty;
using bills::DateLit;
using bills::Exec;
using bills::Int;
using bills::Num;
using bills::UnitJoin;
using db::QuotedStr;

namespace {
// A batch key is FBatchNo1, FKFDate and FPeriodDate (FKFPeriod is not part of it); NULL and ''
// compare equal on both sides, so a line with no batch number matches a batch row stored with
// NULL.
QString batchKeyMatches(const QString &b, const QString &l)
{
    return QStringLiteral("IfNull(%1.FBatchNo1,'') = IfNull(%2.FBatchNo1,'') and IfNull(%1.FKFDate,'') = IfNull(%2.FKFDate,'')"
                          " and IfNull(%1.FPeriodDate,'') = IfNull(%2.FPeriodDate,'')")
        .arg(b, l);
}

// The two inbound statements over a select of the bill's rows (alias L1, storehouse expression
// given) that carries product, batch columns, quantity and amount.
bool addBatchStock(const TDesk &desk, const QString &from, const QString &cond, const QString &storeExpr, int sign, const QString &product,
                   const QString &qty, const QString &amount)
{
    // This join limits both statements to products with FIsBatchNo 1; other products never get
    // batch rows.
    const QString rows = from + QStringLiteral(" inner join t_comProducts P1 on P1.FID = L1.%1").arg(product);
    // Lines whose quantity is zero, negative or NULL are left out of both statements.
    const QString filter = QStringLiteral(" where %1 and IfNull(L1.%2,0) > 0 and IfNull(P1.FIsBatchNo,0) = 1").arg(cond, qty);
    if (sign == 1) {
        // Only inbound creates missing batch rows: distinct folds lines sharing a key into one new
        // row, and not exists skips keys already stored. With any other sign the update below only
        // changes rows that already exist.
        const QString insert = QStringLiteral(
            "insert into t_comProductBatchNo(FStorehouseID,FProductID,FBatchNo1,FKFDate,FKFPeriod,FPeriodDate)"
            " select distinct %1, L1.%2, IfNull(L1.FBatchNo1,''), L1.FKFDate, L1.FKFPeriod, L1.FPeriodDate %3 %4"
            " and not exists(select * from t_comProductBatchNo B where B.FStorehouseID = %1 and B.FProductID = L1.%2 and %5)")
                                   .arg(storeExpr, product, rows, filter, batchKeyMatches(QStringLiteral("B"), QStringLiteral("L1")));
        if (!Exec(desk, insert))
            return false;
    }
    // Quantities are turned into base quantities by BaseQty over the unit join U1 before summing,
    // so several lines of one batch in one storehouse arrive as one total.
    const QString sums = QStringLiteral(
        "select %1 as FStorehouseID, L1.%2 as FProductID, IfNull(L1.FBatchNo1,'') as FBatchNo1, L1.FKFDate, L1.FKFPeriod, L1.FPeriodDate,"
        " sum(%3) as FNumber, sum(IfNull(L1.%4,0)) as FAmount %5 %6"
        " group by %1, L1.%2, IfNull(L1.FBatchNo1,''), L1.FKFDate, L1.FKFPeriod, L1.FPeriodDate")
                             .arg(storeExpr, product, BaseQty(QStringLiteral("L1"), QStringLiteral("U1"), qty), amount,
                                  rows + UnitJoin(QStringLiteral("L1"), QStringLiteral("U1"), product), filter);
    // Sign scales both totals: with sums of 29 and 58 and sign -1, FNumber falls by 29 and FAmount
    // by 58; with sign 1 both rise by those amounts.
    return Exec(desk, QStringLiteral("update t_comProductBatchNo T3 inner join (%1) T4 on T3.FStorehouseID = T4.FStorehouseID"
                               " and T3.FProductID = T4.FProductID and %2"
                               " SET T3.FNumber = IFNULL(T3.FNumber,0) + T4.FNumber *%3 ,T3.FAmount = IfNull(T3.FAmount,0) + T4.FAmount * %3")
                    .arg(sums, batchKeyMatches(QStringLiteral("T3"), QStringLiteral("T4")), Int(sign)));
}

// The text form of a date column for comparing with IfNull(column,''): blank for a NULL value,
// else the ten characters that follow the opening quote of DateLit's literal.
QString dateText(const QVariant &v)
{
    const QString lit = DateLit(v);
    return lit == QLatin1String("NULL") ? QString() : lit.mid(1, 10);
}

// Logs one draw against its source batch; this log is what giveBack reads to return stock. Price
// and amount are written as 0.
bool recordDraw(const TDesk &desk, const TBatchDrawRow &row, qlonglong batchId, const QString &batchNo, const QVariant &kfDate, int kfPeriod,
                const QVariant &periodDate, double take)
{
    return Exec(desk, QStringLiteral("Insert into t_comProductOutBatchNo (FFromID,FTypeID,FBillID,FListID,FBillNo,FBillDate,FStorehouseID,"
                               "FProductID,FBatchNo1,FKFDate,FKFPeriod,FPeriodDate,FNumber,FPrice,FAmount)  values ( ")
                + QStringList{Int(batchId), Int(row.billTypeID), Int(row.billID), Int(row.listID), QuotedStr(row.billNo),
                              DateLit(row.billDate), Int(row.storehouseID), Int(row.productID), QuotedStr(batchNo), DateLit(kfDate),
                              Int(kfPeriod), DateLit(periodDate), Num(take)}
                      .join(QLatin1Char(','))
                + QStringLiteral(",0,0)"));
}

// Callers pass at most the batch's stock here, so a draw never pushes a batch below zero; only
// BookBatchShortfall does.
bool takeFromBatch(const TDesk &desk, qlonglong batchId, double take)
{
    return Exec(desk, QStringLiteral("update t_comProductBatchNo set FNumber = IfNull(FNumber,0) - ") + Num(take) + QStringLiteral(" where FID = ")
                + Int(batchId));
}

// The rows of one bill that need batch draws: only batch-managed products with a positive base
// quantity, each carrying its bill ids, storehouse and batch columns. FKFPeriod comes back as 0
// when NULL, matching drawRow's IfNull comparison.
QString rowSelect(int billType, const QString &H, const QString &L, const QString &id, const QString &store, const QString &product,
                  const QString &where, const QString &qty)
{
    const QString head = QStringLiteral("select H0.FTypeID as FBillTypeID, H0.FID as FBillID, H0.FBillNo, H0.FBillDate, ");
    const QString batch = QStringLiteral(", IfNull(%1.FBatchNo1,'') as FBatchNo1, %1.FKFDate, IfNull(%1.FKFPeriod,0) as FKFPeriod, %1.FPeriodDate");
    const QString batchManaged = QStringLiteral(" inner join t_comProducts P1 on P1.FID = %1.%2 ");
    // The bill id arrives as text and is turned into an integer before it goes into the SQL.
    const int idNum = VarAsInt(id);
    if (billType == 3026) {
        // Dismantling draws the assembled product of the header.
        return head + QStringLiteral("0 as FListID, H0.%1 as FStorehouseID, H0.%2 as FProductID, %3 as FNumber").arg(store, product,
                   BaseQty(QStringLiteral("H0"), QStringLiteral("U1"), qty))
            + batch.arg(QStringLiteral("H0")) + QStringLiteral(" from %1 H0 ").arg(H) + UnitJoin(QStringLiteral("H0"), QStringLiteral("U1"), product)
            + batchManaged.arg(QStringLiteral("H0"), product) + QStringLiteral(" where H0.%1 = %2 and IfNull(P1.FIsBatchNo,0) = 1 and %3 > 0")
                                                                    .arg(where, Int(idNum), BaseQty(QStringLiteral("H0"), QStringLiteral("U1"), qty));
    }
    // Assembly lines carry their own storehouse; other bills take the header's.
    const QString storeOf = billType == 3025 ? QStringLiteral("L1") : QStringLiteral("H0");
    // Line bills are read in L1.FID order, so lines are drawn in the order they were entered and
    // an earlier line takes stock first.
    return head + QStringLiteral("L1.FID as FListID, %1.%2 as FStorehouseID, L1.%3 as FProductID, %4 as FNumber")
                      .arg(storeOf, store, product, BaseQty(QStringLiteral("L1"), QStringLiteral("U1"), qty))
        + batch.arg(QStringLiteral("L1")) + QStringLiteral(" from %1 H0 inner join %2 L1 on H0.%3 = L1.FFormID ").arg(H, L, where)
        + UnitJoin(QStringLiteral("L1"), QStringLiteral("U1"), product) + batchManaged.arg(QStringLiteral("L1"), product)
        + QStringLiteral(" where H0.%1 = %2 and IfNull(P1.FIsBatchNo,0) = 1 and %3 > 0 order by L1.FID")
              .arg(where, Int(idNum), BaseQty(QStringLiteral("L1"), QStringLiteral("U1"), qty));
}

// Draws one line's quantity from stock, locking every batch row it reads with for update.
bool drawRow(const TDesk &desk, const TBatchDrawRow &row, db::TUniQuery &q1, db::TUniQuery &q2)
{
    double remaining = row.number;
    const QString sameProduct = QStringLiteral(" where FStorehouseID = ") + Int(row.storehouseID) + QStringLiteral(" and FProductID = ")
        + Int(row.productID);
    // The batch the line names first.
    const int found = bills::Open(q1, QStringLiteral("select * from t_comProductBatchNo ") + sameProduct + QStringLiteral(" and IfNull(FBatchNo1,'') = ")
                                          + QuotedStr(row.batchNo1) + QStringLiteral(" and IfNull(FKFDate,'') = ") + QuotedStr(dateText(row.kfDate))
                                          + QStringLiteral(" and IfNull(FKFPeriod,0) = ") + Int(row.kfPeriod)
                                          + QStringLiteral(" and IfNull(FNumber,0) > 0 order by FID limit 1 for update"));
    // A negative count is a failed query; zero only means the named batch has no stock left.
    if (found < 0)
        return false;
    if (found > 0) {
        const qlonglong batchId = db::LooseInteger(q1.FieldByName(QStringLiteral("FID")).Value());
        const double stock = VarAsFloat(q1.FieldByName(QStringLiteral("FNumber")).Value());
        // Example: a line of 10 with the named batch holding 4 takes 4 and leaves 6; a batch
        // holding 12 gives all 10.
        const double take = remaining >= stock ? stock : remaining;
        remaining -= take;
        if (!takeFromBatch(desk, batchId, take) || !recordDraw(desk, row, batchId, row.batchNo1, row.kfDate, row.kfPeriod, row.periodDate, take))
            return false;
    }
    // Then the oldest batches with stock.
    if (remaining > 0) {
        // The named batch is back in this list only if it still has stock, which happens only when
        // it covered the whole line, so remaining is then 0 and this query is not run.
        if (bills::Open(q2, QStringLiteral("select * from t_comProductBatchNo ") + sameProduct
                                + QStringLiteral(" and ifNull(FNumber,0) > 0  order by FKFDate,FBatchNo1 for update")) < 0)
            return false;
        // Every batch row is copied into a list before any update is issued.
        q2.FetchAll();
        struct Batch {
            qlonglong id;
            double stock;
            QString no;
            QVariant kfDate, periodDate;
            int kfPeriod;
        };
        std::vector<Batch> batches;
        for (q2.First(); !q2.Eof(); q2.Next())
            batches.push_back({db::LooseInteger(q2.FieldByName(QStringLiteral("FID")).Value()),
                               VarAsFloat(q2.FieldByName(QStringLiteral("FNumber")).Value()),
                               VarAsStr(q2.FieldByName(QStringLiteral("FBatchNo1")).Value()), q2.FieldByName(QStringLiteral("FKFDate")).Value(),
                               q2.FieldByName(QStringLiteral("FPeriodDate")).Value(), VarAsInt(q2.FieldByName(QStringLiteral("FKFPeriod")).Value())});
        for (const Batch &b : batches) {
            if (remaining <= 0)
                break;
            // Continuing the example: 6 left and batches holding 3 and 5 give 3 and then 3,
            // leaving 0.
            const double take = b.stock >= remaining ? remaining : b.stock;
            remaining -= take;
            if (!takeFromBatch(desk, b.id, take) || !recordDraw(desk, row, b.id, b.no, b.kfDate, b.kfPeriod, b.periodDate, take))
                return false;
        }
    }
    // The tolerance keeps rounding leftovers of floating-point subtraction from being booked as a
    // shortfall.
    if (remaining > 1e-9)
        return BookBatchShortfall(desk, row, remaining);
    return true;
}

// Undoes a bill's draws: the bill's FTypeID is read from its header, so a missing bill answers
// false.
bool giveBack(const TDesk &desk, const QString &H, const QString &id)
{
    db::TUniQuery q(&desk.conn);
    const int idNum = VarAsInt(id);
    if (bills::Open(q, QStringLiteral("select FTypeID from ") + H + QStringLiteral(" where FID = ") + Int(idNum)) <= 0)
        return false;
    const QString typeId = Int(VarAsInt(q.FieldByName(QStringLiteral("FTypeID")).Value()));
    // Each log row adds its quantity back to the batch it came from.
    if (!Exec(desk, QStringLiteral("update t_comProductBatchNo T1 inner join t_comProductOutBatchNo T2 on T1.FID = T2.FFromID "
                             " set T1.FNumber = IfNull(T1.FNumber,0) + IfNull(T2.FNumber,0)  where T2.FBillID = ")
              + Int(idNum) + QStringLiteral("    and T2.FTypeID = ") + typeId))
        return false;
    // The log is deleted only after the quantities are restored; deleting first would leave
    // nothing to restore from.
    return Exec(desk, QStringLiteral("delete from t_comProductOutBatchNo where FBillID = ") + Int(idNum) + QStringLiteral("    and FTypeID = ") + typeId);
}
} // namespace

// Header-and-lines bills: the storehouse comes from the header, and a NULL storehouse counts as 0.
bool AddBatchStock(const TDesk &desk, const QString &H, const QString &L, int id, int sign, const QString &store, const QString &product,
                   const QString &where, const QString &qty, const QString &amount)
{
    if (!bills::BatchesKept(desk))
        return true;
    return addBatchStock(desk, QStringLiteral(" from %1 H0 inner join %2 L1 on H0.FID = L1.FFormID").arg(H, L),
                         QStringLiteral("H0.%1 = %2").arg(where, Int(id)), QStringLiteral("IfNull(H0.%1,0)").arg(store), sign, product, qty,
                         amount);
}

// For bills kept in one table: each row carries its own storehouse, product and quantity, and
// where selects the rows of bill id.
bool AddBatchStockOneTable(const TDesk &desk, const QString &T, int id, int sign, const QString &store, const QString &product, const QString &where,
                           const QString &qty, const QString &amount)
{
    if (!bills::BatchesKept(desk))
        return true;
    return addBatchStock(desk, QStringLiteral(" from %1 L1").arg(T), QStringLiteral("L1.%1 = %2").arg(where, Int(id)),
                         QStringLiteral("IfNull(L1.%1,0)").arg(store), sign, product, qty, amount);
}

// Sign 1 returns the bill's earlier draws, sign -1 draws for its rows, and any other sign changes
// nothing and answers true.
bool AllocateOutBatches(const TDesk &desk, int billType, const QString &H, const QString &L, const QString &id, int sign, const QString &store,
                        const QString &product, const QString &where, const QString &qty)
{
    if (!bills::BatchesKept(desk))
        return true;
    if (sign == 1)
        return giveBack(desk, H, id);
    if (sign != -1)
        return true;
    db::TUniQuery main(&desk.conn);
    // All rows are read first; drawing starts only after the list is complete.
    if (bills::Open(main, rowSelect(billType, H, L, id, store, product, where, qty)) < 0)
        return false;
    main.FetchAll();
    std::vector<TBatchDrawRow> rows;
    for (main.First(); !main.Eof(); main.Next()) {
        TBatchDrawRow r;
        r.billTypeID = VarAsInt(main.FieldByName(QStringLiteral("FBillTypeID")).Value());
        r.billID = VarAsInt(main.FieldByName(QStringLiteral("FBillID")).Value());
        r.listID = VarAsInt(main.FieldByName(QStringLiteral("FListID")).Value());
        r.billNo = VarAsStr(main.FieldByName(QStringLiteral("FBillNo")).Value());
        r.billDate = main.FieldByName(QStringLiteral("FBillDate")).Value();
        r.storehouseID = VarAsInt(main.FieldByName(QStringLiteral("FStorehouseID")).Value());
        r.productID = VarAsInt(main.FieldByName(QStringLiteral("FProductID")).Value());
        r.number = VarAsFloat(main.FieldByName(QStringLiteral("FNumber")).Value());
        r.batchNo1 = VarAsStr(main.FieldByName(QStringLiteral("FBatchNo1")).Value());
        r.kfDate = main.FieldByName(QStringLiteral("FKFDate")).Value();
        r.kfPeriod = VarAsInt(main.FieldByName(QStringLiteral("FKFPeriod")).Value());
        r.periodDate = main.FieldByName(QStringLiteral("FPeriodDate")).Value();
        // Rows without a bill id are not drawn.
        if (r.billID != 0)
            rows.push_back(r);
    }
    // The two queries are shared by every row; drawRow reopens them for each one.
    db::TUniQuery q1(&desk.conn), q2(&desk.conn);
    for (const TBatchDrawRow &r : rows) {
        // The first failing row stops the loop; rows already drawn stay changed, so the caller
        // must not keep the partial result.
        if (!drawRow(desk, r, q1, q2))
            return false;
    }
    return true;
}

// Books the part of a line no batch could cover against the exact batch the line names, matching
// on all five key columns including FKFPeriod.
bool BookBatchShortfall(const TDesk &desk, const TBatchDrawRow &row, double quantity)
{
    db::TUniQuery q(&desk.conn);
    const int found = bills::Open(q, QStringLiteral("select * from t_comProductBatchNo  where FStorehouseID = ") + Int(row.storehouseID)
                                         + QStringLiteral(" and FProductID = ") + Int(row.productID) + QStringLiteral(" and IfNull(FBatchNo1,'') = ")
                                         + QuotedStr(row.batchNo1) + QStringLiteral(" and IfNull(FKFPeriod,0) = ") + Int(row.kfPeriod)
                                         + QStringLiteral(" and IfNull(FPeriodDate,'') = ") + QuotedStr(dateText(row.periodDate))
                                         + QStringLiteral(" and IfNull(FKFDate,'') = ") + QuotedStr(dateText(row.kfDate))
                                         + QStringLiteral(" order by FID limit 1 for update"));
    if (found < 0)
        return false;
    qlonglong batchId = 0;
    if (found > 0) {
        batchId = db::LooseInteger(q.FieldByName(QStringLiteral("FID")).Value());
        // Existing batch: a shortfall of 2 lowers FNumber by 2, so a batch at 0 goes to -2.
        if (!Exec(desk, QStringLiteral("update t_comProductBatchNo set FNumber = IfNull(FNumber,0) + ") + Num(-quantity)
                  + QStringLiteral(" where FID = ") + Int(batchId)))
            return false;
    } else {
        // No such batch: it is created holding the negative quantity, so the debt shows under the
        // line's own batch key.
        batchId = bills::InsertGetID(desk, QStringLiteral("insert into t_comProductBatchNo(FStorehouseID,FProductID,FBatchNo1,FKFDate,FKFPeriod,FPeriodDate,FNumber) values(")
                                     + QStringList{Int(row.storehouseID), Int(row.productID), QuotedStr(row.batchNo1), DateLit(row.kfDate),
                                                   Int(row.kfPeriod), DateLit(row.periodDate), Num(-quantity)}
                                           .join(QLatin1Char(','))
                                     + QLatin1Char(')'));
        // A batch id of zero or less means the insert produced no row and counts as a failure.
        if (batchId <= 0)
            return false;
    }
    // The shortfall is logged like any draw, so giveBack adds it back and a batch at -2 returns to
    // 0.
    return recordDraw(desk, row, batchId, row.batchNo1, row.kfDate, row.kfPeriod, row.periodDate, quantity);
}
