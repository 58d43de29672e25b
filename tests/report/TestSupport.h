#pragma once
// Helpers shared by the report tests: the shipped templates, and reading back what a PDF or an
// image says.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace report { class TGridppReport; }

namespace rt {

// The default templates shipped with the program.
QString defaultTemplate(const QString &relative);
// Text of a PDF through pdftotext exactly as a PDF reader copies it (not normalised, so that
// characters mapped to look-alike radicals fail), one entry per page.
QStringList pdfPages(const QString &pdfPath);
// The words of each page with their boxes in points (pdftotext -bbox): where text landed.
struct Word {
    QRectF box;
    QString text;
};
QVector<QVector<Word>> pdfWords(const QString &pdfPath);
// Number of pages of a PDF through pdfinfo.
int pdfPageCount(const QString &pdfPath);
// Barcodes zbarimg finds in an image, as "TYPE:text" lines.
QStringList decodeBarcodes(const QImage &image);
// A PNG file's bytes: a w x h picture of one colour.
QByteArray pngBytes(int w, int h, QColor c);
// Runs a program; answers its exit code and stores its standard output.
int run(const QString &program, const QStringList &args, QString *out = nullptr, QString *err = nullptr);

} // namespace rt
