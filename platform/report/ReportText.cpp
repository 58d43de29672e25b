#include "platform/report/ReportText.h"

#include "platform/report/ReportDocument.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace report {

namespace {

// A font ready for one resolution, with the metrics the fitting asks for again and again.
struct Face {
    QFont font;
    QFontMetricsF fm{QFont()};
    double maxWidth = 0;      // widest glyph advance: n characters never need more than n of these
    double lineSpacing = 0;
};

struct FaceKey {
    QString family;
    double size, pxPerCm, dpi;
    bool bold, italic, underline;
    bool operator==(const FaceKey &o) const
    {
        return size == o.size && pxPerCm == o.pxPerCm && dpi == o.dpi && bold == o.bold && italic == o.italic &&
               underline == o.underline && family == o.family;
    }
};

QFont makeFont(const TReportFont &rf, double pxPerCm, double dpi)
{
    QFont f(rf.family.isEmpty() ? defaultFontFamily() : rf.family);
    f.setPointSizeF(std::max(1.0, rf.size) * pxPerCm * 2.54 / dpi);
    f.setBold(rf.bold);
    f.setItalic(rf.italic);
    f.setUnderline(rf.underline);
    // Shaping Latin runs picks digit glyphs that PDF readers cannot map back to text; report
    // text needs no shaping, and skipping it is faster too.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Making a QFont and its metrics for every text of every page showed up as a good part of a
// print run; a page uses a handful of fonts, so the last few are kept (per thread: fonts are
// not shared between threads).
Face faceFor(const TReportFont &rf, double pxPerCm, const QPaintDevice *dev)
{
    thread_local std::vector<std::pair<FaceKey, Face>> cache;
    const double dpi = dev ? dev->logicalDpiY() : 96.0;
    const FaceKey key{rf.family, rf.size, pxPerCm, dpi, rf.bold, rf.italic, rf.underline};
    for (auto &entry : cache)
        if (entry.first == key) return entry.second;
    if (cache.size() >= 16) cache.erase(cache.begin());
    Face face;
    face.font = makeFont(rf, pxPerCm, dpi);
    face.fm = dev ? QFontMetricsF(face.font, dev) : QFontMetricsF(face.font);
    face.maxWidth = std::max(face.fm.maxWidth(), face.fm.height());
    face.lineSpacing = face.fm.lineSpacing();
    cache.emplace_back(key, face);
    return cache.back().second;
}

// Measuring happens on this stand-in of the PDF (600 dpi), so that the rows the layout grows
// break their lines where the PDF does.
constexpr double kRefDpi = 600.0;

const QPaintDevice *referenceDevice()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(std::lround(kRefDpi / 0.0254)));
        img.setDotsPerMeterY(int(std::lround(kRefDpi / 0.0254)));
        return img;
    }();
    return &image;
}

QString layoutText(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('\r'));
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

// Breaks the text into lines of at most width pixels: at word boundaries (between any two
// Chinese characters), inside a word only when the word alone is longer than a line.
void breakLines(QTextLayout &layout, const Face &face, double width, bool wrap, int alignment)
{
    QTextOption opt;
    opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    opt.setAlignment(Qt::Alignment(alignment & Qt::AlignHorizontal_Mask));
    layout.setTextOption(opt);   // the font stays the one the layout was made with, for its device
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += face.lineSpacing;
    }
    layout.endLayout();
}

int linesNeeded(const QString &text, const Face &face, double width, bool wrap, const QPaintDevice *dev)
{
    QTextLayout layout(layoutText(text), face.font, const_cast<QPaintDevice *>(dev));
    breakLines(layout, face, width, wrap, Qt::AlignLeft);
    return layout.lineCount();
}

bool oneLineFits(const QString &text, const Face &face, double width)
{
    if (text.contains(QLatin1Char('\n'))) return false;
    return text.size() * face.maxWidth <= width || face.fm.horizontalAdvance(text) <= width;
}

// Draws the wrapped lines that fit into box, the last shown one ending in "…" when text is left.
void drawLines(QPainter &p, const QString &text, const Face &face, const QRectF &box, bool wrap, int alignment)
{
    QTextLayout layout(layoutText(text), face.font, p.device());
    breakLines(layout, face, box.width(), wrap, alignment);
    const int total = layout.lineCount();
    const int room = std::max(1, int(std::floor((box.height() + 0.5) / face.lineSpacing)));
    const int shown = std::min(total, room);
    const double blockH = shown * face.lineSpacing;
    double top = box.top();
    if (alignment & Qt::AlignBottom) top = box.bottom() - blockH;
    else if (alignment & Qt::AlignVCenter) top = box.top() + (box.height() - blockH) / 2;
    p.setFont(face.font);
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i == shown - 1 && shown < total) {
            const QString rest = layout.text().mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = face.fm.elidedText(rest, Qt::ElideRight, box.width());
            p.drawText(QRectF(box.left(), top + i * face.lineSpacing, box.width(), face.lineSpacing),
                       (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop, elided);
        } else {
            line.draw(&p, QPointF(box.left(), top));
        }
    }
}

} // namespace

QFont reportFont(const TReportFont &rf, double pxPerCm, const QPaintDevice *dev)
{
    return faceFor(rf, pxPerCm, dev).font;
}

double wrappedTextHeight(const TReportFont &rf, const QString &text, double widthCm, int *lines)
{
    const double k = kRefDpi / 2.54;
    const Face face = faceFor(rf, k, referenceDevice());
    // A column narrower than its padding shows no text to wrap (painting leaves it out).
    const int n = text.isEmpty() || widthCm <= 0 ? 1
                : oneLineFits(text, face, widthCm * k) ? 1
                : linesNeeded(text, face, widthCm * k, true, referenceDevice());
    if (lines) *lines = n;
    return n * face.lineSpacing / k;
}

void paintText(QPainter &p, const QRectF &box, const TDrawItem &it, double k)
{
    if (it.text.isEmpty() || box.width() <= 0) return;
    const int alignment = it.alignment ? it.alignment : int(Qt::AlignLeft | Qt::AlignVCenter);
    const bool breaks = it.text.contains(QLatin1Char('\n'));
    const bool wrap = it.wordWrap;
    p.setPen(it.color);

    // Fits at its own size: one line, or wrapped lines that the box holds.
    auto fitsAt = [&](const Face &face) {
        if (!breaks && oneLineFits(it.text, face, box.width())) return 1;
        if (!wrap && !breaks) return 0;
        return linesNeeded(it.text, face, box.width(), wrap, p.device()) * face.lineSpacing <= box.height() + 0.5 ? 2 : 0;
    };
    auto draw = [&](const Face &face, int how) {
        if (how == 1) {
            p.setFont(face.font);
            p.drawText(box, alignment, it.text);
        } else {
            drawLines(p, it.text, face, box, wrap, alignment);
        }
    };

    const Face own = faceFor(it.font, k, p.device());
    if (int how = fitsAt(own)) {
        draw(own, how);
        return;
    }
    // Too long: smaller, but never below a readable size.
    const double size = std::max(1.0, it.font.size);
    const double smallest = std::min(size, std::max(kMinReadablePt, 0.6 * size));
    TReportFont f = it.font;
    if (smallest < size) {
        f.size = smallest;
        if (fitsAt(faceFor(f, k, p.device()))) {
            double lo = smallest, hi = size;   // lo fits, hi does not
            for (int i = 0; i < 6; ++i) {
                f.size = (lo + hi) / 2;
                (fitsAt(faceFor(f, k, p.device())) ? lo : hi) = f.size;
            }
            f.size = lo;
            const Face face = faceFor(f, k, p.device());
            draw(face, fitsAt(face));
            return;
        }
    }
    f.size = smallest;
    const Face face = faceFor(f, k, p.device());
    if (!wrap && !breaks) {
        p.setFont(face.font);
        p.drawText(box, alignment, face.fm.elidedText(it.text, Qt::ElideRight, box.width()));
    } else {
        drawLines(p, it.text, face, box, wrap, alignment);
    }
}

} // namespace report
