// Layout: turns a report's sections, parameters and records into pages of drawing items.
#include "platform/report/ReportDocument.h"

#include "platform/report/Barcode.h"
#include "platform/report/GridppReport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QPaintDevice>

#include <cmath>

namespace report {

// Copies a control's font, colours, alignment, wrapping and border settings into a text item at
// rect, in centimetres on the page. The box and barcode items start from this too.
TDrawItem textItem(const TReportControl &c, const QRectF &rect, const QString &text)
{
    TDrawItem it;
    it.kind = TDrawItem::Text;
    it.rect = rect;
    it.text = text;
    it.font = c.font;
    it.color = c.textColor;
    it.fill = c.backColor;
    it.alignment = c.alignment;
    it.wordWrap = c.wordWrap;
    it.borderSides = c.borderSides;
    it.penWidth = c.borderWidth;
    it.borderColor = c.borderColor;
    return it;
}

// The line runs from the rectangle's top-left corner to its bottom-right corner, so a control of
// zero height draws a horizontal line and one of zero width a vertical line.
TDrawItem lineItem(const TReportControl &c, const QRectF &rect)
{
    TDrawItem it;
    it.kind = TDrawItem::Line;
    it.line = QLineF(rect.topLeft(), rect.bottomRight());
    it.penWidth = c.borderWidth;
    it.borderColor = c.borderColor;
    return it;
}

TDrawItem boxItem(const TReportControl &c, const QRectF &rect)
{
    // A box without sides of its own is drawn all round.
    TDrawItem it = textItem(c, rect, QString());
    it.kind = TDrawItem::Rect;
    if (it.borderSides == BorderNone)
        it.borderSides = BorderAll;
    return it;
}

namespace {

// A tolerance in centimetres for comparing positions, so that rounding in summed heights neither
// starts a page nor counts as overflow.
constexpr double kEps = 1e-6;
constexpr double kTextInset = 0.05;   // cm between a bordered cell's edge and its text

// What placeholders and bindings resolve against while one report is laid out.
struct Ctx {
    TGridppReport *report = nullptr;
    TDataTable data;
    QHash<QString, QString> params;   // lower-case name to value
    int row = 0;                      // current record for header texts and field boxes
    int pageNo = 0, pageCount = 0;
    QHash<QString, std::shared_ptr<TBarcodeShape>> *barcodes = nullptr;
    QHash<const TReportControl *, std::shared_ptr<QImage>> *pictures = nullptr;
    int depth = 0;                    // subreport nesting
    const Ctx *parent = nullptr;      // the report this subreport is laid out in
    int *subSections = nullptr;       // subreport sections laid out so far, shared by the whole render

    // Resolves a placeholder name without regard to case. It tries parameters first, then a field
    // of the current row, then pagenumber and pagecount, and otherwise gives empty. A parameter
    // therefore hides a field of the same name.
    QString lookup(const QString &name) const
    {
        const QString key = name.toLower();
        auto it = params.constFind(key);
        if (it != params.constEnd()) return *it;
        const int col = data.column(key);
        if (col >= 0) return data.value(row, col);
        if (key == QLatin1String("pagenumber")) return QString::number(pageNo);
        if (key == QLatin1String("pagecount")) return QString::number(pageCount);
        return {};
    }

    // Replaces each "[#name#]" with lookup(name): "Page [#PageNumber#] of [#PageCount#]" on page 2
    // of 5 gives "Page 2 of 5". Looked-up values are not scanned again. A "[#" without a closing
    // "#]" is kept verbatim, together with the rest of the text.
    QString expand(const QString &text) const
    {
        int start = text.indexOf(QLatin1String("[#"));
        if (start < 0) return text;
        QString out;
        int pos = 0;
        while (start >= 0) {
            const int end = text.indexOf(QLatin1String("#]"), start + 2);
            if (end < 0) break;
            out += QStringView(text).mid(pos, start - pos);
            out += lookup(text.mid(start + 2, end - start - 2));
            pos = end + 2;
            start = text.indexOf(QLatin1String("[#"), pos);
        }
        out += QStringView(text).mid(pos);
        return out;
    }
};

// Takes the dataset snapshot once, so every later lookup reads the copied texts. Parameter names
// are lower-cased, and of duplicate names the later one wins.
void initCtx(Ctx &ctx, TGridppReport &r)
{
    ctx.report = &r;
    ctx.data = TDataTable::snapshot(r.DataSet());
    for (int i = 0; i < r.ParameterCount(); ++i) {
        const TReportParameter *p = r.Parameter(i);
        ctx.params.insert(p->name.toLower(), p->value);
    }
}

using Items = QVector<TDrawItem>;


// A field binding tries the data column first and falls back to lookup, so a field box can also
// show a parameter or the page number. A parameter binding reads only parameters, and a missing
// one gives empty. Any other source expands the control's own text. In every case the result then
// passes through the control's format.
QString boundValue(const TReportControl &c, const Ctx &ctx)
{
    QString v;
    if (c.source == BindingSource::Parameter || c.source == BindingSource::Field) {
        if (c.source == BindingSource::Field) {
            const int col = ctx.data.column(c.binding);
            v = col >= 0 ? ctx.data.value(ctx.row, col) : ctx.lookup(c.binding);
        } else {
            v = ctx.params.value(c.binding.toLower());
        }
    } else {
        v = ctx.expand(c.text);
    }
    return formatValue(v, c.format);
}

double emitFlat(Items &out, const TReportSection &s, double ox, double oy, Ctx &ctx);

// Subreports multiply: a few controls that each hold the next level grow the layout
// exponentially, so nesting and the sections they expand to are bounded.
constexpr int kMaxSubReportDepth = 8;
// Counts every visible subreport section expanded in one render, across all levels.
constexpr int kMaxSubReportSections = 10000;

// Gives empty for a report without a file name. QFileInfo also gives an empty canonical path for a
// file that does not exist, so such reports are compared by object only.
QString canonicalFile(const TGridppReport &r)
{
    return r.FileName().isEmpty() ? QString() : QFileInfo(r.FileName()).canonicalFilePath();
}

// Lays a subreport out at (ox, oy); answers the height it took. Raises TReportError for a
// subreport that is already being laid out further up (a report that contains itself) and for
// nesting or expansion past the bounds.
double emitSubReport(Items &out, TReportControl &c, double ox, double oy, Ctx &ctx)
{
    // Checked before the subreport is looked up. The top report has depth 0, so at most 8 nested
    // levels get laid out.
    if (ctx.depth >= kMaxSubReportDepth)
        throw TReportError(QStringLiteral("subreport \"%1\": subreports nest deeper than %2 levels").arg(c.name).arg(kMaxSubReportDepth));
    TGridppReport *sub = ctx.report->SubReportOf(&c);
    // A control with no subreport attached takes no height.
    if (!sub) return 0;
    const QString file = canonicalFile(*sub);
    // Walks the chain of reports being laid out, from this one up to the top, and compares both
    // the object and the canonical file. The same file loaded as a second object is therefore
    // caught too.
    for (const Ctx *up = &ctx; up; up = up->parent) {
        if (up->report == sub || (!file.isEmpty() && canonicalFile(*up->report) == file))
            throw TReportError(QStringLiteral("subreport \"%1\" refers to %2, which is already being laid out: a report cannot contain itself")
                                   .arg(c.name, file.isEmpty() ? QStringLiteral("a report") : file));
    }
    // The callback runs before initCtx, so the data and parameters it sets are what the snapshot
    // captures.
    if (sub->OnInitialize) sub->OnInitialize();
    Ctx sc;
    initCtx(sc, *sub);
    // Page numbers come from the enclosing report. The picture and barcode caches and the section
    // counter are shared by the whole render, so each picture control is decoded, and each barcode
    // value encoded, at most once.
    sc.pageNo = ctx.pageNo;
    sc.pageCount = ctx.pageCount;
    sc.barcodes = ctx.barcodes;
    sc.pictures = ctx.pictures;
    sc.depth = ctx.depth + 1;
    sc.parent = &ctx;
    sc.subSections = ctx.subSections;
    double y = oy;
    for (int i = 0; i < sub->SectionCount(); ++i) {
        const TReportSection *s = sub->Section(i);
        if (!s->visible) continue;
        if (sc.subSections && ++*sc.subSections > kMaxSubReportSections)
            throw TReportError(QStringLiteral("the report expands to more than %1 subreport sections").arg(kMaxSubReportSections));
        // Sections stack downward, each starting where the previous one's possibly grown height
        // ended.
        y += emitFlat(out, *s, ox, y, sc);
    }
    return y - oy;
}

void emitGridRows(Items &out, const TReportControl &g, double x, double y, const Ctx &ctx, int row, bool titles,
                  bool totals, const QVector<double> &sums);

void emitControl(Items &out, TReportControl &c, double ox, double oy, Ctx &ctx, double *grownHeight)
{
    // Control positions are offsets from the section origin (ox, oy), in centimetres.
    const QRectF rect(ox + c.left, oy + c.top, c.width, c.height);
    switch (c.kind) {
    case ControlKind::StaticText:
        out.append(textItem(c, rect, c.text));
        break;
    case ControlKind::MemoText:
        out.append(textItem(c, rect, ctx.expand(c.text)));
        break;
    case ControlKind::FieldBox:
        out.append(textItem(c, rect, boundValue(c, ctx)));
        break;
    case ControlKind::Picture: {
        if (c.image.isEmpty()) break;
        TDrawItem it;
        it.kind = TDrawItem::Image;
        it.rect = rect;
        it.keepAspect = c.keepAspect;
        // The image is decoded once per control and shared by every item drawn from that control.
        // A failed decode is cached as a null image, which paintItem skips.
        std::shared_ptr<QImage> &img = (*ctx.pictures)[&c];
        if (!img) img = std::make_shared<QImage>(QImage::fromData(c.image));
        it.image = img;
        out.append(it);
        break;
    }
    case ControlKind::Line:
        out.append(lineItem(c, rect));
        break;
    case ControlKind::Box:
        out.append(boxItem(c, rect));
        break;
    case ControlKind::Barcode: {
        const QString value = boundValue(c, ctx);
        if (value.isEmpty()) break;
        // The cache key joins the symbology number and the value, as in "3:12345", so equal values
        // of the same type share one encoded shape.
        const QString key = QString::number(int(c.barcodeType)) + QLatin1Char(':') + value;
        std::shared_ptr<TBarcodeShape> &shape = (*ctx.barcodes)[key];
        if (!shape) shape = encodeBarcode(c.barcodeType, value);
        if (!shape) {   // a value the symbology cannot carry is at least shown as text
            TDrawItem it = textItem(c, rect, value);
            it.alignment = Qt::AlignCenter;
            out.append(it);
            break;
        }
        TDrawItem it = textItem(c, rect, c.showBarcodeText ? value : QString());
        it.kind = TDrawItem::Barcode;
        it.barcode = shape;
        it.alignment = Qt::AlignHCenter | Qt::AlignBottom;
        out.append(it);
        break;
    }
    case ControlKind::SubReport: {
        // A subreport docked to fill ignores its left offset and starts at the section's left
        // edge.
        const double sx = c.dock == DockFill ? ox : ox + c.left;
        const double h = emitSubReport(out, c, sx, oy + c.top, ctx);
        // Only a growable control in a growable section raises the height, to the control's top
        // plus what the subreport took. A top of 0.5 cm and 4 cm of content give 4.5 cm when the
        // section is smaller than that.
        if (c.canGrow && grownHeight) *grownHeight = std::max(*grownHeight, c.top + h);
        break;
    }
    case ControlKind::DetailGrid: {
        // Outside page flow (inside a subreport): every row, no page breaks.
        QVector<double> sums(c.columns.size(), 0.0);
        // Titles come first, then one line per record at rowHeight intervals, then the optional
        // totals line.
        double y = oy + c.top;
        emitGridRows(out, c, ox + c.left, y, ctx, -1, true, false, sums);
        y += c.titleHeight;
        for (int r = 0; r < ctx.data.rows.size(); ++r, y += c.rowHeight)
            emitGridRows(out, c, ox + c.left, y, ctx, r, false, false, sums);
        if (c.showTotals) {
            emitGridRows(out, c, ox + c.left, y, ctx, -1, false, true, sums);
            y += c.rowHeight;
        }
        // The grid's full height, measured from the section top, can raise the section's height.
        if (grownHeight) *grownHeight = std::max(*grownHeight, y - oy);
        break;
    }
    }
}

// One line of a detail grid: titles (row -1, titles), a record, or the totals line.
void emitGridRows(Items &out, const TReportControl &g, double x, double y, const Ctx &ctx, int row, bool titles,
                  bool totals, const QVector<double> &sums)
{
    // Cells go left to right, and each advances x by its column width. Title and totals cells are
    // bold, and titles are centred on a light grey fill.
    const double h = titles ? g.titleHeight : g.rowHeight;
    for (int i = 0; i < g.columns.size(); ++i) {
        const TGridColumn &col = g.columns[i];
        QString text;
        if (titles) {
            text = col.title;
        } else if (totals) {
            // The sum is printed with six decimals and then formatted, with "0.##" when the column
            // has no format: 12.5 becomes "12.500000" and then "12.5". The first column shows the
            // totals title unless it carries a total itself.
            if (col.total) text = formatValue(QString::number(sums[i], 'f', 6), col.format.isEmpty() ? QStringLiteral("0.##") : col.format);
            else if (i == 0) text = g.totalsTitle;
        } else {
            // An unknown field gives column -1, which value answers with empty text.
            text = formatValue(ctx.data.value(row, ctx.data.column(col.field)), col.format);
        }
        TDrawItem it;
        it.kind = TDrawItem::Text;
        it.rect = QRectF(x, y, col.width, h);
        it.text = text;
        it.font = g.font;
        it.font.bold = titles || totals;
        it.color = g.textColor;
        it.fill = titles ? QColor(235, 235, 235) : g.backColor;
        it.alignment = titles ? int(Qt::AlignCenter) : col.alignment;
        it.wordWrap = false;
        it.borderSides = g.borderSides;
        it.penWidth = g.borderWidth;
        it.borderColor = g.borderColor;
        out.append(it);
        x += col.width;
    }
}

// Lays out a section without page breaks; answers the height it took.
double emitFlat(Items &out, const TReportSection &s, double ox, double oy, Ctx &ctx)
{
    // grown starts at the designed height, so a section never comes out shorter. Controls can only
    // raise it, and only when the section can grow.
    double grown = s.height;
    for (int i = 0; i < s.ControlCount(); ++i) emitControl(out, *s.Control(i), ox, oy, ctx, s.canGrow ? &grown : nullptr);
    return grown;
}

// Each item uses either rect or line, so both are moved.
void shift(Items &items, double dy)
{
    for (TDrawItem &it : items) {
        it.rect.translate(0, dy);
        it.line.translate(0, dy);
    }
}

// Places body sections on pages from top to bottom, with m_y as the cursor on the last page in
// centimetres. Afterwards it adds page headers and footers to every page, writing into the
// document's page list and the shared context.
class Flow {
public:
    Flow(TGridppReport &r, Ctx &ctx, TReportDocument &doc) : m_r(r), m_ctx(ctx), m_doc(doc)
    {
        // All visible page headers stack above the body and all page footers below it. Paper
        // length 29.7, bottom margin 1 and footers totalling 1.5 put the footers at 27.2 cm, which
        // is also where the body ends.
        double headerH = 0, footerH = 0;
        for (int i = 0; i < r.SectionCount(); ++i) {
            const TReportSection *s = r.Section(i);
            if (!s->visible) continue;
            if (s->kind == SectionKind::PageHeader) headerH += s->height;
            if (s->kind == SectionKind::PageFooter) footerH += s->height;
        }
        m_left = r.DesignLeftMargin();
        m_bodyTop = r.DesignTopMargin() + headerH;
        m_footerTop = r.DesignPaperLength() - r.DesignBottomMargin() - footerH;
        m_bodyBottom = m_footerTop;
    }

    void run()
    {
        // Report headers in order, then report footers.
        for (SectionKind kind : {SectionKind::ReportHeader, SectionKind::ReportFooter})
            for (int i = 0; i < m_r.SectionCount(); ++i) {
                TReportSection *s = m_r.Section(i);
                if (s->kind != kind || !s->visible) continue;
                // A forced break is skipped at the top of a page, where it would only leave a
                // blank page.
                if (s->newPageBefore && m_y > m_bodyTop + kEps) newPage();
                placeSection(*s);
            }
        // An empty report still yields one page for its page bands.
        if (m_doc.pages.isEmpty()) newPage();
        pageBands();
    }

private:
    // Pages are created only here, and each new page puts the cursor back at the body top.
    void newPage()
    {
        m_doc.pages.append(TReportPage());
        m_y = m_bodyTop;
    }

    bool atPageTop() const { return m_y <= m_bodyTop + kEps; }

    // Starts a new page unless the block of height h fits below the current position.
    void ensureRoom(double h)
    {
        // The first block opens the first page. A block taller than the whole body is still
        // placed, because no break happens at a page top, so it cannot start pages forever.
        if (m_doc.pages.isEmpty()) newPage();
        else if (m_y + h > m_bodyBottom + kEps && !atPageTop()) newPage();
    }

    // Items laid out at origin 0 are moved down to the cursor and appended to the last page.
    void place(Items &items, double dy)
    {
        shift(items, dy);
        m_doc.pages.last().items += items;
    }

    // Only the first detail grid of a section flows across pages.
    TReportControl *gridOf(const TReportSection &s) const
    {
        for (int i = 0; i < s.ControlCount(); ++i)
            if (s.Control(i)->kind == ControlKind::DetailGrid) return s.Control(i);
        return nullptr;
    }

    void placeSection(TReportSection &s)
    {
        // Field boxes outside the grid read the first record.
        m_ctx.row = 0;
        if (TReportControl *g = gridOf(s)) {
            placeGridSection(s, *g);
            return;
        }
        Items items;
        // The section is laid out at origin 0 first, so its height is known before deciding
        // whether it fits on this page.
        const double h = emitFlat(items, s, m_left, 0, m_ctx);
        ensureRoom(h);
        place(items, m_y);
        m_y += h;
    }

    void placeGridSection(TReportSection &s, TReportControl &g)
    {
        const double gridBottom = g.top + g.height;
        Items above, below;
        // Controls are split by position: those starting at or below the grid's bottom go below
        // it, and the rest go above.
        double aboveH = g.top, belowH = std::max(0.0, s.height - gridBottom);
        for (int i = 0; i < s.ControlCount(); ++i) {
            TReportControl *c = s.Control(i);
            if (c == &g) continue;
            // Laid out at -gridBottom so their position counts from where the grid ends. With a
            // grid at top 1 and height 3, a control at top 4.5 lands 0.5 cm below the grid's last
            // line.
            if (c->top >= gridBottom - kEps) emitControl(below, *c, m_left, -gridBottom, m_ctx, nullptr);
            else emitControl(above, *c, m_left, 0, m_ctx, nullptr);
        }
        // The controls above, the titles and one record must fit together, so titles never stand
        // alone at the foot of a page.
        ensureRoom(aboveH + g.titleHeight + g.rowHeight);
        place(above, m_y);
        double gy = m_y + g.top;
        const double gx = m_left + g.left;
        QVector<double> sums(g.columns.size(), 0.0);
        Items line;
        auto titles = [&] {
            line.clear();
            emitGridRows(line, g, gx, gy, m_ctx, -1, true, false, sums);
            m_doc.pages.last().items += line;
            gy += g.titleHeight;
        };
        // A line that would pass the body bottom starts a new page, and the titles are repeated
        // there at the body top.
        auto room = [&](double h) {
            if (gy + h > m_bodyBottom + kEps) {
                newPage();
                gy = m_bodyTop;
                titles();
            }
        };
        titles();
        const int rows = m_ctx.data.rows.size();
        for (int r = 0; r < rows; ++r) {
            room(g.rowHeight);
            line.clear();
            emitGridRows(line, g, gx, gy, m_ctx, r, false, false, sums);
            m_doc.pages.last().items += line;
            for (int i = 0; i < g.columns.size(); ++i)
                if (g.columns[i].total) sums[i] += m_ctx.data.value(r, m_ctx.data.column(g.columns[i].field)).toDouble();
            gy += g.rowHeight;
        }
        if (g.showTotals) {
            room(g.rowHeight);
            line.clear();
            emitGridRows(line, g, gx, gy, m_ctx, -1, false, true, sums);
            m_doc.pages.last().items += line;
            gy += g.rowHeight;
        }
        // The section takes at least its designed grid height from the cursor. A page break inside
        // the grid has already reset the cursor to the body top.
        m_y = std::max(gy, m_y + gridBottom);
        ensureRoom(belowH);
        place(below, m_y);
        m_y += belowH;
    }

    // Page headers and footers, drawn once the page count is known.
    void pageBands()
    {
        // Runs after all body pages exist, so pagecount and [#PageCount#] give the final number.
        m_ctx.pageCount = m_doc.pages.size();
        for (int p = 0; p < m_doc.pages.size(); ++p) {
            m_ctx.pageNo = p + 1;
            m_ctx.row = 0;
            // Headers stack down from the top margin and footers from the footer top, using the
            // same heights the constructor reserved.
            double hy = m_r.DesignTopMargin(), fy = m_footerTop;
            for (int i = 0; i < m_r.SectionCount(); ++i) {
                TReportSection *s = m_r.Section(i);
                if (!s->visible) continue;
                Items items;
                if (s->kind == SectionKind::PageHeader) {
                    emitFlat(items, *s, m_left, hy, m_ctx);
                    hy += s->height;
                } else if (s->kind == SectionKind::PageFooter) {
                    emitFlat(items, *s, m_left, fy, m_ctx);
                    fy += s->height;
                }
                m_doc.pages[p].items += items;
            }
        }
    }

    TGridppReport &m_r;
    Ctx &m_ctx;
    TReportDocument &m_doc;
    double m_left = 0, m_bodyTop = 0, m_bodyBottom = 0, m_footerTop = 0;
    double m_y = 0;
};

} // namespace

// Lays out the whole report into a new document. The barcode and picture caches and the section
// counter live only for this call, and drawing items keep their own shared pointers to the images
// and shapes.
std::shared_ptr<TReportDocument> layoutReport(TGridppReport &report)
{
    auto doc = std::make_shared<TReportDocument>();
    doc->paperSize = QSizeF(report.DesignPaperWidth(), report.DesignPaperLength());
    if (!report.BackImage().isEmpty()) {
        auto img = std::make_shared<QImage>(QImage::fromData(report.BackImage()));
        // A background that fails to decode is dropped, so paintPage draws none.
        if (!img->isNull()) doc->background = img;
    }
    doc->printBackground = report.BackImagePrint();
    QHash<QString, std::shared_ptr<TBarcodeShape>> barcodes;
    QHash<const TReportControl *, std::shared_ptr<QImage>> pictures;
    int subSections = 0;
    Ctx ctx;
    initCtx(ctx, report);
    ctx.barcodes = &barcodes;
    ctx.pictures = &pictures;
    ctx.subSections = &subSections;
    Flow(report, ctx, *doc).run();
    return doc;
}

QString defaultFontFamily()
{
    // WenQuanYi first: PDF viewers copy and search its text correctly, while the Noto CJK
    // fonts share glyphs with the Kangxi radicals and a PDF maps many characters back to those.
    static const QString family = [] {
        for (const char *f : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC", "Noto Serif CJK SC"})
            if (QFontDatabase::hasFamily(QLatin1String(f))) return QString::fromLatin1(f);
        // When none of these fonts is installed, the name is still returned and Qt substitutes
        // another font.
        return QStringLiteral("Noto Sans CJK SC");
    }();
    return family;
}

QString formatValue(const QString &value, const QString &format)
{
    // A format starting with 0 or # is a number pattern, and any other format is a date and time
    // pattern.
    if (format.isEmpty() || value.isEmpty()) return value;
    const QChar f0 = format.at(0);
    if (f0 == QLatin1Char('0') || f0 == QLatin1Char('#')) {
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        if (!ok) return value;
        const int dot = format.indexOf(QLatin1Char('.'));
        // Zeros after the dot fix the number of decimals, and hashes add optional ones. Counting
        // stops at the first other character.
        int decimals = 0, optional = 0;
        if (dot >= 0)
            for (int i = dot + 1; i < format.size(); ++i) {
                if (format[i] == QLatin1Char('0')) ++decimals;
                else if (format[i] == QLatin1Char('#')) ++optional;
                else break;
            }
        QString s = QString::number(d, 'f', decimals + optional);
        // With "#,##0.0#" and 1234.5, one fixed and one optional decimal give "1234.50", which is
        // trimmed to "1234.5" and then grouped to "1,234.5".
        if (optional > 0) {   // drop trailing zeros beyond the fixed decimals
            while (s.endsWith(QLatin1Char('0')) && s.size() - s.indexOf(QLatin1Char('.')) - 1 > decimals) s.chop(1);
            if (s.endsWith(QLatin1Char('.'))) s.chop(1);
        }
        if (format.contains(QLatin1Char(','))) {
            const bool neg = s.startsWith(QLatin1Char('-'));
            if (neg) s.remove(0, 1);
            int intEnd = s.indexOf(QLatin1Char('.'));
            if (intEnd < 0) intEnd = s.size();
            // Commas go in from the right of the integer part: "1234567" gains one before position
            // 4 and one before position 1, giving "1,234,567".
            for (int i = intEnd - 3; i > 0; i -= 3) s.insert(i, QLatin1Char(','));
            if (neg) s.prepend(QLatin1Char('-'));
        }
        // A value that rounds to zero shows no sign.
        if (s.startsWith(QLatin1Char('-')) && !s.contains(QRegularExpression(QStringLiteral("[1-9]")))) s.remove(0, 1);
        return s;
    }
    // Date and time patterns.
    QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
    if (!dt.isValid()) dt = QDateTime::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(value.trimmed(), Qt::ISODate);
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt.isValid() ? dt.toString(format) : value;
}


namespace {

// Converts a size in points into the point size that draws at the true physical size when one
// centimetre is pxPerCm pixels. size/72 inches is size/72 × 2.54 cm, that many centimetres times
// pxPerCm gives pixels, and Qt draws a point at dpi/72 pixels. At 300 dpi with pxPerCm = 300/2.54,
// a 10 pt font stays 10 pt. Without a device, 96 dpi is assumed, and sizes below 1 pt count as 1.
QFont fontFor(const TReportFont &rf, double pxPerCm, const QPaintDevice *dev)
{
    QFont f(rf.family.isEmpty() ? defaultFontFamily() : rf.family);
    const double dpi = dev ? dev->logicalDpiY() : 96.0;
    f.setPointSizeF(std::max(1.0, rf.size) * pxPerCm * 2.54 / dpi);
    f.setBold(rf.bold);
    f.setItalic(rf.italic);
    f.setUnderline(rf.underline);
    // Shaping Latin runs picks digit glyphs that PDF readers cannot map back to text; report
    // text needs no shaping, and skipping it is faster too.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Square caps extend each side by half the pen width, so the corners close.
void paintBorders(QPainter &p, const QRectF &r, int sides, double width, const QColor &color)
{
    if (!sides) return;
    QPen pen(color);
    pen.setWidthF(std::max(width, 0.0));
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (sides & BorderLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (sides & BorderTop) p.drawLine(r.topLeft(), r.topRight());
    if (sides & BorderRight) p.drawLine(r.topRight(), r.bottomRight());
    if (sides & BorderBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

void paintItem(QPainter &p, const TDrawItem &it, double k)
{
    // Item geometry is in centimetres, and k is pixels per centimetre.
    const QRectF r(it.rect.x() * k, it.rect.y() * k, it.rect.width() * k, it.rect.height() * k);
    switch (it.kind) {
    case TDrawItem::Text:
    case TDrawItem::Rect:
        if (it.fill.isValid()) p.fillRect(r, it.fill);
        if (it.kind == TDrawItem::Text && !it.text.isEmpty()) {
            QFont f = fontFor(it.font, k, p.device());
            const QRectF box = r.adjusted(kTextInset * k, 0, -kTextInset * k, 0);
            // An alignment of 0 means left-aligned and vertically centred.
            int flags = it.alignment ? it.alignment : int(Qt::AlignLeft | Qt::AlignVCenter);
            // A box one line high keeps its text on one line: too long a text is set smaller
            // (down to 60 %) rather than wrapped out of sight.
            const QFontMetricsF fm(f, p.device());
            // A box only 1.5 line heights tall counts as a single line even when wrapping is on.
            const bool oneLine = !it.wordWrap || box.height() < 1.8 * fm.lineSpacing();
            if (oneLine && !it.text.contains(QLatin1Char('\n'))) {
                const double advance = fm.horizontalAdvance(it.text);
                if (advance > box.width() && advance > 0)
                    f.setPointSizeF(f.pointSizeF() * std::max(0.6, box.width() / advance));
                p.setFont(f);
                p.setPen(it.color);
                p.drawText(box, flags, it.text);
            } else {
                // Several lines: what does not fit the box is cut off at its edge instead of
                // running over the controls below.
                flags |= Qt::TextWordWrap;
                p.setFont(f);
                p.setPen(it.color);
                // Clipping is used only when the wrapped text is more than half a pixel taller
                // than the box. The clip is the full cell rather than the inset text box, and
                // save/restore keeps it from reaching later items.
                const bool overflows = fm.boundingRect(box, flags, it.text).height() > box.height() + 0.5;
                if (overflows) {
                    p.save();
                    p.setClipRect(r, Qt::IntersectClip);
                }
                p.drawText(box, flags, it.text);
                if (overflows) p.restore();
            }
        }
        // Borders are drawn after the fill and the text, so they stay visible over both.
        paintBorders(p, r, it.borderSides, it.penWidth * k, it.borderColor);
        break;
    case TDrawItem::Line: {
        QPen pen(it.borderColor);
        pen.setWidthF(std::max(it.penWidth * k, 0.0));
        p.setPen(pen);
        p.drawLine(QLineF(it.line.p1() * k, it.line.p2() * k));
        break;
    }
    case TDrawItem::Image:
        if (it.image && !it.image->isNull()) {
            QRectF target = r;
            // The image is fitted inside the rectangle at its own proportions and anchored at the
            // top-left corner.
            if (it.keepAspect) {
                QSizeF s = QSizeF(it.image->size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.topLeft(), s);
            }
            p.drawImage(target, *it.image);
        }
        break;
    case TDrawItem::Barcode: {
        if (it.fill.isValid()) p.fillRect(r, it.fill);
        QRectF bars = r;
        if (!it.text.isEmpty()) {
            const QFont f = fontFor(it.font, k, p.device());
            // The caption strip is the font size in centimetres times 1.3 for line height. 9 pt is
            // 0.3175 cm, so the strip is about 0.41 cm, which the bars give up at the bottom.
            const double textH = it.font.size / 72.0 * 2.54 * 1.3 * k;
            bars.setBottom(r.bottom() - textH);
            p.setFont(f);
            p.setPen(it.color);
            p.drawText(QRectF(r.left(), bars.bottom(), r.width(), textH), Qt::AlignHCenter | Qt::AlignVCenter, it.text);
        }
        if (it.barcode) paintBarcode(p, *it.barcode, bars);
        paintBorders(p, r, it.borderSides, it.penWidth * k, it.borderColor);
        break;
    }
    }
}

void TReportDocument::paintPage(QPainter &p, int index, double pxPerCm, bool withBackground) const
{
    // An index outside the pages draws nothing.
    if (index < 0 || index >= pages.size()) return;
    p.save();
    // Antialiasing is off so that lines and bars stay sharp, while text stays smoothed.
    // save/restore hands the painter back in the caller's state.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (withBackground && background)
        p.drawImage(QRectF(0, 0, paperSize.width() * pxPerCm, paperSize.height() * pxPerCm), *background);
    // Items paint in list order, so later ones draw over earlier ones.
    for (const TDrawItem &it : pages[index].items) paintItem(p, it, pxPerCm);
    p.restore();
}

QImage TReportDocument::pageImage(int index, double dpi, bool withBackground) const
{
    // For A4 at 96 dpi, k is about 37.8 px/cm, giving 794 × 1123 pixels (793.70 and 1122.52
    // rounded). The image is never smaller than 1 × 1.
    const double k = dpi / 2.54;
    QImage img(qMax(1, int(std::lround(paperSize.width() * k))), qMax(1, int(std::lround(paperSize.height() * k))),
               QImage::Format_RGB32);
    // 96 dpi is stored as 3780 dots per metre.
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    // The pixels of a new QImage are uninitialised, so the page is filled with white before
    // drawing.
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, index, k, withBackground);
    return img;
}

} // namespace report
