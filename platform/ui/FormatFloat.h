#pragma once
// Number display formats of the grids and reports: the familiar picture strings of desktop ERPs,
// such as ",0.######;-,0.######" or "0.00".
//
//   format   := positive [";" negative [";" zero]]
//   0        a digit always shown (leading or trailing zeros)
//   #        a digit shown when significant
//   .        the decimal point (the first one counts)
//   ,        anywhere in the integer part: group thousands with ","
//   "x" 'x'  literal text; any other character is literal too
//
// The value is rounded half away from zero to the digits after the point. A negative value
// without a negative section gets a leading "-"; with one, the section writes its own sign.

#include "platform/Export.h"

#include <QString>

namespace ui {

VUZ_PLATFORM_EXPORT QString FormatFloat(const QString &format, double value);

} // namespace ui
