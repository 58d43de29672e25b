/*
 * Draws the working copy of the report as stacked bands, one per section, each a grey name strip
 * above a white body sized in centimetres times k(), and turns mouse and key input into edits.
 * Painting, hit testing and relayout all take positions from bodyTop, bodyRect and controlRect, so
 * what is drawn is exactly what is clicked. A press selects through the designer and may start a
 * drag. Moves write the dragged geometry straight into the template, and finishDrag then hands the
 * original geometry to the designer so the whole drag becomes one undo step. Pictures and the page
 * background are decoded through a small shared cache.
 */
#include "platform/report/GRDesignerCanvas.h"

#include "platform/report/Barcode.h"
#include "platform/report/GRDesigner.h"
#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace report {

namespace {

constexpr int kGutter = 24;        // px left of the bands
constexpr int kBandHeader = 20;    // px strip above each band with its name
// Pixels between bands, and above the first band.
constexpr int kBandGap = 6;
constexpr int kHandle = 7;         // px, resize handle size

// Pictures decoded once, not on every repaint (scans of waybill forms are large).
std::shared_ptr<QImage> decodedImage(const QByteArray &bytes)
{
    static QHash<size_t, std::pair<QByteArray, std::shared_ptr<QImage>>> cache;
    const size_t key = qHash(bytes);
    auto it = cache.find(key);
    if (it != cache.end() && it->first == bytes) return it->second;
    // The size is capped by dropping every entry at once rather than evicting the oldest.
    if (cache.size() > 16) cache.clear();
    auto img = std::make_shared<QImage>(QImage::fromData(bytes));
    cache.insert(key, {bytes, img});
    return img;
}

// What a control looks like while it is designed: bindings shown by name, sample barcodes.
QVector<TDrawItem> designItems(const TReportControl &c)
{
    QVector<TDrawItem> out;
    const QRectF r(c.left, c.top, c.width, c.height);
    // A binding is shown as "[name]" only when it has a source and a non-empty name; otherwise
    // bound stays empty and the callers fall back to their own text.
    const QString bound = c.source == BindingSource::None || c.binding.isEmpty() ? QString() : QStringLiteral("[%1]").arg(c.binding);
    switch (c.kind) {
    case ControlKind::StaticText:
    case ControlKind::MemoText: out.append(textItem(c, r, c.text)); break;
    case ControlKind::FieldBox: out.append(textItem(c, r, bound.isEmpty() ? QStringLiteral("[未绑定]") : bound)); break;
    case ControlKind::Picture: {
        TDrawItem it = textItem(c, r, c.image.isEmpty() ? QStringLiteral("图片") : QString());
        if (!c.image.isEmpty()) {
            it.kind = TDrawItem::Image;
            it.image = decodedImage(c.image);
            it.keepAspect = c.keepAspect;
        } else {
            it.alignment = Qt::AlignCenter;
            it.color = Qt::gray;
        }
        out.append(it);
        break;
    }
    case ControlKind::Line:
        out.append(lineItem(c, r));
        break;
    case ControlKind::Box:
        out.append(boxItem(c, r));
        break;
    case ControlKind::Barcode: {
        // Both sample symbols are encoded once, from fixed sample text rather than the control's
        // data. A QR control gets the QR sample and every other barcode type gets the Code128
        // sample.
        static const auto code128 = encodeBarcode(BarcodeType::Code128, QStringLiteral("1234567890"));
        static const auto qr = encodeBarcode(BarcodeType::QRCode, QStringLiteral("1234567890"));
        // The caption shows the binding name if there is one, else the control's own text, and
        // nothing when showBarcodeText is off.
        TDrawItem it = textItem(c, r, c.showBarcodeText ? (bound.isEmpty() ? c.text : bound) : QString());
        it.kind = TDrawItem::Barcode;
        it.barcode = c.barcodeType == BarcodeType::QRCode ? qr : code128;
        out.append(it);
        break;
    }
    case ControlKind::DetailGrid: {
        if (c.columns.isEmpty()) {
            TDrawItem it = textItem(c, r, QStringLiteral("明细表（无列）"));
            it.borderSides = BorderAll;
            it.alignment = Qt::AlignCenter;
            out.append(it);
            break;
        }
        // Columns are laid left to right from the control's left edge, each as one header cell of
        // titleHeight and one sample row of rowHeight. For example, widths 2 and 3 at left 1 give
        // cells at x 1 and 3.
        double x = c.left;
        for (const TGridColumn &col : c.columns) {
            TDrawItem t = textItem(c, QRectF(x, c.top, col.width, c.titleHeight), col.title);
            t.font.bold = true;
            t.fill = QColor(235, 235, 235);
            t.alignment = Qt::AlignCenter;
            t.wordWrap = false;
            // A grid with no border sides of its own is still drawn with all borders, so its cells
            // stay visible.
            t.borderSides = c.borderSides ? c.borderSides : int(BorderAll);
            out.append(t);
            TDrawItem v = textItem(c, QRectF(x, c.top + c.titleHeight, col.width, c.rowHeight), QStringLiteral("[%1]").arg(col.field));
            v.alignment = col.alignment;
            v.wordWrap = false;
            v.borderSides = t.borderSides;
            out.append(v);
            x += col.width;
        }
        break;
    }
    case ControlKind::SubReport: {
        TDrawItem it = textItem(c, r, QStringLiteral("子报表 %1").arg(c.reportFile));
        it.borderSides = BorderAll;
        it.alignment = Qt::AlignCenter;
        it.color = Qt::darkGray;
        out.append(it);
        break;
    }
    }
    return out;
}

} // namespace

// Rounds the absolute position, not the change, to the nearest step. For example, 1.234 cm becomes
// round(24.68) = 25 steps, or 1.25 cm.
double SnapCm(double v, bool on) { return on ? std::round(v / kDesignSnap) * kDesignSnap : v; }

QString SectionKindName(SectionKind k)
{
    switch (k) {
    case SectionKind::PageHeader: return QStringLiteral("页眉");
    case SectionKind::ReportHeader: return QStringLiteral("报表头");
    case SectionKind::ReportFooter: return QStringLiteral("报表尾");
    case SectionKind::PageFooter: return QStringLiteral("页脚");
    }
    // A kind not listed above gets an empty name.
    return {};
}

TDesignerCanvas::TDesignerCanvas(TGRDesigner *designer) : QWidget(designer), m_d(designer)
{
    // Strong focus lets the arrow keys and Delete reach keyPressEvent. Mouse tracking delivers
    // moves without a button held, which sets the cursor shape.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(200, 200, 200));
    setPalette(pal);
}

// Pixels per centimetre. At 96 dpi and zoom 1 this is 96 / 2.54 ≈ 37.8.
double TDesignerCanvas::k() const { return zoom * logicalDpiX() / 2.54; }

double TDesignerCanvas::contentWidthCm() const
{
    const TGridppReport *r = m_d->WorkReport();
    // The printable width is the paper width less both margins, never below 1 cm. For example, 21
    // − 2 − 2 = 17.
    return std::max(1.0, r->DesignPaperWidth() - r->DesignLeftMargin() - r->DesignRightMargin());
}

// Top of a section's body in pixels.
int TDesignerCanvas::bodyTop(int index) const
{
    int y = kBandGap;
    // Each earlier band adds its header strip, its body rounded to whole pixels, and a gap. With
    // heights 2 and 3 cm at k ≈ 37.8, section 1's body starts at 6 + (20 + 76 + 6) + 20 = 128 px.
    for (int i = 0; i < index; ++i) y += kBandHeader + int(std::lround(m_d->WorkReport()->Section(i)->height * k())) + kBandGap;
    return y + kBandHeader;
}

QRect TDesignerCanvas::bodyRect(int index) const
{
    return QRect(kGutter, bodyTop(index), int(std::lround(contentWidthCm() * k())),
                 int(std::lround(m_d->WorkReport()->Section(index)->height * k())));
}

QRectF TDesignerCanvas::controlRect(int section, const TReportControl &c) const
{
    const QRect b = bodyRect(section);
    QRectF r(b.left() + c.left * k(), b.top() + c.top * k(), c.width * k(), c.height * k());
    // A grid with columns is drawn at least one header row plus one sample row tall, so the
    // outline and the hit area are grown to match.
    if (c.kind == ControlKind::DetailGrid && !c.columns.isEmpty())
        r.setHeight(std::max(r.height(), (c.titleHeight + c.rowHeight) * k()));
    // Normalized so that a negative width or height still gives a rectangle that contains points
    // and draws correctly.
    return r.normalized();
}

QRectF TDesignerCanvas::handleRect(const QRectF &r) const
{
    // A kHandle-sized square centred on the bottom-right corner.
    return QRectF(r.right() - kHandle / 2.0, r.bottom() - kHandle / 2.0, kHandle, kHandle);
}

void TDesignerCanvas::relayout()
{
    const TGridppReport *r = m_d->WorkReport();
    const int n = r->SectionCount();
    // The canvas height reaches the bottom of the last body plus a gap and 40 px of slack. With no
    // sections it is 120 px, enough for the hint text.
    const int h = n ? bodyTop(n - 1) + bodyRect(n - 1).height() + kBandGap + 40 : 120;
    setMinimumSize(int(contentWidthCm() * k()) + 2 * kGutter, h);
    const QSize view = parentWidget() ? parentWidget()->size() : QSize();
    // The canvas grows to fill its parent, so the grey background covers the whole view even when
    // the template is smaller.
    resize(minimumSize().expandedTo(view));
    update();
}

void TDesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TGridppReport *r = m_d->WorkReport();
    if (!r->SectionCount()) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("没有节：请在“节”页添加"));
        return;
    }
    std::shared_ptr<QImage> back;
    if (!r->BackImage().isEmpty()) back = decodedImage(r->BackImage());
    bool backDrawn = false;
    for (int i = 0; i < r->SectionCount(); ++i) {
        TReportSection *s = r->Section(i);
        const QRect body = bodyRect(i);
        const QRect header(body.left(), body.top() - kBandHeader, body.width(), kBandHeader);
        // The band header is highlighted only when the section itself is selected; selecting a
        // control inside it leaves the header grey.
        const bool selSection = m_d->SelectedSection() == s && !m_d->SelectedControl();
        p.fillRect(header, selSection ? QColor(170, 200, 240) : QColor(225, 225, 225));
        p.setPen(Qt::black);
        p.setFont(QFont(defaultFontFamily(), 9));
        p.drawText(header.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("%1  %2%3").arg(SectionKindName(s->kind), s->name, s->visible ? QString() : QStringLiteral("（隐藏）")));
        p.fillRect(body, Qt::white);
        p.save();
        p.setClipRect(body);
        // The page background sits under the first report-header band, where the page starts.
        if (back && !backDrawn && s->kind == SectionKind::ReportHeader) {
            backDrawn = true;
            // The image spans the whole paper. It is shifted left and up by the margins so that
            // the body origin lands at the margin corner, and the clip keeps it inside this body.
            p.drawImage(QRectF(body.left() - r->DesignLeftMargin() * k(), body.top() - r->DesignTopMargin() * k(),
                               r->DesignPaperWidth() * k(), r->DesignPaperLength() * k()),
                        *back);
        }
        if (showGrid) {
            p.setPen(QColor(225, 225, 235));
            // Grid lines are drawn every whole centimetre inside the body, not at the snap step.
            for (double x = 1; x < contentWidthCm(); x += 1) p.drawLine(QPointF(body.left() + x * k(), body.top()), QPointF(body.left() + x * k(), body.bottom()));
            for (double y = 1; y < s->height; y += 1) p.drawLine(QPointF(body.left(), body.top() + y * k()), QPointF(body.right(), body.top() + y * k()));
        }
        // Items are in centimetres relative to the body, so the painter is moved to the body
        // origin and paintItem scales them by k().
        p.translate(body.topLeft());
        for (int c = 0; c < s->ControlCount(); ++c)
            for (const TDrawItem &it : designItems(*s->Control(c))) paintItem(p, it, k());
        p.restore();
        // Outlines are drawn after restore, in widget coordinates, because controlRect already
        // adds the body offset.
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawRect(body.adjusted(0, 0, -1, -1));
        // outline every control so that empty ones can be found
        for (int c = 0; c < s->ControlCount(); ++c) {
            const TReportControl *ctl = s->Control(c);
            QPen pen(ctl == m_d->SelectedControl() ? QColor(0, 90, 220) : QColor(160, 160, 200), 1,
                     ctl == m_d->SelectedControl() ? Qt::SolidLine : Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            const QRectF cr = controlRect(i, *ctl);
            p.drawRect(cr);
            // The selected control gets a filled resize handle at its bottom-right corner and a
            // small marker at its top-left.
            if (ctl == m_d->SelectedControl()) {
                p.fillRect(handleRect(cr), QColor(0, 90, 220));
                p.fillRect(QRectF(cr.left() - 3, cr.top() - 3, 6, 6), QColor(0, 90, 220));
            }
        }
    }
}

TDesignerCanvas::Hit TDesignerCanvas::hitTest(const QPoint &pos) const
{
    Hit h;
    TGridppReport *r = m_d->WorkReport();
    for (int i = 0; i < r->SectionCount(); ++i) {
        const QRect body = bodyRect(i);
        // A band covers its name strip and reaches 4 px below its body, so the lower-edge zone for
        // height drags belongs to the band.
        const QRect band(body.left(), body.top() - kBandHeader, body.width(), body.height() + kBandHeader + 4);
        if (!band.contains(pos)) continue;
        h.section = i;
        TReportSection *s = r->Section(i);
        // The selected control's handle is tested first, so it wins over any control painted on
        // top of it.
        if (m_d->SelectedControl() && r->SectionOf(m_d->SelectedControl()) == s &&
            handleRect(controlRect(i, *m_d->SelectedControl())).adjusted(-2, -2, 2, 2).contains(pos)) {
            h.control = m_d->SelectedControl();
            h.handle = true;
            return h;
        }
        // Controls are searched from last to first, the reverse of paint order, so the one drawn
        // on top is hit. Rectangles are grown by 2 px so a zero-height line can still be clicked.
        for (int c = s->ControlCount() - 1; c >= 0; --c)
            if (controlRect(i, *s->Control(c)).adjusted(-2, -2, 2, 2).contains(pos)) {
                h.control = s->Control(c);
                return h;
            }
        // Within 4 px of the body's bottom edge counts as the edge. A point outside every band
        // returns section −1.
        h.sectionEdge = std::abs(pos.y() - body.bottom()) <= 4;
        return h;
    }
    return h;
}

void TDesignerCanvas::mousePressEvent(QMouseEvent *e)
{
    // A drag left open by a lost release is committed before the new click changes the selection.
    finishDrag();
    setFocus();
    if (e->button() != Qt::LeftButton) return;
    const Hit h = hitTest(e->position().toPoint());
    m_drag = None;
    m_moved = false;
    if (h.control) {
        m_d->Select(h.control);
        m_drag = h.handle ? Resize : Move;
        m_start = e->position();
        // The control's geometry in centimetres at the press. Moves are measured from it and it is
        // handed to the designer as the before value.
        m_orig = QRectF(h.control->left, h.control->top, h.control->width, h.control->height);
    } else if (h.section >= 0) {
        m_d->SelectSection(m_d->WorkReport()->Section(h.section));
        if (h.sectionEdge) {
            m_drag = SectionHeight;
            m_start = e->position();
            // For a height drag only the section's original height is kept, in the height slot.
            m_orig = QRectF(0, 0, 0, m_d->WorkReport()->Section(h.section)->height);
        }
    }
}

// The drag changes the template as the mouse goes; the designer records it as one edit when the
// button is let go.
void TDesignerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    if (m_drag == None) {
        const Hit h = hitTest(e->position().toPoint());
        // With no drag, only the cursor changes: the handle shows resizing, a band's lower edge
        // shows vertical resizing, and a control shows moving.
        setCursor(h.handle ? Qt::SizeFDiagCursor : h.sectionEdge ? Qt::SizeVerCursor : h.control ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    // The mouse travel converted to centimetres.
    const QPointF d = (e->position() - m_start) / k();
    // The mouse must travel 2 px before a drag counts. A plain click therefore leaves m_moved
    // false and records no edit.
    if (!m_moved && std::abs(d.x()) * k() < 2 && std::abs(d.y()) * k() < 2) return;
    m_moved = true;
    const bool snap = m_d->SnapToGrid();
    if (m_drag == SectionHeight) {
        // The height never goes below 0.1 cm. Relayout follows because every band below shifts.
        if (TReportSection *s = m_d->SelectedSection()) s->height = std::max(0.1, SnapCm(m_orig.height() + d.y(), snap));
        relayout();
    } else if (TReportControl *c = m_d->SelectedControl()) {
        if (m_drag == Move) {
            c->left = SnapCm(m_orig.left() + d.x(), snap);
            c->top = SnapCm(m_orig.top() + d.y(), snap);
        } else {
            c->width = std::max(0.1, SnapCm(m_orig.width() + d.x(), snap));
            // A line may shrink to zero height so that it stays horizontal; other controls keep at
            // least 0.1 cm.
            c->height = std::max(c->kind == ControlKind::Line ? 0.0 : 0.1, SnapCm(m_orig.height() + d.y(), snap));
        }
        update();
    }
}

void TDesignerCanvas::mouseReleaseEvent(QMouseEvent *) { finishDrag(); }

// A drag whose release never reaches the canvas (the focus went elsewhere, a key or another
// button came first) still becomes its one edit, before anything else happens.
void TDesignerCanvas::finishDrag()
{
    if (m_drag != None && m_moved) {
        // Only the original value is passed; the dragged value is already on the section or
        // control in the template.
        if (m_drag == SectionHeight) m_d->sectionDragged(m_orig.height());
        else m_d->controlDragged(m_orig);
    }
    m_drag = None;
    m_moved = false;
}

void TDesignerCanvas::focusOutEvent(QFocusEvent *e)
{
    finishDrag();
    QWidget::focusOutEvent(e);
}

void TDesignerCanvas::keyPressEvent(QKeyEvent *e)
{
    finishDrag();
    // Shift moves 0.5 cm per press; otherwise one snap step of 0.05 cm.
    const double step = (e->modifiers() & Qt::ShiftModifier) ? 0.5 : kDesignSnap;
    switch (e->key()) {
    case Qt::Key_Delete: m_d->DeleteSelected(); return;
    case Qt::Key_Left: m_d->MoveSelected(-step, 0); return;
    case Qt::Key_Right: m_d->MoveSelected(step, 0); return;
    case Qt::Key_Up: m_d->MoveSelected(0, -step); return;
    case Qt::Key_Down: m_d->MoveSelected(0, step); return;
    default: QWidget::keyPressEvent(e);
    }
}

} // namespace report
