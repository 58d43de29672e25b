/*
 * Edits one company's waybill template in a designer dialog. FormShow, run once after the first
 * show, loads the template into m_report, hands it to GRDesigner1 and writes a working copy
 * GRFTemp under Express/temp; paper size and background changes are saved to that copy before the
 * designer reloads. Only btnSaveClick writes the company template itself, and only when every
 * print item name is still a parameter. m_modified tracks unsaved edits so done() can ask before
 * closing, and each way out removes the working copy.
 */
#include "cvFBaseForm_Designer.h"

#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"

#include "common/cvPublicFun.h"
#include "platform/host/DataModuleBase.h"
#include "platform/host/HostWindows.h"
#include "platform/report/GRDesigner.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormatFloat.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace report;

namespace {
// Positive and negative sections with two decimals and group separators; this is why the paper
// boxes' text has its commas removed before it is read back.
const QString kPaperFormat = QStringLiteral(",0.00;-,0.00");

QString TemplateFile(const QString &grf) { return ExpressTemplatePath(grf); }
} // namespace

TFBaseForm_Designer::TFBaseForm_Designer(QWidget *parent) : QDialog(parent), m_report(std::make_unique<TGridppReport>())
{
    setObjectName(QStringLiteral("TFBaseForm_Designer"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);

    auto *top = new QHBoxLayout;
    auto *paper = new QGroupBox(QStringLiteral("纸张大小"), this);
    auto *paperLay = new QHBoxLayout(paper);
    auto numberBox = [paper](const char *name) {
        auto *e = new QLineEdit(paper);
        e->setObjectName(QString::fromLatin1(name));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(80);
        return e;
    };
    edt_Width = numberBox("edt_Width");
    edt_Length = numberBox("edt_Length");
    paperLay->addWidget(new QLabel(QStringLiteral("宽度："), paper));
    paperLay->addWidget(edt_Width);
    paperLay->addWidget(new QLabel(QStringLiteral("高度："), paper));
    paperLay->addWidget(edt_Length);
    paperLay->addWidget(new QLabel(QStringLiteral("厘米"), paper));
    top->addWidget(paper);
    auto button = [this, top](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Enter in a paper box applies the size; it must not press 背景图 as the dialog's default.
        b->setAutoDefault(false);
        top->addWidget(b);
        return b;
    };
    RzButton1 = button("RzButton1", QStringLiteral("背景图"));
    btnSave = button("btnSave", QStringLiteral("保存"));
    btn_Preview = button("btn_Preview", QStringLiteral("不保存退出"));
    auto *hint = new QLabel(QStringLiteral("提示：请不要删除系统默认的项目，或修改系统默认的项目的名称, 否则将无法保存"), this);
    hint->setStyleSheet(QStringLiteral("color: #b00000;"));
    top->addWidget(hint, 1);
    lay->addLayout(top);

    GRDesigner1 = new TGRDesigner(this);
    GRDesigner1->setObjectName(QStringLiteral("GRDesigner1"));
    // Any change in the designer counts as an unsaved edit for done().
    connect(GRDesigner1, &TGRDesigner::changed, this, [this] { m_modified = true; });
    lay->addWidget(GRDesigner1, 1);

    connect(edt_Length, &QLineEdit::editingFinished, this, [this] { ui::RunAction([this] { edt_LengthExit(); }); });
    connect(edt_Width, &QLineEdit::editingFinished, this, [this] { ui::RunAction([this] { edt_WidthExit(); }); });
    connect(RzButton1, &QPushButton::clicked, this, [this] { ui::RunAction([this] { RzButton1Click(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { ui::RunAction([this] { btnSaveClick(); }); });
    connect(btn_Preview, &QPushButton::clicked, this, [this] { ui::RunAction([this] { btn_PreviewClick(); }); });
    resize(1200, 800);
}

TFBaseForm_Designer::~TFBaseForm_Designer()
{
    // Also covers a dialog destroyed without passing through done().
    if (!GRFTemp.isEmpty())
        QFile::remove(GRFTemp);
}

void TFBaseForm_Designer::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // showEvent fires on every show; the template is loaded only the first time.
    if (m_shown)
        return;
    m_shown = true;
    // Deferred to the event loop, so a template that does not load closes the dialog as rejected
    // after it has been shown.
    QTimer::singleShot(0, this, [this] {
        ui::RunAction([this] {
            if (!FormShow())
                reject();
        });
    });
}

bool TFBaseForm_Designer::FormShow()
{
    host::SendHostMessage(int(FMainHandle), host::MSG_REPORT_SHOWN, 0, 0);
    if (host::TcvDMBase *dm = host::cvDMBase(); dm && dm->WorkArea.isValid())
        setGeometry(dm->WorkArea);
    GRDesigner1->SetReport(m_report.get());
    GRDesigner1->SetShowGrid(true);
    GRDesigner1->SetSnapToGrid(true);
    GRDesigner1->SetShowToolbar(true);
    GRDesigner1->SetShowSidePanel(true);
    GRDesigner1->SetAllowSectionEdit(false);   // a waybill is one section: ReportHeader1
    if (!m_report->LoadFromFile(TemplateFile(GRF))) {
        ui::ShowError(TemplateFile(GRF) + QStringLiteral("报表模板不存在,请检查"));
        return false;
    }
    QDir().mkpath(ReportDir() + QStringLiteral("Express/temp"));
    // Named through SafeTemplateName so the company name cannot point outside the temp folder.
    GRFTemp = ReportDir() + QStringLiteral("Express/temp/") + SafeTemplateName(GRF) + QStringLiteral(".grf");
    saveWorkCopy();
    // Cached so ApplyPaperSize can tell a real change from leaving a box unchanged.
    DesignPaperLength = m_report->DesignPaperLength();
    DesignPaperWidth = m_report->DesignPaperWidth();
    showPaper();
    GRDesigner1->Reload();
    // Reset after setup so that only the user's edits count as unsaved.
    m_modified = false;
    return true;
}

void TFBaseForm_Designer::showPaper()
{
    edt_Length->setText(ui::FormatFloat(kPaperFormat, DesignPaperLength));
    edt_Width->setText(ui::FormatFloat(kPaperFormat, DesignPaperWidth));
}

void TFBaseForm_Designer::saveWorkCopy()
{
    m_report->SaveToFile(GRFTemp);
    m_report->LoadFromFile(GRFTemp);
}

// The value of a paper box. What is no size (letters, 0, a negative number, more than 100 cm)
// becomes 1, and the user is told what the box takes instead of finding 1.00 there unexplained.
double TFBaseForm_Designer::paperEntry(QLineEdit *box, const QString &caption)
{
    // Commas come from kPaperFormat's grouping; "0", "-3" or "150" parse but fail the range check
    // and are corrected.
    const QString text = QString(box->text()).remove(u',').trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && v > 0 && v <= 100)
        return v;
    // The parsed value from DesignerPaperValue is kept when positive, otherwise 1.
    const double corrected = DesignerPaperValue(text) > 0 ? DesignerPaperValue(text) : 1;
    ui::ShowInfo(caption + QStringLiteral("只能填写大于 0、不超过 100 的数字（单位：厘米），")
                 + (text.isEmpty() ? QStringLiteral("空白") : QStringLiteral("“") + text + QStringLiteral("”"))
                 + QStringLiteral("已改为 ") + ui::FormatFloat(kPaperFormat, corrected) + QStringLiteral("。"));
    return corrected;
}

void TFBaseForm_Designer::edt_LengthExit()
{
    const double length = paperEntry(edt_Length, QStringLiteral("高度"));
    // Only the box just left is checked and reported; the other is read as it stands.
    const double width = DesignerPaperValue(QString(edt_Width->text()).remove(u','));
    // The box shows the corrected value in the paper format.
    edt_Length->setText(ui::FormatFloat(kPaperFormat, length));
    ApplyPaperSize(length, width);
}

void TFBaseForm_Designer::edt_WidthExit()
{
    const double width = paperEntry(edt_Width, QStringLiteral("宽度"));
    const double length = DesignerPaperValue(QString(edt_Length->text()).remove(u','));
    edt_Width->setText(ui::FormatFloat(kPaperFormat, width));
    ApplyPaperSize(length, width);
}

void TFBaseForm_Designer::ApplyPaperSize(double length, double width)
{
    // Leaving a box without changing its value does not mark the template as edited.
    if (length != DesignPaperLength || width != DesignPaperWidth)
        m_modified = true;
    // Pending designer edits go into m_report first, or the save and reload below would lose them.
    GRDesigner1->Post();
    DesignPaperLength = length;
    DesignPaperWidth = width;
    m_report->SetDesignPaperLength(length);
    m_report->SetDesignPaperWidth(width);
    // The one waybill section follows the paper height; a template without ReportHeader1 keeps its
    // sections as they are.
    if (TReportSection *s = m_report->ReportHeaderByName(QStringLiteral("ReportHeader1")))
        s->SetHeight(length);
    // Only the working copy is written; the company template changes only on save.
    m_report->SaveToFile(GRFTemp);
    GRDesigner1->Reload();
}

void TFBaseForm_Designer::RzButton1Click()
{
    QFileDialog dlg(this, QStringLiteral("背景图"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    // Cancel or no file changes nothing, not even the modified flag.
    if (ui::ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // The layout edited so far goes into the report first, or the reload below would drop it.
    GRDesigner1->Post();
    QByteArray bytes;
    QString error;
    // The picture is read with a size limit of kMaxPictureBytes; a read that fails or a picture
    // the report does not take is shown as an error and leaves the report as posted.
    if (!ReadRegularFile(dlg.selectedFiles().first(), kMaxPictureBytes, &bytes, &error)
        || !m_report->LoadBackImageFromMemory(bytes.constData(), int(bytes.size()))) {
        ui::ShowError(QStringLiteral("无法读取图片：") + dlg.selectedFiles().first());
        return;
    }
    saveWorkCopy();
    GRDesigner1->Reload();
    m_modified = true;
}

bool TFBaseForm_Designer::btnSaveClick()
{
    GRDesigner1->Post();
    // The print run fills each parcel's template by these parameter names, and a name the template
    // lacks is ignored there, so a removed or renamed item would silently drop that value from
    // every waybill.
    bool complete = m_report->ReportHeaderCount() > 0;
    for (const QString &name : PrintItemNames())
        complete = complete && m_report->IndexOfParameter(name) >= 0;
    if (!complete) {
        ui::dialogs().message(ui::MsgKind::Warning, QStringLiteral("部分系统默认的项目被删除或重命名,无法保存!"),
                              QStringLiteral("错误"));
        return false;
    }
    GRDesigner1->setFocus();
    GRDesigner1->Post();
    // Same height rule as ApplyPaperSize, applied once more before writing.
    if (TReportSection *s = m_report->ReportHeaderByName(QStringLiteral("ReportHeader1")))
        s->SetHeight(m_report->DesignPaperLength());
    // A failed write keeps the dialog open with the edits unsaved.
    if (!m_report->SaveToFile(TemplateFile(GRF))) {
        ui::ShowError(QStringLiteral("无法保存模板：") + TemplateFile(GRF));
        return false;
    }
    m_modified = false;
    // done() sees Accepted, so it removes the working copy without asking.
    accept();
    return true;
}

void TFBaseForm_Designer::btn_PreviewClick()
{
    // The button says what it does: no question.
    m_modified = false;
    // Cleared before reject so done() asks nothing.
    reject();
}

void TFBaseForm_Designer::done(int r)
{
    // Closed with the window's button or Esc while edits are unsaved: save them, drop them, or
    // stay and go on editing.
    if (r != QDialog::Accepted && m_modified && isVisible()) {
        switch (ui::AskSaveChanges(QStringLiteral("模板已修改，是否保存后退出?"))) {
        case ui::SaveChoice::Save:
            btnSaveClick();   // closes when the template could be saved, stays when refused
            return;
        case ui::SaveChoice::Cancel:
            return;
        case ui::SaveChoice::Discard:
            // Falls through to remove the working copy and close.
            m_modified = false;
            break;
        }
    }
    // Every way out drops the working copy.
    if (!GRFTemp.isEmpty())
        QFile::remove(GRFTemp);
    QDialog::done(r);
}

void ShowExpressDesigner(const QString &company, std::uint32_t mainHandle)
{
    // GRF and FMainHandle must be set before the modal run, since FormShow reads both after the
    // first show.
    TFBaseForm_Designer form;
    form.GRF = company;
    form.setWindowTitle(company + QStringLiteral("-报表模板设计"));
    form.FMainHandle = mainHandle;
    ui::ExecModal(form);
}
