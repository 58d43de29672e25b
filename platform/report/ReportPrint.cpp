// Printing through Qt's print system: the print dialog, loop printing, and the page setup. Every
// dialog goes through the application's dialogs service so that tests can answer it.
#include "platform/report/GridppReport.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/PageSetupDialog.h"
#include "platform/report/PageWriteHeap.h"
#include "platform/report/ReportPrintJob.h"
#include "platform/ui/Dialogs.h"

#include <QChildEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>

#include <cmath>

namespace report {

void TGridppReport::configurePrinter(QPrinter &printer) const
{
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(m_paperWidth, m_paperLength));
    printer.setDocName(m_title.isEmpty() ? QStringLiteral("report") : m_title);
    if (!m_printToFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_printToFile);
    }
}

namespace {

// The print dialog gives a printer queue the queue's own default paper whenever its page
// settings (属性) are made, which happens on opening them and on pressing 打印: a label would
// come out on A4 or Letter. The paper the printer was given before the dialog is kept: the
// page settings, when opened, show it (a named size of the queue, else its custom size), and
// when they were never opened the printer gets it back after the dialog.
class PaperKeeper : public QObject {
public:
    PaperKeeper(QDialog &dialog, const QPageLayout &paper) : m_paper(paper) { dialog.installEventFilter(this); }
    bool settingsShown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            // The page settings are a dialog of their own inside the print dialog (made when
            // asked for; polished, and so whole, before it shows).
            if (auto *child = qobject_cast<QDialog *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched) && watched->parent()) {
            m_shown = true;
            showPaper(static_cast<QWidget *>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void showPaper(QWidget *settings) const
    {
        auto *sizes = settings->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        auto *units = settings->findChild<QComboBox *>(QStringLiteral("unitCombo"));
        auto *width = settings->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"));
        auto *height = settings->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"));
        if (!sizes || !units || !width || !height)
            return;
        if (auto *portrait = settings->findChild<QRadioButton *>(QStringLiteral("portrait")))
            portrait->setChecked(m_paper.orientation() == QPageLayout::Portrait);
        if (auto *landscape = settings->findChild<QRadioButton *>(QStringLiteral("landscape")))
            landscape->setChecked(m_paper.orientation() == QPageLayout::Landscape);
        const QSizeF upright = m_paper.pageSize().size(QPageSize::Millimeter);
        int custom = -1;
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            if (!data.isValid() || !data.value<QPageSize>().isValid()) {
                custom = i;
                continue;
            }
            const QSizeF named = data.value<QPageSize>().size(QPageSize::Millimeter);
            if (std::abs(named.width() - upright.width()) < 0.5 && std::abs(named.height() - upright.height()) < 0.5) {
                sizes->setCurrentIndex(i);
                return;
            }
        }
        if (custom < 0)
            return;
        const int mm = units->findData(QVariant::fromValue(QPageLayout::Millimeter));
        if (mm >= 0)
            units->setCurrentIndex(mm);
        sizes->setCurrentIndex(custom);
        // The boxes hold the paper as it lies.
        const QSizeF lying = m_paper.fullRect(QPageLayout::Millimeter).size();
        width->setValue(lying.width());
        height->setValue(lying.height());
    }

    QPageLayout m_paper;
    bool m_shown = false;
};

} // namespace

bool TGridppReport::execPrintDialog(QPrinter &printer)
{
    QPrintDialog dlg(&printer);
    dlg.setWindowTitle(QStringLiteral("打印"));
    const QPageLayout paper = printer.pageLayout();
    const PaperKeeper keeper(dlg, paper);
    if (ui::ExecModal(dlg) != QDialog::Accepted)
        return false;
    if (!keeper.settingsShown() && printer.outputFormat() == QPrinter::NativeFormat) {
        printer.setPageLayout(paper);
        printer.setPageOrientation(paper.orientation());
    }
    return true;
}

static void paintDocument(QPrinter &printer, QPainter &p, const TReportDocument &doc, bool &anyPage)
{
    const double k = printer.resolution() / 2.54;
    const PageWriteHeap heap;
    for (int i = 0; i < doc.PageCount(); ++i) {
        if (anyPage) printer.newPage();
        doc.paintPage(p, i, k, doc.printBackground);
        anyPage = true;
    }
}

bool TGridppReport::Print(bool showPrintDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer);
    if (showPrintDialog && !execPrintDialog(printer)) return false;
    std::shared_ptr<TReportDocument> doc;
    try {
        doc = Render();
    } catch (const TReportError &e) {
        m_lastError = e.message();
        return false;
    }
    QPainter p;
    if (!p.begin(&printer)) {
        m_lastError = QStringLiteral("the printer cannot be opened");
        return false;
    }
    bool anyPage = false;
    paintDocument(printer, p, *doc, anyPage);
    if (!p.end()) return false;
    if (OnPrintEnd) OnPrintEnd();
    return true;
}

bool TGridppReport::PrinterSetup()
{
    TPageSetupDialog dlg;
    dlg.setPaper(m_paperWidth, m_paperLength);
    dlg.setMargins(m_leftMargin, m_topMargin, m_rightMargin, m_bottomMargin);
    if (ui::ExecModal(dlg) != QDialog::Accepted) return false;
    auto differs = [](double a, double b) { return std::abs(a - b) > 0.005; };
    const bool changed = differs(dlg.paperWidth(), m_paperWidth) || differs(dlg.paperLength(), m_paperLength) ||
                         differs(dlg.leftMargin(), m_leftMargin) || differs(dlg.rightMargin(), m_rightMargin) ||
                         differs(dlg.topMargin(), m_topMargin) || differs(dlg.bottomMargin(), m_bottomMargin);
    if (changed) {
        m_paperWidth = dlg.paperWidth();
        m_paperLength = dlg.paperLength();
        SetDesignMargins(dlg.leftMargin(), dlg.topMargin(), dlg.rightMargin(), dlg.bottomMargin());
    }
    return changed;
}

bool TGridppReport::LoopPrintBegin(bool showPrintDialog)
{
    m_loop.reset();
    auto job = std::make_unique<LoopJob>();
    configurePrinter(job->printer);
    if (showPrintDialog && !execPrintDialog(job->printer)) return false;
    if (!job->painter.begin(&job->printer)) {
        m_lastError = QStringLiteral("the printer cannot be opened");
        return false;
    }
    m_loop = std::move(job);
    return true;
}

void TGridppReport::LoopPrintPass()
{
    if (!m_loop) return;
    auto doc = Render();
    paintDocument(m_loop->printer, m_loop->painter, *doc, m_loop->anyPage);
}

void TGridppReport::LoopPrintEnd()
{
    if (!m_loop) return;
    const bool ok = m_loop->painter.end();
    const bool printed = ok && m_loop->anyPage;
    m_loop.reset();
    if (printed && OnPrintEnd) OnPrintEnd();
}

} // namespace report
