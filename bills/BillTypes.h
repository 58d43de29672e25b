#pragma once
// Which tables hold the bills of a type, and what the type is called. The codes are shared with
// the host ERP; 3004 is the sale-out bill (出货单).

#include <QString>

constexpr int BillType_SaleOut = 3004;

// Fills the header table, the line table (empty for types without lines) and the display name;
// all three stay empty for a code the catalogue does not know. Always answers true: callers
// recognise an unknown code by the empty header table.
bool GetBillTableInfo(int billType, QString &headTable, QString &listTable, QString &billName);
