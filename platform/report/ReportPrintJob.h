#pragma once
// Internal: the open print job of a loop print.
#include "platform/report/GridppReport.h"

#include <QPainter>
#include <QPrinter>

namespace report {

struct TGridppReport::LoopJob {
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    bool anyPage = false;
};

} // namespace report
