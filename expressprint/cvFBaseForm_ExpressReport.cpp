#include "cvFBaseForm_ExpressReport.h"

#include "expressprint/cvFBaseForm_Designer.h"

#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/report/GRPrintViewer.h"
#include "platform/ui/Action.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace report;

namespace {
// The user's documents folder (made when missing), else the home folder.
QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QDir().mkpath(docs) ? docs : QDir::homePath();
}
} // namespace

TFBaseForm_ExpressReport::TFBaseForm_ExpressReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFBaseForm_ExpressReport"));
    setWindowTitle(QStringLiteral("快递打印"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lay->addWidget(ToolBar1);
    GRPrintViewerMain = new TGRPrintViewer(this);
    GRPrintViewerMain->setObjectName(QStringLiteral("GRPrintViewerMain"));
    GRPrintViewerMain->SetReport(&m_composite.Main());
    lay->addWidget(GRPrintViewerMain, 1);

    // The same icons as the bill print window's toolbar.
    auto add = [this](const char *name, const QString &caption, std::function<void()> run,
                      QStyle::StandardPixmap icon) {
        QAction *a = ToolBar1->addAction(style()->standardIcon(icon), caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run] { ui::RunAction(run); });
        return a;
    };
    act_Print = add("act_Print", QStringLiteral("打印"), [this] { GRPrintViewerMain->Print(true); },
                    QStyle::SP_DialogSaveButton);
    act_ZoomIn = add("act_ZoomIn", QStringLiteral("放大"), [this] { GRPrintViewerMain->ZoomIn(); }, QStyle::SP_ArrowUp);
    act_ZoomOut = add("act_ZoomOut", QStringLiteral("缩小"), [this] { GRPrintViewerMain->ZoomOut(); }, QStyle::SP_ArrowDown);
    act_ZoomToHeight = add("act_ZoomToHeight", QStringLiteral("适应高度"), [this] { GRPrintViewerMain->ZoomToHeight(); },
                           QStyle::SP_TitleBarMaxButton);
    act_ZoomToWidth = add("act_ZoomToWidth", QStringLiteral("适应宽度"), [this] { GRPrintViewerMain->ZoomToWidth(); },
                          QStyle::SP_TitleBarMaxButton);
    act_ZoomToHeight->setVisible(false);
    act_ZoomToWidth->setVisible(false);
    act_TemplateSet = add("act_TemplateSet", QStringLiteral("模板设计"), [this] { act_TemplateSetExecute(); },
                          QStyle::SP_FileDialogContentsView);
    act_ExportPdf = add("act_ExportPdf", QStringLiteral("导出PDF"), [this] { act_ExportPdfExecute(); },
                        QStyle::SP_DriveFDIcon);
    act_Close = add("act_Close", QStringLiteral("退出"), [this] { close(); }, QStyle::SP_DialogCloseButton);
    // Without a toolbar button: the page setup of the composite report.
    act_PageSet = new QAction(QStringLiteral("页面设置"), this);
    act_PageSet->setObjectName(QStringLiteral("act_PageSet"));
    connect(act_PageSet, &QAction::triggered, this, [this] {
        ui::RunAction([this] {
            if (GridppReportMain().PrinterSetup())
                GRPrintViewerMain->Refresh();
        });
    });

    // A print job the engine ended counts as printed, from print mode or from 打印 in preview.
    GridppReportMain().OnPrintEnd = [this] { isPrint = true; };
    connect(GRPrintViewerMain, &TGRPrintViewer::closeButtonClicked, this, &QDialog::close);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);
    // done() rather than close(): a dialog out of sight ignores a close request, and print mode
    // keeps the window out of sight.
    connect(Timer1, &QTimer::timeout, this, [this] { done(QDialog::Rejected); });
}

TFBaseForm_ExpressReport::~TFBaseForm_ExpressReport() = default;

void TFBaseForm_ExpressReport::setVisible(bool visible)
{
    // Print mode shows nothing of its own: only the print dialog comes on screen, also where the
    // window manager draws a frame around a window of no size or ignores its transparency.
    if (visible && FPrintOrPreview == 1)
        setAttribute(Qt::WA_DontShowOnScreen, true);
    QDialog::setVisible(visible);
}

void TFBaseForm_ExpressReport::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (FPrintOrPreview == 1)
        setWindowOpacity(0.0);   // print mode: only the print dialog is seen
    // The show event comes from Qt's event dispatch: nothing may unwind through it.
    QTimer::singleShot(0, this, [this] { ui::RunAction([this] { FormShow(); }); });
}

void TFBaseForm_ExpressReport::FormShow()
{
    isPrint = false;
    host::SendHostMessage(int(FMainHandle), host::MSG_REPORT_SHOWN, 0, 0);
    if (host::TcvDMBase *dm = host::cvDMBase(); dm && dm->WorkArea.isValid()) {
        const QRect a = dm->WorkArea;
        setGeometry(a.left(), a.top() + 3, a.width(), a.height() - 3);
    }
    if (!Load()) {
        Timer1->start();
        return;
    }
    if (FPrintOrPreview == 1) {
        // Out of sight: only the print dialog shows.
        setGeometry(0, 0, 1, 1);
        GRPrintViewerMain->Print(true);
        Timer1->start();
    }
}

bool TFBaseForm_ExpressReport::Load()
{
    GRPrintViewerMain->Stop();
    if (!m_composite.Build(ReportName, DataList))
        return false;
    GRPrintViewerMain->AddToolbarControl(vcPageNavigator);
    GRPrintViewerMain->AddToolbarControl(vcZoomBox);
    GRPrintViewerMain->UpdateToolbar();
    GRPrintViewerMain->Start();
    return true;
}

void TFBaseForm_ExpressReport::act_TemplateSetExecute()
{
    ShowExpressDesigner(ReportName, FMainHandle);
    GRPrintViewerMain->Stop();
    if (m_composite.Build(ReportName, DataList))   // a failed rebuild is not reported
        GRPrintViewerMain->Start();
}

void TFBaseForm_ExpressReport::act_ExportPdfExecute()
{
    QFileDialog dlg(this, QStringLiteral("导出PDF"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(QStringLiteral("PDF 文件 (*.pdf)"));
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    // In the user's documents, named by company and day, so that exports of several days do not
    // overwrite one another nor land in whatever folder the program was started from.
    const QString documents = DocumentsFolder();
    dlg.setDirectory(documents);
    dlg.selectFile(QDir(documents).filePath(ReportName + QStringLiteral("快递单-")
                                                     + ui::Now().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf")));
    if (ui::ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString path = dlg.selectedFiles().first();
    if (!GridppReportMain().ExportPdf(path)) {
        ui::ShowError(QStringLiteral("导出PDF失败: ") + GridppReportMain().LastError());
        return;
    }
    // A file is not a printed waybill until the user says it went to paper.
    if (ui::AskYesNo(QStringLiteral("已导出PDF文件。\n这些快递单是否已打印？选择“是”将订单标记为已打印。")))
        isPrint = true;
}

bool ShowExpressReport(std::uint32_t mainHandle, int printOrPreview, const QString &company, const QString &printData)
{
    TFBaseForm_ExpressReport form;
    form.FMainHandle = mainHandle;
    form.FPrintOrPreview = printOrPreview;
    form.ReportName = company;
    form.DataList = TExpressComposite::SplitPrintData(printData);
    form.isPrint = false;
    ui::ExecModal(form);
    return form.isPrint;
}
