// Template files: versioned JSON, UTF-8, sizes in centimetres, pictures embedded as base64.
// docs/REPORT_FORMAT.md describes the format.
#include "platform/report/GridppReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace report {

namespace {

const char *kFormatName = "vuziv-report";
constexpr int kFormatVersion = 1;

struct NameMap {
    int value;
    const char *name;
};

const NameMap kSectionKinds[] = {
    {int(SectionKind::PageHeader), "pageHeader"},
    {int(SectionKind::ReportHeader), "reportHeader"},
    {int(SectionKind::ReportFooter), "reportFooter"},
    {int(SectionKind::PageFooter), "pageFooter"},
};

const NameMap kControlKinds[] = {
    {int(ControlKind::StaticText), "staticText"}, {int(ControlKind::MemoText), "memoText"},
    {int(ControlKind::FieldBox), "fieldBox"},     {int(ControlKind::Picture), "picture"},
    {int(ControlKind::Line), "line"},             {int(ControlKind::Box), "box"},
    {int(ControlKind::Barcode), "barcode"},       {int(ControlKind::DetailGrid), "detailGrid"},
    {int(ControlKind::SubReport), "subReport"},
};

template <size_t N>
const char *nameOf(const NameMap (&map)[N], int v)
{
    for (const auto &m : map)
        if (m.value == v) return m.name;
    return "";
}

template <size_t N>
int valueOf(const NameMap (&map)[N], const QString &name)
{
    for (const auto &m : map)
        if (name == QLatin1String(m.name)) return m.value;
    return -1;
}

struct BadFile {
    QString why;
};

// No template measures more than this (cm, points, or a small count); refusing larger numbers
// keeps every later conversion to integers, pixels and page counts defined.
constexpr double kMaxNumber = 1000.0;
constexpr double kMaxPaper = 500.0;   // cm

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

bool flag(const QJsonObject &o, const char *key, bool def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : def;
}

QString str(const QJsonObject &o, const char *key, const QString &def = QString())
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : def;
}

QString colorText(const QColor &c) { return c.isValid() ? c.name(QColor::HexRgb) : QString(); }

QColor colorOf(const QJsonObject &o, const char *key, const QColor &def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return def;
    if (v.toString().isEmpty()) return QColor();
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c : def;
}

QString hAlignText(int a)
{
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    if (a & Qt::AlignRight) return QStringLiteral("right");
    return QStringLiteral("left");
}

QString vAlignText(int a)
{
    if (a & Qt::AlignTop) return QStringLiteral("top");
    if (a & Qt::AlignBottom) return QStringLiteral("bottom");
    return QStringLiteral("center");
}

int alignOf(const QJsonObject &o, int def)
{
    if (!o.contains(QLatin1String("align")) && !o.contains(QLatin1String("valign"))) return def;
    const QString h = str(o, "align", QStringLiteral("left"));
    const QString v = str(o, "valign", QStringLiteral("center"));
    int a = h == QLatin1String("center") ? Qt::AlignHCenter : h == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft;
    a |= v == QLatin1String("top") ? Qt::AlignTop : v == QLatin1String("bottom") ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

QString sidesText(int s)
{
    QString t;
    if (s & BorderLeft) t += QLatin1Char('L');
    if (s & BorderTop) t += QLatin1Char('T');
    if (s & BorderRight) t += QLatin1Char('R');
    if (s & BorderBottom) t += QLatin1Char('B');
    return t;
}

int sidesOf(const QString &t)
{
    int s = 0;
    if (t.contains(QLatin1Char('L'))) s |= BorderLeft;
    if (t.contains(QLatin1Char('T'))) s |= BorderTop;
    if (t.contains(QLatin1Char('R'))) s |= BorderRight;
    if (t.contains(QLatin1Char('B'))) s |= BorderBottom;
    return s;
}

QJsonObject fontJson(const TReportFont &f)
{
    QJsonObject o{{"size", f.size}};
    if (!f.family.isEmpty()) o.insert("family", f.family);
    if (f.bold) o.insert("bold", true);
    if (f.italic) o.insert("italic", true);
    if (f.underline) o.insert("underline", true);
    return o;
}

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

QJsonObject controlJson(const TReportControl &c)
{
    QJsonObject o{{"type", nameOf(kControlKinds, int(c.kind))},
                  {"name", c.name},
                  {"left", c.left}, {"top", c.top}, {"width", c.width}, {"height", c.height}};
    auto textProps = [&] {
        o.insert("font", fontJson(c.font));
        o.insert("color", colorText(c.textColor));
        o.insert("align", hAlignText(c.alignment));
        o.insert("valign", vAlignText(c.alignment));
        o.insert("wordWrap", c.wordWrap);
    };
    auto binding = [&] {
        if (c.source != BindingSource::None) {
            o.insert("source", c.source == BindingSource::Parameter ? "parameter" : "field");
            o.insert("binding", c.binding);
        }
        if (!c.format.isEmpty()) o.insert("format", c.format);
    };
    switch (c.kind) {
    case ControlKind::StaticText:
    case ControlKind::MemoText:
        o.insert("text", c.text);
        textProps();
        break;
    case ControlKind::FieldBox:
        binding();
        textProps();
        break;
    case ControlKind::Picture:
        o.insert("image", QString::fromLatin1(c.image.toBase64()));
        o.insert("keepAspect", c.keepAspect);
        break;
    case ControlKind::Line:
        break;
    case ControlKind::Box:
        break;
    case ControlKind::Barcode:
        o.insert("symbology", c.barcodeType == BarcodeType::QRCode ? "qr" : "code128");
        o.insert("text", c.text);
        binding();
        o.insert("showText", c.showBarcodeText);
        o.insert("font", fontJson(c.font));
        break;
    case ControlKind::DetailGrid: {
        QJsonArray cols;
        for (const TGridColumn &col : c.columns) {
            QJsonObject co{{"title", col.title}, {"field", col.field}, {"width", col.width},
                           {"align", hAlignText(col.alignment)}};
            if (!col.format.isEmpty()) co.insert("format", col.format);
            if (col.total) co.insert("total", true);
            cols.append(co);
        }
        o.insert("columns", cols);
        o.insert("titleHeight", c.titleHeight);
        o.insert("rowHeight", c.rowHeight);
        o.insert("showTotals", c.showTotals);
        o.insert("totalsTitle", c.totalsTitle);
        o.insert("font", fontJson(c.font));
        break;
    }
    case ControlKind::SubReport:
        o.insert("reportFile", c.reportFile);
        o.insert("dock", c.dock);
        o.insert("canGrow", c.canGrow);
        o.insert("canShrink", c.canShrink);
        break;
    }
    if (c.kind != ControlKind::SubReport && c.kind != ControlKind::Picture) {
        if (c.borderSides != BorderNone || c.kind == ControlKind::Line || c.kind == ControlKind::Box ||
            c.kind == ControlKind::DetailGrid)
            o.insert("border", QJsonObject{{"sides", sidesText(c.borderSides)},
                                           {"width", c.borderWidth},
                                           {"color", colorText(c.borderColor)}});
        if (c.backColor.isValid()) o.insert("backColor", colorText(c.backColor));
    }
    return o;
}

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
    if (o.value("font").isObject()) c->font = fontOf(o.value("font").toObject());
    c->textColor = colorOf(o, "color", c->textColor);
    if (!c->textColor.isValid()) c->textColor = Qt::black;
    c->backColor = colorOf(o, "backColor", QColor());
    c->alignment = alignOf(o, c->alignment);
    c->wordWrap = flag(o, "wordWrap", true);
    if (o.value("border").isObject()) {
        const QJsonObject b = o.value("border").toObject();
        c->borderSides = sidesOf(str(b, "sides"));
        c->borderWidth = num(b, "width", c->borderWidth);
        c->borderColor = colorOf(b, "color", c->borderColor);
    }
    c->image = QByteArray::fromBase64(str(o, "image").toLatin1());
    c->keepAspect = flag(o, "keepAspect", true);
    c->barcodeType = str(o, "symbology") == QLatin1String("qr") ? BarcodeType::QRCode : BarcodeType::Code128;
    c->showBarcodeText = flag(o, "showText", true);
    c->reportFile = str(o, "reportFile");
    c->dock = int(num(o, "dock", DockNone));
    c->canGrow = flag(o, "canGrow", false);
    c->canShrink = flag(o, "canShrink", false);
    for (const QJsonValue &cv : o.value("columns").toArray()) {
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
    if (c->kind == ControlKind::DetailGrid && c->rowHeight <= 0.05)
        throw BadFile{QStringLiteral("detail grid row height too small")};
    c->showTotals = flag(o, "showTotals", false);
    c->totalsTitle = str(o, "totalsTitle", c->totalsTitle);
    return c;
}

} // namespace

// Reads and writes the JSON form of a report; a friend of the report object.
class TReportFile {
public:
    static QByteArray save(const TGridppReport &r);
    static void load(TGridppReport &r, const QByteArray &json);
};

QByteArray TReportFile::save(const TGridppReport &r)
{
    QJsonObject root{{"format", kFormatName}, {"version", kFormatVersion}, {"unit", "cm"}};
    root.insert("title", r.m_title);
    root.insert("page", QJsonObject{{"width", r.m_paperWidth},
                                    {"length", r.m_paperLength},
                                    {"leftMargin", r.m_leftMargin},
                                    {"rightMargin", r.m_rightMargin},
                                    {"topMargin", r.m_topMargin},
                                    {"bottomMargin", r.m_bottomMargin}});
    root.insert("background", QJsonObject{{"image", QString::fromLatin1(r.m_backImage.toBase64())},
                                          {"print", r.m_backImagePrint}});
    QJsonArray params;
    for (const TReportParameter &p : r.m_params) params.append(QJsonObject{{"name", p.name}, {"value", p.value}});
    root.insert("parameters", params);
    QJsonArray sections;
    for (const auto &s : r.m_sections) {
        QJsonObject so{{"kind", nameOf(kSectionKinds, int(s->kind))},
                       {"name", s->name},
                       {"height", s->height},
                       {"visible", s->visible},
                       {"canGrow", s->canGrow},
                       {"canShrink", s->canShrink},
                       {"newPageBefore", s->newPageBefore}};
        QJsonArray controls;
        for (int i = 0; i < s->ControlCount(); ++i) controls.append(controlJson(*s->Control(i)));
        so.insert("controls", controls);
        sections.append(so);
    }
    root.insert("sections", sections);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void TReportFile::load(TGridppReport &r, const QByteArray &json)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        throw BadFile{QStringLiteral("not a report template (%1 at offset %2)").arg(pe.errorString()).arg(pe.offset)};
    const QJsonObject root = doc.object();
    if (!doc.isObject() || str(root, "format") != QLatin1String(kFormatName))
        throw BadFile{QStringLiteral("not a report template")};
    const int version = int(num(root, "version", 0));
    if (version < 1 || version > kFormatVersion)
        throw BadFile{QStringLiteral("template version %1 is not supported").arg(version)};

    TGridppReport tmp;     // fill a scratch report so that a bad file leaves r untouched
    tmp.m_title = str(root, "title");
    const QJsonObject page = root.value("page").toObject();
    tmp.m_paperWidth = num(page, "width", tmp.m_paperWidth);
    tmp.m_paperLength = num(page, "length", tmp.m_paperLength);
    tmp.m_leftMargin = num(page, "leftMargin", tmp.m_leftMargin);
    tmp.m_rightMargin = num(page, "rightMargin", tmp.m_rightMargin);
    tmp.m_topMargin = num(page, "topMargin", tmp.m_topMargin);
    tmp.m_bottomMargin = num(page, "bottomMargin", tmp.m_bottomMargin);
    if (tmp.m_paperWidth <= 0 || tmp.m_paperLength <= 0 || tmp.m_paperWidth > kMaxPaper || tmp.m_paperLength > kMaxPaper)
        throw BadFile{QStringLiteral("bad paper size")};
    const QJsonObject bg = root.value("background").toObject();
    tmp.m_backImage = QByteArray::fromBase64(str(bg, "image").toLatin1());
    tmp.m_backImagePrint = flag(bg, "print", false);
    for (const QJsonValue &pv : root.value("parameters").toArray()) {
        const QJsonObject po = pv.toObject();
        if (str(po, "name").isEmpty()) throw BadFile{QStringLiteral("parameter without a name")};
        tmp.m_params.push_back({str(po, "name"), str(po, "value")});
    }
    for (const QJsonValue &sv : root.value("sections").toArray()) {
        const QJsonObject so = sv.toObject();
        const int kind = valueOf(kSectionKinds, str(so, "kind"));
        if (kind < 0) throw BadFile{QStringLiteral("unknown section kind \"%1\"").arg(str(so, "kind"))};
        auto s = std::make_unique<TReportSection>(SectionKind(kind));
        s->name = str(so, "name");
        s->height = num(so, "height", s->height);
        s->visible = flag(so, "visible", true);
        s->canGrow = flag(so, "canGrow", true);
        s->canShrink = flag(so, "canShrink", false);
        s->newPageBefore = flag(so, "newPageBefore", false);
        for (const QJsonValue &cv : so.value("controls").toArray()) s->AdoptControl(controlOf(cv.toObject()));
        tmp.m_sections.push_back(std::move(s));
    }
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
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    *bytes = f.read(maxBytes + 1);   // the file may have grown since
    if (bytes->size() > maxBytes) {
        bytes->clear();
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return false;
    }
    return true;
}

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
    if (!LoadFromFile(path)) throw TReportError(m_lastError);
}

QByteArray TGridppReport::SaveToText() const { return TReportFile::save(*this); }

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

void TGridppReport::Assign(const TGridppReport &other)
{
    TReportFile::load(*this, other.SaveToText());
}

} // namespace report
