#pragma once
// A laid-out report: pages of positioned drawing items in centimetres, ready to be painted on
// any device (PDF, printer, preview image, designer canvas) at any scale.

#include "platform/report/ReportModel.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

class QPainter;
class QPageLayout;

namespace report {

class TGridppReport;
struct TBarcodeShape;

struct TDrawItem {
    enum Kind { Text, Line, Rect, Image, Barcode } kind = Text;
    QRectF rect;                 // cm, page coordinates
    QString text;
    TReportFont font;
    QColor color = Qt::black;    // text or line colour
    QColor fill;                 // invalid: none
    int alignment = 0;
    bool wordWrap = true;
    double padX = 0.05, padY = 0;   // cm between the box's edge and its text
    int borderSides = 0;
    double penWidth = 0.02;      // cm
    QColor borderColor = Qt::black;
    QLineF line;                 // cm
    std::shared_ptr<QImage> image;
    std::shared_ptr<TBarcodeShape> barcode;
    bool keepAspect = true;
};

struct TReportPage {
    QVector<TDrawItem> items;
};

class TReportDocument {
public:
    QSizeF paperSize;            // cm
    QVector<TReportPage> pages;
    std::shared_ptr<QImage> background;
    bool printBackground = false;

    int PageCount() const { return pages.size(); }
    // Paints one page with its top-left corner at the painter's origin.
    void paintPage(QPainter &p, int index, double pxPerCm, bool withBackground) const;
    // The page as an image at the given resolution, background included.
    QImage pageImage(int index, double dpi, bool withBackground = true) const;
};

// Lays a report out into pages. The report's OnInitialize is not fired here.
std::shared_ptr<TReportDocument> layoutReport(TGridppReport &report);

// Applies a display format to a value: "0.00", "#,##0.00" for numbers, date patterns such as
// "yyyy-MM-dd" for dates; anything that does not fit the format stays as it is.
QString formatValue(const QString &value, const QString &format);

// Default family for report text: a CJK sans family so that Chinese renders everywhere.
QString defaultFontFamily();

// Paints one item; also used by the designer for its canvas.
void paintItem(QPainter &p, const TDrawItem &item, double pxPerCm);
// A text drawing of a control: its font, colours, alignment and border around the given text.
TDrawItem textItem(const TReportControl &c, const QRectF &rect, const QString &text);
// A line across the control's rectangle, and a box (all sides when it names none).
TDrawItem lineItem(const TReportControl &c, const QRectF &rect);
TDrawItem boxItem(const TReportControl &c, const QRectF &rect);

// Page layout for a paper of the given size in centimetres, no margins.
QPageLayout pageLayoutOf(double widthCm, double lengthCm);

} // namespace report
