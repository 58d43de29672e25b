// Report templates: loading, laying out (subreports, numbers, files) and saving. The input is
// written to a file first so that a subreport may name it ("input.grf") and refer to itself.
// A bad template is refused, a report that cannot be laid out raises TReportError; a crash, a
// hang or a saved template that does not load again is a fault.
#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_report";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    static QTemporaryDir dir;
    (void)app;
    const QString path = dir.filePath(QStringLiteral("input.grf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    report::TGridppReport r;
    if (!r.LoadFromFile(path))
        return 0;
    try {
        r.Render();
    } catch (const report::TReportError &) {
    }
    report::TGridppReport again;
    if (!again.LoadFromText(r.SaveToText()))
        std::abort();
    return 0;
}
