#pragma once
// The order workbench: the plug-in's main window inside the host. It lists the downloaded
// trades by status tab and filter, shows the lines and the receiver of the current trade, and
// runs the shop's actions from its toolbar and waybill bar. The rules behind the actions live
// in the Taobao library (taobao/); the components are made and held by TTaobaoListView, and this
// window wires them to what the actions do.

#include "common/DBFun.h"
#include "platform/db/UniQuery.h"
#include "platform/host/BaseForm.h"
#include "workbench/SyncSchedule.h"
#include "workbench/TaobaoListView.h"

#include <QDateTime>
#include <QSettings>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QMovie;
class QThread;
class QTimer;
namespace ui { class MasterDetailLink; }
struct TDownloadProgress;
struct TTopAnswer;
struct TSellerCompany;
class TTaobaoCalls;

class TFBaseForm_TaobaoList : public TFBaseForm {
    Q_OBJECT
    // Comes before the names that refer into it below.
    TTaobaoListView m_ui;

public:
    TFBaseForm_TaobaoList(QWidget *owner, int sheelHandle);
    ~TFBaseForm_TaobaoList() override;

    // Called by the host through the bill service when the workbench gets the focus back.
    void SetCursorFocus();
    bool qmClose() override;
    // True while Taobao calls run (a download, a shipment, a login, a single call): no second
    // action, and the window is not closed under them.
    bool Busy() const { return m_busyDepth > 0; }
    // A close asked for while busy, answered with "cancel": the window goes once the run stopped.
    bool ClosingAfterRun() const { return m_closeAfterRun; }
    // The host's window, for the requests the workbench sends it (set by the bill service).
    std::uint32_t FMainHandle = 0;

    // What tests, the shop walk and the screenshot tools start directly, besides clicking.
    void refreshSeller(const QString &nick);   // fills 店铺账号 again, showing `nick`
    void actrefresh();
    void act_search();
    void act_OtherDownOrder();
    void SetPrintStyle(int style);
    void act_CreateSaleOutClick();
    void act_billprintClick(bool preview);

    // How the workbench logs in: the login window by default; tests put a script here.
    std::function<void(TFBaseForm_TaobaoList &)> loginRunner;
    // How Taobao calls travel; by default off the user-interface thread through the host
    // settings' endpoint. Tests may call straight through (the run's transport).
    std::function<TTopAnswer(const QString &method, const QStringList &items)> topCall;

    // What tests read: the trades and lines listed, the shops of 店铺账号, the seller last shown
    // and the bill layout chosen (1-3).
    db::TUniQuery qryOrder, qryOrderList, qryshop;
    QString GSeller;
    int GPrintStyle = 1;

    // Components that tests, the shop walk and the screenshot tools reach by their designer
    // names (the view holds them all; every one also carries its name as objectName).
    QToolBar *const &ToolBar1 = m_ui.ToolBar1;
    QAction *const &act_TaoShop = m_ui.act_TaoShop;
    QAction *const &act_OtherDownOrder_ = m_ui.act_OtherDownOrder_;
    QAction *const &act_ExpView = m_ui.act_ExpView;
    QAction *const &act_designer = m_ui.act_designer;
    QAction *const &act_CreateSaleOut = m_ui.act_CreateSaleOut;
    QAction *const &act_billPreview = m_ui.act_billPreview;
    QAction *const &act_SaleOutView = m_ui.act_SaleOutView;
    QAction *const &act_help = m_ui.act_help;
    QAction *const &act_Close = m_ui.act_Close;
    QAction *const &act_DownOrder_ = m_ui.act_DownOrder_;
    QAction *const &PN1 = m_ui.PN1;
    QAction *const &PN2 = m_ui.PN2;
    QFrame *const &pnl_top = m_ui.pnl_top;
    QLineEdit *const &edt_tid = m_ui.edt_tid;
    QComboBox *const &edt_date = m_ui.edt_date;
    QComboBox *const &cb_seller = m_ui.cb_seller;
    QComboBox *const &cb_expno = m_ui.cb_expno;
    QDateTimeEdit *const &edt_dateStart = m_ui.edt_dateStart;
    QDateTimeEdit *const &edt_dateEnd = m_ui.edt_dateEnd;
    QPushButton *const &RzBitBtn1 = m_ui.RzBitBtn1;
    QFrame *const &gb_print = m_ui.gb_print;
    QComboBox *const &edt_FExpressName = m_ui.edt_FExpressName;
    QLineEdit *const &edt_expno = m_ui.edt_expno;
    QSpinBox *const &edt_expAddNum = m_ui.edt_expAddNum;
    QPushButton *const &btn_print = m_ui.btn_print;
    QPushButton *const &btn_preview = m_ui.btn_preview;
    QPushButton *const &btn_save = m_ui.btn_save;
    QPushButton *const &btn_SendGood = m_ui.btn_SendGood;
    QPushButton *const &btn_DelOrder = m_ui.btn_DelOrder;
    QTabBar *const &rzpg_top = m_ui.rzpg_top;
    QTableView *const &grdOrder = m_ui.grdOrder;
    ui::GridBinder *const &orderBinder = m_ui.orderBinder;
    ui::GridBinder *const &listBinder = m_ui.listBinder;
    QLineEdit *const &edt_receiver_name = m_ui.edt_receiver_name;
    QLineEdit *const &edt_receiver_address = m_ui.edt_receiver_address;
    QLineEdit *const &edt_receiver_zip = m_ui.edt_receiver_zip;
    QPlainTextEdit *const &edt_FExpress_Note = m_ui.edt_FExpress_Note;
    QPlainTextEdit *const &edt_buyer_message = m_ui.edt_buyer_message;
    QPushButton *const &Btn_ExpEdit = m_ui.Btn_ExpEdit;
    QFrame *const &pnl_download = m_ui.pnl_download;
    QLabel *const &lbl_download = m_ui.lbl_download;
    QLabel *const &lbl_progress = m_ui.lbl_progress;
    QPushButton *const &btn_cancelDownload = m_ui.btn_cancelDownload;

    // The scheduled sync of changed trades (SyncSchedule.h): every `taobao/SyncMinutes` of the
    // settings (5 by default, 0 off) while the window is open, off the user-interface thread; its
    // status beside the tabs and 立即同步. The timer looks whether a turn is due (every second;
    // tests make it faster and move the clock), and now and then whether another process stored
    // trades, which the list then shows, keeping the selection.
    QLabel *const &lbl_sync = m_ui.lbl_sync;
    QPushButton *const &btn_syncNow = m_ui.btn_syncNow;
    QTimer *syncTimer = nullptr;
    TSyncSchedule &syncSchedule() { return m_sync; }
    bool SyncRunning() const { return m_sync.Running(); }
    // Seconds between two looks at the stored trades.
    static constexpr int kStampCheckSecs = 30;

protected:
    void Loaded() override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    // Operations other actions build on.
    void act_searchList();
    void act_islogin();          // stops the calling action (ui::Abort) when nobody logs in
    void act_LoginTaobao();
    void act_IsSelecCount();     // "请选择记录!" and stop when no trade is selected
    void act_validatExpress();   // the company check of the waybill bar; stops the action
    void act_EditEpress();       // the merged-parcel gate; stops the action for a merged order
    void btn_saveClick();        // saves the waybill number of the current order
    void act_DownOrder();
    void act_clearFieldValue();
    void ShowExpressPanel();
    void SetExpressPanelReadOnly(bool readOnly);
    void ApplyDateRange();
    // Downloads with the panel shown; answers false after a failure (already shown).
    bool DownloadTrades(const QString &status, const QString &start, const QString &end);
    void RefreshLogisticsCompanies();
    void LoadExpressList();
    // Stops a running download or shipment: the call in flight and every later one.
    void CancelDownload();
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
    // The shop's address for Taobao: the company record on show and the names of its areas.
    TSellerCompany sellerCompany();

    // Sale-out bills (cvFBaseForm_TaobaoList_SaleOut.cpp).
    void act_SaleOutViewClick();

    void wireToolbar();
    void wireFilterBar();
    void wireGrids();
    void wirePanels();
    void onTabChanged();
    QList<QWidget *> panelBoxes() const;
    TTopAnswer callTop(const QString &method, const QStringList &items);
    // The run's answer to a refused authorisation: the login window, then the same call again.
    bool loginAgain(const TTopAnswer &refused);
    // Nests: the outermost true starts a run (one client, a fresh cancel flag), its false ends it.
    void setBusy(bool busy, const QString &what = QString());
    void closeWhenIdle();
    void showDownloadProgress(const TDownloadProgress &p);

    // The scheduled sync (the end of cvFBaseForm_TaobaoList.cpp).
    void startSyncSchedule();
    void syncTick();
    void startSync(bool asked);
    void syncEnded(const TSyncTurn &turn);
    void showSyncStatus();
    // Shows what is stored now, keeping the selection and the current trade; later when the user
    // is typing into the waybill bar or editing the receiver.
    void refreshStoredTrades();
    bool userEditing() const;
    QString readTradesStamp();   // empty when it could not be read
    TSyncSchedule m_sync;
    QThread *m_syncThread = nullptr;
    std::shared_ptr<std::atomic_bool> m_syncCancel;
    QString m_tradesStamp;
    QDateTime m_nextStampCheck;
    bool m_refreshPending = false;
    QString m_lastSyncFailure;   // written to the day's log once
    QString m_stampFailure;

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
    QLabel *m_firstStep = nullptr;
    int m_eatAltKey = 0;   // the key of an Alt+letter a button took, until it is let go
    void showFirstStep(bool listEmpty);
    bool eventFilter(QObject *watched, QEvent *e) override;

    QString FBillCaption;
    std::unique_ptr<QSettings> corvIniFile;
    bool InitType = false;
    QString FProvinceName, FDistrictName, FCityName;
    QString GMsg;
    TDBFun GDbFun;
    db::TUniQuery qryTool, qryToolList, qrycompany, qryExpress;
    QMovie *loadingMovie = nullptr;

    // The other components, under their designer names.
    QAction *const &act_billprint = m_ui.act_billprint;
    QAction *const &act_EWaybill = m_ui.act_EWaybill;
    QAction *const &act_ScanShip = m_ui.act_ScanShip;
    QMenu *const &pm_print = m_ui.pm_print;
    QAction *const &PN3 = m_ui.PN3;
    QComboBox *const &cb_Print = m_ui.cb_Print;
    QPushButton *const &AdvToolButton1 = m_ui.AdvToolButton1;
    QTableView *const &grdOrderList = m_ui.grdOrderList;
    QGroupBox *const &gb_Express = m_ui.gb_Express;
    QLineEdit *const &edt_receiver_phone = m_ui.edt_receiver_phone;
    QLineEdit *const &edt_receiver_mobile = m_ui.edt_receiver_mobile;
    QLineEdit *const &edt_receiver_state = m_ui.edt_receiver_state;
    QLineEdit *const &edt_receiver_city = m_ui.edt_receiver_city;
    QLineEdit *const &edt_receiver_district = m_ui.edt_receiver_district;
    QPlainTextEdit *const &edt_post_fee = m_ui.edt_post_fee;
    QPlainTextEdit *const &edt_seller_memo = m_ui.edt_seller_memo;
    QLabel *const &img_loading = m_ui.img_loading;
};
