// Sale-out bills made from orders and their printing. The rules live in saleout/ (generation,
// the bill of an order) and billprint/ (what a bill prints); the actions here read the grid and
// hand over.

#include "workbench/cvFBaseForm_TaobaoList.h"

#include "billprint/cvFBaseForm_BillReport_Multi.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Action.h"
#include "platform/ui/GridBinder.h"
#include "saleout/SaleOutBill.h"
#include "widgets/HostDesk.h"
#include "widgets/ShowOutcome.h"

#include <QTableView>

namespace {

// The text of a column of a selected record, by the column's component name.
QString cellText(const TFBaseForm_TaobaoList &w, db::TUniQuery::TBookmark b, const char *column)
{
    const int row = w.qryOrder.BookmarkToRow(b);
    return row < 0 ? QString() : ui::CellByName(w.grdOrder, row, QLatin1String(column)).toString();
}

QString orderText(db::TUniQuery &q, const char *field)
{
    return q.Active() && !q.IsEmpty() ? q.FieldByName(QLatin1String(field)).AsString() : QString();
}

} // namespace

void TFBaseForm_TaobaoList::act_CreateSaleOutClick()
{
    act_IsSelecCount();
    TSaleOutSource source;
    source.focusedTid = orderText(qryOrder, "tid");
    source.focusedBuyer = orderText(qryOrder, "buyer_nick");
    source.focusedExpress = orderText(qryOrder, "FExpress_Name");
    for (db::TUniQuery::TBookmark b : orderBinder->selectedBookmarksInSelectionOrder())
        source.rows.push_back({cellText(*this, b, "R1_tid").trimmed(), cellText(*this, b, "R1_buyer_nick"),
                               cellText(*this, b, "R1_FExpress_Name")});
    if (!ui::ShowOutcome(CheckSaleOutSelection(HostDesk(), source)).done())
        return;

    TOutcomeWith<TSaleOutBill> made;
    {
        // The list moves while the bill is made; its lines follow only once it is done.
        ui::BusyCursor busy;
        struct Refresh {
            TFBaseForm_TaobaoList *w;
            ~Refresh()
            {
                w->qryOrder.SetAfterScrollEnabled(true);
                ui::RunAction([this] { w->actrefresh(); });
            }
        } refresh{this};
        qryOrder.SetAfterScrollEnabled(false);
        made = CreateSaleOut(HostDesk(), source);
    }
    // The refusal or failure is told over the refreshed list.
    if (!ui::ShowOutcome(made.outcome).done() || !made.value.Made())
        return;
    const TSaleOutBill &bill = made.value;
    // The new bill number shows in full.
    const int column = ui::ColumnByName(grdOrder, QStringLiteral("R1_FSaleOut_No"));
    if (column >= 0)
        grdOrder->resizeColumnToContents(column);
    // Only a committed bill is shown to the host.
    host::SendToHost(int(FMainHandle), host::REQ_OPEN_SALEOUT, bill.HostRequestText());
}

void TFBaseForm_TaobaoList::act_SaleOutViewClick()
{
    act_IsSelecCount();
    const TOutcomeWith<QString> request = SaleOutViewRequest(*host::cvDMBase()->UniConnection1, orderText(qryOrder, "tid"));
    if (ui::ShowOutcome(request.outcome).done())
        host::SendToHost(int(FMainHandle), host::REQ_OPEN_SALEOUT, request.value);
}

void TFBaseForm_TaobaoList::act_billprintClick(bool preview)
{
    struct Refresh {
        TFBaseForm_TaobaoList *w;
        ~Refresh() { ui::RunAction([this] { w->actrefresh(); }); }
    } refresh{this};
    act_IsSelecCount();
    QList<TSaleOutPrintRow> rows;
    for (db::TUniQuery::TBookmark b : orderBinder->selectedBookmarksInSelectionOrder())
        rows.push_back({cellText(*this, b, "R1_tid"), cellText(*this, b, "R1_FSaleOut_No"), cellText(*this, b, "R1_buyer_nick")});
    PrintSaleOutBills(preview ? 2 : 1, rows, orderText(qryOrder, "buyer_nick"), qryOrder.FieldByName(QStringLiteral("FID")).AsInteger(),
                      int(FMainHandle), GPrintStyle);
}
