#pragma once
// The components of the order workbench: the toolbar and its actions, the filter bar with the
// waybill bar, the status tabs, the order and line grids with their footers, the receiver panel
// and the download panel. The view makes them on the window it is given, lays them out and
// holds them under their designer names; what they do is wired by the window
// (TFBaseForm_TaobaoList).

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>

class QAction;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableView;
class QToolBar;
namespace db { class TUniQuery; }
namespace ui { class GridBinder; }

// The courier picker tells when its list closes, so that a narrowed list can be filled again.
class TExpressCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onCloseUp;
    void hidePopup() override;
};

// The colour of a trade's row for its mark (提醒): red for a refund or a closed trade, yellow
// for an address changed at Taobao; invalid for no mark.
QColor TradeMarkColour(const QString &mark);

// Paints the order grid's rows in the colour of their mark, the mark itself in bold dark red.
class TMarkedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class TTaobaoListView {
public:
    TTaobaoListView() = default;
    TTaobaoListView(const TTaobaoListView &) = delete;
    TTaobaoListView &operator=(const TTaobaoListView &) = delete;

    // Makes every component on `form` (their parent; the toolbar's actions are also added to the
    // form for their shortcuts) in the order of the window's tab chain. The order grid shows
    // `orders`, the line grid `lines`.
    void build(QWidget &form, db::TUniQuery &orders, db::TUniQuery &lines);

    // The receiver panel's boxes that stand for an order column each (named like the column
    // with "edt_" before it).
    QList<QWidget *> panelBoxes() const;
    TExpressCombo *expressPicker() const;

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
    // The scheduled sync: its status (time and result of the last turn) and the sync-now button.
    QLabel *lbl_sync = nullptr;
    QPushButton *btn_syncNow = nullptr;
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

private:
    void buildToolbar(QWidget &form);
    void buildFilterBar(QWidget *parent);
    void buildGrids(QWidget *parent, db::TUniQuery &orders, db::TUniQuery &lines);
    void buildReceiverPanel(QWidget *parent);
    void buildDownloadPanel(QWidget &form);
};
