/*
 * Turns a bill kind, list mode and print style into a template file name and a caption. It also
 * builds the SQL the bill print window reports from, reads the shop record, and turns a grid
 * selection into the bill ids to print. BillReportSQL picks one of two query builders by database
 * kind: on the server database it uses the stored sale-out bill joined to its lookups, and on the
 * embedded database it uses a delivery note assembled straight from the order tables. ReadShopData
 * and PlanSaleOutPrint both run on the data module's shared query, so each reads its result before
 * other code reopens it. The database kind is read from the data module on every call.
 */
#include "billprint/BillReportData.h"

#include "common/DBFun.h"
#include "platform/db/UniQuery.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Dialogs.h"

#include <QStringList>

using db::QuotedStr;

namespace {

// DBType 1 marks the embedded database; every other value takes the server branch here and in
// PlanSaleOutPrint.
bool embeddedDatabase() { return host::cvDMBase()->DBType == 1; }

QString storedBillSQL(int billId, int sign)
{
    // The sign goes into the text as a literal factor, giving for example "T1.FAmount * -1", not
    // as a bound parameter.
    const QString s = QString::number(sign);
    return QStringLiteral("select T1.FID,T1.FTypeID,T1.FBillDate,T1.FBillNo,T1.FClientID, T1.FSaleEmpID,T1.FStorehouseID,T1.FAddr, "
                          "T1.FExpressID,T1.FExpressNo,T1.FBillerID,T1.FCheckerID,T1.FIsChecked,T1.FBillerDate,T1.FCheckerDate, "
                          "T1.FNote as FFormNote,T1.FAmount * ")
        + s + QStringLiteral(" as FFormAmount,") + QStringLiteral("T1.FDiscountAmount * ") + s
        + QStringLiteral(" as FFormDiscountAmount,T1.FDiscountRate as FormDiscountRate, ") + QStringLiteral("T1.FReceiveAmount  * ") + s
        + QStringLiteral(" as FFormReceiveAmount , "
                         "T2.FNo as FClientNo, T2.FName as FClientName, T2.FCode as TFClientCode, "
                         // A bill made from Taobao orders goes to their receiver (FAddr is the
                         // receiver's address): contact and telephones are the receiver's, the
                         // client record's where the bill has no order or the order none.
                         "coalesce(nullif(R.receiver_name,''),T2.FContact) as FClientContact, "
                         "coalesce(nullif(R.receiver_mobile,''),T2.FPhone) as FClientPhone,"
                         "coalesce(nullif(R.receiver_phone,''),T2.Ftel) as FClientTel,"
                         "T3.FNo as FSaleEmpNo, T3.FName as FSaleEmpName, T3.FCode as FSaleEmpCode, "
                         "T4.FNo as FStorehouseNo, T4.FName as FStorehouseName, T4.FCode as FStorehouseCode, "
                         "T5.FName as FExpressName, "
                         "T6.FNo as FBillerNo, T6.FName as FBillName, T6.FCode as FBillerCode, "
                         "T11.FSID,T11.FFormID,T11.FproductID,T11.FUnitID,T11.FBatchNo1,T11.FBatchNo2,T11.FBatchNo3,"
                         "T11.FNumber,T11.FPrice,T11.FAmount * ")
        + s + QStringLiteral(" as FAmount,T11.FFinishNumber,T11.FNote as FNote,T11.FDiscountRate as FDiscountRate,T11.FDiscountPrice,"
                             " T11.FDiscountAmount * ")
        + s + QStringLiteral(" as FDiscountAmount,T11.FIsPresent,"
                             "T12.FNo as FProductNo, T12.FName as FProductName, "
                             "T14.FName as FStdUnitName, T13.FName as FUnitName "
                             " from t_SaleOutForm T1 "
                             "left join t_comClient T2 on t1.FClientID = T2.FID "
                             // One trade of the bill: the one whose tid keys the parcel, else the first.
                             "left join t_taoorderform R on R.FID = (select coalesce(max(case when O.tid = O.FExpress_BillNo "
                             "then O.FID end), min(O.FID)) from t_taoorderform O where O.FSaleOut_No = T1.FBillNo) "
                             "left join t_comEmployee T3 on T1.FSaleEmpID = T3.FID "
                             "left join t_comStorehouse T4 on T1.FStorehouseID = T4.FID "
                             "left join t_comItem T5 on T1.FExpressID = T5.FID "
                             "left join t_comUser T6 on T1.FBillerID = T6.FID "
                             "left join t_SaleOutList T11 on T1.FID = T11.FFormID "
                             "inner join t_comProducts T12 on T11.FproductID = T12.FID "
                             "left join t_comUnit T13 on T11.FUnitID = T13.FID "
                             "left join t_comUnit T14 on T12.FStdUnitID = T14.FID "
                             "where T1.FID = ")
        + QuotedStr(QString::number(billId)) + QStringLiteral(" order by T11.FSID");
}

// The embedded database's delivery note. Taobao keeps its numbers as text; they are read as real
// numbers so that "90"/"100" is not divided as integers, and a line or note with nothing to
// divide by shows no discount price and the full rate, as generated bills do.
QString deliveryNoteSQL(int orderId, const QStringList &multiIds)
{
    // Each tid becomes its own quoted literal for the two in() lists.
    QStringList tids;
    for (const QString &tid : multiIds)
        tids << QuotedStr(tid);
    // With no tids the list becomes a single empty literal, so both in() clauses stay valid SQL.
    const QString in = tids.isEmpty() ? QStringLiteral("''") : tids.join(QLatin1Char(','));
    // The logged-in user's name goes into the select list as a quoted constant and prints as the
    // biller.
    const QString user = QuotedStr(host::cvDMBase()->UserName);
    // The head order (FID orderId) is cross-joined with one totals row over all selected tids and
    // with every line of those tids, so each output row repeats the head and the summed amounts.
    // Header discount is total_fee minus payment, and the rate is payment/total_fee*100: a total
    // of 200 with payment 180 gives 20 off at rate 90, while a zero total gives rate 100. A line's
    // discount price is payment/num, so num 3 with payment 27 gives 9, and num 0 gives 0. All
    // dates are today's local date.
    return QStringLiteral("select T1.FID,0 as FTypeID,date('now','localtime') as FBillDate,T1.tid as FBillNo,0 as FClientID, 0 as FSaleEmpID,"
                          "0 as  FStorehouseID,T1.receiver_address as FAddr,0 as FExpressID,FExpress_No as FExpressNo,0 as FBillerID,"
                          "0 as FCheckerID,0 as FIsChecked,date('now','localtime') as FBillerDate,date('now','localtime') as FCheckerDate, "
                          "T1.FExpress_Note as FFormNote,TS.total_fee  as FFormAmount,TS.total_fee-TS.payment  as FFormDiscountAmount,"
                          "ifnull((TS.payment/nullif(TS.total_fee,0))*100,100) as FormDiscountRate, TS.payment as FFormReceiveAmount,"
                          "'' as FClientNo, T1.buyer_nick as FClientName, '' as TFClientCode,  T1.receiver_name as FClientContact, "
                          "T1.receiver_mobile as FClientPhone,T1.receiver_phone as FClientTel,''  as FSaleEmpNo, "
                          "T1.seller_nick as FSaleEmpName,''  as FSaleEmpCode,''  as FStorehouseNo, ''  as FStorehouseName, "
                          "''  as FStorehouseCode, T1.FExpress_Name as FExpressName,'' as FBillerNo,")
        + user
        + QStringLiteral("  as FBillName, '' as FBillerCode, "
                         "T11.FID as FSID,T11.Tid as FFormID,0 as FproductID,0 as FUnitID,'' as FBatchNo1,'' as FBatchNo2,'' as  FBatchNo3,"
                         "cast(T11.num as real) as FNumber,cast(T11.price as real) as FPrice,cast(T11.total_fee as real) as  FAmount,"
                         " cast(T11.num as real) as FFinishNumber,'' as FNote,"
                         "ifnull((cast(T11.payment as real)/nullif(cast(T11.total_fee as real),0))*100,100) as FDiscountRate"
                         " ,ifnull(cast(T11.payment as real)/nullif(cast(T11.num as real),0),0) FDiscountPrice "
                         " ,cast(T11.payment as real) as FDiscountAmount,0 as FIsPresent,"
                         "'' as FProductNo, T11.title as FProductName, '' as FStdUnitName, '' as FUnitName "
                         " from (select * from t_taoorderform where FID =")
        + QuotedStr(QString::number(orderId))
        + QStringLiteral(") T1  ,(select sum(cast(payment as real)) as payment,sum(cast(total_fee as real)) as total_fee "
                         "from t_taoorderform  where tid in (")
        + in + QStringLiteral("))TS  ,(select * from t_taoorderlist where tid in (") + in + QStringLiteral(")) T11 order by T11.FID");
}

} // namespace

// Built in two steps: the base from kind and mode, then a paper-size suffix for a single bill
// only. A single sale return with style 2 gives "销售退货单(中).grf". List mode ignores printStyle, and
// a style outside 1 to 3 adds no suffix. Any other kind gives an empty name, which LoadTemplate
// treats as missing.
QString BillTemplateName(int billType, bool listMode, int printStyle)
{
    QString base;
    if (listMode && (billType == BillType_SaleOut || billType == BillType_SaleReturn))
        base = QStringLiteral("出货单列表");
    else if (!listMode && billType == BillType_SaleOut)
        base = QStringLiteral("出货单");
    else if (!listMode && billType == BillType_SaleReturn)
        base = QStringLiteral("销售退货单");
    // Without a base there is no template; returning here keeps ".grf" from being appended to
    // nothing.
    if (base.isEmpty())
        return QString();
    if (!listMode) {
        switch (printStyle) {
        case 1: base += QStringLiteral("(标准)"); break;
        case 2: base += QStringLiteral("(中)"); break;
        case 3: base += QStringLiteral("(小)"); break;
        default: break;
        }
    }
    return base + QStringLiteral(".grf");
}

// Uses the same kind and mode rules as BillTemplateName, minus the paper size, so the caption
// always equals the template's base name or both are empty.
QString BillCaption(int billType, bool listMode)
{
    if (listMode && (billType == BillType_SaleOut || billType == BillType_SaleReturn))
        return QStringLiteral("出货单列表");
    if (billType == BillType_SaleOut)
        return QStringLiteral("出货单");
    if (billType == BillType_SaleReturn)
        return QStringLiteral("销售退货单");
    return QString();
}

// Only a single sale-out or sale-return bill gets a built query; a list, or any other kind,
// reports from the caller's SQL unchanged. On the embedded database billId is an order FID and
// multiIds holds the tids; on the server billId is the bill FID and multiIds is not used. A sale
// return passes sign -1, so its amounts print negative.
QString BillReportSQL(int billType, bool listMode, int billId, const QStringList &multiIds, const QString &callerSql)
{
    if (listMode || (billType != BillType_SaleOut && billType != BillType_SaleReturn))
        return callerSql;
    if (embeddedDatabase())
        return deliveryNoteSQL(billId, multiIds);
    return storedBillSQL(billId, billType == BillType_SaleReturn ? -1 : 1);
}

// The parts are joined untrimmed, so an empty address or telephone still leaves its label in the
// line.
QString TShopData::AddressLine() const { return QStringLiteral("地址:") + addr + QStringLiteral("   电话:") + tel; }

// Opens the company table on the shared query and, when OpenSQL reports rows, takes name,
// telephone and address from the current row. With no rows all three stay empty, which Complete
// reports as incomplete.
TShopData ReadShopData()
{
    TShopData shop;
    db::TUniQuery &q = *host::cvDMBase()->SharedQuery;
    if (OpenSQL(q, QStringLiteral("select * from t_comCompany ")) > 0) {
        shop.name = VarAsStr(q.FieldByName(QStringLiteral("FName")).Value());
        shop.tel = VarAsStr(q.FieldByName(QStringLiteral("FTel")).Value());
        shop.addr = VarAsStr(q.FieldByName(QStringLiteral("FAddress")).Value());
    }
    return shop;
}

// Checks every row before anything is opened. An empty selection, a server row without a sale-out
// number, or an embedded row whose buyer differs from the focused one (compared trimmed) stops
// with a message and no plan. Keys are deduplicated in first-seen order, so several orders on one
// bill print it once.
std::optional<TSaleOutPrintPlan> PlanSaleOutPrint(const QList<TSaleOutPrintRow> &rows, const QString &focusedBuyer, int focusedOrderId)
{
    if (rows.isEmpty()) {
        ui::ShowInfo(QStringLiteral("请选择记录!"));
        return std::nullopt;
    }
    const bool embedded = embeddedDatabase();
    QStringList keys;
    for (const TSaleOutPrintRow &row : rows) {
        const QString tid = row.tid.trimmed();
        QString key;
        // On the server a row prints through its sale-out bill, so the key is the bill number; the
        // tid only names the row in the message.
        if (!embedded) {
            key = row.saleOutNo.trimmed();
            if (key.isEmpty()) {
                ui::ShowInfo(QStringLiteral("订单号:") + tid + QStringLiteral(",未生成出货单,不能打印!"));
                return std::nullopt;
            }
        } else {
            // On the embedded database the tid is the key, and every row must share the focused
            // buyer because all of them become one delivery note.
            key = tid;
            if (row.buyerNick.trimmed() != focusedBuyer.trimmed()) {
                ui::ShowInfo(QStringLiteral("选中的记录中含有不同的买家,出货单生成失败!"));
                return std::nullopt;
            }
        }
        if (!keys.contains(key))
            keys << key;
    }
    TSaleOutPrintPlan plan;
    // The embedded plan is never multiPrint: all tids go into one note headed by the focused
    // order.
    if (embedded) {
        plan.billId = focusedOrderId;
        plan.multiIds = keys;
        return plan;
    }
    // The bill numbers become bill ids, each bill once, in the order the numbers were selected.
    QStringList quoted;
    for (const QString &key : keys)
        quoted << QuotedStr(key);
    db::TUniQuery &q = *host::cvDMBase()->SharedQuery;
    QStringList ids;
    // One query maps all bill numbers to ids; a number with no bill row is left out.
    if (OpenSQL(q, QStringLiteral("select FID,FBillNo from t_saleoutform where FBillNo in(") + quoted.join(QLatin1Char(',')) + QLatin1Char(')')) > 0) {
        // One slot per key, so ids come out in selection order rather than the order the rows
        // arrive. For example, keys B,A with rows A→7 and B→9 give ids 9,7. Slots left empty are
        // skipped below.
        QStringList byKey(keys.size());
        for (q.First(); !q.Eof(); q.Next()) {
            const int at = keys.indexOf(VarAsStr(q.FieldByName(QStringLiteral("FBillNo")).Value()));
            if (at >= 0)
                byKey[at] = VarAsStr(q.FieldByName(QStringLiteral("FID")).Value());
        }
        for (const QString &id : byKey)
            if (!id.isEmpty())
                ids << id;
    }
    // When no key found a bill there is no plan and, unlike the checks above, no message.
    if (ids.isEmpty())
        return std::nullopt;
    // The first id heads the window. multiIds is filled only when two or more bills print, so a
    // single bill opens as an ordinary preview or print.
    plan.billId = ids.first().toInt();
    plan.multiPrint = ids.size() > 1;
    if (plan.multiPrint)
        plan.multiIds = ids;
    return plan;
}
