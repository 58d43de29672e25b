#pragma once
// What the bill print window prints, decided without a window: the template file of a bill kind
// and paper size, the data query of a stored bill (or, on the embedded database, of a delivery
// note made straight from the orders), the shop's name and address, and which bills the
// workbench's selection prints.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Bill kinds the window prints.
constexpr int BillType_SaleOut = 3004;
constexpr int BillType_SaleReturn = 3016;

// The template's file name: "出货单", "销售退货单" or "出货单列表", then for a single bill the
// paper size ("(标准)", "(中)", "(小)" for print styles 1 to 3), then ".grf". Empty for a kind
// that has no template.
QString BillTemplateName(int billType, bool listMode, int printStyle);
// The window's caption and the report's title: "出货单列表", "出货单", "销售退货单" or empty.
QString BillCaption(int billType, bool listMode);

// The data query: for a single sale-out bill or sale return the bill's header and lines (a sale
// return with every amount negative); on the embedded database a delivery note of the orders
// multiIds (their tids, each as it is: a tid may hold any character) with the order billId as
// its head; otherwise callerSql.
QString BillReportSQL(int billType, bool listMode, int billId, const QStringList &multiIds, const QString &callerSql);

// The shop as the bills print it, from the company record.
struct TShopData {
    QString name, tel, addr;
    // Name, address and telephone are all there; otherwise the window offers to fill them in.
    bool Complete() const { return !name.trimmed().isEmpty() && !tel.trimmed().isEmpty() && !addr.trimmed().isEmpty(); }
    // The address line: "地址:" address "   电话:" telephone.
    QString AddressLine() const;
};
TShopData ReadShopData();

// A selected row of the order grid, as the grid shows it.
struct TSaleOutPrintRow {
    QString tid;
    QString saleOutNo;
    QString buyerNick;
};

// What the print window is opened with.
struct TSaleOutPrintPlan {
    int billId = 0;          // the bill, or on the embedded database the focused order's FID
    bool multiPrint = false;
    QStringList multiIds;    // bill ids, or on the embedded database the orders' tids
};

// The bills the selected rows print: each bill once, in selection order. A row without a bill
// (or on the embedded database, of another buyer) stops with its message; no plan also when
// the bills were deleted meanwhile (nothing to print, nothing said).
std::optional<TSaleOutPrintPlan> PlanSaleOutPrint(const QList<TSaleOutPrintRow> &rows, const QString &focusedBuyer, int focusedOrderId);
