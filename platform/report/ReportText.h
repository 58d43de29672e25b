#pragma once
// Setting report text into boxes: the one place that decides where lines break, so that the
// layout (which grows detail rows to their wrapped text) and the painting agree.

#include "platform/report/ReportModel.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QPaintDevice;

namespace report {

struct TDrawItem;

// Shrinking a text that does not fit stops here; what is still too long wraps or ends in "…".
constexpr double kMinReadablePt = 7.0;

// Room between a detail grid cell's border and its text, in cm.
constexpr double kCellPadX = 0.1;
constexpr double kCellPadY = 0.05;

// The font of report text painted at pxPerCm on the device (its point size scaled so that the
// text keeps its size in centimetres at any resolution).
QFont reportFont(const TReportFont &rf, double pxPerCm, const QPaintDevice *dev);

// Height in cm of the text wrapped into widthCm (at word boundaries, inside a word only when it
// is longer than a line) at the font's own size, and its number of lines.
double wrappedTextHeight(const TReportFont &rf, const QString &text, double widthCm, int *lines = nullptr);

// Paints a text item into box (device pixels, padding already taken off): on one line when it
// fits, wrapped when the item wraps and the lines fit, otherwise set smaller down to
// kMinReadablePt (or 60 % of its size, whichever is larger); what does not fit even then shows as
// many whole lines as fit, the last ending in "…". Never a glyph cut in half.
void paintText(QPainter &p, const QRectF &box, const TDrawItem &it, double pxPerCm);

} // namespace report
