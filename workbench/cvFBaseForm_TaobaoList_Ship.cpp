// Shipment to Taobao, order deletion and the receiver edit of the workbench. The rules are in
// fulfilment/Shipment, taobao/SellerAddress and fulfilment/OrderEdit; this file reads the
// selection and the panel, shows the progress and refreshes the list.

#include "workbench/cvFBaseForm_TaobaoList.h"

#include "express/PrintData.h"
#include "express/WaybillNo.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "fulfilment/EWaybills.h"
#include "fulfilment/OrderEdit.h"
#include "taobao/SellerAddress.h"
#include "fulfilment/Shipment.h"
#include "taobao/TaobaoCalls.h"
#include "widgets/HostDesk.h"
#include "workbench/SelectedOrders.h"
#include "widgets/ShowOutcome.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Refreshes the list on every way out of an action, also after a stop.
struct RefreshAfter {
    TFBaseForm_TaobaoList *w;
    ~RefreshAfter()
    {
        ui::RunAction([this] { w->actrefresh(); });
    }
};

} // namespace

TSellerCompany TFBaseForm_TaobaoList::sellerCompany()
{
    TSellerCompany company;
    if (qrycompany.Active() && !qrycompany.IsEmpty()) {
        company.FContactMan = qrycompany.FieldByName(QStringLiteral("FContactMan")).AsString();
        company.FAddress = qrycompany.FieldByName(QStringLiteral("Faddress")).AsString();
        company.FPostCode = qrycompany.FieldByName(QStringLiteral("FPostCode")).AsString();
        company.FTel = qrycompany.FieldByName(QStringLiteral("FTel")).AsString();
        company.FPhone = qrycompany.FieldByName(QStringLiteral("FPhone")).AsString();
    }
    company.FProvinceName = FProvinceName;
    company.FCityName = FCityName;
    company.FDistrictName = FDistrictName;
    return company;
}

void TFBaseForm_TaobaoList::btn_SendGoodClick()
{
    act_islogin();
    act_SendGood();
}

void TFBaseForm_TaobaoList::act_SendGood()
{
    if (m_busy)
        return;
    act_IsSelecCount();
    actrefresh();

    const TDesk desk = HostDesk();
    const OrderSelection selection = ReadSelectedOrders(grdOrder, orderBinder->selectedRows());
    const TOutcomeWith<QList<TShipOrder>> checked =
        CheckShipOrders(selection.ShipOrders(), GTaoNick, [&desk](const QString &tid, const QString &company, const QString &number) {
            return GetValidExpNO(desk.conn, tid, company, number);
        });
    ui::ShowOutcomeOrStop(checked.outcome);
    const QList<TShipOrder> &orders = checked.value;

    const TSellerCompany company = sellerCompany();

    TShipResult result;
    {
        // Every call goes off the user-interface thread (callTop) while the panel shows where
        // the run is; the window takes no second action meanwhile, and its cancel button stops
        // the run before the next order.
        struct Done {
            TFBaseForm_TaobaoList *w;
            QString text;
            ~Done()
            {
                w->pnl_download->hide();
                w->lbl_download->setText(text);
                w->setBusy(false);
                ui::RunAction([this] { w->actrefresh(); });
            }
        } done{this, lbl_download->text()};
        setBusy(true);
        lbl_download->setText(QStringLiteral("正在向淘宝发货，请稍等......"));
        lbl_progress->setText(QStringLiteral("发货 0 / %1").arg(orders.size()));
        btn_cancelDownload->setEnabled(true);
        pnl_download->adjustSize();
        pnl_download->move((width() - pnl_download->width()) / 2, (height() - pnl_download->height()) / 3);
        pnl_download->raise();
        pnl_download->show();

        const TTopCaller call = [this](const QString &method, const QStringList &items) { return callTop(method, items); };
        const TOutcomeWith<QString> contact = GetSenderContactID(call, company);
        ui::ShowOutcomeOrStop(contact.outcome);
        const std::shared_ptr<TTaobaoCalls> calls = m_calls;
        result = SendGoods(desk.conn, GDbFun, orders, contact.value, call, [this, calls](const TShipProgress &p) {
            const QString text = QStringLiteral("发货 %1 / %2").arg(p.order).arg(p.total);
            lbl_progress->setText(text);
            return calls->Progress(p.order, p.total, text);
        });
    }
    // The list is refreshed first, so that the box speaks over the list as it now stands.
    const QString summary = result.Summary();
    if (summary.isEmpty())
        return;
    if (result.failed)
        ui::ShowError(summary);
    else
        ui::ShowInfo(summary);
}

void TFBaseForm_TaobaoList::btn_DelOrderClick()
{
    act_IsSelecCount();
    RefreshAfter refresh{this};
    // The rule reads what would go and whether anything stands in the way; the question is
    // asked here, with no transaction open, and the deletion checks everything again under lock.
    const TDesk desk = HostDesk();
    db::TUniConnection &conn = desk.conn;
    const TDeletePlan plan = PlanOrderDeletion(conn, ReadSelectedOrders(grdOrder, orderBinder->selectedRows()).DeleteRows());
    if (!plan.refusal.isEmpty()) {
        ui::ShowInfo(plan.refusal);
        return;
    }
    if (!ui::AskYesNo(plan.question))
        return;
    const TDeleteResult result = DeleteOrders(conn, plan);
    if (!result.refusal.isEmpty())
        ui::ShowInfo(result.refusal);
    else if (!result.failure.isEmpty())
        ui::dialogs().message(ui::MsgKind::Warning, QStringLiteral("删除失败") + QStringLiteral("\n\r") + result.failure,
                              QStringLiteral("错误"));
}

void TFBaseForm_TaobaoList::Btn_ExpEditClick()
{
    if (!qryOrder.Active() || qryOrder.IsEmpty())
        return;
    // An order of a merged parcel is edited on its express record.
    act_EditEpress();
    ui::BusyCursor busy;
    if (Btn_ExpEdit->text() == QStringLiteral("修改")) {
        Btn_ExpEdit->setText(QStringLiteral("保存"));
        SetExpressPanelReadOnly(false);
        edt_receiver_name->setFocus();
        return;
    }
    Btn_ExpEdit->setText(QStringLiteral("修改"));
    SetExpressPanelReadOnly(true);
    SaveExpressPanel();
    actrefresh();
}

void TFBaseForm_TaobaoList::SaveExpressPanel()
{
    // Each box stands for the order column named like the box without "edt_".
    TPanelValues values;
    for (QWidget *w : panelBoxes()) {
        QString text;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            text = m->toPlainText();
        values.append({w->objectName().mid(4), text});
    }
    // A receiver moved after its electronic number was taken is offered a new number.
    const auto renumber = [this](const QString &tid) {
        act_islogin();
        const TDesk desk = HostDesk();
        return RenumberEWaybill(desk, [this](const QString &m, const QStringList &items) { return callTop(m, items); }, tid,
                                LoadPrintCompany(desk.conn));
    };
    ui::ShowOutcome(SaveReceiverPanel(HostDesk().conn, qryOrder.FieldByName(QStringLiteral("FID")).AsString(), values, renumber));
}
