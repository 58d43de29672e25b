#include "bills/CostFlags.h"

#include "bills/BillNo.h"
#include "bills/BillSql.h"
#include "bills/BillTypes.h"
#include "common/DBFun.h"

#include <QDate>

#include <algorithm>
#include <iterator>

using bills::DateLit;
using bills::Exec;
using bills::Int;
using db::QuotedStr;

namespace {
bool flaggedType(int t)
{
    static const int types[] = {3002, 3004, 3005, 3006, 3011, 3015, 3016, 3018, 3019, 3020, 3021, 3022, 3025, 3026, 3031, 3043};
    return std::find(std::begin(types), std::end(types), t) != std::end(types);
}

// Flags the products of a select (FBillDate, FProductID) for a period: a missing flag is made
// with the bill's date, an existing one moves back to the bill's date when the bill is earlier.
// One insert-or-update on the unique key of product and period does both, so that no second
// statement scans rows another workstation is inserting (which deadlocks two desks).
bool flagProducts(const TDesk &desk, const QString &products, const QString &period)
{
    return Exec(desk, QStringLiteral("insert into t_billcalflag(FProductID,FTypeID, FPeriod, FLastDate) select P.FProductID, 0, %1, min(P.FBillDate)"
                               " from (%2) P group by P.FProductID on duplicate key update FLastDate ="
                               " case when IFNULL(t_billcalflag.FLastDate,'') = '' or t_billcalflag.FLastDate > VALUES(FLastDate)"
                               " then VALUES(FLastDate) else t_billcalflag.FLastDate end")
                    .arg(period, products));
}
} // namespace

bool MarkCostRecalc(const TDesk &desk, int billType, int billId)
{
    if (!bills::BatchesKept(desk) || !flaggedType(billType))
        return true;
    QString H, L, name;
    GetBillTableInfo(billType, H, L, name);
    if (H.isEmpty())
        return true;
    db::TUniQuery q(&desk.conn);
    const int found = bills::Open(q, QStringLiteral("select FBillDate from ") + H + QStringLiteral(" where FID = ") + Int(billId));
    if (found <= 0)
        return found == 0;
    const QDate date = q.FieldByName(QStringLiteral("FBillDate")).Value().toDate();
    const QString period = Int(date.year() * 100 + date.month());
    if (!flagProducts(desk, QStringLiteral("select T1.FBillDate, T2.FProductID from %1 T1 inner join %2 T2  on T1.FID = T2.FFormID where T1.FID = %3")
                          .arg(H, L, Int(billId)),
                      period))
        return false;
    // Assembly and dismantling also move the product on the header.
    if (billType == 3025 || billType == 3026)
        return flagProducts(desk, QStringLiteral("select T1.FBillDate, T1.FProductID from %1 T1 where T1.FID = %2").arg(H, Int(billId)), period);
    return true;
}

bool PostRebate(const TDesk &desk, int rebateId, int &receivePayId)
{
    const TNumberFormats formats = GetNumberFormats(desk.conn);
    db::TUniQuery q(&desk.conn);
    if (bills::Open(q, QStringLiteral("select * from t_returnform where FID = ") + Int(rebateId)) <= 0)
        return false;
    const double amount = VarAsFloat(q.FieldByName(QStringLiteral("FAmount")).Value());
    const int supplier = VarAsInt(q.FieldByName(QStringLiteral("FClientID")).Value());
    const QVariant beginDate = q.FieldByName(QStringLiteral("FBeginDate")).Value();
    const QVariant endDate = q.FieldByName(QStringLiteral("FEndDate")).Value();
    const QVariant billDate = q.FieldByName(QStringLiteral("FBillDate")).Value();
    const int oldReceivePay = VarAsInt(q.FieldByName(QStringLiteral("FReceiveFormID")).Value());
    const int rebateType = VarAsInt(q.FieldByName(QStringLiteral("FTypeID")).Value());

    // A list that could not be read is not "no products chosen": that would spread over them all.
    QStringList products;
    const int chosen = bills::Open(q, QStringLiteral("select * from t_returnList where FIsSelected = 1 and FFormID = ") + Int(rebateId));
    if (chosen < 0)
        return false;
    if (chosen > 0) {
        q.FetchAll();
        for (q.First(); !q.Eof(); q.Next())
            products << Int(VarAsInt(q.FieldByName(QStringLiteral("FProductID")).Value()));
    }
    const QString filter = products.isEmpty() ? QString() : QStringLiteral(" and L.FProductID in( ") + products.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString covered = QStringLiteral(" where F.FClientID = ") + Int(supplier) + QStringLiteral(" and F.FBillDate >= ") + DateLit(beginDate)
        + QStringLiteral(" and F.FBillDate <=") + DateLit(endDate) + QStringLiteral(" and L.FIsPresent = 0 ") + filter;

    // A failed statement may mean the server has already rolled the caller's transaction back
    // (a deadlock); the caller must stop then, so failures are answered too.
    bool ok = true;
    double base = 0;
    const int summed = bills::Open(q, QStringLiteral("select sum(IfNull(L.FTobeDiscountAmount,0)) as Amount  from t_purForm F inner join t_purList L on F.FID = L.FFormID ")
                                          + covered);
    if (summed < 0)
        return false;
    if (summed > 0)
        base = VarAsFloat(q.FieldByName(QStringLiteral("Amount")).Value());
    // Without a base there is nothing to spread over; a division by it would fail in strict mode.
    if (base != 0) {
        const QString share = QStringLiteral("IfNull(L.FTobeDiscountAmount,0) / %1 * %2").arg(bills::Num(base), bills::Num(amount));
        ok = Exec(desk, QStringLiteral("update t_purForm F inner join t_purList L on F.FID = L.FFormID  set L.FIsReturn = 1,L.FReturnFromFormID = ")
             + Int(rebateId) + QStringLiteral(", L.FReturnAmount = Round(") + share + QStringLiteral(",2), L.FReturnPrice =Round(") + share
             + QStringLiteral(" / NULLIF(L.FNumber,0),") + Int(formats.priceDecimals) + QLatin1Char(')') + covered);
    }

    const QString billNo = NewBillNo(desk, QStringLiteral("FKD"));
    if (billNo.isEmpty())
        return false;
    const QString values = QStringLiteral("FBillTypeID = 2, FTypeID = 7, FFromBillTypeID = %1, FFromFormBillID = %2, FBillerID = %3, FBillNo = %4,"
                                          " FClientID = %5, FBillDate = %6, FAmount = %7, FNote = %8")
                               .arg(Int(rebateType), Int(rebateId), Int(desk.userId), QuotedStr(billNo), Int(supplier),
                                    DateLit(billDate), bills::Num(amount), QuotedStr(QStringLiteral("预付返利或付返利金额")));
    receivePayId = 0;
    // The bill it already has is rewritten; one that could not be read is not replaced by a second.
    const int kept = oldReceivePay != 0 ? bills::Open(q, QStringLiteral("select FID from t_ReceivePayForm where FID = ") + Int(oldReceivePay)) : 0;
    if (kept < 0)
        return false;
    if (kept > 0) {
        receivePayId = oldReceivePay;
        ok = Exec(desk, QStringLiteral("update t_ReceivePayForm set ") + values + QStringLiteral(" where FID = ") + Int(oldReceivePay)) && ok;
    } else {
        receivePayId = int(bills::InsertGetID(desk, QStringLiteral("insert into t_ReceivePayForm set ") + values));
        ok = ok && receivePayId > 0;
    }
    ok = Exec(desk, QStringLiteral("update t_ReturnForm set FReceiveFormID = ") + Int(receivePayId) + QStringLiteral(" where FID = ") + Int(rebateId)) && ok;
    return ok && !billNo.isEmpty();
}
