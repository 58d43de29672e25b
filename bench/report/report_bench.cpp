// Prints the time to render 500 filled waybills to one PDF with the report engine (a composite
// report with one subreport section per waybill, each loaded from the template file, as the
// express print run builds it; all of that is timed), the time to draw the same texts directly
// with QPdfWriter with the engine's text settings (the box's font and alignment, no shaping,
// one line where the text fits as every text here does), the two alternating over several
// rounds, and their ratio.
//   report_bench [COUNT] [ROUNDS]
#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "BenchCommon.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace report;

namespace {

QString valueFor(const QString &name, int n)
{
    return name + QStringLiteral("·第%1件").arg(n);
}

double engineRun(const QString &templatePath, const QString &workDir, int count, int *pages)
{
    QElapsedTimer t;
    t.start();
    TGridppReport main;
    main.SetDesignMargins(0, 0, 0, 0);
    std::vector<std::unique_ptr<TGridppReport>> records;
    for (int n = 1; n <= count; ++n) {
        TReportSection *s = main.AddReportHeader();
        s->SetName(QStringLiteral("ReportHeader%1").arg(n));
        TReportControl *c = s->AddControl(ControlKind::SubReport);
        c->name = QStringLiteral("SubReport%1").arg(n);
        c->dock = DockFill;
        c->canGrow = true;
        c->reportFile = templatePath;
        auto rec = std::make_unique<TGridppReport>();
        rec->LoadFromFile(templatePath);
        for (int i = 0; i < rec->ParameterCount(); ++i)
            rec->Parameter(i)->SetAsString(valueFor(rec->Parameter(i)->name, n));
        records.push_back(std::move(rec));
    }
    main.SetDesignPaperWidth(records.front()->DesignPaperWidth());
    main.SetDesignPaperLength(records.front()->DesignPaperLength());
    main.OnInitialize = [&] {
        for (int n = 1; n <= count; ++n)
            main.ControlByName(QStringLiteral("SubReport%1").arg(n))->SetReport(records[n - 1].get());
    };
    const QString pdf = workDir + QStringLiteral("/engine.pdf");
    main.ExportPdf(pdf);
    const double ms = t.nsecsElapsed() / 1e6;
    *pages = main.Render()->PageCount();
    return ms;
}

// The same texts in the same boxes, painted without the engine.
double directRun(const QString &templatePath, const QString &workDir, int count)
{
    TGridppReport tpl;
    tpl.LoadFromFile(templatePath);
    struct Box {
        QRectF rect;
        QString param;
        TReportFont font;
        int alignment;
    };
    std::vector<Box> boxes;
    const TReportSection *s = tpl.ReportHeader(0);
    for (int i = 0; i < s->ControlCount(); ++i) {
        const TReportControl *c = s->Control(i);
        if (c->kind == ControlKind::FieldBox)
            boxes.push_back({QRectF(c->left, c->top, c->width, c->height), c->binding, c->font, c->alignment});
    }
    QElapsedTimer t;
    t.start();
    QPdfWriter w(workDir + QStringLiteral("/direct.pdf"));
    w.setPageLayout(pageLayoutOf(tpl.DesignPaperWidth(), tpl.DesignPaperLength()));
    w.setResolution(600);
    QPainter p(&w);
    const double k = w.resolution() / 2.54;
    for (int n = 1; n <= count; ++n) {
        if (n > 1) w.newPage();
        for (const Box &b : boxes) {
            QFont font(b.font.family.isEmpty() ? defaultFontFamily() : b.font.family);
            font.setPointSizeF(b.font.size);
            font.setBold(b.font.bold);
            font.setItalic(b.font.italic);
            font.setStyleStrategy(QFont::PreferNoShaping);
            p.setFont(font);
            p.drawText(QRectF(b.rect.x() * k, b.rect.y() * k, b.rect.width() * k, b.rect.height() * k), b.alignment,
                       valueFor(b.param, n));
        }
    }
    p.end();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString templatePath = QStringLiteral(VUZIV_REPORTS_DIR "/Express/template/template.grf");
    QTemporaryDir dir;

    // One warm-up of each so that font loading is not counted.
    int warm = 0;
    engineRun(templatePath, dir.path(), 5, &warm);
    directRun(templatePath, dir.path(), 5);

    // Each run times itself (the engine's page count is read afterwards, outside its time).
    int pages = 0;
    bench::Samples s;
    for (int r = 0; r < rounds; ++r) {
        auto engine = [&] {
            s.ours.push_back(engineRun(templatePath, dir.path(), count, &pages));
            bench::Require(pages == count, "the engine rendered one page a waybill");
        };
        auto direct = [&] {
            QFile::remove(dir.filePath(QStringLiteral("direct.pdf")));
            s.base.push_back(directRun(templatePath, dir.path(), count));
            bench::Require(QFileInfo(dir.filePath(QStringLiteral("direct.pdf"))).size() > 0, "the direct PDF was written");
        };
        if (r % 2) {
            direct();
            engine();
        } else {
            engine();
            direct();
        }
    }
    std::printf("waybills %d (%d pages), engine PDF %lld bytes\n", count, pages,
                QFileInfo(dir.filePath(QStringLiteral("engine.pdf"))).size());
    bench::Report("report: 500 waybills to PDF (direct QPdfWriter)", s, 1.10);
    return 0;
}
