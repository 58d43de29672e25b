// Printing through Qt's print system: the print dialog, loop printing, and the page setup. Every
// dialog goes through the application's dialogs service so that tests can answer it.
#include "platform/report/GridppReport.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/PageSetupDialog.h"
#include "platform/report/ReportPrintJob.h"
#include "platform/ui/Dialogs.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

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

bool TGridppReport::execPrintDialog(QPrinter &printer)
{
    QPrintDialog dlg(&printer);
    dlg.setWindowTitle(QStringLiteral("打印"));
    return ui::ExecModal(dlg) == QDialog::Accepted;
}

static void paintDocument(QPrinter &printer, QPainter &p, const TReportDocument &doc, bool &anyPage)
{
    const double k = printer.resolution() / 2.54;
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
