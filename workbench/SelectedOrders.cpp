/*
 * For each given row of the order grid, reads the six cells the selection needs by column name
 * into one SelectedOrder, keeping the rows in the order given.
 */
#include "workbench/SelectedOrders.h"

#include "platform/ui/GridBinder.h"

#include <QTableView>

OrderSelection ReadSelectedOrders(const QTableView *grid, const QList<int> &rows)
{
    const auto cell = [grid](int row, const char *column) { return ui::CellByName(grid, row, QLatin1String(column)).toString(); };
    OrderSelection s;
    for (int row : rows)
        s.orders << SelectedOrder{cell(row, "R1_tid"),         cell(row, "R1_FExpress_Name"), cell(row, "R1_FExpress_No"),
                                  cell(row, "R1_seller_nick"), cell(row, "R1_FIsMoreSend"),   cell(row, "R1_FExpress_BillNo")};
    return s;
}
