// Template files: versioned JSON, UTF-8, sizes in centimetres, pictures embedded as base64.
// docs/REPORT_FORMAT.md describes the format.
#include "platform/report/GridppReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace report {

namespace {

// save writes this name into "format", and parse turns away any root whose "format" differs from
// it; "version" must likewise lie from 1 to kFormatVersion.
const QLatin1String kFormatName("vuziv-report");
constexpr int kFormatVersion = 1;

// Pairs an enum value with its JSON name; the tables are searched linearly in both directions, and
// the first matching entry wins.
struct NameMap {
    int value;
    const char *name;
};

// A section kind missing from this table is saved with an empty "kind", which valueOf maps to -1,
// so parse then rejects the file as having an unknown section kind.
const NameMap kSectionKinds[] = {
    {int(SectionKind::PageHeader), "pageHeader"},
    {int(SectionKind::ReportHeader), "reportHeader"},
    {int(SectionKind::ReportFooter), "reportFooter"},
    {int(SectionKind::PageFooter), "pageFooter"},
};

// Same rule as for sections: a control kind without an entry here saves as an empty "type", and
// controlOf throws on reading it back.
const NameMap kControlKinds[] = {
    {int(ControlKind::StaticText), "staticText"}, {int(ControlKind::MemoText), "memoText"},
    {int(ControlKind::FieldBox), "fieldBox"},     {int(ControlKind::Picture), "picture"},
    {int(ControlKind::Line), "line"},             {int(ControlKind::Box), "box"},
    {int(ControlKind::Barcode), "barcode"},       {int(ControlKind::DetailGrid), "detailGrid"},
    {int(ControlKind::SubReport), "subReport"},
};

// Returns an empty string when no entry holds v.
template <size_t N>
QString nameOf(const NameMap (&map)[N], int v)
{
    for (const auto &m : map)
        if (m.value == v) return QLatin1String(m.name);
    return QString();
}

// Returns -1 for any name not in the table, the empty name included; every caller treats a
// negative result as a bad file.
template <size_t N>
int valueOf(const NameMap (&map)[N], const QString &name)
{
    for (const auto &m : map)
        if (name == QLatin1String(m.name)) return m.value;
    return -1;
}

// Thrown by the readers below while parsing; LoadFromText catches it and keeps why as the report's
// last error.
struct BadFile {
    QString why;
};

// No template measures more than this (cm, points, or a small count); refusing larger numbers
// keeps every later conversion to integers, pixels and page counts defined.
constexpr double kMaxNumber = 1000.0;
// parse rejects a paper width or length outside (0, 500].
constexpr double kMaxPaper = 500.0;   // cm

// A missing or null key yields def; a string, bool or non-finite value throws, and so does a
// magnitude above kMaxNumber. Examples: "width": 1200 throws "out of range (1200)", and "width":
// "3" throws "is not a number".
double num(const QJsonObject &o, const char *key, double def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return def;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw BadFile{QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key))};
    if (std::abs(v.toDouble()) > kMaxNumber)
        throw BadFile{QStringLiteral("\"%1\" is out of range (%2)").arg(QLatin1String(key)).arg(v.toDouble())};
    return v.toDouble();
}

// Unlike num, a value of the wrong type quietly falls back to def instead of failing the file.
bool flag(const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : def;
}

// A non-string value falls back to def, just as a missing key does.
QString str(const QJsonObject &o, const char *key, const QString &def = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : def;
}

// An invalid colour is written as an empty string, which colorOf reads back as an invalid QColor,
// so a colour meaning "none" survives a round trip.
QString colorText(const QColor &c) { return c.isValid() ? c.name(QColor::HexRgb) : QString(); }

// Three outcomes: a missing or non-string value gives def, an empty string gives an invalid colour
// (none), and an unparsable name gives def. So "#ff0000" is red, "" is no colour, and "nope" is
// def.
QColor colorOf(const QJsonObject &o, const char *key, const QColor &def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return def;
    if (v.toString().isEmpty()) return QColor();
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c : def;
}

// The centre bit is tested first; alignment with neither the centre nor the right bit is saved as
// "left".
QString hAlignText(int a)
{
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    if (a & Qt::AlignRight) return QStringLiteral("right");
    return QStringLiteral("left");
}

// Alignment with neither the top nor the bottom bit, AlignVCenter included, is saved as "center".
QString vAlignText(int a)
{
    if (a & Qt::AlignTop) return QStringLiteral("top");
    if (a & Qt::AlignBottom) return QStringLiteral("bottom");
    return QStringLiteral("center");
}

// With neither key present the caller's default is kept; with only one present the other takes
// left or centre. Example: {"align":"right"} gives AlignRight|AlignVCenter.
int alignOf(const QJsonObject &o, int def)
{
    if (!o.contains(QLatin1String("align")) && !o.contains(QLatin1String("valign"))) return def;
    const QString h = str(o, "align", QStringLiteral("left"));
    const QString v = str(o, "valign", QStringLiteral("center"));
    int a = h == QLatin1String("center") ? Qt::AlignHCenter : h == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft;
    a |= v == QLatin1String("top") ? Qt::AlignTop : v == QLatin1String("bottom") ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

// Letters come out in the fixed order L, T, R, B; no sides gives an empty string.
QString sidesText(int s)
{
    QString t;
    if (s & BorderLeft) t += QLatin1Char('L');
    if (s & BorderTop) t += QLatin1Char('T');
    if (s & BorderRight) t += QLatin1Char('R');
    if (s & BorderBottom) t += QLatin1Char('B');
    return t;
}

// Letter order and any other characters are ignored, so "BL" gives BorderLeft|BorderBottom and ""
// gives 0.
int sidesOf(const QString &t)
{
    int s = 0;
    if (t.contains(QLatin1Char('L'))) s |= BorderLeft;
    if (t.contains(QLatin1Char('T'))) s |= BorderTop;
    if (t.contains(QLatin1Char('R'))) s |= BorderRight;
    if (t.contains(QLatin1Char('B'))) s |= BorderBottom;
    return s;
}

// The size is always written; family and style flags only when set, since fontOf reads their
// absence back as empty or false.
QJsonObject fontJson(const TReportFont &f)
{
    QJsonObject o{{u"size"_s, f.size}};
    if (!f.family.isEmpty()) o.insert(u"family"_s, f.family);
    if (f.bold) o.insert(u"bold"_s, true);
    if (f.italic) o.insert(u"italic"_s, true);
    if (f.underline) o.insert(u"underline"_s, true);
    return o;
}

// Starts from a default TReportFont, so a missing size keeps the default size.
TReportFont fontOf(const QJsonObject &o)
{
    TReportFont f;
    f.family = str(o, "family");
    f.size = num(o, "size", f.size);
    f.bold = flag(o, "bold", false);
    f.italic = flag(o, "italic", false);
    f.underline = flag(o, "underline", false);
    return f;
}

// Type, name and geometry are always written; the remaining keys depend on the kind, so each
// kind's file carries only the properties that kind uses.
QJsonObject controlJson(const TReportControl &c)
{
    QJsonObject o{{u"type"_s, nameOf(kControlKinds, int(c.kind))},
                  {u"name"_s, c.name},
                  {u"left"_s, c.left}, {u"top"_s, c.top}, {u"width"_s, c.width}, {u"height"_s, c.height}};
    // Shared by the two text kinds and the field box.
    auto textProps = [&] {
        o.insert(u"font"_s, fontJson(c.font));
        o.insert(u"color"_s, colorText(c.textColor));
        o.insert(u"align"_s, hAlignText(c.alignment));
        o.insert(u"valign"_s, vAlignText(c.alignment));
        o.insert(u"wordWrap"_s, c.wordWrap);
    };
    // Source and binding are written only for a bound control; controlOf reads a missing or
    // unrecognised "source" as BindingSource::None.
    auto binding = [&] {
        if (c.source != BindingSource::None) {
            o.insert(u"source"_s, c.source == BindingSource::Parameter ? u"parameter"_s : u"field"_s);
            o.insert(u"binding"_s, c.binding);
        }
        if (!c.format.isEmpty()) o.insert(u"format"_s, c.format);
    };
    switch (c.kind) {
    case ControlKind::StaticText:
    case ControlKind::MemoText:
        o.insert(u"text"_s, c.text);
        textProps();
        break;
    case ControlKind::FieldBox:
        binding();
        textProps();
        break;
    case ControlKind::Picture:
        // Base64 output is plain ASCII, so Latin-1 conversion keeps it exact.
        o.insert(u"image"_s, QString::fromLatin1(c.image.toBase64()));
        o.insert(u"keepAspect"_s, c.keepAspect);
        break;
    case ControlKind::Line:
        break;
    case ControlKind::Box:
        break;
    case ControlKind::Barcode:
        // Every type other than QRCode is saved as "code128", and controlOf reads anything but
        // "qr" as Code128.
        o.insert(u"symbology"_s, c.barcodeType == BarcodeType::QRCode ? u"qr"_s : u"code128"_s);
        o.insert(u"text"_s, c.text);
        binding();
        o.insert(u"showText"_s, c.showBarcodeText);
        o.insert(u"font"_s, fontJson(c.font));
        break;
    case ControlKind::DetailGrid: {
        QJsonArray cols;
        for (const TGridColumn &col : c.columns) {
            QJsonObject co{{u"title"_s, col.title}, {u"field"_s, col.field}, {u"width"_s, col.width},
                           {u"align"_s, hAlignText(col.alignment)}};
            if (!col.format.isEmpty()) co.insert(u"format"_s, col.format);
            if (col.total) co.insert(u"total"_s, true);
            cols.append(co);
        }
        o.insert(u"columns"_s, cols);
        o.insert(u"titleHeight"_s, c.titleHeight);
        o.insert(u"rowHeight"_s, c.rowHeight);
        o.insert(u"showTotals"_s, c.showTotals);
        o.insert(u"totalsTitle"_s, c.totalsTitle);
        if (!c.continuedText.isEmpty()) o.insert(u"continuedText"_s, c.continuedText);
        o.insert(u"font"_s, fontJson(c.font));
        break;
    }
    case ControlKind::SubReport:
        o.insert(u"reportFile"_s, c.reportFile);
        o.insert(u"dock"_s, c.dock);
        o.insert(u"canGrow"_s, c.canGrow);
        o.insert(u"canShrink"_s, c.canShrink);
        break;
    }
    // Pictures and subreports get neither border nor back colour. Lines, boxes and grids always
    // get a border object, even with no sides, so their pen width and colour are kept.
    if (c.kind != ControlKind::SubReport && c.kind != ControlKind::Picture) {
        if (c.borderSides != BorderNone || c.kind == ControlKind::Line || c.kind == ControlKind::Box ||
            c.kind == ControlKind::DetailGrid)
            o.insert(u"border"_s, QJsonObject{{u"sides"_s, sidesText(c.borderSides)},
                                           {u"width"_s, c.borderWidth},
                                           {u"color"_s, colorText(c.borderColor)}});
        if (c.backColor.isValid()) o.insert(u"backColor"_s, colorText(c.backColor));
    }
    return o;
}

// Every key is read whatever the kind; keys a kind never writes are simply absent, so their
// defaults apply. An unknown "type" throws before anything is built.
std::unique_ptr<TReportControl> controlOf(const QJsonObject &o)
{
    const int kind = valueOf(kControlKinds, str(o, "type"));
    if (kind < 0) throw BadFile{QStringLiteral("unknown control type \"%1\"").arg(str(o, "type"))};
    auto c = std::make_unique<TReportControl>(ControlKind(kind));
    c->name = str(o, "name");
    c->left = num(o, "left", 0);
    c->top = num(o, "top", 0);
    c->width = num(o, "width", c->width);
    c->height = num(o, "height", c->height);
    c->text = str(o, "text");
    const QString src = str(o, "source");
    c->source = src == QLatin1String("parameter") ? BindingSource::Parameter
              : src == QLatin1String("field")     ? BindingSource::Field
                                                  : BindingSource::None;
    c->binding = str(o, "binding");
    c->format = str(o, "format");
    if (o.value(u"font"_s).isObject()) c->font = fontOf(o.value(u"font"_s).toObject());
    c->textColor = colorOf(o, "color", c->textColor);
    // colorOf gives an invalid colour for "color": "", and text needs a colour, so that case falls
    // back to black.
    if (!c->textColor.isValid()) c->textColor = Qt::black;
    c->backColor = colorOf(o, "backColor", QColor());
    c->alignment = alignOf(o, c->alignment);
    c->wordWrap = flag(o, "wordWrap", true);
    if (o.value(u"border"_s).isObject()) {
        const QJsonObject b = o.value(u"border"_s).toObject();
        c->borderSides = sidesOf(str(b, "sides"));
        c->borderWidth = num(b, "width", c->borderWidth);
        c->borderColor = colorOf(b, "color", c->borderColor);
    }
    // A missing image reads as an empty string and so as an empty byte array.
    c->image = QByteArray::fromBase64(str(o, "image").toLatin1());
    c->keepAspect = flag(o, "keepAspect", true);
    c->barcodeType = str(o, "symbology") == QLatin1String("qr") ? BarcodeType::QRCode : BarcodeType::Code128;
    c->showBarcodeText = flag(o, "showText", true);
    c->reportFile = str(o, "reportFile");
    // Read through num, so a non-number throws and the value stays within ±1000 before truncation
    // toward zero.
    c->dock = int(num(o, "dock", DockNone));
    c->canGrow = flag(o, "canGrow", false);
    c->canShrink = flag(o, "canShrink", false);
    // A missing or non-array "columns" iterates nothing; an entry that is not an object becomes an
    // empty object and so a column of defaults.
    for (const QJsonValue &cv : o.value(u"columns"_s).toArray()) {
        const QJsonObject co = cv.toObject();
        TGridColumn col;
        col.title = str(co, "title");
        col.field = str(co, "field");
        col.width = num(co, "width", col.width);
        col.format = str(co, "format");
        col.alignment = alignOf(co, col.alignment);
        col.total = flag(co, "total", false);
        c->columns.append(col);
    }
    c->titleHeight = num(o, "titleHeight", c->titleHeight);
    c->rowHeight = num(o, "rowHeight", c->rowHeight);
    // A detail grid whose row height is 0.05 cm or less, zero and negatives included, rejects the
    // whole file.
    if (c->kind == ControlKind::DetailGrid && c->rowHeight <= 0.05)
        throw BadFile{QStringLiteral("detail grid row height too small")};
    c->showTotals = flag(o, "showTotals", false);
    c->totalsTitle = str(o, "totalsTitle", c->totalsTitle);
    c->continuedText = str(o, "continuedText");
    return c;
}

} // namespace

// Reads and writes the JSON form of a report; a friend of the report object.
class TReportFile {
public:
    static QByteArray save(const TGridppReport &r);
    // Fills r from JSON text, reusing this thread's recently parsed models; throws BadFile on bad
    // text.
    static void load(TGridppReport &r, const QByteArray &json);
    // Makes r a deep copy of from, as far as the template fields go.
    static void copy(TGridppReport &r, const TGridppReport &from);

private:
    // The uncached reader: validates the whole text into a scratch report and assigns r only at
    // the end.
    static void parse(TGridppReport &r, const QByteArray &json);
};

// Writes every template field with the format, version and unit header; parse checks format and
// version but does not read "unit". The result is indented UTF-8 JSON.
QByteArray TReportFile::save(const TGridppReport &r)
{
    QJsonObject root{{u"format"_s, kFormatName}, {u"version"_s, kFormatVersion}, {u"unit"_s, u"cm"_s}};
    root.insert(u"title"_s, r.m_title);
    root.insert(u"page"_s, QJsonObject{{u"width"_s, r.m_paperWidth},
                                    {u"length"_s, r.m_paperLength},
                                    {u"leftMargin"_s, r.m_leftMargin},
                                    {u"rightMargin"_s, r.m_rightMargin},
                                    {u"topMargin"_s, r.m_topMargin},
                                    {u"bottomMargin"_s, r.m_bottomMargin}});
    // The background object is written even when there is no image, as an empty string with the
    // print flag.
    root.insert(u"background"_s, QJsonObject{{u"image"_s, QString::fromLatin1(r.m_backImage.toBase64())},
                                          {u"print"_s, r.m_backImagePrint}});
    QJsonArray params;
    for (const TReportParameter &p : r.m_params) params.append(QJsonObject{{u"name"_s, p.name}, {u"value"_s, p.value}});
    root.insert(u"parameters"_s, params);
    QJsonArray sections;
    for (const auto &s : r.m_sections) {
        // The section kind goes through kSectionKinds, and the controls keep their index order.
        QJsonObject so{{u"kind"_s, nameOf(kSectionKinds, int(s->kind))},
                       {u"name"_s, s->name},
                       {u"height"_s, s->height},
                       {u"visible"_s, s->visible},
                       {u"canGrow"_s, s->canGrow},
                       {u"canShrink"_s, s->canShrink},
                       {u"newPageBefore"_s, s->newPageBefore}};
        QJsonArray controls;
        for (int i = 0; i < s->ControlCount(); ++i) controls.append(controlJson(*s->Control(i)));
        so.insert(u"controls"_s, controls);
        sections.append(so);
    }
    root.insert(u"sections"_s, sections);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A print run loads the same template once per record (every waybill of a run is a subreport of
// the courier's template); parsing and checking the JSON each time cost more than drawing the
// page. The last few texts read are remembered with their parsed model, and a text seen before
// is copied from it. Keyed by the whole text, so an edited file is parsed again.
namespace {
// One remembered text and its parsed model; the model is const and is only ever copied out of,
// never handed out.
struct ParsedText {
    QByteArray text;
    std::shared_ptr<const TGridppReport> model;
};
// At most this many texts are remembered per thread.
constexpr int kParsedKept = 4;
// Bound on the summed size of the remembered texts; a single text larger than this is parsed but
// never kept.
constexpr qsizetype kParsedBytesKept = 8 * 1024 * 1024;
// Each thread has its own cache, so no locking is needed and no model is shared between threads.
thread_local std::vector<ParsedText> t_parsed;
} // namespace

// Sections are deep-copied with clone(), so r can be edited without touching a cached model; the
// loaded subreports are cleared because they belong to the previous content. The file name and
// last error are left alone.
void TReportFile::copy(TGridppReport &r, const TGridppReport &from)
{
    r.m_title = from.m_title;
    r.m_paperWidth = from.m_paperWidth;
    r.m_paperLength = from.m_paperLength;
    r.m_leftMargin = from.m_leftMargin;
    r.m_rightMargin = from.m_rightMargin;
    r.m_topMargin = from.m_topMargin;
    r.m_bottomMargin = from.m_bottomMargin;
    r.m_backImage = from.m_backImage;
    r.m_backImagePrint = from.m_backImagePrint;
    r.m_params = from.m_params;
    r.m_sections.clear();
    for (const auto &s : from.m_sections) r.m_sections.push_back(s->clone());
    r.m_loadedSubs.clear();
}

void TReportFile::load(TGridppReport &r, const QByteArray &json)
{
    // The list is kept most-recently-used first, and a hit requires the whole byte text to match.
    for (auto it = t_parsed.begin(); it != t_parsed.end(); ++it)
        if (it->text == json) {
            // The entry is copied before erase, which invalidates it; it is then moved to the
            // front.
            const ParsedText hit = *it;
            t_parsed.erase(it);
            t_parsed.insert(t_parsed.begin(), hit);
            copy(r, *hit.model);
            return;
        }
    auto model = std::make_shared<TGridppReport>();
    // Throws on bad text before anything is cached, so a failing text is never remembered and r
    // stays unchanged.
    parse(*model, json);
    copy(r, *model);
    if (json.size() > kParsedBytesKept) return;
    t_parsed.insert(t_parsed.begin(), {json, std::move(model)});
    qsizetype bytes = 0;
    // Walks from the newest entry, summing sizes, and cuts at the first index where the count
    // reaches 4 or the total passes 8 MiB. With 3, 3 and 3 MiB entries, i=2 gives 9 MiB, so two
    // are kept; with five small ones, i=4 keeps four. Index 0 always survives because larger texts
    // returned early.
    for (size_t i = 0; i < t_parsed.size(); ++i) {
        bytes += t_parsed[i].text.size();
        if (int(i) >= kParsedKept || bytes > kParsedBytesKept) {
            t_parsed.resize(i);
            break;
        }
    }
}

void TReportFile::parse(TGridppReport &r, const QByteArray &json)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Reports Qt's error text and the byte offset where parsing stopped.
    if (pe.error != QJsonParseError::NoError)
        throw BadFile{QStringLiteral("not a report template (%1 at offset %2)").arg(pe.errorString()).arg(pe.offset)};
    // For a non-object document this is an empty object, and the isObject test on the next line
    // rejects it.
    const QJsonObject root = doc.object();
    if (!doc.isObject() || str(root, "format") != QLatin1String(kFormatName))
        throw BadFile{QStringLiteral("not a report template")};
    // A missing version reads as 0 and is refused; a fractional one is truncated, so 1.5 counts as
    // 1.
    const int version = int(num(root, "version", 0));
    if (version < 1 || version > kFormatVersion)
        throw BadFile{QStringLiteral("template version %1 is not supported").arg(version)};

    TGridppReport tmp;     // fill a scratch report so that a bad file leaves r untouched
    tmp.m_title = str(root, "title");
    // A missing or non-object "page" becomes an empty object, so every paper value keeps the
    // report's default.
    const QJsonObject page = root.value(u"page"_s).toObject();
    tmp.m_paperWidth = num(page, "width", tmp.m_paperWidth);
    tmp.m_paperLength = num(page, "length", tmp.m_paperLength);
    tmp.m_leftMargin = num(page, "leftMargin", tmp.m_leftMargin);
    tmp.m_rightMargin = num(page, "rightMargin", tmp.m_rightMargin);
    tmp.m_topMargin = num(page, "topMargin", tmp.m_topMargin);
    tmp.m_bottomMargin = num(page, "bottomMargin", tmp.m_bottomMargin);
    // Only the paper size is bounded here; margins are not compared against it.
    if (tmp.m_paperWidth <= 0 || tmp.m_paperLength <= 0 || tmp.m_paperWidth > kMaxPaper || tmp.m_paperLength > kMaxPaper)
        throw BadFile{QStringLiteral("bad paper size")};
    const QJsonObject bg = root.value(u"background"_s).toObject();
    tmp.m_backImage = QByteArray::fromBase64(str(bg, "image").toLatin1());
    tmp.m_backImagePrint = flag(bg, "print", false);
    for (const QJsonValue &pv : root.value(u"parameters"_s).toArray()) {
        const QJsonObject po = pv.toObject();
        // Every parameter needs a non-empty name; repeated names are all kept, in file order.
        if (str(po, "name").isEmpty()) throw BadFile{QStringLiteral("parameter without a name")};
        tmp.m_params.push_back({str(po, "name"), str(po, "value")});
    }
    for (const QJsonValue &sv : root.value(u"sections"_s).toArray()) {
        const QJsonObject so = sv.toObject();
        // An unknown kind rejects the file; sections are kept in file order.
        const int kind = valueOf(kSectionKinds, str(so, "kind"));
        if (kind < 0) throw BadFile{QStringLiteral("unknown section kind \"%1\"").arg(str(so, "kind"))};
        auto s = std::make_unique<TReportSection>(SectionKind(kind));
        s->name = str(so, "name");
        s->height = num(so, "height", s->height);
        s->visible = flag(so, "visible", true);
        s->canGrow = flag(so, "canGrow", true);
        s->canShrink = flag(so, "canShrink", false);
        s->newPageBefore = flag(so, "newPageBefore", false);
        // The section takes ownership of each control; a bad control throws and discards the whole
        // scratch report.
        for (const QJsonValue &cv : so.value(u"controls"_s).toArray()) s->AdoptControl(controlOf(cv.toObject()));
        tmp.m_sections.push_back(std::move(s));
    }
    // Reached only when every read above succeeded, which is what leaves r untouched by a bad
    // file.
    r.m_title = tmp.m_title;
    r.m_paperWidth = tmp.m_paperWidth;
    r.m_paperLength = tmp.m_paperLength;
    r.m_leftMargin = tmp.m_leftMargin;
    r.m_rightMargin = tmp.m_rightMargin;
    r.m_topMargin = tmp.m_topMargin;
    r.m_bottomMargin = tmp.m_bottomMargin;
    r.m_backImage = tmp.m_backImage;
    r.m_backImagePrint = tmp.m_backImagePrint;
    r.m_params = std::move(tmp.m_params);
    r.m_sections = std::move(tmp.m_sections);
    r.m_loadedSubs.clear();
}

// On success the last error is cleared; on failure it is kept and, if error is non-null, copied
// out.
bool TGridppReport::LoadFromText(const QByteArray &json, QString *error)
{
    try {
        TReportFile::load(*this, json);
        m_lastError.clear();
        return true;
    } catch (const BadFile &e) {
        m_lastError = e.why;
    }
    if (error) *error = m_lastError;
    return false;
}

// error must be non-null, since every failure path writes through it; bytes holds the contents
// only when true is returned.
bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    // A device or FIFO never ends (or blocks the opening): only regular files are read.
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    if (info.size() > maxBytes) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    // Read by the size the file has now, not by the limit: a buffer of the limit's size for
    // every template costs far more than the reading. The file may have grown since, so go on
    // until its end or one byte past the limit.
    qint64 have = 0;
    // The buffer is one byte larger than the current size (capped at maxBytes+1), so a completely
    // filled buffer is the sign that the file grew. A 1000-byte file gets 1001 bytes, reads 1000
    // and stops.
    bytes->resize(std::min(info.size(), maxBytes) + 1);
    for (;;) {
        const qint64 n = f.read(bytes->data() + have, bytes->size() - have);
        if (n <= 0) break;
        have += n;
        // Stops on a short read, or once more than maxBytes bytes have been read.
        if (have < bytes->size() || have > maxBytes) break;   // a short read of a regular file is its end
        // Grows in 1 MiB steps up to maxBytes+1, so an oversized file costs at most one byte past
        // the limit.
        bytes->resize(std::min<qint64>(maxBytes + 1, bytes->size() + (1 << 20)));
    }
    bytes->resize(have);
    // Having more than maxBytes bytes means the file grew past the limit while being read.
    if (bytes->size() > maxBytes) {
        bytes->clear();
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return false;
    }
    return true;
}

// The file name is recorded only after a successful load; on failure the last error holds the
// reason from whichever step failed.
bool TGridppReport::LoadFromFile(const QString &path)
{
    QByteArray text;
    if (!ReadRegularFile(path, kMaxTemplateBytes, &text, &m_lastError)) return false;
    if (!LoadFromText(text)) return false;
    m_fileName = path;
    return true;
}

void TGridppReport::LoadFromFileOrThrow(const QString &path)
{
    // Carries the same message that LoadFromFile left as the last error.
    if (!LoadFromFile(path)) throw TReportError(m_lastError);
}

QByteArray TGridppReport::SaveToText() const { return TReportFile::save(*this); }

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves any existing file as it was; commit also reports earlier write errors.
bool TGridppReport::SaveToFile(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    f.write(SaveToText());
    if (!f.commit()) {
        m_lastError = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// Copies by round-tripping through the JSON text, so it uses the same load cache and clones; the
// file name is not part of the text and is not taken from other.
void TGridppReport::Assign(const TGridppReport &other)
{
    TReportFile::load(*this, other.SaveToText());
}

} // namespace report
