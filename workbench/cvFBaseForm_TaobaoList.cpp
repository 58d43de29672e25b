#include "workbench/cvFBaseForm_TaobaoList.h"
#include "help/cvFBaseForm_ImageHelp.h"
#include "express/ExpressRecords.h"
#include "express/WaybillNo.h"
#include "widgets/HostDesk.h"

#include "common/cvPublicFun.h"
#include "help/HelpFile.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostSettings.h"
#include "platform/host/HostWindows.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Action.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GridBinder.h"
#include "taobao/cvTaobaoFun.h"
#include "orders/LogisticsCache.h"
#include "orders/OrderSearch.h"
#include "orders/TradeStore.h"
#include "widgets/FillCombo.h"
#include "widgets/ShowOutcome.h"
#include "orders/SellerStore.h"
#include "taobao/TaobaoCalls.h"
#include "workbench/cvFBaseForm_TaobaoList_OrderFilter.h"
#include "workbench/cvFBaseForm_Taobao_Login.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QHash>
#include <QToolBar>

#include <atomic>

#include <stdexcept>

namespace {

const host::TcvDMBase &hostDataModule()
{
    // Everything the workbench shows and does goes through the host's connection; without it
    // the window could only fail at every step, so it is not made at all.
    const host::TcvDMBase *dm = host::cvDMBase();
    if (!dm || !dm->UniConnection1 || !dm->UniConnection1->Connected())
        throw std::runtime_error("The host database is not connected; the order workbench cannot open.");
    return *dm;
}

} // namespace

TFBaseForm_TaobaoList::TFBaseForm_TaobaoList(QWidget *owner, int sheelHandle) : TFBaseForm(owner, sheelHandle)
{
    const host::TcvDMBase &dm = hostDataModule();
    setObjectName(QStringLiteral("FBaseForm_TaobaoList"));
    FBillCaption = QStringLiteral("淘宝订单");
    setWindowTitle(FBillCaption);
    for (db::TUniQuery *q : {&qryOrder, &qryOrderList, &qryTool, &qryToolList, &qrycompany, &qryExpress, &qryshop})
        q->SetConnection(dm.UniConnection1);
    qryOrder.SetFilterCaseInsensitive(true);
    qryOrderList.SetFilterCaseInsensitive(true);

    m_ui.build(*this, qryOrder, qryOrderList);
    wireToolbar();
    wireFilterBar();
    wireGrids();
    wirePanels();
    SetExpressPanelReadOnly(true);

    connect(rzpg_top, &QTabBar::currentChanged, this, [this] { ui::RunAction([this] { onTabChanged(); }); });
}

TFBaseForm_TaobaoList::~TFBaseForm_TaobaoList()
{
    // A sync still running stops after the page it stored last; its end is nobody's business now.
    if (m_syncThread) {
        *m_syncCancel = true;
        m_syncThread->disconnect(this);
        m_syncThread->wait();
        delete m_syncThread;
    }
    // The queries go before the widgets that Qt deletes later.
    m_ui.expressPicker()->onCloseUp = nullptr;
}

void TFBaseForm_TaobaoList::wireToolbar()
{
    for (QAction *pn : {PN1, PN2, PN3}) {
        connect(pn, &QAction::triggered, this, [this, pn] {
            // The layout number is the digit at the end of the item's name.
            ui::RunAction([this, pn] { SetPrintStyle(pn->objectName().right(1).toInt()); });
        });
    }

    connect(act_TaoShop, &QAction::triggered, this, [this] { ui::RunAction([this] { act_LoginTaobao(); }); });
    connect(act_OtherDownOrder_, &QAction::triggered, this, [this] { ui::RunAction([this] { act_OtherDownOrder(); }); });
    connect(act_DownOrder_, &QAction::triggered, this, [this] { ui::RunAction([this] { act_DownOrder(); }); });
    connect(act_help, &QAction::triggered, this, [] { ui::RunAction([] { ShowHelp(QStringLiteral("淘宝订单")); }); });
    connect(act_Close, &QAction::triggered, this, [this] {
        ui::RunAction([this] { host::PostHostMessage(int(FMainHandle), host::MSG_CLOSE_WORKBENCH, 3023, 0); });
    });
    auto wire = [this](QAction *a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [f] { ui::RunAction(f); });
    };
    wire(act_ExpView, [this] { act_ExpViewClick(); });
    wire(act_designer, [this] { act_designerClick(); });
    wire(act_CreateSaleOut, [this] { act_CreateSaleOutClick(); });
    wire(act_billprint, [this] { act_billprintClick(false); });
    wire(act_billPreview, [this] { act_billprintClick(true); });
    wire(act_SaleOutView, [this] { act_SaleOutViewClick(); });
    wire(act_EWaybill, [this] { act_EWaybillClick(); });
    wire(act_ScanShip, [this] { act_ScanShipClick(); });
}

void TFBaseForm_TaobaoList::wireFilterBar()
{
    auto search = [this] { ui::RunAction([this] { act_search(); }); };
    connect(RzBitBtn1, &QPushButton::clicked, this, search);
    connect(edt_tid, &QLineEdit::returnPressed, this, search);
    for (QComboBox *c : {cb_expno, cb_Print, cb_seller})
        connect(c, &QComboBox::currentIndexChanged, this, search);
    connect(edt_date, &QComboBox::currentIndexChanged, this, [this] {
        ui::RunAction([this] {
            ApplyDateRange();
            act_search();
        });
    });
    connect(AdvToolButton1, &QPushButton::clicked, this, [] { ui::RunAction([] { ShowTaobaoOrderImageHelp(); }); });
    auto click = [this](QPushButton *b, std::function<void()> f) {
        connect(b, &QPushButton::clicked, this, [f] { ui::RunAction(f); });
    };
    click(btn_print, [this] { btn_printClick(false); });
    click(btn_preview, [this] { btn_printClick(true); });
    click(btn_SendGood, [this] { btn_SendGoodClick(); });
    click(btn_DelOrder, [this] { btn_DelOrderClick(); });
    connect(btn_save, &QPushButton::clicked, this, [this] { ui::RunAction([this] { btn_saveClick(); }); });

    // Type-ahead: the list narrows to what was typed; closing it brings the whole list back. Only
    // typing narrows: a company chosen from the list or with the arrow keys leaves the list whole.
    connect(edt_FExpressName->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (InitType || m_expressFilling || !qryExpress.Active())
            return;
        m_expressFilling = true;
        FillComboFromQuery(qryExpress, edt_FExpressName, QStringLiteral("FName"), QStringLiteral("FNo"), QStringLiteral("FName"),
                           QStringLiteral("FCode"), text.trimmed());
        m_expressFilling = false;
    });
    // Enter (or leaving the box) completes what was typed: a company named in full, in any case,
    // or the one company the typing has narrowed the list to ("中" or "zto" for 中通快递).
    connect(edt_FExpressName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (InitType || m_expressFilling || !qryExpress.Active() || edt_FExpressName->view()->isVisible())
            return;
        const QString typed = edt_FExpressName->currentText().trimmed();
        if (typed.isEmpty() || typed == QStringLiteral("快递公司"))
            return;
        int at = edt_FExpressName->findText(typed, Qt::MatchFixedString);
        if (at < 0 && edt_FExpressName->count() == 1)
            at = 0;
        if (at < 0)
            return;
        const QString name = edt_FExpressName->itemText(at);
        m_expressFilling = true;
        {
            const QSignalBlocker block(edt_FExpressName);
            FillCombo(edt_FExpressName, QStringLiteral("FName"), qryExpress, QStringLiteral("快递公司"));
        }
        edt_FExpressName->setCurrentIndex(std::max(0, edt_FExpressName->findText(name)));
        m_expressFilling = false;
    });
    m_ui.expressPicker()->onCloseUp = [this] {
        if (m_expressFilling || !qryExpress.Active())
            return;
        m_expressFilling = true;
        const QString keep = edt_FExpressName->currentText();
        {
            const QSignalBlocker block(edt_FExpressName);
            FillCombo(edt_FExpressName, QStringLiteral("FName"), qryExpress, QStringLiteral("快递公司"));
        }
        // The company chosen (or typed out in full) stays shown; what matches no company stays
        // as typed, for the company check to name.
        const int at = edt_FExpressName->findText(keep, Qt::MatchFixedString);
        if (at >= 0)
            edt_FExpressName->setCurrentIndex(at);
        else if (keep.trimmed().isEmpty())
            edt_FExpressName->setCurrentIndex(0);
        else
            edt_FExpressName->setEditText(keep);
        m_expressFilling = false;
    };
}

void TFBaseForm_TaobaoList::wireGrids()
{
    // A width the user dragged stays, also at the next start (corv.ini, one section per grid).
    for (ui::GridBinder *b : {orderBinder, listBinder}) {
        connect(b, &ui::GridBinder::userColumnWidthChanged, this, [this, b](const QString &name, int width) {
            if (corvIniFile)
                corvIniFile->setValue(b->view()->objectName() + QLatin1Char('/') + name, width);
        });
    }
    // A click on a title sorts the whole list by the database.
    orderBinder->setSortHandler([this](const QString &name, Qt::SortOrder order) {
        ui::RunAction([this, name, order] {
            const int c = ui::ColumnByName(grdOrder, name);
            m_sortField = orderBinder->model()->columns().value(c).field;
            m_sortDescending = order == Qt::DescendingOrder;
            act_search();
        });
    });
    // The lines follow the current trade.
    m_link = std::make_unique<ui::MasterDetailLink>(qryOrder, [this] { ui::RunAction([this] { act_searchList(); }); });
}

void TFBaseForm_TaobaoList::wirePanels()
{
    connect(Btn_ExpEdit, &QPushButton::clicked, this, [this] { ui::RunAction([this] { Btn_ExpEditClick(); }); });
    connect(btn_cancelDownload, &QPushButton::clicked, this, [this] {
        CancelDownload();
        btn_cancelDownload->setEnabled(false);
        lbl_progress->setText(lbl_progress->text() + QStringLiteral(" 正在取消……"));
    });
}

// The opening runs inside the show event: an exception must not unwind through Qt's event
// dispatch, so the opening is an action of its own and a failure is the standard error message.
void TFBaseForm_TaobaoList::Loaded()
{
    ui::RunAction([this] {
        struct Finally {
            TFBaseForm_TaobaoList *w;
            ~Finally()
            {
                w->InitType = false;
                ui::RunAction([this] { w->act_searchList(); });
            }
        };
        InitType = true;
        Finally finally{this};
        const host::TcvDMBase &dm = hostDataModule();
        InitDBFun(dm.DBType, GDbFun);
        // A login the user chose to remember holds until 重新登陆 or until Taobao refuses it.
        if (!GIsLogin)
            RestoreRememberedLogin(*dm.UniConnection1, dm.HomeDir);
        // The embedded database keeps no sale-out bills of its own.
        if (dm.DBType == 1) {
            orderBinder->setColumnVisible(QStringLiteral("R1_FSaleOut_No"), false);
            orderBinder->setColumnVisible(QStringLiteral("R1_FIsMoreSend"), false);
            act_CreateSaleOut->setVisible(false);
            act_SaleOutView->setVisible(false);
        }
        LoadExpressList();
        edt_FExpressName->setCurrentIndex(0);
        refreshSeller(QString());
        OpenSQL(qrycompany, QStringLiteral("select FName,Faddress,FPostCode,FContactMan,FTel,FPhone,FCityID,FDistrictID,"
                                           "FProvinceID from t_comCompany order by FID desc limit 1"));
        auto areaName = [this](const char *idField) {
            if (!qrycompany.Active() || qrycompany.IsEmpty())
                return QString();
            const QString id = VarAsStr(qrycompany.FieldByName(QLatin1String(idField)).Value());
            if (id.isEmpty() || OpenSQL(qryTool, QStringLiteral("select FName from t_comarea where FID=") + db::QuotedStr(id)) <= 0)
                return QString();
            return qryTool.FieldByName(QStringLiteral("FName")).AsString();
        };
        FProvinceName = areaName("FProvinceID");
        FCityName = areaName("FCityID");
        FDistrictName = areaName("FDistrictID");

        corvIniFile = OpenSettings();
        for (ui::GridBinder *b : {orderBinder, listBinder}) {
            QHash<QString, int> widths;
            corvIniFile->beginGroup(b->view()->objectName());
            for (const QString &name : corvIniFile->childKeys())
                widths.insert(name, corvIniFile->value(name).toInt());
            corvIniFile->endGroup();
            b->setUserColumnWidths(widths);
        }
        GPrintStyle = corvIniFile->value(QStringLiteral("taobao/PrintStyle"), 1).toInt();
        PN1->setChecked(GPrintStyle != 2 && GPrintStyle != 3);
        PN2->setChecked(GPrintStyle == 2);
        PN3->setChecked(GPrintStyle == 3);

        rzpg_top->setCurrentIndex(1);
        onTabChanged();   // the panel's height and the waybill bar, whatever the tab was

        const QString expName = corvIniFile->value(QStringLiteral("taobao/ExpName"), QStringLiteral("快递公司")).toString();
        edt_expAddNum->setValue(corvIniFile->value(QStringLiteral("Express/AddNum"), 1).toInt());
        const int at = edt_FExpressName->findText(expName);
        if (at >= 0)
            edt_FExpressName->setCurrentIndex(at);

        act_search();
        const QString gif = QDir(dm.HomeDir).filePath(QStringLiteral("loading.gif"));
        if (!QFile::exists(gif))
            throw std::runtime_error((QStringLiteral("loading.gif is missing in ") + dm.HomeDir).toStdString());
        loadingMovie = new QMovie(gif, QByteArray(), this);
        img_loading->setMovie(loadingMovie);
        loadingMovie->start();
        grdOrder->setAttribute(Qt::WA_AlwaysShowToolTips);
        startSyncSchedule();
    });
}

void TFBaseForm_TaobaoList::LoadExpressList()
{
    OpenSQL(qryExpress, ExpressListSQL());
    m_expressFilling = true;
    FillCombo(edt_FExpressName, QStringLiteral("FName"), qryExpress, QStringLiteral("快递公司"));
    m_expressFilling = false;
}

void TFBaseForm_TaobaoList::onTabChanged()
{
    // The waybill bar belongs to the trades waiting for shipment.
    const bool waiting = rzpg_top->currentIndex() == 1;
    gb_print->setVisible(waiting);
    act_designer->setVisible(waiting);
    act_EWaybill->setVisible(waiting);
    pnl_top->setFixedHeight(waiting ? 73 : 38);
    if (!InitType)
        act_search();
}

void TFBaseForm_TaobaoList::SetPrintStyle(int style)
{
    GPrintStyle = style;
    PN1->setChecked(style == 1);
    PN2->setChecked(style == 2);
    PN3->setChecked(style == 3);
    std::unique_ptr<QSettings> ini = OpenSettings();
    ini->setValue(QStringLiteral("taobao/PrintStyle"), style);
}

bool TFBaseForm_TaobaoList::event(QEvent *e)
{
    // Alt and a letter while the focus is in the workbench press the workbench's button of that
    // letter (查询(F)), not a menu of the window around it that has the same letter (文件(F)):
    // the key is claimed before the window's shortcuts see it, and the button is pressed.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->modifiers() == Qt::AltModifier) {
            const QKeySequence pressed(key->keyCombination());
            for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
                if (b->isVisible() && b->isEnabled() && QKeySequence::mnemonic(b->text()) == pressed) {
                    key->accept();
                    // The key press itself that follows goes nowhere: a box with the focus
                    // would take the letter as typed.
                    m_eatAltKey = key->key();
                    qApp->installEventFilter(this);
                    b->animateClick();
                    return true;
                }
            }
        }
    }
    return TFBaseForm::event(e);
}

void TFBaseForm_TaobaoList::closeEvent(QCloseEvent *e)
{
    if (Busy()) {
        e->ignore();
        return;
    }
    std::unique_ptr<QSettings> ini = corvIniFile ? std::move(corvIniFile) : OpenSettings();
    ini->setValue(QStringLiteral("taobao/ExpName"), edt_FExpressName->currentText());
    ini->setValue(QStringLiteral("Express/AddNum"), edt_expAddNum->value());
    ini->sync();
    TFBaseForm::closeEvent(e);
}

bool TFBaseForm_TaobaoList::qmClose()
{
    // Taobao calls are running: the window stays until they have ended. The user may stop them;
    // the window then closes by itself once they have.
    if (Busy()) {
        if (m_closeAfterRun)
            return false;
        QString what = m_runWhat;
        if (what.isEmpty())
            what = lbl_download->text().section(QStringLiteral("，"), 0, 0);
        if (ui::AskYesNo(what + QStringLiteral("，是否取消并关闭？"))) {
            m_closeAfterRun = true;
            CancelDownload();
        }
        return false;
    }
    return TFBaseForm::qmClose();
}

void TFBaseForm_TaobaoList::refreshSeller(const QString &nick)
{
    OpenSQL(qryshop, QStringLiteral("select nick as FName  from t_taouser where ifnull(nick,'')<>'' "));
    const QSignalBlocker block(cb_seller);
    FillCombo(cb_seller, QStringLiteral("FName"), qryshop, QStringLiteral("全部"));
    if (nick.isEmpty()) {
        cb_seller->setCurrentIndex(0);
    } else {
        const int at = cb_seller->findText(nick);
        if (at >= 0)
            cb_seller->setCurrentIndex(at);
    }
    GSeller = nick;
}

void TFBaseForm_TaobaoList::SetCursorFocus()
{
    if (Busy())
        return;
    ui::RunAction([this] {
        std::unique_ptr<QSettings> ini = OpenSettings();
        edt_expAddNum->setValue(ini->value(QStringLiteral("Express/AddNum"), 1).toInt());
        actrefresh();
        refreshSeller(cb_seller->currentIndex() > 0 ? cb_seller->currentText() : QString());
        const QString shown = edt_FExpressName->currentText();
        LoadExpressList();
        const int at = edt_FExpressName->findText(shown);
        edt_FExpressName->setCurrentIndex(at >= 0 ? at : 0);
    });
    setFocus();
}

void TFBaseForm_TaobaoList::actrefresh()
{
    ui::BusyCursor busy;
    struct ScrollOff {
        db::TUniQuery &q;
        ~ScrollOff() { q.SetAfterScrollEnabled(true); }
    } scrollOff{qryOrder};
    qryOrder.SetAfterScrollEnabled(false);
    if (qryOrder.Active()) {
        const QVariant fid = qryOrder.IsEmpty() ? QVariant() : qryOrder.FieldByName(QStringLiteral("FID")).Value();
        try {
            qryOrder.Refresh();
        } catch (const db::DbError &e) {
            AppendDailyLog(e.message());
        }
        if (fid.isValid())
            qryOrder.Locate(QStringLiteral("FID"), fid);
        if (qryOrder.IsEmpty())
            Btn_ExpEdit->setVisible(false);
    }
    qryOrder.SetAfterScrollEnabled(true);
    act_searchList();
    act_clearFieldValue();
}

void TFBaseForm_TaobaoList::act_search()
{
    // A range that ends before it starts finds nothing; say so rather than show an empty list.
    if (edt_date->currentText().trimmed() != QStringLiteral("全部") && edt_dateStart->date() > edt_dateEnd->date()) {
        ui::ShowInfo(QStringLiteral("开始日期不能晚于结束日期，请重新选择日期!"));
        return;
    }
    ui::BusyCursor busy;
    qryOrder.SetAfterScrollEnabled(false);
    struct Restore {
        TFBaseForm_TaobaoList *w;
        ~Restore()
        {
            w->qryOrder.SetAfterScrollEnabled(true);
            ui::RunAction([this] {
                w->act_searchList();
                w->act_clearFieldValue();
            });
        }
    } restore{this};
    TOrderSearchFilter f;
    f.tabCaption = rzpg_top->tabText(rzpg_top->currentIndex());
    f.dateText = edt_date->currentText();
    f.dateStart = edt_dateStart->date();
    f.dateEnd = edt_dateEnd->date();
    f.sellerIndex = cb_seller->currentIndex();
    f.sellerText = cb_seller->currentText();
    f.expnoText = cb_expno->currentText();
    f.printText = cb_Print->currentText();
    f.freeText = edt_tid->text();
    f.backslashInLike = hostDataModule().DBType != 1;
    // The conditions as the filter bar builds them, then the order the grid's titles chose. The
    // first rows show at once; the grid takes the rest in slices.
    const QString sql = BuildOrderSearchSQL(f) + OrderSortClause(m_sortField, m_sortDescending, hostDataModule().DBType == 1);
    // A read that failed found nothing out: the list keeps the orders it shows and says so,
    // rather than turn empty as if the shop had none.
    try {
        qryOrder.Replace(sql);
    } catch (const db::DbError &e) {
        AppendDailyLog(sql);
        ui::ShowOutcome(TOutcome::Fail(QStringLiteral("查询订单失败，列表中仍是上次查询到的订单。\n") + e.message(), TOutcome::Kind::Error));
    }
}

// On an empty list of a shop that has no trades yet, the first step is said on the list itself.
void TFBaseForm_TaobaoList::showFirstStep(bool listEmpty)
{
    const bool show = listEmpty && !AnyTradeStored(*hostDataModule().UniConnection1);
    if (!show) {
        if (m_firstStep)
            m_firstStep->hide();
        return;
    }
    if (!m_firstStep) {
        m_firstStep = new QLabel(QStringLiteral("还没有淘宝订单。\n\n第一步：点击工具栏的“订单下载”，登陆淘宝后下载订单；\n"
                                                "下载的订单按状态列在上面的页签里。"),
                                 grdOrder->viewport());
        m_firstStep->setObjectName(QStringLiteral("lbl_firstStep"));
        m_firstStep->setAlignment(Qt::AlignCenter);
        m_firstStep->setWordWrap(true);
        QFont f = m_firstStep->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        m_firstStep->setFont(f);
        m_firstStep->setStyleSheet(QStringLiteral("color: #505050;"));
        m_firstStep->setAttribute(Qt::WA_TransparentForMouseEvents);
        grdOrder->viewport()->installEventFilter(this);
    }
    m_firstStep->setGeometry(grdOrder->viewport()->rect());
    m_firstStep->show();
}

bool TFBaseForm_TaobaoList::eventFilter(QObject *watched, QEvent *e)
{
    if (m_eatAltKey && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        const auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == m_eatAltKey) {
            if (e->type() == QEvent::KeyRelease) {
                m_eatAltKey = 0;
                qApp->removeEventFilter(this);
            }
            return true;
        }
    }
    if (m_firstStep && watched == grdOrder->viewport() && e->type() == QEvent::Resize)
        m_firstStep->setGeometry(grdOrder->viewport()->rect());
    return TFBaseForm::eventFilter(watched, e);
}

void TFBaseForm_TaobaoList::act_searchList()
{
    if (InitType)
        return;
    const bool has = qryOrder.Active() && !qryOrder.IsEmpty();
    showFirstStep(qryOrder.Active() && qryOrder.IsEmpty());
    const QString tid = has ? qryOrder.FieldByName(QStringLiteral("tid")).AsString() : QString();
    qryOrderList.Close();
    OpenSQL(qryOrderList, BuildOrderListSQL(tid, has));
    if (!has)
        return;
    edt_expno->setText(qryOrder.FieldByName(QStringLiteral("FExpress_No")).AsString());
    ShowExpressPanel();
}

QList<QWidget *> TFBaseForm_TaobaoList::panelBoxes() const
{
    return m_ui.panelBoxes();
}

void TFBaseForm_TaobaoList::ShowExpressPanel()
{
    Btn_ExpEdit->setVisible(true);
    Btn_ExpEdit->setEnabled(true);
    Btn_ExpEdit->setText(QStringLiteral("修改"));
    SetExpressPanelReadOnly(true);   // a new trade is shown for viewing, never half-edited
    const bool has = qryOrder.Active() && !qryOrder.IsEmpty();
    // Each box stands for the order column named like the box without "edt_".
    for (QWidget *w : panelBoxes()) {
        const QString text = has ? VarAsStr(qryOrder.FieldByName(w->objectName().mid(4)).Value()) : QString();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(text);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->setPlainText(text);
    }
    edt_post_fee->setPlainText(has ? VarAsStr(qryOrder.FieldByName(QStringLiteral("post_fee")).Value()) : QString());
    edt_buyer_message->setPlainText(has ? VarAsStr(qryOrder.FieldByName(QStringLiteral("buyer_message")).Value()) : QString());
    edt_seller_memo->setPlainText(has ? VarAsStr(qryOrder.FieldByName(QStringLiteral("seller_memo")).Value()) : QString());
}

void TFBaseForm_TaobaoList::SetExpressPanelReadOnly(bool readOnly)
{
    for (QWidget *w : panelBoxes()) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(readOnly);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->setReadOnly(readOnly);
    }
}

void TFBaseForm_TaobaoList::act_clearFieldValue()
{
    if (qryOrder.Active() && !qryOrder.IsEmpty())
        return;
    // No trade, nothing to edit.
    Btn_ExpEdit->setEnabled(false);
    edt_expno->clear();
    for (QWidget *w : panelBoxes()) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->clear();
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->clear();
    }
    for (QPlainTextEdit *m : {edt_post_fee, edt_buyer_message, edt_seller_memo})
        m->clear();
}

void TFBaseForm_TaobaoList::ApplyDateRange()
{
    QDateTime start = edt_dateStart->dateTime(), end = edt_dateEnd->dateTime();
    if (::ApplyDateRange(edt_date->currentText(), ui::Now(), start, end)) {
        const QSignalBlocker b1(edt_dateEnd), b2(edt_dateStart);
        edt_dateEnd->setDateTime(end);
        edt_dateStart->setDateTime(start);
    }
}

void TFBaseForm_TaobaoList::act_IsSelecCount()
{
    if (orderBinder->selectedCount() == 0) {
        ui::ShowInfo(QStringLiteral("请选择记录!"));
        throw ui::Abort{};
    }
}

void TFBaseForm_TaobaoList::act_validatExpress()
{
    if (!VarAsStr(qryOrder.FieldByName(QStringLiteral("FExpress_Name")).Value()).isEmpty())
        return;
    // The first item is "快递公司"; the type-ahead narrows the list, so the text tells, not the index.
    const QString picked = edt_FExpressName->currentText().trimmed();
    if (picked.isEmpty() || picked == QStringLiteral("快递公司")) {
        ui::ShowInfo(QStringLiteral("请选择快递公司!"));
        edt_FExpressName->setFocus();
        throw ui::Abort{};
    }
    const int name = qryExpress.FieldIndex(QStringLiteral("FName"));
    for (int r = 0; name >= 0 && r < qryExpress.RecordCount(); ++r)
        if (qryExpress.RowValue(r, name).toString().compare(picked, Qt::CaseInsensitive) == 0)
            return;
    ui::ShowInfo(QStringLiteral("快递公司填写有误!"));
    throw ui::Abort{};
}

void TFBaseForm_TaobaoList::act_EditEpress()
{
    if (qryOrder.FieldByName(QStringLiteral("FIsMoreSend")).AsString() != QLatin1String("1"))
        return;
    QString recordId;
    if (OpenSQL(qryTool, QStringLiteral("select * from t_express where FFromType=2 and FFromNo=") +
                             db::QuotedStr(qryOrder.FieldByName(QStringLiteral("FExpress_BillNo")).AsString())) > 0)
        recordId = qryTool.FieldByName(QStringLiteral("FID")).AsString();
    else
        act_validatExpress();
    if (ui::AskYesNo(QStringLiteral("该订单是合并发货,只能在快递单修改\n\r是否链接到快递单?"))) {
        if (recordId.isEmpty()) {
            TExpressSender sender;
            if (qrycompany.Active() && !qrycompany.IsEmpty()) {
                sender.FContactMan = qrycompany.FieldByName(QStringLiteral("FContactMan")).AsString();
                sender.FName = qrycompany.FieldByName(QStringLiteral("FName")).AsString();
                sender.Faddress = qrycompany.FieldByName(QStringLiteral("Faddress")).AsString();
                sender.FPostCode = qrycompany.FieldByName(QStringLiteral("FPostCode")).AsString();
                sender.FTel = qrycompany.FieldByName(QStringLiteral("FTel")).AsString();
                sender.FPhone = qrycompany.FieldByName(QStringLiteral("FPhone")).AsString();
            }
            recordId = CreateExpressRecords(HostDesk(), QStringLiteral("select * from t_taoorderform where FID=") +
                                                db::QuotedStr(qryOrder.FieldByName(QStringLiteral("FID")).AsString()),
                                            QStringLiteral("2"), edt_FExpressName->currentText(), sender,
                                            edt_expno->text());
        }
        host::SendToHost(int(FMainHandle), host::REQ_OPEN_EXPRESS, QStringLiteral("FFormID=") + recordId);
    }
    throw ui::Abort{};
}

void TFBaseForm_TaobaoList::btn_saveClick()
{
    act_IsSelecCount();
    act_EditEpress();
    act_validatExpress();
    const QString number = edt_expno->text().trimmed();
    edt_expno->setText(number);
    if (number.isEmpty()) {
        ui::ShowInfo(QStringLiteral("请填写快递单号!"));
        return;
    }
    // A number the courier's pattern refuses is refused here in the words of a save (the check
    // below would speak of a shipment), before anything is asked or written.
    const QString orderCompany = qryOrder.FieldByName(QStringLiteral("FExpress_Name")).AsString();
    const QString company = orderCompany.trimmed().isEmpty() ? edt_FExpressName->currentText() : orderCompany;
    if (OpenSQL(qryTool, QStringLiteral("select reg_mail_no from t_taologisticscompany where name=") + db::QuotedStr(company)) > 0) {
        const QString pattern = VarAsStr(qryTool.FieldByName(QStringLiteral("reg_mail_no")).Value()).trimmed();
        bool refused = false;
        try {
            refused = !pattern.isEmpty() && !MatchWaybillPattern(pattern, number);
        } catch (const WaybillPatternError &) {
            // the save's own check names the company and its broken pattern
        }
        if (refused) {
            ui::ShowInfo(QStringLiteral("订单号:") + qryOrder.FieldByName(QStringLiteral("tid")).AsString()
                         + QStringLiteral(" 快递单号与") + company + QStringLiteral("的单号规则不符,未保存!"));
            edt_expno->setFocus();
            return;
        }
    }
    // SaveOrderWaybillNo writes the log line of the change itself; its question and messages
    // are shown here, after the busy cursor.
    TOutcome saved;
    {
        ui::BusyCursor busy;
        saved = SaveOrderWaybillNo(*host::cvDMBase()->UniConnection1, qryOrder.FieldByName(QStringLiteral("FID")).AsInteger(),
                                   qryOrder.FieldByName(QStringLiteral("tid")).AsString(),
                                   qryOrder.FieldByName(QStringLiteral("FExpress_Name")).AsString(),
                                   edt_FExpressName->currentText(), number);
    }
    if (!ui::ShowOutcome(saved).done())
        return;
    actrefresh();
}

void TFBaseForm_TaobaoList::act_islogin()
{
    if (!GIsLogin)
        act_LoginTaobao();
    if (!GIsLogin)
        throw ui::Abort{};
}

bool TFBaseForm_TaobaoList::RunLogin()
{
    // The login's own calls make the window busy: nothing may close it under the login window.
    setBusy(true, QStringLiteral("正在登陆淘宝"));
    struct Done {
        QPointer<TFBaseForm_TaobaoList> w;
        ~Done()
        {
            if (w)
                w->setBusy(false);
        }
    } done{this};
    if (loginRunner) {
        loginRunner(*this);
    } else {
        TFBaseForm_Taobao_Login login(QApplication::activeWindow());
        QPointer<TFBaseForm_TaobaoList> self(this);
        login.onSellerStored = [self](const QString &nick) {
            if (self)
                self->refreshSeller(nick);
        };
        ui::ExecModal(login);
    }
    return GIsLogin;
}

void TFBaseForm_TaobaoList::act_LoginTaobao()
{
    if (!RunLogin())
        return;
    act_DownOrder_->setEnabled(true);
    act_OtherDownOrder_->setEnabled(true);
    ui::BusyCursor busy;
    pnl_download->show();
    struct Hide {
        QWidget *p;
        ~Hide() { p->hide(); }
    } hide{pnl_download};
    act_DownOrder();
    act_search();
}

void TFBaseForm_TaobaoList::act_DownOrder()
{
    act_islogin();
    OpenSQL(qryTool, QStringLiteral("select * from t_TaoUser where User_ID =") + db::QuotedStr(GTaoUserID));
    const QString last = qryTool.Active() && !qryTool.IsEmpty() ? VarAsStr(qryTool.FieldByName(QStringLiteral("Last_GetDate")).Value()).trimmed()
                                                                 : QString();
    const QDateTime now = ui::Now();
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString start = last.isEmpty() ? now.addMonths(-3).toString(fmt) : last;
    const QString end = now.toString(fmt);
    if (start > end) {
        ui::ShowInfo(QStringLiteral("您检查操作系统时间是否正确！"));
        return;
    }
    // The download itself is the user's choice in the download dialog.
    actrefresh();
}

void TFBaseForm_TaobaoList::act_OtherDownOrder()
{
    if (m_busy)
        return;
    act_islogin();
    TFBaseForm_TaobaoList_OrderFilter dlg(this);
    dlg.Seller = cb_seller->currentText();
    dlg.qryshop = &qryshop;
    if (ui::ExecModal(dlg) != QDialog::Accepted)
        return;
    // The download, the list and the logistics companies are one run: one client, and the
    // window busy until the last call has ended.
    setBusy(true, QStringLiteral("正在下载淘宝订单"));
    struct Done {
        QPointer<TFBaseForm_TaobaoList> w;
        ~Done()
        {
            if (w)
                w->setBusy(false);
        }
    } done{this};
    bool ok = false;
    {
        // Whatever ends the download (an error, a lost connection, a cancel), the pages stored
        // so far are listed.
        struct RefreshAfter {
            QPointer<TFBaseForm_TaobaoList> w;
            ~RefreshAfter()
            {
                if (w)
                    ui::RunAction([this] { w->actrefresh(); });
            }
        } refresh{this};
        ok = DownloadTrades(dlg.Status_Type, dlg.start_created, dlg.end_created);
    }
    if (ok && !m_closeAfterRun)
        RefreshLogisticsCompanies();
}

TTopAnswer TFBaseForm_TaobaoList::callTop(const QString &method, const QStringList &items)
{
    QPointer<TFBaseForm_TaobaoList> self(this);
    setBusy(true);
    struct Done {
        QPointer<TFBaseForm_TaobaoList> w;
        ~Done()
        {
            if (w)
                w->setBusy(false);
        }
    } done{this};
    // The run outlives the window if the window is asked to go while the call is on its way.
    const std::shared_ptr<TTaobaoCalls> calls = m_calls;
    TTopAnswer answer;
    try {
        answer = calls->Call(method, items);
    } catch (const TTopSessionError &) {
        if (!self)
            throw ui::Abort{};
        throw;
    }
    if (!self)
        throw ui::Abort{};
    return answer;
}

bool TFBaseForm_TaobaoList::loginAgain(const TTopAnswer &refused)
{
    // The seller's authorisation is gone (expired, revoked): say so, log in again and make the
    // same call with the new token, so that the run goes on where it was.
    // The remembered token stays until a new login replaces it: the login window starts with
    // 记住登陆 ticked, and cron is told to log in again rather than that there is no token.
    QPointer<TFBaseForm_TaobaoList> self(this);
    if (m_closeAfterRun)
        return false;   // the window is going: no login now
    ui::ShowInfo(SessionErrorText(refused));
    if (!self)
        throw ui::Abort{};
    if (!RunLogin() || !self)
        throw TTopSessionError(QStringLiteral("淘宝授权已过期，未重新登陆，操作已停止。"));
    return true;
}

void TFBaseForm_TaobaoList::CancelDownload()
{
    if (m_calls)
        m_calls->Cancel();
}

void TFBaseForm_TaobaoList::setBusy(bool busy, const QString &what)
{
    if (busy) {
        if (m_busyDepth++ == 0) {
            m_calls = std::make_shared<TTaobaoCalls>(hostDataModule().Settings.taobao, TCallWait::OffThread);
            if (topCall)
                m_calls->SetTransport(topCall);
            m_calls->SetSessionHandler([self = QPointer<TFBaseForm_TaobaoList>(this)](const TTopAnswer &refused) {
                if (!self)
                    throw ui::Abort{};
                return self->loginAgain(refused);
            });
            m_runWhat = what;
        } else if (m_runWhat.isEmpty()) {
            m_runWhat = what;
        }
    } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
        m_calls.reset();
        m_runWhat.clear();
    }
    m_busy = m_busyDepth > 0;
    // No second action while Taobao calls run; the cancel button stays live.
    ToolBar1->setEnabled(!m_busy);
    pnl_top->setEnabled(!m_busy);
    rzpg_top->setEnabled(!m_busy);
    gb_Express->setEnabled(!m_busy);
    if (!m_busy && m_closeAfterRun)
        closeWhenIdle();
}

void TFBaseForm_TaobaoList::closeWhenIdle()
{
    // The close goes through the host like 退出, once the action that ran the calls has
    // returned to the event loop: not while a message box of it is open.
    QTimer::singleShot(100, this, [this] {
        if (Busy() || QApplication::activeModalWidget()) {
            closeWhenIdle();
            return;
        }
        host::PostHostMessage(int(FMainHandle), host::MSG_CLOSE_WORKBENCH, 3023, 0);
    });
}

void TFBaseForm_TaobaoList::showDownloadProgress(const TDownloadProgress &p)
{
    lbl_progress->setText(QStringLiteral("第 %1 / %2 页").arg(p.page).arg(p.pages));
}

bool TFBaseForm_TaobaoList::DownloadTrades(const QString &status, const QString &start, const QString &end)
{
    QPointer<TFBaseForm_TaobaoList> self(this);
    setBusy(true, QStringLiteral("正在下载淘宝订单"));
    lbl_download->setText(QStringLiteral("正在下载淘宝订单，请稍等......"));
    lbl_progress->setText(QStringLiteral("第 1 页"));
    btn_cancelDownload->setEnabled(true);
    pnl_download->adjustSize();
    pnl_download->move((width() - pnl_download->width()) / 2, (height() - pnl_download->height()) / 3);
    pnl_download->raise();
    pnl_download->show();
    struct Done {
        QPointer<TFBaseForm_TaobaoList> w;
        ~Done()
        {
            if (!w)
                return;
            w->pnl_download->hide();
            w->setBusy(false);
        }
    } done{this};
    GMsg.clear();
    // The pages go through the run's calls; the run outlives the window if it is asked to go.
    const std::shared_ptr<TTaobaoCalls> calls = m_calls;
    calls->SetProgressHook([this, self](int, int, const QString &) {
        if (!self)
            throw ui::Abort{};
        showDownloadProgress(m_calls->DownloadProgress());
    });
    struct Unhook {
        std::shared_ptr<TTaobaoCalls> calls;
        ~Unhook() { calls->SetProgressHook({}); }
    } unhook{calls};
    const TDownloadProgress &last = calls->DownloadProgress();
    // What the user reads after the download ended early; nothing while the window is closing.
    auto tell = [this](const QString &text, bool error) {
        pnl_download->hide();
        if (m_closeAfterRun)
            return;
        if (error)
            ui::ShowError(text);
        else
            ui::ShowInfo(text);
    };
    try {
        const TDownloadResult r =
            ::DownloadTrades(*calls, *hostDataModule().UniConnection1, hostDataModule().DBType == 1, status, start, end);
        GMsg = r.Message();
        if (r.cancelled)
            GMsg += QStringLiteral("\n\r已取消，其余页未下载");
    } catch (const TDownloadError &e) {
        if (self)
            tell(e.message(), false);
        return false;
    } catch (const TTopSessionError &e) {
        if (self)
            tell(e.message(), false);
        return false;
    } catch (const net::HttpError &e) {
        if (!self)
            throw ui::Abort{};
        if (e.cancelled())
            tell(QStringLiteral("下载订单%1条\n\r已取消，其余页未下载").arg(last.stored), false);
        else
            tell(QStringLiteral("第 %1 页下载订单失败,之前的页已保存:%2").arg(last.page + 1).arg(QString::fromUtf8(e.what())), true);
        return false;
    }
    if (!self)
        throw ui::Abort{};
    tell(GMsg, false);
    return true;
}

void TFBaseForm_TaobaoList::RefreshLogisticsCompanies()
{
    QString message;
    try {
        message = ::RefreshLogisticsCompanies(*hostDataModule().UniConnection1, GDbFun,
                                              [this](const QString &m, const QStringList &items) { return callTop(m, items); });
    } catch (const net::HttpError &e) {
        if (e.cancelled())
            return;   // stopped by the user: the cache stays as it was
        throw;
    }
    // The picker lists the companies just stored (the first download of a new home brings them
    // all), keeping the one shown.
    const QString shown = edt_FExpressName->currentText();
    LoadExpressList();
    const int at = edt_FExpressName->findText(shown);
    edt_FExpressName->setCurrentIndex(at >= 0 ? at : 0);
    if (!message.isEmpty())
        ui::ShowInfo(message);
}

// The scheduled sync ---------------------------------------------------------------------------

void TFBaseForm_TaobaoList::startSyncSchedule()
{
    const std::unique_ptr<QSettings> ini = OpenSettings();
    m_sync.SetMinutes(ini->value(QStringLiteral("taobao/SyncMinutes"), kDefaultSyncMinutes).toInt());
    m_tradesStamp = readTradesStamp();
    m_nextStampCheck = ui::Now().addSecs(kStampCheckSecs);
    if (!syncTimer) {
        syncTimer = new QTimer(this);
        syncTimer->setObjectName(QStringLiteral("syncTimer"));
        syncTimer->setInterval(1000);
        connect(syncTimer, &QTimer::timeout, this, [this] { ui::RunAction([this] { syncTick(); }); });
        connect(btn_syncNow, &QPushButton::clicked, this, [this] { ui::RunAction([this] { startSync(true); }); });
    }
    syncTimer->start();
    showSyncStatus();
}

bool TFBaseForm_TaobaoList::userEditing() const
{
    // The receiver panel open for editing, or a waybill number being typed: a refresh would put
    // the stored values back over the user's.
    return Btn_ExpEdit->text() != QStringLiteral("修改") || edt_expno->hasFocus() || edt_FExpressName->hasFocus();
}

void TFBaseForm_TaobaoList::syncTick()
{
    // Nothing starts under a run of the window's own, a question or a modal window.
    if (InitType || Busy() || QApplication::activeModalWidget())
        return;
    if (m_sync.WaitingForLogin() && GIsLogin)
        m_sync.LoggedIn();
    if (m_sync.Due() && GIsLogin) {
        startSync(false);
        return;
    }
    if (m_sync.Running())
        return;
    // The cheap look whether another process (cron, another desk) stored trades meanwhile.
    const QDateTime now = ui::Now();
    if (now >= m_nextStampCheck) {
        m_nextStampCheck = now.addSecs(kStampCheckSecs);
        const QString stamp = readTradesStamp();
        if (!stamp.isEmpty() && stamp != m_tradesStamp)
            m_refreshPending = true;
    }
    if (m_refreshPending)
        refreshStoredTrades();
}

void TFBaseForm_TaobaoList::startSync(bool asked)
{
    if (m_sync.Running() || Busy())
        return;   // one sync at a time; the one running shows in the status
    if (!GIsLogin) {
        if (!asked)
            return;
        act_islogin();   // 立即同步 without a login: the login window first
        m_sync.LoggedIn();
    }
    if (!m_sync.Begin())
        return;
    const host::TcvDMBase &dm = hostDataModule();
    const db::ConnectionParams params = dm.UniConnection1->Params();
    const host::TaobaoAppSettings settings = dm.Settings.taobao;
    const QString token = GTopSession, seller = GTaoNick;
    const auto transport = topCall;
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto turn = std::make_shared<TSyncTurn>();
    m_syncCancel = cancel;
    m_syncThread = QThread::create([=] { *turn = RunSyncTurn(params, settings, token, seller, transport, cancel.get()); });
    connect(m_syncThread, &QThread::finished, this, [this, turn] {
        QThread *done = m_syncThread;
        m_syncThread = nullptr;
        done->wait();
        delete done;
        ui::RunAction([this, turn] { syncEnded(*turn); });
    });
    showSyncStatus();
    m_syncThread->start();
}

void TFBaseForm_TaobaoList::syncEnded(const TSyncTurn &turn)
{
    m_sync.End(turn);
    showSyncStatus();
    if (turn.kind == TSyncTurn::Kind::Failed || turn.kind == TSyncTurn::Kind::LoginNeeded) {
        // Said in the status line and the day's log once; the next turn tries again.
        if (turn.text != m_lastSyncFailure)
            AppendDailyLog(QStringLiteral("同步订单失败:") + turn.text);
        m_lastSyncFailure = turn.text;
    } else {
        m_lastSyncFailure.clear();
    }
    if (turn.kind == TSyncTurn::Kind::LoginNeeded) {
        GIsLogin = false;
        // The login once; a turn after it runs at once. Closed without a login, the status says
        // what to do and the turns wait for 淘宝登陆.
        if (m_sync.TakeLoginRequest() && !Busy() && RunLogin()) {
            m_sync.LoggedIn();
            startSync(false);
        }
        return;
    }
    if (turn.kind == TSyncTurn::Kind::Done && turn.stored > 0)
        m_refreshPending = true;
    if (!m_refreshPending) {
        const QString stamp = readTradesStamp();
        m_refreshPending = !stamp.isEmpty() && stamp != m_tradesStamp;
    }
    if (m_refreshPending)
        refreshStoredTrades();
}

void TFBaseForm_TaobaoList::refreshStoredTrades()
{
    if (Busy() || userEditing() || QApplication::activeModalWidget() || !qryOrder.Active())
        return;   // the next tick tries again
    m_refreshPending = false;
    m_tradesStamp = readTradesStamp();
    actrefresh();
}

QString TFBaseForm_TaobaoList::readTradesStamp()
{
    // A look that failed is no change: it goes to the day's log (once while it keeps failing),
    // never into a message box at every tick.
    try {
        QString stamp = TradesStamp(*hostDataModule().UniConnection1);
        m_stampFailure.clear();
        return stamp;
    } catch (const db::DbError &e) {
        if (e.message() != m_stampFailure)
            AppendDailyLog(QStringLiteral("读取订单变化失败:") + e.message());
        m_stampFailure = e.message();
        return QString();
    }
}

void TFBaseForm_TaobaoList::showSyncStatus()
{
    const QString text = m_sync.StatusText();
    lbl_sync->setText(text);
    const QString detail = m_sync.StatusDetail();
    lbl_sync->setToolTip(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
    lbl_sync->setStyleSheet(m_sync.StatusIsFailure() ? QStringLiteral("color: #c00000;") : QString());
}
