#pragma once
// The order workbench: the plug-in's main window inside the host. It lists the downloaded
// trades by status tab and filter, shows the lines and the receiver of the current trade, and
// runs the shop's actions from its toolbar and waybill bar. The rules behind the actions live
// in the Taobao library (taobao/); this window holds the components and their wiring.

#include "common/DBFun.h"
#include "platform/db/UniQuery.h"
#include "platform/host/BaseForm.h"

#include <QSettings>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableView;
class QToolBar;
class QToolButton;
namespace ui { class GridBinder; class MasterDetailLink; }
struct TDownloadProgress;
struct TTopAnswer;
class TTaobaoCalls;

class TFBaseForm_TaobaoList : public TFBaseForm {
    Q_OBJECT
public:
    TFBaseForm_TaobaoList(QWidget *owner, int sheelHandle);
    ~TFBaseForm_TaobaoList() override;

    // Called by the host through the bill service when the workbench gets the focus back.
    void SetCursorFocus();
    bool qmClose() override;

    // Operations other actions build on.
    void refreshSeller(const QString &nick);
    void actrefresh();
    void act_search();
    void act_searchList();
    void act_islogin();          // stops the calling action (ui::Abort) when nobody logs in
    void act_LoginTaobao();
    void act_IsSelecCount();     // "请选择记录!" and stop when no trade is selected
    void act_validatExpress();   // the company check of the waybill bar; stops the action
    void act_EditEpress();       // the merged-parcel gate; stops the action for a merged order
    void btn_saveClick();        // saves the waybill number of the current order
    void act_DownOrder();
    void act_OtherDownOrder();
    void act_clearFieldValue();
    void ShowExpressPanel();
    void SetExpressPanelReadOnly(bool readOnly);
    void ApplyDateRange();
    // Downloads with the panel shown; answers false after a failure (already shown).
    bool DownloadTrades(const QString &status, const QString &start, const QString &end);
    void RefreshLogisticsCompanies();
    void LoadExpressList();
    void SetPrintStyle(int style);
    // True while Taobao calls run (a download, a shipment, a login, a single call): no second
    // action, and the window is not closed under them.
    bool Busy() const { return m_busyDepth > 0; }
    // Stops a running download or shipment: the call in flight and every later one.
    void CancelDownload();
    // A close asked for while busy, answered with "cancel": the window goes once the run stopped.
    bool ClosingAfterRun() const { return m_closeAfterRun; }
    // Logs in (the login window, or loginRunner); answers GIsLogin afterwards.
    bool RunLogin();

    // Waybill printing and express records (cvFBaseForm_TaobaoList_Express.cpp).
    void act_ExpViewClick();
    void act_designerClick();
    void btn_printClick(bool preview);

    // Shipment, deletion and the receiver edit (cvFBaseForm_TaobaoList_Ship.cpp).
    void btn_SendGoodClick();
    void btn_DelOrderClick();
    void Btn_ExpEditClick();
    void act_SendGood();         // confirms the selected orders' shipment to Taobao
    void SaveExpressPanel();     // writes the receiver panel into the current order

    // Electronic waybills and the packing table's scan-to-ship (cvFBaseForm_TaobaoList_EWaybill.cpp).
    void act_EWaybillClick();
    void act_ScanShipClick();

    // Sale-out bills and their printing (cvFBaseForm_TaobaoList_SaleOut.cpp).
    void act_CreateSaleOutClick();
    void act_SaleOutViewClick();
    void act_billprintClick(bool preview);

    // How the workbench logs in: the login window by default; tests put a script here.
    std::function<void(TFBaseForm_TaobaoList &)> loginRunner;
    // How Taobao calls travel; by default off the user-interface thread through the host
    // settings' endpoint. Tests may call straight through (the run's transport).
    std::function<TTopAnswer(const QString &method, const QStringList &items)> topCall;

    // Fields
    std::uint32_t FMainHandle = 0;
    QString FBillCaption;
    int GPrintStyle = 1;
    std::unique_ptr<QSettings> corvIniFile;
    bool InitType = false;
    QString FProvinceName, FDistrictName, FCityName;
    QString GMsg;
    QString GSeller;
    TDBFun GDbFun;

    db::TUniQuery qryOrder, qryOrderList, qryTool, qryToolList, qrycompany, qryExpress, qryshop;

    // Components, by their designer names.
    QToolBar *ToolBar1 = nullptr;
    QAction *act_TaoShop = nullptr, *act_OtherDownOrder_ = nullptr, *act_ExpView = nullptr, *act_designer = nullptr,
            *act_CreateSaleOut = nullptr, *act_billprint = nullptr, *act_billPreview = nullptr, *act_SaleOutView = nullptr,
            *act_help = nullptr, *act_Close = nullptr, *act_DownOrder_ = nullptr;
    QAction *act_EWaybill = nullptr, *act_ScanShip = nullptr;
    QMenu *pm_print = nullptr;
    QAction *PN1 = nullptr, *PN2 = nullptr, *PN3 = nullptr;
    QFrame *pnl_top = nullptr;
    QLineEdit *edt_tid = nullptr;
    QComboBox *edt_date = nullptr, *cb_seller = nullptr, *cb_expno = nullptr, *cb_Print = nullptr;
    QDateTimeEdit *edt_dateStart = nullptr, *edt_dateEnd = nullptr;
    QPushButton *RzBitBtn1 = nullptr, *AdvToolButton1 = nullptr;
    QFrame *gb_print = nullptr;
    QComboBox *edt_FExpressName = nullptr;
    QLineEdit *edt_expno = nullptr;
    QSpinBox *edt_expAddNum = nullptr;
    QPushButton *btn_print = nullptr, *btn_preview = nullptr, *btn_save = nullptr, *btn_SendGood = nullptr,
                *btn_DelOrder = nullptr;
    QTabBar *rzpg_top = nullptr;
    QTableView *grdOrder = nullptr, *grdOrderList = nullptr;
    ui::GridBinder *orderBinder = nullptr, *listBinder = nullptr;
    QGroupBox *gb_Express = nullptr;
    QLineEdit *edt_receiver_name = nullptr, *edt_receiver_phone = nullptr, *edt_receiver_mobile = nullptr,
              *edt_receiver_state = nullptr, *edt_receiver_city = nullptr, *edt_receiver_district = nullptr,
              *edt_receiver_address = nullptr, *edt_receiver_zip = nullptr;
    QPlainTextEdit *edt_FExpress_Note = nullptr, *edt_post_fee = nullptr, *edt_buyer_message = nullptr,
                   *edt_seller_memo = nullptr;
    QPushButton *Btn_ExpEdit = nullptr;
    QFrame *pnl_download = nullptr;
    QLabel *lbl_download = nullptr, *img_loading = nullptr, *lbl_progress = nullptr;
    QPushButton *btn_cancelDownload = nullptr;
    QMovie *loadingMovie = nullptr;

protected:
    void Loaded() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildToolbar();
    void buildFilterBar(QWidget *parent);
    void buildGrids(QWidget *parent);
    void buildReceiverPanel(QWidget *parent);
    void buildDownloadPanel();
    void onTabChanged();
    QList<QWidget *> panelBoxes() const;
    TTopAnswer callTop(const QString &method, const QStringList &items);
    // The run's answer to a refused authorisation: the login window, then the same call again.
    bool loginAgain(const TTopAnswer &refused);
    // Nests: the outermost true starts a run (one client, a fresh cancel flag), its false ends it.
    void setBusy(bool busy, const QString &what = QString());
    void closeWhenIdle();
    void showDownloadProgress(const TDownloadProgress &p);

    int m_busyDepth = 0;
    bool m_busy = false;                // Busy(), for the actions' own guards
    bool m_closeAfterRun = false;
    QString m_runWhat;                  // "正在下载淘宝订单" and the like, for the close question
    std::shared_ptr<TTaobaoCalls> m_calls;   // the calls of the run in progress
    bool m_expressFilling = false;
    // The order of the list: a field of the trade query and its direction (newest first).
    QString m_sortField = QStringLiteral("created");
    bool m_sortDescending = true;
    std::unique_ptr<ui::MasterDetailLink> m_link;
};
