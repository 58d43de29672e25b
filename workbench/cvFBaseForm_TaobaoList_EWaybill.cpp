// "电子面单" and "扫描发货" of the workbench: the selected orders go to the electronic waybill
// window, the packing table's window opens for the operator who logged in to the host. Both
// windows call Taobao through the workbench's callTop (off the user-interface thread); the list
// is refreshed when they close.

#include "workbench/cvFBaseForm_TaobaoList.h"
#include "workbench/cvFBaseForm_EWaybill.h"
#include "workbench/cvFBaseForm_ScanShip.h"
#include "workbench/EWaybillLabels.h"

#include "express/PrintData.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "widgets/HostDesk.h"
#include "workbench/SelectedOrders.h"
#include "widgets/ShowOutcome.h"

#include <QScopeGuard>
#include <QTableView>

void TFBaseForm_TaobaoList::act_EWaybillClick()
{
    if (m_busy)
        return;
    act_islogin();
    act_IsSelecCount();
    const TDesk desk = HostDesk();
    const TExpressSender sender = LoadPrintCompany(desk.conn);
    ui::ShowOutcomeOrStop(
        CheckPrintCompany(sender, [this] { host::SendToHost(int(FMainHandle), host::REQ_COMPANY_EDITOR, QString()); }));

    const QStringList tids = ReadSelectedOrders(grdOrder, orderBinder->selectedRows()).Tids();
    // No other action while the window is open; the list is read again when it closes.
    setBusy(true);
    const auto refresh = qScopeGuard([this] {
        setBusy(false);
        ui::RunAction([this] { actrefresh(); });
    });
    TFBaseForm_EWaybill window(this, desk,
                               [this](const QString &m, const QStringList &items) { return callTop(m, items); }, tids, sender);
    window.printLabels = [&window, &desk, sender](const QStringList &selected, const QString &size, bool preview) {
        PrintEWaybillLabels(&window, desk.conn, selected, sender, size, preview);
    };
    window.LoadSubscriptions();
    ui::ExecModal(window);
}

void TFBaseForm_TaobaoList::act_ScanShipClick()
{
    if (m_busy)
        return;
    act_islogin();
    const TSellerCompany company = sellerCompany();
    host::TcvDMBase &dm = *host::cvDMBase();
    const QString who = dm.UserName.isEmpty() ? dm.HostName : dm.UserName;
    const TDesk desk = HostDesk();
    // No other action while the window is open; the list is read again when it closes.
    setBusy(true);
    const auto refresh = qScopeGuard([this] {
        setBusy(false);
        ui::RunAction([this] { actrefresh(); });
    });
    TFBaseForm_ScanShip window(this, desk.conn,
                               [this](const QString &m, const QStringList &items) { return callTop(m, items); }, who,
                               company, GDbFun);
    ui::ExecModal(window);
}
