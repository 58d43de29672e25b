#pragma once
// Helpers shared by the report tests: the shipped templates, and reading back what a PDF or an
// image says.

#include <QImage>
#include <QString>
#include <QStringList>

namespace report { class TGridppReport; }

namespace rt {

// The default templates shipped with the program.
QString defaultTemplate(const QString &relative);
// Text of a PDF through pdftotext exactly as a PDF reader copies it (not normalised, so that
// characters mapped to look-alike radicals fail), one entry per page.
QStringList pdfPages(const QString &pdfPath);
// Number of pages of a PDF through pdfinfo.
int pdfPageCount(const QString &pdfPath);
// Barcodes zbarimg finds in an image, as "TYPE:text" lines.
QStringList decodeBarcodes(const QImage &image);
// Runs a program; answers its exit code and stores its standard output.
int run(const QString &program, const QStringList &args, QString *out = nullptr, QString *err = nullptr);

} // namespace rt
