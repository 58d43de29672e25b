// Waybill printing, the express records and the waybill template designer of the workbench.
// The rules are the print run of express/; the report window and the designer are
// expressprint/'s windows, handed to the run as its hooks.

#include "workbench/cvFBaseForm_TaobaoList.h"

#include "express/ExpressRecords.h"
#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"
#include "expressprint/ExpressStarterDialog.h"
#include "expressprint/cvFBaseForm_Designer.h"
#include "expressprint/cvFBaseForm_ExpressReport.h"

#include "platform/host/HostWindows.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "widgets/HostDesk.h"
#include "workbench/SelectedOrders.h"
#include "widgets/ShowOutcome.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>

namespace {

// The names the express company box offers.
QStringList CompanyNames(db::TUniQuery &express)
{
    QStringList out;
    const int name = express.FieldIndex(QStringLiteral("FName"));
    for (int r = 0; name >= 0 && r < express.RecordCount(); ++r)
        out << express.RowValue(r, name).toString();
    return out;
}

} // namespace

void TFBaseForm_TaobaoList::act_ExpViewClick()
{
    act_IsSelecCount();
    if (!HasExpressRecord(qryTool, qryOrder.FieldByName(QStringLiteral("tid")).AsString())) {
        ui::AskYesNo(QStringLiteral("没有快递单记录!"));   // a confirmation box with a single Yes button
        throw ui::Abort{};
    }
    host::SendToHost(int(FMainHandle), host::REQ_OPEN_EXPRESS,
                     QStringLiteral("FFormID=") + qryTool.FieldByName(QStringLiteral("FID")).AsString());
}

void TFBaseForm_TaobaoList::btn_printClick(bool preview)
{
    act_IsSelecCount();
    const TDesk desk = HostDesk();
    const TExpressSender sender = LoadPrintCompany(desk.conn);
    ui::ShowOutcomeOrStop(
        CheckPrintCompany(sender, [this] { host::SendToHost(int(FMainHandle), host::REQ_COMPANY_EDITOR, QString()); }));
    actrefresh();

    TPrintRunRequest request;
    request.mode = preview ? 2 : 1;
    // The run follows the list as the shop sees it: the top selected row gives the company and
    // the first number, the rows below it are numbered on, however they were clicked.
    QList<int> rows;
    for (db::TUniQuery::TBookmark b : orderBinder->selectedBookmarks())
        if (const int row = qryOrder.BookmarkToRow(b); row >= 0)
            rows << row;
    request.rows = ReadSelectedOrders(grdOrder, rows).PrintRows();
    request.pickerText = edt_FExpressName->currentText();
    request.companies = CompanyNames(qryExpress);
    request.addNum = edt_expAddNum->value();
    request.sender = sender;
    request.expNoBox = edt_expno->text();

    // The order list stays still while the run reads it and is read again afterwards.
    struct Guard {
        TFBaseForm_TaobaoList *w;
        ~Guard()
        {
            w->qryOrder.SetAfterScrollEnabled(true);
            ui::RunAction([this] { w->actrefresh(); });
        }
    } guard{this};
    qryOrder.SetAfterScrollEnabled(false);

    TPrintRunHooks hooks;
    hooks.showReport = [this](int mode, const QString &company, const QString &data) {
        return ShowExpressReport(FMainHandle, mode, company, data);
    };
    hooks.openDesigner = [this](const QString &company) { ShowExpressDesigner(company, FMainHandle); };
    hooks.chooseStarter = [](const QString &company) { return ChooseExpressStarter(company); };
    hooks.focusPicker = [this] { edt_FExpressName->setFocus(); };
    TPrintRunResult result;
    {
        ui::BusyCursor busy;
        result = PrintExpressRun(desk, request, hooks);
    }
    ui::ShowOutcome(result.outcome);
}

void TFBaseForm_TaobaoList::act_designerClick()
{
    TPrintRunHooks hooks;
    hooks.openDesigner = [this](const QString &company) { ShowExpressDesigner(company, FMainHandle); };
    hooks.chooseStarter = [](const QString &company) { return ChooseExpressStarter(company); };
    hooks.focusPicker = [this] { edt_FExpressName->setFocus(); };
    ui::ShowOutcome(OpenExpressDesigner(QString(), edt_FExpressName->currentText(), CompanyNames(qryExpress), hooks));
}
