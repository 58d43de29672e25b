/*
 * Maps a bill type code to its header table, line table and display name by a linear scan of a
 * fixed catalogue. Several codes share one pair of tables (3004 and 3005 both use t_saleoutform
 * and t_saleoutList), so the table names alone do not tell the types apart; only the code does.
 */
#include "bills/BillTypes.h"

#include <iterator>

namespace {
// A catalogue entry; its texts are UTF-8 literals, converted to QString on each lookup.
struct TBillTypeRow {
    int code;
    const char *head;
    const char *list;   // nullptr: the type has no lines
    const char *name;
};

// Spelled as the host's catalogue spells them; the database compares names without case.
constexpr TBillTypeRow kBillTypes[] = {
    {3001, "t_purorderform", "t_purorderList", "采购订单"},
    {3002, "t_purform", "t_purList", "进货单"},
    {3003, "t_saleorderform", "t_saleorderList", "销售订单"},
    {3004, "t_saleoutform", "t_saleoutList", "出货单"},
    {3005, "t_saleoutform", "t_saleoutList", "零售单"},
    {3006, "t_saleforform", "t_saleforList", "代售单"},
    {3007, "t_receivepayform", nullptr, "收款单"},
    {3008, "t_receivepayform", nullptr, "付款单"},
    {3010, "t_feeform", "t_feeList", "费用单"},
    {3011, "t_inventoryform", "t_inventoryList", "盘点单"},
    {3012, "t_receivepayform", nullptr, "付款单"},
    {3013, "t_receivepayform", nullptr, "收款单"},
    {3014, "t_account", nullptr, "收支单"},
    {3015, "t_purform", "t_purList", "进货单"},
    {3016, "t_saleoutform", "t_saleoutList", "出货单"},
    {3017, "t_returnform", "t_returnList", "返利单"},
    {3018, "t_transferform", "t_transferList", "调拨单"},
    {3019, "t_otheroutinform", "t_otheroutinList", "其它入库单"},
    {3020, "t_otheroutinform", "t_otheroutinList", "其它出库单"},
    {3021, "t_lossgainform", "t_lossgainList", "盘盈单"},
    {3022, "t_lossgainform", "t_lossgainList", "盘亏单"},
    {3025, "t_assemblyform", "t_assemblyList", "组装单"},
    {3026, "t_assemblyform", "t_assemblyList", "拆卸单"},
    {3043, "t_costadjustform", "t_costadjustList", "成本调价单"},
};
} // namespace

bool GetBillTableInfo(int billType, QString &headTable, QString &listTable, QString &billName)
{
    // These are cleared first, so an unknown code leaves all three empty instead of keeping the
    // caller's old values.
    headTable.clear();
    listTable.clear();
    billName.clear();
    for (const TBillTypeRow &row : kBillTypes) {
        if (row.code != billType)
            continue;
        headTable = QString::fromUtf8(row.head);
        if (row.list)
            listTable = QString::fromUtf8(row.list);
        billName = QString::fromUtf8(row.name);
        // Each code appears once in the catalogue, so the first match is the only one.
        break;
    }
    return true;
}
