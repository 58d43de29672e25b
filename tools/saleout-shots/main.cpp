// Pictures of the sale-out screens, taken from the screen (run it under Xvfb). The home folder's
// corv.ini must name an empty MariaDB database; the program fills it with a shop, a few trades,
// makes a bill from two trades of one buyer through the workbench and pictures what follows.
//   saleout-shots HOME OUTDIR

#include "billprint/cvFBaseForm_BillReport_Designer.h"
#include "billprint/cvFBaseForm_BillReport_Multi.h"
#include "hostapp/HostDialogs.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "taobao/cvTaobaoFun.h"
#include "Shots.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTabBar>
#include <QTableView>

#include <cstdio>

namespace {

// Picks which picture the next print window produces: 1 to 3 name the paper-style previews, and 0
// names the company-hint picture. Only style 2 also runs the preview's template-set action.
int g_style = 1;

void shot(const QString &name, QWidget *w) { shots::Grab(name, w, 500); }

// Modal windows are shown, pictured and closed; the print window first opens the designer.
class ShotDialogs : public ui::InteractiveDialogs {
public:
    // Prints instead of showing a window, so nothing waits for a click during an unattended run.
    void message(ui::MsgKind, const QString &text, const QString &) override { std::printf("message: %s\n", qPrintable(text)); }
    // Every question is printed and answered no.
    bool question(const QString &text, const QString &) override
    {
        std::printf("question: %s\n", qPrintable(text));
        return false;
    }
    // Shows the dialog at the top-left without entering a modal loop, lets it settle, and pictures
    // it according to its type. A dialog of any other type is shown and hidden without a picture.
    // It always returns Rejected, so the caller carries on as if the dialog had been cancelled.
    int execModal(QDialog &d) override
    {
        d.move(0, 0);
        d.show();
        shots::Settle(800);
        if (auto *view = dynamic_cast<hostapp::SaleOutView *>(&d)) {
            shot(QStringLiteral("saleout-host-view.png"), view);
        } else if (auto *report = dynamic_cast<TFBaseForm_BillReport_Mulit *>(&d)) {
            shot(g_style > 0 ? QStringLiteral("saleout-preview-style%1.png").arg(g_style)
                             : QStringLiteral("saleout-preview-company-hint.png"),
                 report);
            // Runs while the preview is still shown. A designer that comes back through this same
            // method is pictured before the preview is hidden.
            if (g_style == 2)
                report->act_TemplateSetExecute();
        } else if (auto *designer = dynamic_cast<TFBaseForm_BillReport_Designer *>(&d)) {
            shot(QStringLiteral("saleout-bill-designer.png"), designer);
        }
        d.hide();
        return QDialog::Rejected;
    }
};

// Stands in for the host's main window: opens the bill view the plug-in asks for.
class HostStandIn : public QWidget {
public:
    db::TUniConnection *conn = nullptr;
    QString lastRequest;

protected:
    // Only host message events are handled here; every other event goes to QWidget. Every host
    // message returns true, including ones that are not acted on.
    bool event(QEvent *e) override
    {
        if (e->type() != host::HostMessageEvent::eventType())
            return QWidget::event(e);
        auto *m = static_cast<host::HostMessageEvent *>(e);
        // Only a copy-data message carrying REQ_OPEN_SALEOUT opens a view. The request text minus
        // its first two characters is kept in lastRequest, and the FFormID and FListID arguments
        // are read from it.
        if (m->msg == host::WM_COPYDATA_ && m->wParam == host::REQ_OPEN_SALEOUT) {
            lastRequest = m->text().mid(2);
            std::printf("host request 3004: %s\n", qPrintable(lastRequest));
            // Needs conn to be set before any request arrives; main sets it before it registers
            // the window.
            hostapp::SaleOutView view(*conn, hostapp::RequestArg(lastRequest, QStringLiteral("FFormID")),
                                      hostapp::RequestArg(lastRequest, QStringLiteral("FListID")), nullptr);
            ui::ExecModal(view);
        }
        return true;
    }
};

// Runs in order against the database named by corv.ini. The first statement updates the existing
// company row FID=1 rather than inserting one. The first two trades share a buyer and an address,
// which gives the workbench a pair to bill together.
const char *const kShop[] = {
    "update t_comCompany set FName='茶香小铺',FAddress='浙江省杭州市西湖区文三路477号华星科技大厦5楼',FTel='0571-88886666',"
    "FContactMan='陈晓明',FPhone='13905710000' where FID=1",
    "insert into t_comitem(FID,FTypeID,FName) values(40,4,'中通快递'),(41,4,'圆通速递'),(42,4,'顺丰速运')",
    "insert into t_comUnit(FID,FName) values(3,'个'),(4,'套'),(5,'盒')",
    "insert into t_comProducts(FID,FNo,FName,FStdUnitID,FCurStock) values(10,'CB-01','青花瓷茶杯',3,200),(11,'LJ-250','明前龙井 250g',5,80)",
    "insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(10,3,1,1),(11,5,1,1)",
    "insert into t_taoUser(User_ID,nick) values('1001','茶香小铺')",
    "insert into t_taoOrderForm(tid,status,created,buyer_nick,seller_nick,receiver_name,receiver_state,receiver_city,receiver_district,"
    "receiver_address,receiver_mobile,receiver_zip,seller_memo,FExpress_Name,FExpress_No,total_fee,payment,post_fee) values"
    "('2026031512345678901','WAIT_SELLER_SEND_GOODS','2026-03-15 09:12:30','江南小雨','茶香小铺','李雨桐','浙江省','杭州市','西湖区',"
    "'浙江省杭州市西湖区文三路90号东部软件园3号楼','13812345678','310012','加送一包茶样','中通快递','ZT7581234567','268.00','248.00','0.00'),"
    "('2026031512345678902','WAIT_SELLER_SEND_GOODS','2026-03-15 10:05:11','江南小雨','茶香小铺','李雨桐','浙江省','杭州市','西湖区',"
    "'浙江省杭州市西湖区文三路90号东部软件园3号楼','13812345678','310012','','中通快递','ZT7581234567','96.00','90.00','0.00'),"
    "('2026031512345678903','WAIT_SELLER_SEND_GOODS','2026-03-15 11:40:02','北方的狼','茶香小铺','王建国','北京市','北京市','朝阳区',"
    "'北京市朝阳区建国路88号SOHO现代城A座1201','13698765432','100022','','顺丰速运','','520.00','520.00','12.00'),"
    "('2026031512345678904','WAIT_SELLER_SEND_GOODS','2026-03-15 13:22:45','小鹿爱喝茶','茶香小铺','赵小鹿','上海市','上海市','徐汇区',"
    "'上海市徐汇区漕溪北路398号汇智大厦15楼','13500001111','200030','','圆通速递','','58.00','58.00','0.00')",
    "insert into t_taoOrderList(tid,oid,outer_iid,title,sku_properties_name,status,num,price,total_fee,payment) values"
    "('2026031512345678901','2026031512345678911','LJ-250','明前龙井 250g','规格:250g','WAIT_SELLER_SEND_GOODS','2','99.00','198.00','188.00'),"
    "('2026031512345678901','2026031512345678912','CB-01','青花瓷茶杯','颜色:青花','WAIT_SELLER_SEND_GOODS','2','35.00','70.00','60.00'),"
    "('2026031512345678902','2026031512345678921','CJ-06','汝窑功夫茶具套装 六杯一壶','颜色:天青','WAIT_SELLER_SEND_GOODS','1','96.00','96.00','90.00'),"
    "('2026031512345678903','2026031512345678931','PE-357','云南普洱七子饼 357g','年份:2018','WAIT_SELLER_SEND_GOODS','2','260.00','520.00','520.00'),"
    "('2026031512345678904','2026031512345678941','CB-01','青花瓷茶杯','颜色:青花','WAIT_SELLER_SEND_GOODS','2','29.00','58.00','58.00')",
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 3) {
        std::fprintf(stderr, "usage: saleout-shots HOME OUTDIR\n");
        return 2;
    }
    // The output folder is set and created before any window opens, so every picture is saved
    // there.
    shots::OutDir() = a[2];
    QDir().mkpath(shots::OutDir());
    host::TcvDMBase dm;
    // Registers dm globally for the host code; it is reset to nullptr at the end, before dm goes
    // out of scope.
    host::SetDMBase(&dm);
    host::OpenHostDatabase(dm, a[1], host::HostSettings::load(QDir(a[1]).filePath(QStringLiteral("corv.ini"))));
    dm.WorkArea = QRect(0, 0, 1360, 860);   // the host's work area, where report windows go
    for (const char *sql : kShop)
        dm.UniConnection1->ExecDirect(QString::fromUtf8(sql));
    GIsLogin = true;
    // Keeps the previous dialog handler so it can be put back once the pictures are taken.
    auto previous = ui::installDialogs(std::make_shared<ShotDialogs>());

    HostStandIn hostWindow;
    hostWindow.conn = dm.UniConnection1;
    // The workbench gets this handle as FMainHandle, so its requests to open a sale-out view reach
    // hostWindow.
    const int mainHandle = host::RegisterWindow(&hostWindow);
    {
        TFBaseForm_TaobaoList w(nullptr, 0);
        w.FMainHandle = std::uint32_t(mainHandle);
        w.setWindowTitle(QStringLiteral("淘宝订单"));
        w.resize(1360, 860);
        w.move(0, 0);
        w.show();
        shots::Settle(800);
        // The two trades of 江南小雨, the second one focused, make one bill.
        w.rzpg_top->setCurrentIndex(0);
        shots::Settle(300);
        auto *sel = w.grdOrder->selectionModel();
        QList<int> rows;
        // Matching rows are found through the buyer-nick column of the order grid.
        for (int r = 0; r < w.grdOrder->model()->rowCount(); ++r)
            if (ui::CellByName(w.grdOrder, r, QStringLiteral("R1_buyer_nick")).toString() == QStringLiteral("江南小雨"))
                rows << r;
        sel->clearSelection();
        for (int r : rows)
            sel->select(w.grdOrder->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The last matching row becomes the current one, so the second trade of the pair has the
        // focus when the bill is made.
        if (!rows.isEmpty())
            sel->setCurrentIndex(w.grdOrder->model()->index(rows.last(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        shots::Settle(300);
        w.act_CreateSaleOutClick();
        shots::Settle(500);
        // The same rows are selected again before the picture, so it shows the billed pair
        // highlighted.
        for (int r : rows)
            sel->select(w.grdOrder->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        shot(QStringLiteral("saleout-workbench-after-bill.png"), &w);
        // Without the shop's telephone the preview offers to fill in the company.
        dm.UniConnection1->ExecDirect(QStringLiteral("update t_comCompany set FTel='' where FID=1"));
        g_style = 0;
        w.SetPrintStyle(2);
        w.act_billprintClick(true);
        dm.UniConnection1->ExecDirect(QStringLiteral("update t_comCompany set FTel='0571-88886666' where FID=1"));
        // Previews of the bill in each paper size; the medium one opens the designer too.
        for (int style : {1, 2, 3}) {
            g_style = style;
            w.SetPrintStyle(style);
            w.act_billprintClick(true);
        }
        // The workbench closes and is destroyed at the end of this block, before its main window's
        // handle is unregistered.
        w.close();
    }
    host::UnregisterWindow(mainHandle);
    ui::installDialogs(previous);
    host::SetDMBase(nullptr);
    return 0;
}
