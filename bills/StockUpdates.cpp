/*
 * Posts a bill's lines to running totals through set-based statements: product stock, last in and
 * out prices, storehouse balances, client prices, cash balances, client amounts and the quantities
 * carried back to source lines. Callers pass table and column names as text and the bill id and
 * sign as numbers; the sign multiplies each amount, so -1 takes back what +1 added. Balances and
 * client prices are posted in two steps: the missing key rows are created first and then updated
 * from grouped sums, because an update alone would skip keys that have no row yet.
 */
#include "bills/StockUpdates.h"

#include "bills/BillSql.h"

using bills::BaseQty;
using bills::Exec;
using bills::Int;
using bills::UnitJoin;

// Groups the bill's lines, where column `where` equals id, by product and sums their base
// quantities. Each product's FCurStock then grows by that sum times sign. For example, two lines
// of one product, 2 boxes with ratio 12 and 5 pieces without a unit row, sum to 29, so a sign of
// -1 lowers the stock by 29.
bool UpdateProductStock(const TDesk &desk, const QString &L, int id, int sign, const QString &where, const QString &product, const QString &qty)
{
    return Exec(desk, QStringLiteral("update t_comProducts T1 inner join (select L1.%1 as FProductID, sum(%2) as FNumber from %3 L1 %4"
                               " where L1.%5 = %6 group by L1.%1) T2 on T1.FID = T2.FProductID"
                               " set T1.FCurStock = IfNull(T1.FCurStock,0) + T2.FNumber * %7")
                    .arg(product, BaseQty(QStringLiteral("L1"), QStringLiteral("U1"), qty), L,
                         UnitJoin(QStringLiteral("L1"), QStringLiteral("U1"), product), where, Int(id), Int(sign)));
}

// Direction 1 writes the last in price and -1 the last out price; any other direction returns
// false without running a statement. Only unit rows that match a line's product and unit are
// changed, and lines with a null or zero price are skipped, so a free line keeps the last price as
// it was.
bool UpdateLastPrice(const TDesk &desk, const QString &L, int id, int direction, const QString &where)
{
    QString set;
    if (direction == 1)
        set = QStringLiteral(" set T1.FLastInPrice = T2.FPrice, T1.FLastInDate = now() ");
    else if (direction == -1)
        set = QStringLiteral(" set T1.FLastOutPrice = T2.FPrice, T1.FLastOutDate = now() ");
    else
        return false;
    return Exec(desk, QStringLiteral("update t_comProductUnit T1 inner join  ") + L
                + QStringLiteral(" T2  on T1.FProductID = T2.FProductID and T1.FUnitId = T2.FUnitID ") + set + QStringLiteral(" where T2.")
                + where + QStringLiteral(" = ") + Int(id) + QStringLiteral(" and IfNull(T2.FPrice,0) <> 0"));
}

namespace {
// Creates the missing t_Balance rows of (storehouse, product) pairs given by a select of
// FStorehouseID and FProductID. The unique key decides what is missing: a row that exists, or
// that another workstation is creating, makes the insert a no-op for that pair. (A "not exists"
// read of t_Balance would take gap locks that deadlock two desks creating the same row.)
bool insertMissingBalance(const TDesk &desk, const QString &pairs, const QString &batchColumns, const QString &batchValues)
{
    // batchColumns and batchValues begin with a comma and are appended to the column and value
    // lists; both are empty when no batch columns are filled.
    return Exec(desk, QStringLiteral("insert into t_Balance(FStorehouseID,FProductID%1) select distinct P.FStorehouseID, P.FProductID%2 from (%3) P"
                               " on duplicate key update FProductID = t_Balance.FProductID")
                    .arg(batchColumns, batchValues, pairs));
}

// The sums select must give FStorehouseID, FProductID and FNumber. Each matching balance row grows
// by FNumber times sign, and a null FNumber counts as 0.
bool addToBalance(const TDesk &desk, const QString &sums, int sign)
{
    return Exec(desk, QStringLiteral("update t_Balance T3 inner join (%1) T4 on T3.FStorehouseID = T4.FStorehouseID and T3.FProductId = T4.FProductID"
                               " set T3.FNumber = IFNULL(T3.FNumber,0) + T4.FNumber *%2")
                    .arg(sums, Int(sign)));
}
} // namespace

// The storehouse comes from the header column `store`, with null taken as 0, and the filter
// `where` is applied to the header. Both steps read the same joined rows, so every pair that gets
// a sum has had its balance row created first.
bool UpdateBalance(const TDesk &desk, const QString &H, const QString &L, int id, int sign, const QString &store, const QString &product,
                   const QString &where, const QString &qty)
{
    const QString from = QStringLiteral(" from %1 H0 inner join %2 L1 on H0.FID = L1.FFormID %3 where H0.%4 = %5")
                             .arg(H, L, UnitJoin(QStringLiteral("L1"), QStringLiteral("U1"), product), where, Int(id));
    const QString key = QStringLiteral("IfNull(H0.%1,0)").arg(store);
    const QString pairs = QStringLiteral("select %1 as FStorehouseID, L1.%2 as FProductID").arg(key, product) + from;
    if (!insertMissingBalance(desk, pairs, QString(), QString()))
        return false;
    return addToBalance(desk, QStringLiteral("select %1 as FStorehouseID, L1.%2 as FProductID, sum(%3) as FNumber").arg(key, product,
                            BaseQty(QStringLiteral("L1"), QStringLiteral("U1"), qty))
                            + from + QStringLiteral(" group by %1, L1.%2").arg(key, product),
                        sign);
}

// Here the storehouse and the filter are both on the single table `T`. The balance rows it creates
// carry empty texts in the three batch columns.
bool UpdateBalanceOneTable(const TDesk &desk, const QString &T, int id, int sign, const QString &store, const QString &product, const QString &where,
                           const QString &qty)
{
    const QString from = QStringLiteral(" from %1 L1 %2 where L1.%3 = %4")
                             .arg(T, UnitJoin(QStringLiteral("L1"), QStringLiteral("U1"), product), where, Int(id));
    const QString key = QStringLiteral("IfNull(L1.%1,0)").arg(store);
    const QString pairs = QStringLiteral("select %1 as FStorehouseID, L1.%2 as FProductID").arg(key, product) + from;
    if (!insertMissingBalance(desk, pairs, QStringLiteral(",FBatchNo1,FBatchNo2,FBatchNo3"), QStringLiteral(",'','',''")))
        return false;
    return addToBalance(desk, QStringLiteral("select %1 as FStorehouseID, L1.%2 as FProductID, sum(%3) as FNumber").arg(key, product,
                            BaseQty(QStringLiteral("L1"), QStringLiteral("U1"), qty))
                            + from + QStringLiteral(" group by %1, L1.%2").arg(key, product),
                        sign);
}

// The key is client, product and unit. The insert creates rows for every line, but the update
// skips lines whose price is null or zero, so such a line may leave a created row with no number,
// price or amount. The matched rows take the line's values as they stand, not added to, and are
// stamped with the current time.
bool UpdateClientPrice(const TDesk &desk, const QString &H, const QString &L, int id, const QString &client, const QString &product,
                       const QString &where, const QString &qty, const QString &price, const QString &amount)
{
    // A line without a unit remembers its price under unit 0, so that it finds its row again.
    const QString from = QStringLiteral(" from %1 H0 inner join %2 L1 on H0.FID = L1.FFormID where H0.%3 = %4").arg(H, L, where, Int(id));
    const QString keys = QStringLiteral("IfNull(H0.%1,0) as FClientID, L1.%2 as FProductID, IfNull(L1.FUnitID,0) as FUnitID").arg(client, product);
    if (!Exec(desk, QStringLiteral("insert into t_comProductsPrice(FClientID,FProductID,FUnitID) select distinct P.FClientID, P.FProductID, P.FUnitID"
                             " from (select %1%2) P on duplicate key update FProductID = t_comProductsPrice.FProductID")
                  .arg(keys, from)))
        return false;
    return Exec(desk, QStringLiteral("update t_comProductsPrice T3 inner join (select %1, IfNull(L1.%2,0) as FNumber, IfNull(L1.%3,0) as FPrice,"
                               " IfNull(L1.%4,0) as FAmount%5 and IfNull(L1.%3,0) <> 0) T4"
                               " on T3.FClientID = T4.FClientID and T3.FProductID = T4.FProductID and T3.FUnitID = T4.FUnitID"
                               " set T3.FNumber = T4.FNumber,T3.FPrice = T4.FPrice, T3.FAmount = T4.FAmount, T3.FDate = now()")
                    .arg(keys, qty, price, amount, from));
}

// The header column `cash` names the cash account. Its balance grows by the header's amount times
// sign, and a null amount counts as 0.
bool UpdateCashBalance(const TDesk &desk, const QString &H, int id, int sign, const QString &amount, const QString &cash, const QString &where)
{
    return Exec(desk, QStringLiteral("update t_comCash T3 Inner join ") + H + QStringLiteral(" T4 on T3.FID = T4.") + cash
                + QStringLiteral(" set T3.FBalance = IfNull(T3.FBalance,0) + IfNull(T4.") + amount + QStringLiteral(",0) * ") + Int(sign)
                + QStringLiteral(" where T4.") + where + QStringLiteral(" = ") + Int(id));
}

namespace {
// Sums the amount of the header rows where `where` equals id, grouped by client, and applies the
// caller's set clause. Every matched client also gets its last in/out time stamped.
bool addToClient(const TDesk &desk, const QString &H, const QString &where, int id, const QString &client, const QString &amount, const QString &set)
{
    return Exec(desk, QStringLiteral("update t_comClient T1 inner join (select %1 as FClientID,sum(IfNull(%2,0)) as FAmount from %3 where %4 = %5"
                               " group by %1) T2 on T1.FID = T2.FClientID set %6, T1.FLastInOuDateTime = now()")
                    .arg(client, amount, H, where, Int(id), set));
}
} // namespace

bool AddClientPaid(const TDesk &desk, const QString &H, const QString &where, int id, const QString &client, const QString &amount, int sign)
{
    return addToClient(desk, H, where, id, client, amount, QStringLiteral("T1.FPayAmount = IfNull(T1.FPayAmount,0) + T2.FAmount * ") + Int(sign));
}

bool AddClientUnpaid(const TDesk &desk, const QString &H, const QString &where, int id, const QString &client, const QString &amount, int sign)
{
    return addToClient(desk, H, where, id, client, amount, QStringLiteral("T1.FUnPayAmount = IfNull(T1.FUnPayAmount,0) + T2.FAmount * ") + Int(sign));
}

// For example, with total 100, paid 30, amount 50 and sign 1, unpaid becomes 100 + 50 - 30 = 120
// and total becomes 150.
bool AddClientTotal(const TDesk &desk, const QString &H, const QString &where, int id, const QString &client, const QString &amount, int sign)
{
    // Both assignments read the values from before the statement, whichever order the server
    // applies them in (unpaid first for left-to-right evaluation).
    const QString s = Int(sign);
    return addToClient(desk, H, where, id, client, amount,
                       QStringLiteral("T1.FUnPayAmount = IfNull(T1.FTotalAmount,0) + T2.FAmount * %1 - IfNull(T1.FPayAmount,0),"
                                      " T1.FTotalAmount = IfNull(T1.FTotalAmount,0) + T2.FAmount * %1")
                           .arg(s));
}

// Each line of L whose link column points at a row of target adds its qty times sign to that row's
// column. Lines whose link is null or 0 are skipped. With sign 1, a line of 4 linked to target row
// 12 raises that row's column by 4.
bool AddToSourceLines(const TDesk &desk, const QString &target, const QString &column, const QString &L, const QString &link,
                      const QString &qty, int id, int sign, const QString &where)
{
    return Exec(desk, QStringLiteral("update ") + target + QStringLiteral(" T1 inner join ") + L + QStringLiteral(" T2  on T1.FID = T2.") + link
                + QStringLiteral(" set T1.") + column + QStringLiteral(" = IfNull(T1.") + column + QStringLiteral(",0) + IfNull(T2.") + qty
                + QStringLiteral(",0) * ") + Int(sign) + QStringLiteral(" where T2.") + where + QStringLiteral(" = ") + Int(id)
                + QStringLiteral("   and IfNull(T2.") + link + QStringLiteral(",0) <> 0 "));
}
