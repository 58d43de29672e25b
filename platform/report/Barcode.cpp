/*
 * Turns text into a barcode as a list of dark rectangles and paints them scaled into any
 * rectangle. encodeBarcode checks the text, has zint encode it and build its vector output, then
 * copies the size and the dark rectangles into a TBarcodeShape and frees the zint symbol, so the
 * shape stands on its own. paintBarcode then maps those zint units onto the target rectangle,
 * stretching 1D codes and keeping 2D codes square.
 */
#include "platform/report/Barcode.h"

#include <QPainter>

#include <zint.h>

namespace report {

// Returns null with *error set for empty text, Code 128 text beyond Latin-1, or a failed encode or
// vector build; returns null with no error text when ZBarcode_Create itself fails.
std::shared_ptr<TBarcodeShape> encodeBarcode(BarcodeType type, const QString &text, QString *error)
{
    if (text.isEmpty()) {
        if (error) *error = QStringLiteral("empty barcode text");
        return nullptr;
    }
    // Code 128 carries Latin-1 only: a waybill number with Chinese in it is refused here, before
    // zint is set up for it (a run of such waybills paid for that on every page).
    if (type == BarcodeType::Code128) {
        for (QChar c : text)
            if (c.unicode() > 0xFF) {
                if (error) *error = QStringLiteral("Code 128 cannot carry \"%1\"").arg(c);
                return nullptr;
            }
    }
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) return nullptr;
    sym->symbology = type == BarcodeType::QRCode ? BARCODE_QRCODE : BARCODE_CODE128;
    sym->show_hrt = 0;          // the engine draws its own text under the bars
    sym->input_mode = UNICODE_MODE;
    const QByteArray utf8 = text.toUtf8();
    int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size());
    // The vector is built only when encoding gave at most a warning; a failure from either step
    // ends in the single check below, with zint's errtxt as the message.
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(sym, 0);
    if (rc >= ZINT_ERROR || !sym->vector) {
        if (error) *error = QString::fromUtf8(sym->errtxt);
        ZBarcode_Delete(sym);
        return nullptr;
    }
    // Everything is copied out before ZBarcode_Delete, so the shape holds no pointer into zint
    // memory.
    auto shape = std::make_shared<TBarcodeShape>();
    shape->width = sym->vector->width;
    shape->height = sym->vector->height;
    shape->square = type == BarcodeType::QRCode;
    for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        if (r->colour == -1) shape->bars.append(QRectF(r->x, r->y, r->width, r->height));
    ZBarcode_Delete(sym);
    return shape;
}

void paintBarcode(QPainter &p, const TBarcodeShape &shape, const QRectF &rect)
{
    // Guards the divisions below against an empty shape.
    if (shape.width <= 0 || shape.height <= 0) return;
    // Each axis scales on its own, so a 1D code fills rect: a 100×50 symbol in a 200×100 rect
    // gives sx = sy = 2.
    double sx = rect.width() / shape.width;
    double sy = rect.height() / shape.height;
    QPointF origin = rect.topLeft();
    // A 2D symbol takes the smaller scale and is centred: 21×21 in 200×100 gives s ≈ 4.76, drawn
    // 100 wide and shifted 50 to the right.
    if (shape.square) {
        const double s = std::min(sx, sy);
        sx = sy = s;
        origin += QPointF((rect.width() - shape.width * s) / 2, (rect.height() - shape.height * s) / 2);
    }
    // save/restore keeps the caller's pen and brush unchanged.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &b : shape.bars)
        p.drawRect(QRectF(origin.x() + b.x() * sx, origin.y() + b.y() * sy, b.width() * sx, b.height() * sy));
    p.restore();
}

} // namespace report
