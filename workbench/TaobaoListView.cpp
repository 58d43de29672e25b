/*
 * Builds the widgets of the Taobao order list window; most take their field's name as object name,
 * for the rest of the window to wire up. build lays them out from top to bottom: the toolbar, the
 * filter bar, and the status tabs with the sync label and button. Below them come the order and
 * line grids bound to the two queries, with the receiver panel beside the lines, and finally a
 * hidden download panel. The order grid colours each row by its mark through TMarkedRowDelegate
 * and TradeMarkColour, and TExpressCombo reports when the user closes its list.
 */
#include "workbench/TaobaoListView.h"

#include "platform/ui/Clock.h"
#include "platform/ui/GridBinder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The spaces pad the captions and widen the tabs; the tabs are added in this order.
const QStringList kTabs = {QStringLiteral("   所有订单   "), QStringLiteral("   待发货    "), QStringLiteral("   已发货   "),
                           QStringLiteral("   交易成功   "), QStringLiteral("   交易关闭   ")};

QLabel *label(const QString &text, QWidget *parent)
{
    // Captions sit right-aligned against the box they name.
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

QColor TradeMarkColour(const QString &mark)
{
    // Refund and closed marks win over any other text: "退款中" gives the pale red, any other
    // non-empty mark the pale yellow, and an empty mark an invalid colour, which means no
    // colouring.
    if (mark.contains(QStringLiteral("退款")) || mark.contains(QStringLiteral("关闭")))
        return QColor(0xff, 0xd2, 0xd2);   // the buyer took it back: not to be sent
    if (!mark.isEmpty())
        return QColor(0xff, 0xec, 0xa8);   // the address changed at Taobao: look before sending
    return {};
}

void TMarkedRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The mark is read through the view the delegate was made with, so the delegate must be
    // parented to the order grid; any other parent leaves the default look.
    const auto *view = qobject_cast<const QTableView *>(parent());
    if (!view)
        return;
    // Every cell of a row looks up the same R1_FMark cell, so the whole row takes the colour.
    const QString mark = ui::CellByName(view, index.row(), QStringLiteral("R1_FMark")).toString().trimmed();
    const QColor colour = TradeMarkColour(mark);
    if (!colour.isValid())
        return;
    option->backgroundBrush = colour;
    // Only the mark's own cell also gets dark red bold text.
    if (index.column() == ui::ColumnByName(view, QStringLiteral("R1_FMark"))) {
        option->palette.setColor(QPalette::Text, QColor(0xa0, 0x10, 0x10));
        option->font.setBold(true);
    }
}

void TExpressCombo::hidePopup()
{
    // Qt also calls this while the window hides or goes; only a list the user had open counts.
    const bool wasOpen = view() && view()->isVisible();
    QComboBox::hidePopup();
    // Qt closes the list first and applies the item clicked or chosen with Enter afterwards,
    // by its row in the list: the list is filled again only once that choice has landed.
    if (wasOpen && onCloseUp)
        QMetaObject::invokeMethod(this, [this] {
            if (onCloseUp)
                onCloseUp();
        }, Qt::QueuedConnection);
}

void TTaobaoListView::build(QWidget &form, db::TUniQuery &orders, db::TUniQuery &lines)
{
    // The order of the steps matters: each build step creates the widget the next line adds, and
    // buildGrids adds its splitter to body's layout, which must exist by then.
    auto *lay = new QVBoxLayout(&form);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    buildToolbar(form);
    lay->addWidget(ToolBar1);
    auto *body = new QWidget(&form);
    auto *bodyLay = new QVBoxLayout(body);
    bodyLay->setContentsMargins(4, 2, 4, 4);
    buildFilterBar(body);
    bodyLay->addWidget(pnl_top);
    rzpg_top = new QTabBar(body);
    rzpg_top->setObjectName(QStringLiteral("rzpg_top"));
    for (const QString &t : kTabs)
        rzpg_top->addTab(t);
    // The tabs keep their natural width; the stretch after them pushes the sync label and button
    // to the right.
    rzpg_top->setExpanding(false);
    // The tabs, and at their right the scheduled sync: its last result and 立即同步.
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 4, 0);
    tabRow->addWidget(rzpg_top);
    tabRow->addStretch(1);
    lbl_sync = new QLabel(body);
    lbl_sync->setObjectName(QStringLiteral("lbl_sync"));
    lbl_sync->setTextFormat(Qt::PlainText);
    // The sync result can be long; the width cap keeps the tab row from growing with it.
    lbl_sync->setMaximumWidth(620);
    btn_syncNow = button(QStringLiteral("btn_syncNow"), QStringLiteral("立即同步"), body);
    btn_syncNow->setToolTip(QStringLiteral("从淘宝同步上次同步以来变化的订单(退款、关闭、改地址、付款、已发货)"));
    tabRow->addWidget(lbl_sync);
    tabRow->addWidget(btn_syncNow);
    bodyLay->addLayout(tabRow);
    buildGrids(body, orders, lines);
    lay->addWidget(body, 1);
    buildDownloadPanel(form);
}

TExpressCombo *TTaobaoListView::expressPicker() const
{
    // Valid because buildFilterBar creates edt_FExpressName as a TExpressCombo; before that call
    // the field is null.
    return static_cast<TExpressCombo *>(edt_FExpressName);
}

QList<QWidget *> TTaobaoListView::panelBoxes() const
{
    // The nine editable receiver and note boxes; the read-only post fee, buyer message and seller
    // memo are left out.
    return {edt_receiver_name, edt_receiver_phone, edt_receiver_mobile, edt_receiver_state, edt_receiver_city,
            edt_receiver_district, edt_receiver_address, edt_receiver_zip, edt_FExpress_Note};
}

void TTaobaoListView::buildToolbar(QWidget &form)
{
    ToolBar1 = new QToolBar(&form);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    // Buttons that look like buttons: an icon of the desktop's theme (Qt's own pictures where the
    // theme has none) above the caption.
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(24, 24));
    // Maps an action's name to a theme icon name and to the Qt standard picture used when the
    // theme has none; an action not listed gets no icon.
    const QHash<QByteArray, std::pair<const char *, QStyle::StandardPixmap>> icons{
        {"act_TaoShop", {"preferences-system", QStyle::SP_ComputerIcon}},
        {"act_OtherDownOrder", {"document-import", QStyle::SP_ArrowDown}},
        {"act_ExpView", {"document-properties", QStyle::SP_FileDialogInfoView}},
        {"act_designer", {"document-page-setup", QStyle::SP_FileDialogDetailedView}},
        {"act_CreateSaleOut", {"document-new", QStyle::SP_FileIcon}},
        {"act_billprint", {"document-print", QStyle::SP_DialogSaveButton}},
        {"act_billPreview", {"document-print-preview", QStyle::SP_FileDialogContentsView}},
        {"act_SaleOutView", {"document-open", QStyle::SP_DialogOpenButton}},
        {"act_EWaybill", {"mail-send", QStyle::SP_FileDialogNewFolder}},
        {"act_ScanShip", {"scanner", QStyle::SP_DialogApplyButton}},
        {"act_help", {"help-contents", QStyle::SP_DialogHelpButton}},
        {"act_Close", {"application-exit", QStyle::SP_DialogCloseButton}},
    };
    // Each action goes on the toolbar and also on the form, where its shortcut can fire.
    auto add = [this, &form, &icons](const char *name, const QString &caption, const QString &hint = QString()) {
        auto *a = new QAction(caption, &form);
        a->setObjectName(QLatin1String(name));
        if (const auto it = icons.constFind(QByteArray(name)); it != icons.cend())
            a->setIcon(QIcon::fromTheme(QLatin1String(it->first), form.style()->standardIcon(it->second)));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        ToolBar1->addAction(a);
        form.addAction(a);
        return a;
    };
    act_TaoShop = add("act_TaoShop", QStringLiteral("店铺设置"));
    act_OtherDownOrder_ = add("act_OtherDownOrder", QStringLiteral("订单下载"));
    act_ExpView = add("act_ExpView", QStringLiteral("查看快递"));
    act_designer = add("act_designer", QStringLiteral("快递模板设计"));
    act_CreateSaleOut = add("act_CreateSaleOut", QStringLiteral("生成发货单"));
    act_billprint = add("act_billprint", QStringLiteral("出货单打印"));
    act_billPreview = add("act_billPreview", QStringLiteral("出货单预览"));
    act_SaleOutView = add("act_SaleOutView", QStringLiteral("查看出货单"));
    act_EWaybill = add("act_EWaybill", QStringLiteral("电子面单"), QStringLiteral("待发货订单取电子面单号、打印面单"));
    act_ScanShip = add("act_ScanShip", QStringLiteral("扫描发货"));
    act_help = add("act_help", QStringLiteral("帮助"), QStringLiteral("帮助(F1)"));
    act_Close = add("act_Close", QStringLiteral("退出"), QStringLiteral("退出(Ctrl + Q)"));
    // Run after a login; not on the toolbar.
    act_DownOrder_ = new QAction(QStringLiteral("下载订单"), &form);
    act_DownOrder_->setObjectName(QStringLiteral("act_DownOrder"));

    pm_print = new QMenu(&form);
    pm_print->setObjectName(QStringLiteral("pm_print"));
    PN1 = pm_print->addAction(QStringLiteral("210 * 297 规格(4)"));
    PN2 = pm_print->addAction(QStringLiteral("240 * 139 规格(2)"));
    PN3 = pm_print->addAction(QStringLiteral("240 * 93 规格(0)"));
    int n = 1;
    // The sizes are named PN1 to PN3 in menu order and made checkable.
    for (QAction *pn : {PN1, PN2, PN3}) {
        pn->setObjectName(QStringLiteral("PN%1").arg(n++));
        pn->setCheckable(true);
    }
    // The menu hangs on 出货单打印. MenuButtonPopup splits its button, so a click runs the action and
    // the arrow opens the sizes. widgetForAction finds that button only because the action was
    // added to the toolbar above.
    act_billprint->setMenu(pm_print);
    if (auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(act_billprint)))
        b->setPopupMode(QToolButton::MenuButtonPopup);

    act_help->setShortcut(QKeySequence(Qt::Key_F1));
    act_Close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With WidgetWithChildrenShortcut, F1 and Ctrl+Q fire only while the focus is inside the form.
    for (QAction *a : {act_help, act_Close})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

void TTaobaoListView::buildFilterBar(QWidget *parent)
{
    pnl_top = new QFrame(parent);
    pnl_top->setObjectName(QStringLiteral("pnl_top"));
    auto *grid = new QVBoxLayout(pnl_top);
    grid->setContentsMargins(0, 2, 0, 2);
    grid->setSpacing(4);

    auto *row1 = new QHBoxLayout;
    edt_tid = new QLineEdit(pnl_top);
    edt_tid->setObjectName(QStringLiteral("edt_tid"));
    edt_tid->setMinimumWidth(150);
    edt_date = new QComboBox(pnl_top);
    edt_date->setObjectName(QStringLiteral("edt_date"));
    edt_date->addItems({QStringLiteral("全部"), QStringLiteral("最近一天"), QStringLiteral("最近三天"), QStringLiteral("最近一周"),
                        QStringLiteral("最近半月"), QStringLiteral("最近一月"), QStringLiteral("自定义")});
    // Start and end default to a day ago and now, both taken from ui::Now; each shows the date
    // only.
    edt_dateStart = new QDateTimeEdit(ui::Now().addDays(-1), pnl_top);
    edt_dateStart->setObjectName(QStringLiteral("edt_dateStart"));
    edt_dateEnd = new QDateTimeEdit(ui::Now(), pnl_top);
    edt_dateEnd->setObjectName(QStringLiteral("edt_dateEnd"));
    for (QDateTimeEdit *d : {edt_dateStart, edt_dateEnd}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    cb_seller = new QComboBox(pnl_top);
    cb_seller->setObjectName(QStringLiteral("cb_seller"));
    cb_seller->setMinimumWidth(130);
    cb_seller->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cb_expno = new QComboBox(pnl_top);
    cb_expno->setObjectName(QStringLiteral("cb_expno"));
    // Each of these combos holds its caption as the first item, followed by its two choices.
    cb_expno->addItems({QStringLiteral("快递单号"), QStringLiteral("已填写"), QStringLiteral("未填写")});
    cb_Print = new QComboBox(pnl_top);
    cb_Print->setObjectName(QStringLiteral("cb_Print"));
    cb_Print->addItems({QStringLiteral("打印"), QStringLiteral("已打印"), QStringLiteral("未打印")});
    // The "&F" makes Alt+F the search button's mnemonic.
    RzBitBtn1 = button(QStringLiteral("RzBitBtn1"), QStringLiteral("查询(&F)"), pnl_top);
    AdvToolButton1 = button(QStringLiteral("AdvToolButton1"), QStringLiteral("图解帮助"), pnl_top);
    row1->addWidget(label(QStringLiteral("条件："), pnl_top));
    row1->addWidget(edt_tid);
    row1->addWidget(label(QStringLiteral("日期："), pnl_top));
    row1->addWidget(edt_date);
    row1->addWidget(edt_dateStart);
    row1->addWidget(edt_dateEnd);
    row1->addWidget(label(QStringLiteral("店铺账号："), pnl_top));
    row1->addWidget(cb_seller);
    row1->addWidget(cb_expno);
    row1->addWidget(cb_Print);
    row1->addWidget(RzBitBtn1);
    row1->addWidget(AdvToolButton1);
    row1->addStretch(1);
    grid->addLayout(row1);

    gb_print = new QFrame(pnl_top);
    gb_print->setObjectName(QStringLiteral("gb_print"));
    auto *row2 = new QHBoxLayout(gb_print);
    row2->setContentsMargins(0, 0, 0, 0);
    edt_FExpressName = new TExpressCombo(gb_print);
    edt_FExpressName->setObjectName(QStringLiteral("edt_FExpressName"));
    edt_FExpressName->setEditable(true);
    // Editable so that a company can be typed; NoInsert keeps typed text from becoming a new item.
    edt_FExpressName->setInsertPolicy(QComboBox::NoInsert);
    edt_FExpressName->setMinimumWidth(140);
    edt_expno = new QLineEdit(gb_print);
    edt_expno->setObjectName(QStringLiteral("edt_expno"));
    edt_expno->setMinimumWidth(150);
    edt_expAddNum = new QSpinBox(gb_print);
    edt_expAddNum->setObjectName(QStringLiteral("edt_expAddNum"));
    // From 0 to 99, starting at 1.
    edt_expAddNum->setRange(0, 99);
    edt_expAddNum->setValue(1);
    btn_print = button(QStringLiteral("btn_print"), QStringLiteral("打印"), gb_print);
    btn_preview = button(QStringLiteral("btn_preview"), QStringLiteral("预览"), gb_print);
    btn_save = button(QStringLiteral("btn_save"), QStringLiteral("保存"), gb_print);
    btn_SendGood = button(QStringLiteral("btn_SendGood"), QStringLiteral("淘宝发货"), gb_print);
    btn_DelOrder = button(QStringLiteral("btn_DelOrder"), QStringLiteral("删除订单"), gb_print);
    row2->addWidget(label(QStringLiteral("请选择快递公司："), gb_print));
    row2->addWidget(edt_FExpressName);
    row2->addWidget(label(QStringLiteral("快递单号："), gb_print));
    row2->addWidget(edt_expno);
    row2->addWidget(label(QStringLiteral("单号递增倒数位："), gb_print));
    row2->addWidget(edt_expAddNum);
    for (QPushButton *b : {btn_print, btn_preview, btn_save, btn_SendGood, btn_DelOrder})
        row2->addWidget(b);
    row2->addStretch(1);
    grid->addWidget(gb_print);
}

void TTaobaoListView::buildGrids(QWidget *parent, db::TUniQuery &orders, db::TUniQuery &lines)
{
    auto *split = new QSplitter(Qt::Vertical, parent);
    // Created in the splitter, then moved under ordersBox further down so that its footer can sit
    // beneath it.
    grdOrder = new QTableView(split);
    grdOrder->setObjectName(QStringLiteral("grdOrder"));
    grdOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdOrder->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdOrder->setToolTip(QStringLiteral("按住shift或ctrl+单击进行多选"));
    // Each column spec gives the query field, the caption and the R1_ name that cells are looked
    // up by, as the delegate and ReadSelectedOrders do.
    orderBinder = new ui::GridBinder(grdOrder, orders);
    orderBinder->setColumns({
        {QStringLiteral("tid"), QStringLiteral("订单号"), QStringLiteral("R1_tid")},
        {QStringLiteral("buyer_nick"), QStringLiteral("买家昵称"), QStringLiteral("R1_buyer_nick")},
        {QStringLiteral("status"), QStringLiteral("交易状态"), QStringLiteral("R1_status")},
        {QStringLiteral("FMark"), QStringLiteral("提醒"), QStringLiteral("R1_FMark")},
        {QStringLiteral("created"), QStringLiteral("成交时间"), QStringLiteral("R1_created")},
        {QStringLiteral("FExpress_BillNo"), QStringLiteral("快递流水号"), QStringLiteral("R1_FExpress_BillNo"), false},
        {QStringLiteral("FExpress_Name"), QStringLiteral("快递公司"), QStringLiteral("R1_FExpress_Name")},
        {QStringLiteral("FExpress_No"), QStringLiteral("快递单号"), QStringLiteral("R1_FExpress_No")},
        {QStringLiteral("FSaleOut_No"), QStringLiteral("出货单号"), QStringLiteral("R1_FSaleOut_No")},
        {QStringLiteral("FIsMoreSend"), QStringLiteral("合并出货"), QStringLiteral("R1_FIsMoreSend")},
        {QStringLiteral("FIsPrint"), QStringLiteral("打印"), QStringLiteral("R1_FIsPrint")},
        {QStringLiteral("FIsSendGood"), QStringLiteral("发货"), QStringLiteral("R1_FIsSendGood")},
        {QStringLiteral("FSend_Time"), QStringLiteral("发货时间"), QStringLiteral("R1_FSend_Time")},
        {QStringLiteral("seller_nick"), QStringLiteral("卖家"), QStringLiteral("R1_seller_nick")},
    });
    // Parented to grdOrder, because the delegate finds the mark cell through its parent.
    grdOrder->setItemDelegate(new TMarkedRowDelegate(grdOrder));

    auto *lower = new QWidget(split);
    auto *lowerLay = new QHBoxLayout(lower);
    lowerLay->setContentsMargins(0, 0, 0, 0);
    auto *linesBox = new QWidget(lower);
    auto *linesLay = new QVBoxLayout(linesBox);
    linesLay->setContentsMargins(0, 0, 0, 0);
    linesLay->setSpacing(0);
    grdOrderList = new QTableView(linesBox);
    grdOrderList->setObjectName(QStringLiteral("grdOrderList"));
    grdOrderList->setSelectionBehavior(QAbstractItemView::SelectRows);
    listBinder = new ui::GridBinder(grdOrderList, lines);
    // One display format shared by the quantity and money columns.
    const QString money = QStringLiteral(",0.######;-,0.######");
    listBinder->setColumns({
        {QStringLiteral("status"), QStringLiteral("交易状态"), QStringLiteral("R2_status")},
        {QStringLiteral("title"), QStringLiteral("宝贝"), QStringLiteral("R2_title")},
        {QStringLiteral("sku_properties_name"), QStringLiteral("宝贝属性"), QStringLiteral("R2_sku_properties_name")},
        {QStringLiteral("num"), QStringLiteral("数量"), QStringLiteral("R2_num"), true, -1, money},
        {QStringLiteral("price"), QStringLiteral("单价"), QStringLiteral("R2_price"), true, -1, money},
        {QStringLiteral("total_fee"), QStringLiteral("总金额"), QStringLiteral("R2_total_fee"), true, -1, money},
        {QStringLiteral("adjust_fee"), QStringLiteral("调整金额"), QStringLiteral("R2_adjust_fee"), true, -1, money},
        {QStringLiteral("discount_fee"), QStringLiteral("折扣金额"), QStringLiteral("R2_discount_fee"), true, -1, money},
        {QStringLiteral("payment"), QStringLiteral("应付金额"), QStringLiteral("R2_payment"), true, -1, money},
    });
    // Each grid gets a row count in its footer; the footers are placed under their grids below.
    listBinder->setFooterSummary(QStringLiteral("R2_title"), ui::GridBinder::Summary::Count, QStringLiteral("合计: # 行"));
    orderBinder->setFooterSummary(QStringLiteral("R1_tid"), ui::GridBinder::Summary::Count, QStringLiteral("合计: # 单"));
    linesLay->addWidget(grdOrderList, 1);
    linesLay->addWidget(listBinder->footer());
    lowerLay->addWidget(linesBox, 3);
    buildReceiverPanel(lower);
    // buildReceiverPanel has just created gb_Express, which takes 2 parts of the width to the
    // lines' 3.
    lowerLay->addWidget(gb_Express, 2);
    auto *ordersBox = new QWidget(split);
    auto *ordersLay = new QVBoxLayout(ordersBox);
    ordersLay->setContentsMargins(0, 0, 0, 0);
    ordersLay->setSpacing(0);
    grdOrder->setParent(ordersBox);
    ordersLay->addWidget(grdOrder, 1);
    ordersLay->addWidget(orderBinder->footer());
    // These two calls fix the splitter's order, with orders above and the lower half below,
    // whatever order the widgets were created in. The stretch factors then size them 3 to 2.
    split->addWidget(ordersBox);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Needs parent to have a layout already; the splitter comes after the filter bar and the tab
    // row.
    parent->layout()->addWidget(split);
    for (QTableView *v : {grdOrder, grdOrderList}) {
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        // Rows are 22 pixels high in both grids.
        v->verticalHeader()->setDefaultSectionSize(22);
    }
    // Columns fit what they show after every search, refresh, download, save and print.
    for (ui::GridBinder *b : {orderBinder, listBinder})
        b->setFitColumns(true);
    // The orders come newest first.
    orderBinder->setSortIndicator(QStringLiteral("R1_created"), Qt::DescendingOrder);
}

void TTaobaoListView::buildReceiverPanel(QWidget *parent)
{
    gb_Express = new QGroupBox(parent);
    gb_Express->setObjectName(QStringLiteral("gb_Express"));
    auto *form = new QGridLayout(gb_Express);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(3);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(gb_Express);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto memo = [this](const char *name, int lines) {
        auto *m = new QPlainTextEdit(gb_Express);
        m->setObjectName(QLatin1String(name));
        // Height for the given number of lines plus 8 pixels: with a 17-pixel line spacing, a
        // two-line memo is at most 42 pixels high.
        m->setMaximumHeight(8 + lines * m->fontMetrics().lineSpacing());
        return m;
    };
    edt_receiver_name = edit("edt_receiver_name");
    edt_receiver_phone = edit("edt_receiver_phone");
    edt_receiver_mobile = edit("edt_receiver_mobile");
    edt_receiver_state = edit("edt_receiver_state");
    edt_receiver_city = edit("edt_receiver_city");
    edt_receiver_district = edit("edt_receiver_district");
    edt_receiver_address = edit("edt_receiver_address");
    edt_receiver_zip = edit("edt_receiver_zip");
    // A postcode is six digits.
    edt_receiver_zip->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), edt_receiver_zip));
    // The validator accepts only digits, and the length cap stops typing at the sixth.
    edt_receiver_zip->setMaxLength(6);
    edt_FExpress_Note = memo("edt_FExpress_Note", 2);
    edt_post_fee = memo("edt_post_fee", 1);
    edt_post_fee->setReadOnly(true);
    edt_post_fee->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edt_buyer_message = memo("edt_buyer_message", 2);
    edt_seller_memo = memo("edt_seller_memo", 2);
    edt_buyer_message->setReadOnly(true);
    edt_seller_memo->setReadOnly(true);
    Btn_ExpEdit = button(QStringLiteral("Btn_ExpEdit"), QStringLiteral("修改"), gb_Express);

    // r is the next grid row. pair fills the four columns of a row, wide spans columns 1 to 3, and
    // each one moves r on.
    int r = 0;
    auto pair = [&](const QString &a, QWidget *wa, const QString &b, QWidget *wb) {
        form->addWidget(label(a, gb_Express), r, 0);
        form->addWidget(wa, r, 1);
        form->addWidget(label(b, gb_Express), r, 2);
        form->addWidget(wb, r, 3);
        ++r;
    };
    auto wide = [&](const QString &a, QWidget *w) {
        form->addWidget(label(a, gb_Express), r, 0);
        form->addWidget(w, r, 1, 1, 3);
        ++r;
    };
    pair(QStringLiteral("收货人："), edt_receiver_name, QStringLiteral("手机号码："), edt_receiver_mobile);
    pair(QStringLiteral("联系号码："), edt_receiver_phone, QStringLiteral("省："), edt_receiver_state);
    pair(QStringLiteral("市/县："), edt_receiver_city, QStringLiteral("镇/区："), edt_receiver_district);
    wide(QStringLiteral("详细地址："), edt_receiver_address);
    pair(QStringLiteral("邮编："), edt_receiver_zip, QStringLiteral("运费："), edt_post_fee);
    wide(QStringLiteral("备注："), edt_FExpress_Note);
    // 修改 sits alone on its own row, at the right under the note.
    form->addWidget(Btn_ExpEdit, r++, 3, Qt::AlignRight);
    wide(QStringLiteral("买家留言："), edt_buyer_message);
    wide(QStringLiteral("卖家备注："), edt_seller_memo);
    // Only the box columns stretch; the caption columns keep their width.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
}

void TTaobaoListView::buildDownloadPanel(QWidget &form)
{
    pnl_download = new QFrame(&form);
    pnl_download->setObjectName(QStringLiteral("pnl_download"));
    pnl_download->setFrameShape(QFrame::Box);
    // Never placed in a layout: the panel sits over the form, hidden, and paints its own
    // background so that what lies beneath does not show through.
    pnl_download->setAutoFillBackground(true);
    auto *lay = new QHBoxLayout(pnl_download);
    img_loading = new QLabel(pnl_download);
    img_loading->setObjectName(QStringLiteral("img_loading"));
    lbl_download = new QLabel(QStringLiteral("正在下载淘宝订单，请稍等......"), pnl_download);
    lbl_download->setObjectName(QStringLiteral("lbl_download"));
    lbl_progress = new QLabel(pnl_download);
    lbl_progress->setObjectName(QStringLiteral("lbl_progress"));
    lbl_progress->setMinimumWidth(90);
    btn_cancelDownload = button(QStringLiteral("btn_cancelDownload"), QStringLiteral("取消"), pnl_download);
    lay->addWidget(img_loading);
    lay->addWidget(lbl_download);
    lay->addWidget(lbl_progress);
    lay->addWidget(btn_cancelDownload);
    pnl_download->hide();
}
