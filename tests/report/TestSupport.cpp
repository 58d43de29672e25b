#include "TestSupport.h"

#include "platform/report/ReportDocument.h"

#include <QFont>
#include <QHash>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace rt {

QString defaultTemplate(const QString &relative)
{
    return QStringLiteral(VUZIV_REPORTS_DIR "/") + relative;
}

int run(const QString &program, const QStringList &args, QString *out, QString *err)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// PDF text extraction maps a CJK glyph that the font shares between a radical and an ideograph
// to the radical. This table, read from the report font itself, maps such radicals back.
static const QHash<QChar, QChar> &radicalToIdeograph()
{
    static const QHash<QChar, QChar> map = [] {
        QHash<QChar, QChar> m;
        const QRawFont raw = QRawFont::fromFont(QFont(report::defaultFontFamily()));
        QString ideographs, radicals;
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c) ideographs.append(QChar(c));
        for (char16_t c = 0x2E80; c <= 0x2FDF; ++c) radicals.append(QChar(c));
        const QList<quint32> ig = raw.glyphIndexesForString(ideographs);
        const QList<quint32> rg = raw.glyphIndexesForString(radicals);
        QHash<quint32, QChar> byGlyph;
        for (int i = 0; i < ig.size(); ++i)
            if (ig[i] && !byGlyph.contains(ig[i])) byGlyph.insert(ig[i], ideographs[i]);
        for (int i = 0; i < rg.size(); ++i)
            if (rg[i] && byGlyph.contains(rg[i])) m.insert(radicals[i], byGlyph.value(rg[i]));
        return m;
    }();
    return map;
}

QStringList pdfPages(const QString &pdfPath)
{
    QString out;
    if (run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdfPath, QStringLiteral("-")}, &out) != 0) return {};
    for (QChar &c : out) {
        auto it = radicalToIdeograph().constFind(c);
        if (it != radicalToIdeograph().constEnd()) c = *it;
    }
    QStringList pages = out.normalized(QString::NormalizationForm_KC).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

int pdfPageCount(const QString &pdfPath)
{
    QString out;
    if (run(QStringLiteral("pdfinfo"), {pdfPath}, &out) != 0) return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList decodeBarcodes(const QImage &image)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("code.png"));
    image.save(png);
    QString out;
    run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png}, &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace rt
