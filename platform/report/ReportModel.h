#pragma once
// The pieces a report template is made of: parameters, sections and their controls. Sizes and
// positions are centimetres; a control's left/top are relative to its section.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace report {

class TGridppReport;

// Section kinds keep fixed numbers because callers and template files use them.
enum class SectionKind { PageHeader = 1, ReportHeader = 2, ReportFooter = 3, PageFooter = 4 };

// Control kinds keep fixed numbers for the same reason.
enum class ControlKind {
    StaticText = 1,   // fixed text
    MemoText = 2,     // text with [#name#] placeholders for parameters and fields
    FieldBox = 3,     // one parameter or field, with a display format
    Picture = 4,
    Line = 5,         // from (left, top) to (left + width, top + height)
    Box = 6,
    Barcode = 7,
    DetailGrid = 8,   // one row per data record, titles repeated on every page
    SubReport = 9,    // another report drawn inside the section
};

enum class BindingSource { None = 0, Parameter = 1, Field = 2 };
enum class BarcodeType { Code128 = 1, QRCode = 2 };

// Border sides of a control, combinable.
enum BorderSide { BorderNone = 0, BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

// Subreport placement inside its section; Fill stretches it over the whole section width.
enum DockKind { DockNone = 0, DockLeft = 1, DockTop = 2, DockRight = 3, DockBottom = 4, DockFill = 5 };

struct TReportFont {
    QString family;          // empty: the engine's CJK sans family
    double size = 9.0;       // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct TGridColumn {
    QString title;
    QString field;
    double width = 2.0;
    QString format;
    int alignment = 0x0001 | 0x0080;   // Qt::AlignLeft | Qt::AlignVCenter
    bool total = false;                // sum shown in the totals row
};

class TReportControl {
public:
    explicit TReportControl(ControlKind k) : kind(k) {}

    ControlKind kind;
    QString name;
    double left = 0, top = 0, width = 3.0, height = 0.6;

    QString text;                       // static text, memo text, fixed barcode text
    BindingSource source = BindingSource::None;
    QString binding;                    // parameter or field name
    QString format;                     // display format of a field box or barcode value

    TReportFont font;
    QColor textColor = QColor(0, 0, 0);
    QColor backColor;                   // invalid: transparent
    int alignment = 0x0001 | 0x0080;    // Qt::Alignment bits
    bool wordWrap = true;
    int borderSides = BorderNone;
    double borderWidth = 0.02;
    QColor borderColor = QColor(0, 0, 0);

    QByteArray image;                   // picture bytes (PNG, JPEG, ...)
    bool keepAspect = true;

    BarcodeType barcodeType = BarcodeType::Code128;
    bool showBarcodeText = true;

    QString reportFile;                 // subreport template, loaded when no object was set
    int dock = DockNone;
    bool canGrow = false;               // subreport: the section grows to show it in full
    bool canShrink = false;

    QList<TGridColumn> columns;         // detail grid
    double titleHeight = 0.7;
    double rowHeight = 0.6;
    bool showTotals = false;
    QString totalsTitle = QStringLiteral("合计");
    QString continuedText;              // above the titles of each page the grid goes on to; placeholders

    // What the windows call.
    void SetWidth(double w) { width = w; }
    void SetText(const QString &t) { text = t; }
    // Subreport: the report object drawn in this control (not owned); null falls back to reportFile.
    void SetReport(TGridppReport *r) { m_report = r; }
    TGridppReport *Report() const { return m_report; }

    std::unique_ptr<TReportControl> clone() const;

private:
    TGridppReport *m_report = nullptr;
};

class TReportSection {
public:
    explicit TReportSection(SectionKind k) : kind(k) {}

    SectionKind kind;
    QString name;
    double height = 1.0;
    bool visible = true;
    bool canGrow = true;       // grows to fit a subreport or a detail grid
    bool canShrink = false;    // an empty-looking section keeps its height
    bool newPageBefore = false;

    void SetName(const QString &n) { name = n; }
    void SetHeight(double h) { height = h; }

    TReportControl *AddControl(ControlKind kind);
    TReportControl *ControlByName(const QString &name) const;
    void RemoveControl(TReportControl *control);
    int ControlCount() const { return int(m_controls.size()); }
    TReportControl *Control(int index) const { return m_controls.at(index).get(); }
    // Moves a control (owned elsewhere) into this section.
    TReportControl *AdoptControl(std::unique_ptr<TReportControl> control);
    std::unique_ptr<TReportControl> TakeControl(TReportControl *control);

    std::unique_ptr<TReportSection> clone() const;

private:
    std::vector<std::unique_ptr<TReportControl>> m_controls;
};

struct TReportParameter {
    QString name;
    QString value;

    QString AsString() const { return value; }
    void SetAsString(const QString &v) { value = v; }
};

} // namespace report
