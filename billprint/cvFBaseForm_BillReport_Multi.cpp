/*
 * Bill print window: loads the template for the bill kind and paper size, fills in the shop's
 * details and a footer mark, opens the data, and previews or prints the report. ShowBillReport
 * sets the F-fields and either runs the window modally for a preview or, for printing, calls
 * FormShow without showing it. FormShow calls Load, then prints the single report or loops over
 * FMultiBillID with the second report and query. A single-shot timer ends the window after
 * printing or a failed load. A template that no longer loads can be restored from the BillBak copy
 * the designer keeps.
 */
#include "billprint/cvFBaseForm_BillReport_Multi.h"

#include "billprint/cvFBaseForm_BillReport_Designer.h"
#include "common/cvPublicFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/report/GRPrintViewer.h"
#include "platform/ui/Action.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kBrandName = QStringLiteral("BrandMark");
const QString kMissing = QStringLiteral("打印文件不存在,请检查");
} // namespace

// Adds a small static text to the page footer, right-aligned: its left edge is the printable width
// minus its own width. For example, paper 21 with margins 1 and 1 gives left 21-1-1-2 = 17.
void AddBrandFooter(report::TGridppReport &r)
{
    report::TReportSection *footer = r.InsertPageFooter();
    // The multi-print report initialises before every bill; one mark is enough.
    if (footer->ControlByName(kBrandName))
        return;
    report::TReportControl *mark = footer->AddControl(report::ControlKind::StaticText);
    mark->name = kBrandName;
    mark->SetText(QStringLiteral("[Corvane软件]"));
    mark->textColor = Qt::black;
    mark->width = 2.0;
    mark->height = 0.4;
    mark->top = 0;
    mark->font.size = 9;
    mark->left = r.DesignPaperWidth() - r.DesignLeftMargin() - r.DesignRightMargin() - mark->width;
}

// Both queries use the data module's connection. qryReportMain feeds GridppReportMain for the
// preview and single print; qryReport_Mutil feeds GridppReportMutil for the print loop.
TFBaseForm_BillReport_Mulit::TFBaseForm_BillReport_Mulit(QWidget *owner)
    : QDialog(owner), qryReportMain(host::cvDMBase()->UniConnection1), qryReport_Mutil(host::cvDMBase()->UniConnection1)
{
    setObjectName(QStringLiteral("TFBaseForm_BillReport_Mulit"));
    resize(1000, 720);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto add = [this](const char *name, const QString &caption, QStyle::StandardPixmap icon) {
        QAction *a = ToolBar1->addAction(style()->standardIcon(icon), caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    act_Print = add("act_Print", QStringLiteral("打印"), QStyle::SP_DialogSaveButton);
    act_PageSet = add("act_PageSet", QStringLiteral("页面设置"), QStyle::SP_FileDialogDetailedView);
    act_ZoomIn = add("act_ZoomIn", QStringLiteral("放大"), QStyle::SP_ArrowUp);
    act_ZoomOut = add("act_ZoomOut", QStringLiteral("缩小"), QStyle::SP_ArrowDown);
    act_ZoomToHeight = add("act_ZoomToHeight", QStringLiteral("适应高度"), QStyle::SP_TitleBarMaxButton);
    act_ZoomToWidth = add("act_ZoomToWidth", QStringLiteral("适应宽度"), QStyle::SP_TitleBarMaxButton);
    act_TemplateSet = add("act_TemplateSet", QStringLiteral("模板设计"), QStyle::SP_FileDialogContentsView);
    act_ExportPdf = add("act_ExportPdf", QStringLiteral("导出PDF"), QStyle::SP_DriveFDIcon);
    act_Close = add("act_Close", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    // The two fit-to actions are created and wired, but hidden.
    act_ZoomToHeight->setVisible(false);
    act_ZoomToWidth->setVisible(false);
    lay->addWidget(ToolBar1);

    pnl_Company = new QWidget(this);
    pnl_Company->setObjectName(QStringLiteral("pnl_Company"));
    pnl_Company->setAutoFillBackground(true);
    QPalette pal = pnl_Company->palette();
    pal.setColor(QPalette::Window, QColor(255, 250, 214));
    pnl_Company->setPalette(pal);
    auto *pl = new QHBoxLayout(pnl_Company);
    pl->setContentsMargins(8, 4, 8, 4);
    lbl_CompanyHint = new QLabel(QStringLiteral("提示：报表未能显示公司名称、联系地址、电话，如果需要请先设置公司信息数据。设置完成后需要重新刷新报表才生效"),
                                 pnl_Company);
    lbl_CompanyHint->setWordWrap(true);
    cxButton1 = new QPushButton(QStringLiteral("马上设置公司信息"), pnl_Company);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton2 = new QPushButton(QStringLiteral("刷新生效"), pnl_Company);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    pl->addWidget(lbl_CompanyHint, 1);
    pl->addWidget(cxButton1);
    pl->addWidget(cxButton2);
    // Hidden until ReadCompany finds the shop record incomplete.
    pnl_Company->hide();
    lay->addWidget(pnl_Company);

    GRPrintViewerMain = new report::TGRPrintViewer(this);
    GRPrintViewerMain->setObjectName(QStringLiteral("GRPrintViewerMain"));
    lay->addWidget(GRPrintViewerMain, 1);

    // Starting this timer ends the dialog with reject from the event loop 1 ms later; FormShow
    // starts it after printing or after a failed load.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &QDialog::reject);

    GridppReportMain.SetQuery(&qryReportMain);
    GridppReportMutil.SetQuery(&qryReport_Mutil);
    // The loop report calls this before each bill, where the footer mark and shop parameters are
    // set again.
    GridppReportMutil.OnInitialize = [this] { GridppReportMutilInitialize(); };

    auto wire = [](QAction *a, std::function<void()> f) {
        QObject::connect(a, &QAction::triggered, a, [f] { ui::RunAction(f); });
    };
    wire(act_Print, [this] { GRPrintViewerMain->Print(true); });
    wire(act_PageSet, [this] {
        // The preview is redrawn only when PrinterSetup returns true.
        if (GridppReportMain.PrinterSetup())
            GRPrintViewerMain->Refresh();
    });
    wire(act_ZoomIn, [this] { GRPrintViewerMain->ZoomIn(); });
    wire(act_ZoomOut, [this] { GRPrintViewerMain->ZoomOut(); });
    wire(act_ZoomToHeight, [this] { GRPrintViewerMain->ZoomToHeight(); });
    wire(act_ZoomToWidth, [this] { GRPrintViewerMain->ZoomToWidth(); });
    wire(act_TemplateSet, [this] { act_TemplateSetExecute(); });
    wire(act_ExportPdf, [this] { act_ExportPdfExecute(); });
    wire(act_Close, [this] { reject(); });
    connect(cxButton1, &QPushButton::clicked, this, [this] { ui::RunAction([this] { cxButton1Click(); }); });
    connect(cxButton2, &QPushButton::clicked, this, [this] { ui::RunAction([this] { cxButton2Click(); }); });
    connect(GRPrintViewerMain, &report::TGRPrintViewer::closeButtonClicked, this, &QDialog::reject);
}

// Detaches the viewer from the report and the reports from their queries before the members are
// destroyed.
TFBaseForm_BillReport_Mulit::~TFBaseForm_BillReport_Mulit()
{
    GRPrintViewerMain->SetReport(nullptr);
    GridppReportMain.SetQuery(nullptr);
    GridppReportMutil.SetQuery(nullptr);
}

// Both reports get the same PDF target, so single and loop printing both write to the file.
void TFBaseForm_BillReport_Mulit::SetPrintToFile(const QString &pdfPath)
{
    GridppReportMain.SetPrintToFile(pdfPath);
    GridppReportMutil.SetPrintToFile(pdfPath);
}

void TFBaseForm_BillReport_Mulit::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    // After the window is on screen, so that a print dialog has its parent.
    QTimer::singleShot(0, this, [this] { ui::RunAction([this] { FormShow(); }); });
}

void TFBaseForm_BillReport_Mulit::FormShow()
{
    const host::TcvDMBase &dm = *host::cvDMBase();
    host::SendHostMessage(FMainHandle, host::MSG_REPORT_SHOWN, 0, 0);
    // Takes the host's work area, 3 pixels lower and 3 pixels shorter.
    if (!dm.WorkArea.isEmpty())
        setGeometry(dm.WorkArea.left(), dm.WorkArea.top() + 3, dm.WorkArea.width(), dm.WorkArea.height() - 3);
    // A failed load has already shown its message, so the window just closes.
    if (!Load()) {
        Timer1->start();
        return;
    }
    // FPrintOrPreview 1 prints and then closes; any other value leaves the loaded preview open.
    if (FPrintOrPreview == 1) {
        if (FMultiPrint)
            MultiPrint();
        else
            GRPrintViewerMain->Print(true);
        Timer1->start();
    }
}

// Resolves the name and the path under the reports folder's "Bill/" and loads into
// GridppReportMain. Broken means the file exists but would not load. Only a loaded template
// receives the shop parameters.
TFBaseForm_BillReport_Mulit::TemplateLoad TFBaseForm_BillReport_Mulit::LoadTemplate()
{
    FTemplaceFileName = BillTemplateName(FBillTypeID, FBillList, FPrintStyle);
    FTemplaceDirFileName = ReportDir() + QStringLiteral("Bill/") + FTemplaceFileName;
    // The empty name is tested first because the path would then be the Bill folder itself.
    if (FTemplaceFileName.isEmpty() || !QFile::exists(FTemplaceDirFileName))
        return TemplateLoad::Missing;
    if (!GridppReportMain.LoadFromFile(FTemplaceDirFileName))
        return TemplateLoad::Broken;
    FillCompany(GridppReportMain);
    return TemplateLoad::Loaded;
}

// Only a broken template is offered a restore. If BillBak has a copy and the user agrees, the file
// is replaced by the backup and loaded once more; a second failure returns false without a
// message.
bool TFBaseForm_BillReport_Mulit::LoadOrRestoreTemplate()
{
    switch (LoadTemplate()) {
    case TemplateLoad::Loaded: return true;
    case TemplateLoad::Missing: ui::ShowInfo(kMissing); return false;
    case TemplateLoad::Broken: break;
    }
    const QString backup = ReportDir() + QStringLiteral("BillBak/") + FTemplaceFileName;
    if (!QFile::exists(backup)) {
        ui::ShowInfo(QStringLiteral("加载打印文件错误,请检查"));
        return false;
    }
    if (!ui::dialogs().question(QStringLiteral("加载打印文件错误，是否恢复系统默认的打印文件?"), QStringLiteral("警告")))
        return false;
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(FTemplaceDirFileName);
    QFile::copy(backup, FTemplaceDirFileName);
    switch (LoadTemplate()) {
    case TemplateLoad::Loaded: return true;
    case TemplateLoad::Missing: ui::ShowInfo(kMissing); return false;
    case TemplateLoad::Broken: return false;
    }
    return false;
}

// The order matters. The caption is set before the template so FillCompany's Title parameter picks
// it up, and the shop is read first so FillCompany has its values. The viewer is stopped first and
// started again only after the data opened, so a failed reload leaves it stopped.
bool TFBaseForm_BillReport_Mulit::Load()
{
    GRPrintViewerMain->Stop();
    setWindowTitle(BillCaption(FBillTypeID, FBillList));
    ReadCompany();
    if (!LoadOrRestoreTemplate())
        return false;
    AddBrandFooter(GridppReportMain);
    if (!OpenData()) {
        ui::ShowInfo(QStringLiteral("加载数据发生错误,请检查"));
        return false;
    }
    GRPrintViewerMain->SetReport(&GridppReportMain);
    GRPrintViewerMain->AddToolbarControl(report::vcPageNavigator);
    GRPrintViewerMain->AddToolbarControl(report::vcZoomBox);
    GRPrintViewerMain->UpdateToolbar();
    GRPrintViewerMain->Start();
    return true;
}

void TFBaseForm_BillReport_Mulit::ReadCompany()
{
    const TShopData shop = ReadShopData();
    CompanyName = shop.name;
    CompanyTel = shop.tel;
    CompanyAddr = shop.addr;
    // The hint stays exactly while something of the shop is missing from the report.
    pnl_Company->setVisible(!shop.Complete());
}

// Sets the Title, CompanyName and CompanyAddr parameters; CompanyAddr gets the labelled line from
// AddressLine. Where the template has StaticBoxAddr, its width becomes the paper width less 5.5,
// so 21 gives 15.5.
void TFBaseForm_BillReport_Mulit::FillCompany(report::TGridppReport &r)
{
    const TShopData shop{CompanyName, CompanyTel, CompanyAddr};
    r.SetParameterValue(QStringLiteral("Title"), windowTitle());
    r.SetParameterValue(QStringLiteral("CompanyName"), CompanyName);
    r.SetParameterValue(QStringLiteral("CompanyAddr"), shop.AddressLine());
    if (report::TReportControl *addr = r.ControlByName(QStringLiteral("StaticBoxAddr")))
        addr->SetWidth(r.DesignPaperWidth() - 5.5);
}

// FSQL takes the new query only after it opened. A DbError leaves qryReportMain closed and FSQL as
// it was.
bool TFBaseForm_BillReport_Mulit::OpenData()
{
    const QString sql = BillReportSQL(FBillTypeID, FBillList, FBillID, FMultiBillID, FSQL);
    try {
        qryReportMain.Close();
        qryReportMain.SetSQL(sql);
        qryReportMain.Open();
    } catch (const db::DbError &) {
        return false;
    }
    FSQL = sql;
    return true;
}

// Reloads the template into both reports; a broken file makes the loop report's load fail and
// returns without a message. Each id is trimmed and parsed into FBillID and gets its own query
// before one print pass, so FBillID ends at the last id. Once the loop has begun, the guard's
// destructor ends it on every exit, including when a query throws.
void TFBaseForm_BillReport_Mulit::MultiPrint()
{
    if (LoadTemplate() == TemplateLoad::Missing) {
        ui::ShowInfo(kMissing);
        return;
    }
    if (!GridppReportMutil.LoadFromFile(FTemplaceDirFileName))
        return;
    const QStringList ids = FMultiBillID;
    if (!GridppReportMutil.LoopPrintBegin(true))
        return;
    struct EndLoop {
        report::TGridppReport &r;
        ~EndLoop() { r.LoopPrintEnd(); }
    } endLoop{GridppReportMutil};
    for (const QString &id : ids) {
        FBillID = id.trimmed().toInt();
        qryReport_Mutil.Close();
        qryReport_Mutil.SetSQL(BillReportSQL(FBillTypeID, FBillList, FBillID, FMultiBillID, FSQL));
        qryReport_Mutil.Open();
        GridppReportMutil.LoopPrintPass();
    }
}

void TFBaseForm_BillReport_Mulit::GridppReportMutilInitialize()
{
    AddBrandFooter(GridppReportMutil);
    FillCompany(GridppReportMutil);
}

// Asks the host to open the company editor; the report changes only when cxButton2 is pressed.
void TFBaseForm_BillReport_Mulit::cxButton1Click()
{
    host::SendHostMessage(FMainHandle, host::MSG_OPEN_COMPANY, host::REQ_COMPANY_EDITOR, 0);
}

// Re-reads the shop, updates the hint, and resets the parameters of the loaded report without
// reloading the template or the data.
void TFBaseForm_BillReport_Mulit::cxButton2Click()
{
    ReadCompany();
    // The address box keeps the width the load gave it: the whole line between the margins.
    FillCompany(GridppReportMain);
    GRPrintViewerMain->Refresh();
}

// A local modal designer edits the current template; only a save (Accepted) reloads the template
// and data, so the preview shows the edits.
void TFBaseForm_BillReport_Mulit::act_TemplateSetExecute()
{
    TFBaseForm_BillReport_Designer designer(this);
    designer.FTemplaceDirFileName = FTemplaceDirFileName;
    designer.FTemplaceFileName = FTemplaceFileName;
    designer.FMainHandle = FMainHandle;
    if (ui::ExecModal(designer) == QDialog::Accepted)
        Load();
}

void TFBaseForm_BillReport_Mulit::act_ExportPdfExecute()
{
    QFileDialog dlg(this, QStringLiteral("导出PDF"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(QStringLiteral("PDF 文件 (*.pdf)"));
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    // In the user's documents, named by the bill and the day.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents location or it cannot be created.
    if (documents.isEmpty() || !QDir().mkpath(documents))
        documents = QDir::homePath();
    QString name = windowTitle();
    // The bill number is added only when the query is open, has rows and has an FBillNo column;
    // otherwise the name is the caption, then "-yyyyMMdd.pdf".
    if (qryReportMain.Active() && !qryReportMain.IsEmpty() && qryReportMain.FieldIndex(QStringLiteral("FBillNo")) >= 0) {
        const QString no = qryReportMain.FieldByName(QStringLiteral("FBillNo")).AsString().trimmed();
        if (!no.isEmpty())
            name += QLatin1Char('-') + no;
    }
    // A bill number never holds a path, but a stored text is not trusted to be one.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    dlg.setDirectory(documents);
    dlg.selectFile(QDir(documents).filePath(name + QLatin1Char('-') + ui::Now().toString(QStringLiteral("yyyyMMdd"))
                                            + QStringLiteral(".pdf")));
    // Cancel or an empty selection does nothing.
    if (ui::ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    if (!GridppReportMain.ExportPdf(dlg.selectedFiles().first()))
        ui::ShowError(QStringLiteral("导出PDF失败: ") + GridppReportMain.LastError());
}

// The window lives on the stack, parented to the active window; every setting is in place before
// FormShow runs.
void ShowBillReport(int mainHandle, int billType, int billId, int printOrPreview, bool listMode, const QString &sql,
                    int printStyle, bool multiPrint, const QStringList &multiIds)
{
    TFBaseForm_BillReport_Mulit w(QApplication::activeWindow());
    w.FMainHandle = mainHandle;
    w.FBillTypeID = billType;
    w.FBillID = billId;
    w.FPrintOrPreview = printOrPreview;
    w.FBillList = listMode;
    w.FSQL = sql;
    w.FPrintStyle = printStyle;
    w.FMultiPrint = multiPrint;
    w.FMultiBillID = multiIds;
    // Printing needs no window on screen: only the print dialog shows.
    if (printOrPreview == 1)
        ui::RunAction([&w] { w.FormShow(); });
    else
        ui::ExecModal(w);
}

// Nothing opens when planning stops. The kind is fixed to sale-out in single mode with no caller
// SQL, and mode is passed as printOrPreview.
void PrintSaleOutBills(int mode, const QList<TSaleOutPrintRow> &rows, const QString &focusedBuyer, int focusedOrderId,
                       int mainHandle, int printStyle)
{
    const std::optional<TSaleOutPrintPlan> plan = PlanSaleOutPrint(rows, focusedBuyer, focusedOrderId);
    if (!plan)
        return;
    ShowBillReport(mainHandle, BillType_SaleOut, plan->billId, mode, false, QString(), printStyle, plan->multiPrint,
                   plan->multiIds);
}
