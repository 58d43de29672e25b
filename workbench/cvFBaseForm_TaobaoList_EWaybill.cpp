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
#include "widgets/ShowOutcome.h"

#include <QTableView>

void TFBaseForm_TaobaoList::act_EWaybillClick()
{
    if (m_busy)
        return;
    act_islogin();
    act_IsSelecCount();
    const TExpressSender sender = LoadPrintCompany();
    ui::ShowOutcomeOrStop(
        CheckPrintCompany(sender, [this] { host::SendToHost(int(FMainHandle), host::REQ_COMPANY_EDITOR, QString()); }));

    QStringList tids;
    for (int row : orderBinder->selectedRows())
        tids << ui::CellByName(grdOrder, row, QStringLiteral("R1_tid")).toString();
    host::TcvDMBase &dm = *host::cvDMBase();
    struct Refresh {
        TFBaseForm_TaobaoList *w;
        ~Refresh()
        {
            w->setBusy(false);
            ui::RunAction([this] { w->actrefresh(); });
        }
    } refresh{this};
    setBusy(true);
    TFBaseForm_EWaybill window(this, *dm.UniConnection1,
                               [this](const QString &m, const QStringList &items) { return callTop(m, items); }, tids, sender);
    window.printLabels = [&window, sender](const QStringList &selected, const QString &size, bool preview) {
        PrintEWaybillLabels(&window, *host::cvDMBase()->UniConnection1, selected, sender, size, preview);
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
    struct Refresh {
        TFBaseForm_TaobaoList *w;
        ~Refresh()
        {
            w->setBusy(false);
            ui::RunAction([this] { w->actrefresh(); });
        }
    } refresh{this};
    setBusy(true);
    TFBaseForm_ScanShip window(this, *dm.UniConnection1,
                               [this](const QString &m, const QStringList &items) { return callTop(m, items); }, who,
                               company, GDbFun);
    ui::ExecModal(window);
}
