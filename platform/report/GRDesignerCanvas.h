#pragma once
// The designer's drawing surface: sections as bands with a grid, controls on them, the selected
// control with its handles. A click selects; a drag moves a control, resizes it by its handle or
// changes a section's height by its lower edge; the arrow keys move the selected control (Shift:
// further) and Delete deletes it. Every change goes to the designer as one edit.

#include "platform/report/ReportModel.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace report {

class TGRDesigner;

// Positions snap to this step (cm).
constexpr double kDesignSnap = 0.05;
double SnapCm(double v, bool on);
// The name a band shows for its kind.
QString SectionKindName(SectionKind k);

class TDesignerCanvas : public QWidget {
public:
    explicit TDesignerCanvas(TGRDesigner *designer);

    double zoom = 1.0;
    bool showGrid = true;

    // Size to the template and the view around it; repaints.
    void relayout();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    struct Hit {
        int section = -1;
        TReportControl *control = nullptr;
        bool handle = false;
        bool sectionEdge = false;
    };
    enum Drag { None, Move, Resize, SectionHeight };

    double k() const;   // pixels per cm
    double contentWidthCm() const;
    int bodyTop(int index) const;
    QRect bodyRect(int index) const;
    QRectF controlRect(int section, const TReportControl &c) const;
    QRectF handleRect(const QRectF &r) const;
    Hit hitTest(const QPoint &pos) const;

    void finishDrag();

    TGRDesigner *m_d;
    Drag m_drag = None;
    bool m_moved = false;
    QPointF m_start;
    QRectF m_orig;
};

} // namespace report
