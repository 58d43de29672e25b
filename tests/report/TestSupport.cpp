/*
 * Helpers that answer report tests by running outside tools and reading back what they print.
 * run() starts a program, waits up to 60 seconds and returns its exit code, or -1 when the program
 * does not finish in time or does not exit normally. pdfPages, pdfWords and pdfPageCount parse the
 * output of pdftotext and pdfinfo, and decodeBarcodes first writes the image to a temporary PNG
 * for zbarimg. defaultTemplate and pngBytes only build inputs for the tests. Each helper turns a
 * failed tool run into an empty result or -1 rather than throwing.
 */
#include "TestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace rt {

QString defaultTemplate(const QString &relative)
{
    // The relative path is appended to the compile-time reports directory after a single "/", with
    // no further checks.
    return QStringLiteral(VUZIV_REPORTS_DIR "/") + relative;
}

int run(const QString &program, const QStringList &args, QString *out, QString *err)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start also makes waitForFinished return false, so it gives -1 here
    // too, and then neither output is read.
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    // A crashed program returns -1 instead of whatever exit code QProcess reports for it.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QStringList pdfPages(const QString &pdfPath)
{
    QString out;
    // -raw keeps the text in content-stream order, and "-" sends it to standard output. Pages are
    // separated by form feeds, and the text ends with one more, which leaves an empty last piece.
    if (run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdfPath, QStringLiteral("-")}, &out) != 0) return {};
    // Checked as a PDF reader copies it: no normalisation, so that characters that come out as
    // look-alike radicals fail the tests.
    QStringList pages = out.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QVector<QVector<Word>> pdfWords(const QString &pdfPath)
{
    QString out;
    if (run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")}, &out) != 0) return {};
    QVector<QVector<Word>> pages;
    static const QRegularExpression item(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = item.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            pages.append(QVector<Word>());
            continue;
        }
        // Words found before any page opening are dropped.
        if (pages.isEmpty()) continue;
        const QPointF tl(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF br(m.captured(3).toDouble(), m.captured(4).toDouble());
        // Only &amp; is unescaped; other entities such as &lt; stay in the text as written.
        pages.last().append({QRectF(tl, br), m.captured(5).replace(QLatin1String("&amp;"), QLatin1String("&"))});
    }
    return pages;
}

int pdfPageCount(const QString &pdfPath)
{
    QString out;
    if (run(QStringLiteral("pdfinfo"), {pdfPath}, &out) != 0) return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    // -1 when pdfinfo fails or its output has no "Pages:" line.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList decodeBarcodes(const QImage &image)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("code.png"));
    image.save(png);
    QString out;
    // The exit code is ignored. No symbols and a failed run both give an empty output, and so an
    // empty list.
    run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png}, &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray pngBytes(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace rt
