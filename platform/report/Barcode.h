#pragma once
// Barcode symbols through zint, kept as vector rectangles so that they stay sharp at any scale.

#include "platform/report/ReportModel.h"

#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

class QPainter;

namespace report {

struct TBarcodeShape {
    double width = 0, height = 0;   // zint units
    QVector<QRectF> bars;           // dark modules in zint units
    bool square = false;            // 2D symbol: keep its aspect ratio
};

// Encodes text; null when the symbology cannot carry it (the error goes to *error).
std::shared_ptr<TBarcodeShape> encodeBarcode(BarcodeType type, const QString &text, QString *error = nullptr);

// Draws the symbol into rect (device coordinates) in black.
void paintBarcode(QPainter &p, const TBarcodeShape &shape, const QRectF &rect);

} // namespace report
