// report-render: renders a report template to PDF from the command line.
//   report-render TEMPLATE [--param NAME=VALUE]... [--data FILE] --pdf OUT
// FILE is a JSON array of objects, one per record of the detail grid.
// Exit status: 0 done, 1 usage, 2 template not loaded, 3 data file refused, 4 PDF not written.
#include "platform/report/GridppReport.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Writes the reason, when there is one, and then the usage line to standard error, and returns 1,
// the usage exit status. --help passes an empty reason, so only the usage line is printed, and it
// still exits 1.
int usage(const QString &why)
{
    QTextStream err(stderr);
    if (!why.isEmpty()) err << "report-render: " << why << "\n";
    err << "usage: report-render TEMPLATE [--param NAME=VALUE]... [--data FILE] --pdf OUT\n";
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A script has no display; fonts and painting work offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString templatePath, dataPath, pdfPath;
    QList<QPair<QString, QString>> params;
    // The first argument that does not start with "--" is the template, and a second such argument
    // is refused. An option that takes a value consumes the next argument through next, which
    // moves i past it.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Returns false when the option is the last argument, so an option given without its value
        // becomes a usage error.
        auto next = [&](QString &into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == QLatin1String("--param")) {
            QString kv;
            if (!next(kv)) return usage(QStringLiteral("--param needs NAME=VALUE"));
            const int eq = kv.indexOf(QLatin1Char('='));
            // An eq of -1 (no '=') or 0 (an empty name) is refused. The split is at the first '=',
            // so "title=A=B" gives the name "title" and the value "A=B", and "x=" gives an empty
            // value.
            if (eq <= 0) return usage(QStringLiteral("--param needs NAME=VALUE, got \"%1\"").arg(kv));
            params.append({kv.left(eq), kv.mid(eq + 1)});
        } else if (a == QLatin1String("--data")) {
            if (!next(dataPath)) return usage(QStringLiteral("--data needs a file"));
        } else if (a == QLatin1String("--pdf")) {
            if (!next(pdfPath)) return usage(QStringLiteral("--pdf needs a file"));
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            return usage(QString());
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("unknown option %1").arg(a));
        } else if (templatePath.isEmpty()) {
            templatePath = a;
        } else {
            return usage(QStringLiteral("only one template, please"));
        }
    }
    // Checked after the loop, so the template and --pdf may appear in any order.
    if (templatePath.isEmpty()) return usage(QStringLiteral("no template given"));
    if (pdfPath.isEmpty()) return usage(QStringLiteral("--pdf OUT is required"));

    QTextStream err(stderr);
    report::TGridppReport r;
    if (!r.LoadFromFile(templatePath)) {
        err << "report-render: " << templatePath << ": " << r.LastError() << "\n";
        return 2;
    }
    // A parameter the template lacks is only noted; rendering goes on and the exit status can
    // still be 0.
    for (const auto &[name, value] : params)
        if (!r.SetParameterValue(name, value))
            err << "report-render: note: the template has no parameter \"" << name << "\"\n";
    if (!dataPath.isEmpty()) {
        QByteArray data;
        QString why;
        // The data file's size is capped at kMaxTemplateBytes. A file that cannot be read and JSON
        // that is refused both exit with 3.
        if (!report::ReadRegularFile(dataPath, report::kMaxTemplateBytes, &data, &why)) {
            err << "report-render: cannot read " << dataPath << ": " << why << "\n";
            return 3;
        }
        auto ds = report::TMemoryDataSet::FromJson(data, &why);
        if (!ds) {
            err << "report-render: " << dataPath << ": " << why << "\n";
            return 3;
        }
        r.SetOwnedDataSet(std::move(ds));
    }
    if (!r.ExportPdf(pdfPath)) {
        err << "report-render: " << pdfPath << ": " << r.LastError() << "\n";
        return 4;
    }
    return 0;
}
