#include "platform/report/GRDesigner.h"

#include "platform/report/Barcode.h"
#include "platform/report/GridppReport.h"
#include "platform/report/PageSetupDialog.h"
#include "platform/report/ReportDocument.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace report {

namespace {

constexpr int kGutter = 24;        // px left of the bands
constexpr int kBandHeader = 20;    // px strip above each band with its name
constexpr int kBandGap = 6;
constexpr int kHandle = 7;         // px, resize handle size
constexpr double kSnap = 0.05;     // cm

QString sectionKindName(SectionKind k)
{
    switch (k) {
    case SectionKind::PageHeader: return QStringLiteral("页眉");
    case SectionKind::ReportHeader: return QStringLiteral("报表头");
    case SectionKind::ReportFooter: return QStringLiteral("报表尾");
    case SectionKind::PageFooter: return QStringLiteral("页脚");
    }
    return {};
}

struct KindInfo {
    ControlKind kind;
    const char *caption;
    const char *prefix;
};

const KindInfo kKinds[] = {
    {ControlKind::StaticText, "静态文本", "StaticBox"}, {ControlKind::MemoText, "综合文本", "MemoBox"},
    {ControlKind::FieldBox, "字段框", "FieldBox"},       {ControlKind::Picture, "图片", "PictureBox"},
    {ControlKind::Line, "线", "Line"},                   {ControlKind::Box, "框", "Box"},
    {ControlKind::Barcode, "条码", "Barcode"},           {ControlKind::DetailGrid, "明细表", "DetailGrid"},
    {ControlKind::SubReport, "子报表", "SubReport"},
};

const KindInfo &kindInfo(ControlKind k)
{
    for (const KindInfo &i : kKinds)
        if (i.kind == k) return i;
    return kKinds[0];
}

// Pictures decoded once, not on every repaint (scans of waybill forms are large).
std::shared_ptr<QImage> decodedImage(const QByteArray &bytes)
{
    static QHash<size_t, std::pair<QByteArray, std::shared_ptr<QImage>>> cache;
    const size_t key = qHash(bytes);
    auto it = cache.find(key);
    if (it != cache.end() && it->first == bytes) return it->second;
    if (cache.size() > 16) cache.clear();
    auto img = std::make_shared<QImage>(QImage::fromData(bytes));
    cache.insert(key, {bytes, img});
    return img;
}

double snap(double v, bool on) { return on ? std::round(v / kSnap) * kSnap : v; }


// What a control looks like while it is designed: bindings shown by name, sample barcodes.
QVector<TDrawItem> designItems(const TReportControl &c)
{
    QVector<TDrawItem> out;
    const QRectF r(c.left, c.top, c.width, c.height);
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
        static const auto code128 = encodeBarcode(BarcodeType::Code128, QStringLiteral("1234567890"));
        static const auto qr = encodeBarcode(BarcodeType::QRCode, QStringLiteral("1234567890"));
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
        double x = c.left;
        for (const TGridColumn &col : c.columns) {
            TDrawItem t = textItem(c, QRectF(x, c.top, col.width, c.titleHeight), col.title);
            t.font.bold = true;
            t.fill = QColor(235, 235, 235);
            t.alignment = Qt::AlignCenter;
            t.wordWrap = false;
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

QDoubleSpinBox *cmBox(QWidget *parent, const char *name, double min = -100, double max = 100)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(min, max);
    b->setDecimals(2);
    b->setSingleStep(0.05);
    b->setKeyboardTracking(false);
    return b;
}

} // namespace

// The drawing surface: sections as bands, controls on them, the selection with its handle.
class TDesignerCanvas : public QWidget {
public:
    explicit TDesignerCanvas(TGRDesigner *d) : QWidget(d), m_d(d)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(200, 200, 200));
        setPalette(pal);
    }

    double zoom = 1.0;
    bool showGrid = true;

    double k() const { return zoom * logicalDpiX() / 2.54; }
    double contentWidthCm() const
    {
        const TGridppReport *r = m_d->m_work.get();
        return std::max(1.0, r->DesignPaperWidth() - r->DesignLeftMargin() - r->DesignRightMargin());
    }
    // Top of a section's body in pixels.
    int bodyTop(int index) const
    {
        int y = kBandGap;
        for (int i = 0; i < index; ++i) y += kBandHeader + int(std::lround(m_d->m_work->Section(i)->height * k())) + kBandGap;
        return y + kBandHeader;
    }
    QRect bodyRect(int index) const
    {
        return QRect(kGutter, bodyTop(index), int(std::lround(contentWidthCm() * k())),
                     int(std::lround(m_d->m_work->Section(index)->height * k())));
    }
    QRectF controlRect(int section, const TReportControl &c) const
    {
        const QRect b = bodyRect(section);
        QRectF r(b.left() + c.left * k(), b.top() + c.top * k(), c.width * k(), c.height * k());
        if (c.kind == ControlKind::DetailGrid && !c.columns.isEmpty())
            r.setHeight(std::max(r.height(), (c.titleHeight + c.rowHeight) * k()));
        return r.normalized();
    }
    QRectF handleRect(const QRectF &r) const
    {
        return QRectF(r.right() - kHandle / 2.0, r.bottom() - kHandle / 2.0, kHandle, kHandle);
    }

    void relayout()
    {
        const TGridppReport *r = m_d->m_work.get();
        const int n = r->SectionCount();
        const int h = n ? bodyTop(n - 1) + bodyRect(n - 1).height() + kBandGap + 40 : 120;
        setMinimumSize(int(contentWidthCm() * k()) + 2 * kGutter, h);
        const QSize view = parentWidget() ? parentWidget()->size() : QSize();
        resize(minimumSize().expandedTo(view));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        TGridppReport *r = m_d->m_work.get();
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
            const bool selSection = m_d->m_selSection == s && !m_d->m_selControl;
            p.fillRect(header, selSection ? QColor(170, 200, 240) : QColor(225, 225, 225));
            p.setPen(Qt::black);
            p.setFont(QFont(defaultFontFamily(), 9));
            p.drawText(header.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("%1  %2%3").arg(sectionKindName(s->kind), s->name, s->visible ? QString() : QStringLiteral("（隐藏）")));
            p.fillRect(body, Qt::white);
            p.save();
            p.setClipRect(body);
            // The page background sits under the first report-header band, where the page starts.
            if (back && !backDrawn && s->kind == SectionKind::ReportHeader) {
                backDrawn = true;
                p.drawImage(QRectF(body.left() - r->DesignLeftMargin() * k(), body.top() - r->DesignTopMargin() * k(),
                                   r->DesignPaperWidth() * k(), r->DesignPaperLength() * k()),
                            *back);
            }
            if (showGrid) {
                p.setPen(QColor(225, 225, 235));
                for (double x = 1; x < contentWidthCm(); x += 1) p.drawLine(QPointF(body.left() + x * k(), body.top()), QPointF(body.left() + x * k(), body.bottom()));
                for (double y = 1; y < s->height; y += 1) p.drawLine(QPointF(body.left(), body.top() + y * k()), QPointF(body.right(), body.top() + y * k()));
            }
            p.translate(body.topLeft());
            for (int c = 0; c < s->ControlCount(); ++c)
                for (const TDrawItem &it : designItems(*s->Control(c))) paintItem(p, it, k());
            p.restore();
            p.setPen(QPen(QColor(150, 150, 150), 1));
            p.drawRect(body.adjusted(0, 0, -1, -1));
            // outline every control so that empty ones can be found
            for (int c = 0; c < s->ControlCount(); ++c) {
                const TReportControl *ctl = s->Control(c);
                QPen pen(ctl == m_d->m_selControl ? QColor(0, 90, 220) : QColor(160, 160, 200), 1,
                         ctl == m_d->m_selControl ? Qt::SolidLine : Qt::DotLine);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                const QRectF cr = controlRect(i, *ctl);
                p.drawRect(cr);
                if (ctl == m_d->m_selControl) {
                    p.fillRect(handleRect(cr), QColor(0, 90, 220));
                    p.fillRect(QRectF(cr.left() - 3, cr.top() - 3, 6, 6), QColor(0, 90, 220));
                }
            }
        }
    }

    struct Hit {
        int section = -1;
        TReportControl *control = nullptr;
        bool handle = false;
        bool sectionEdge = false;
    };

    Hit hitTest(const QPoint &pos) const
    {
        Hit h;
        TGridppReport *r = m_d->m_work.get();
        for (int i = 0; i < r->SectionCount(); ++i) {
            const QRect body = bodyRect(i);
            const QRect band(body.left(), body.top() - kBandHeader, body.width(), body.height() + kBandHeader + 4);
            if (!band.contains(pos)) continue;
            h.section = i;
            TReportSection *s = r->Section(i);
            if (m_d->m_selControl && r->SectionOf(m_d->m_selControl) == s &&
                handleRect(controlRect(i, *m_d->m_selControl)).adjusted(-2, -2, 2, 2).contains(pos)) {
                h.control = m_d->m_selControl;
                h.handle = true;
                return h;
            }
            for (int c = s->ControlCount() - 1; c >= 0; --c)
                if (controlRect(i, *s->Control(c)).adjusted(-2, -2, 2, 2).contains(pos)) {
                    h.control = s->Control(c);
                    return h;
                }
            h.sectionEdge = std::abs(pos.y() - body.bottom()) <= 4;
            return h;
        }
        return h;
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        setFocus();
        if (e->button() != Qt::LeftButton) return;
        const Hit h = hitTest(e->position().toPoint());
        m_drag = None;
        if (h.control) {
            m_d->Select(h.control);
            m_drag = h.handle ? Resize : Move;
            m_start = e->position();
            m_orig = QRectF(h.control->left, h.control->top, h.control->width, h.control->height);
            m_before = m_d->m_work->SaveToText();
        } else if (h.section >= 0) {
            m_d->SelectSection(m_d->m_work->Section(h.section));
            if (h.sectionEdge) {
                m_drag = SectionHeight;
                m_start = e->position();
                m_orig = QRectF(0, 0, 0, m_d->m_work->Section(h.section)->height);
                m_before = m_d->m_work->SaveToText();
            }
        }
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (m_drag == None) {
            const Hit h = hitTest(e->position().toPoint());
            setCursor(h.handle ? Qt::SizeFDiagCursor : h.sectionEdge ? Qt::SizeVerCursor : h.control ? Qt::SizeAllCursor : Qt::ArrowCursor);
            return;
        }
        const QPointF d = (e->position() - m_start) / k();
        if (!m_moved && std::abs(d.x()) * k() < 2 && std::abs(d.y()) * k() < 2) return;
        if (!m_moved) {
            m_moved = true;
            m_d->m_undo.push_back(m_before);
            m_d->m_redo.clear();
            m_d->m_lastTag.clear();
        }
        if (m_drag == SectionHeight) {
            if (TReportSection *s = m_d->m_selSection) s->height = std::max(0.1, snap(m_orig.height() + d.y(), m_d->m_snap));
            relayout();
        } else if (TReportControl *c = m_d->m_selControl) {
            if (m_drag == Move) {
                c->left = snap(m_orig.left() + d.x(), m_d->m_snap);
                c->top = snap(m_orig.top() + d.y(), m_d->m_snap);
            } else {
                c->width = std::max(0.1, snap(m_orig.width() + d.x(), m_d->m_snap));
                c->height = std::max(c->kind == ControlKind::Line ? 0.0 : 0.1, snap(m_orig.height() + d.y(), m_d->m_snap));
            }
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_drag != None && m_moved) m_d->endEdit();
        m_drag = None;
        m_moved = false;
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        const double step = (e->modifiers() & Qt::ShiftModifier) ? 0.5 : kSnap;
        switch (e->key()) {
        case Qt::Key_Delete: m_d->DeleteSelected(); return;
        case Qt::Key_Left: m_d->MoveSelected(-step, 0); return;
        case Qt::Key_Right: m_d->MoveSelected(step, 0); return;
        case Qt::Key_Up: m_d->MoveSelected(0, -step); return;
        case Qt::Key_Down: m_d->MoveSelected(0, step); return;
        default: QWidget::keyPressEvent(e);
        }
    }

private:
    enum Drag { None, Move, Resize, SectionHeight };
    TGRDesigner *m_d;
    Drag m_drag = None;
    bool m_moved = false;
    QPointF m_start;
    QRectF m_orig;
    QByteArray m_before;
};

TGRDesigner::TGRDesigner(QWidget *parent) : QWidget(parent), m_work(std::make_unique<TGridppReport>())
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_toolbar = new QToolBar(this);
    lay->addWidget(m_toolbar);
    auto *split = new QSplitter(Qt::Horizontal, this);
    m_scroll = new QScrollArea(split);
    m_canvas = new TDesignerCanvas(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->installEventFilter(this);
    split->addWidget(m_scroll);
    m_side = new QTabWidget(split);
    split->addWidget(m_side);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    lay->addWidget(split, 1);
    buildToolbar();
    buildSidePanel();
    m_side->setMinimumWidth(300);
    refreshAll();
}

TGRDesigner::~TGRDesigner() = default;

bool TGRDesigner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) m_canvas->relayout();
    return QWidget::eventFilter(watched, event);
}

void TGRDesigner::buildToolbar()
{
    m_actUndo = m_toolbar->addAction(QStringLiteral("撤销"), this, &TGRDesigner::Undo);
    m_actUndo->setShortcut(QKeySequence::Undo);
    m_actRedo = m_toolbar->addAction(QStringLiteral("重做"), this, &TGRDesigner::Redo);
    m_actRedo->setShortcut(QKeySequence::Redo);
    m_toolbar->addSeparator();
    auto *add = new QComboBox(m_toolbar);
    add->setObjectName(QStringLiteral("cb_AddControl"));
    add->addItem(QStringLiteral("添加控件…"));
    for (const KindInfo &i : kKinds) add->addItem(QString::fromUtf8(i.caption), int(i.kind));
    connect(add, &QComboBox::activated, this, [this, add](int index) {
        if (index > 0) AddControl(ControlKind(add->itemData(index).toInt()));
        add->setCurrentIndex(0);
    });
    m_toolbar->addWidget(add);
    m_actDelete = m_toolbar->addAction(QStringLiteral("删除"), this, &TGRDesigner::DeleteSelected);
    m_toolbar->addSeparator();
    m_toolbar->addAction(QStringLiteral("纸张"), this, &TGRDesigner::choosePaper);
    m_toolbar->addAction(QStringLiteral("背景图"), this, &TGRDesigner::chooseBackground);
    m_toolbar->addAction(QStringLiteral("清除背景"), this, [this] { SetBackgroundImage(QByteArray()); });
    m_actPrintBack = m_toolbar->addAction(QStringLiteral("打印背景"));
    m_actPrintBack->setCheckable(true);
    connect(m_actPrintBack, &QAction::toggled, this, [this](bool on) {
        if (m_refreshing || on == m_work->BackImagePrint()) return;
        beginEdit();
        m_work->SetBackImagePrint(on);
        endEdit();
    });
    m_toolbar->addSeparator();
    m_toolbar->addAction(QStringLiteral("放大"), this, [this] { SetZoom(Zoom() * 1.25); });
    m_toolbar->addAction(QStringLiteral("缩小"), this, [this] { SetZoom(Zoom() / 1.25); });
}

void TGRDesigner::buildSidePanel()
{
    // Properties of the selected control or section.
    m_propPage = new QWidget(m_side);
    auto *outer = new QVBoxLayout(m_propPage);
    m_form = new QFormLayout();
    outer->addLayout(m_form);
    auto line = [this](const char *name) {
        auto *e = new QLineEdit(m_propPage);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_edName = line("edt_Name");
    m_edText = line("edt_Text");
    m_edFormat = line("edt_Format");
    m_edSubFile = line("edt_ReportFile");
    m_edLeft = cmBox(m_propPage, "edt_Left");
    m_edTop = cmBox(m_propPage, "edt_Top");
    m_edWidth = cmBox(m_propPage, "edt_Width", 0, 100);
    m_edHeight = cmBox(m_propPage, "edt_Height", 0, 100);
    m_edSource = new QComboBox(m_propPage);
    m_edSource->setObjectName(QStringLiteral("cb_Source"));
    m_edSource->addItems({QStringLiteral("无"), QStringLiteral("参数"), QStringLiteral("字段")});
    m_edBinding = new QComboBox(m_propPage);
    m_edBinding->setObjectName(QStringLiteral("cb_Binding"));
    m_edBinding->setEditable(true);
    m_edFont = new QFontComboBox(m_propPage);
    m_edFont->setObjectName(QStringLiteral("cb_Font"));
    m_edFontSize = cmBox(m_propPage, "edt_FontSize", 4, 96);
    m_edFontSize->setSingleStep(0.5);
    m_edFontSize->setDecimals(1);
    m_edBold = new QCheckBox(QStringLiteral("粗体"), m_propPage);
    m_edBold->setObjectName(QStringLiteral("chk_Bold"));
    m_edItalic = new QCheckBox(QStringLiteral("斜体"), m_propPage);
    m_edItalic->setObjectName(QStringLiteral("chk_Italic"));
    m_edWrap = new QCheckBox(QStringLiteral("自动换行"), m_propPage);
    m_edWrap->setObjectName(QStringLiteral("chk_WordWrap"));
    m_edPicture = new QPushButton(QStringLiteral("选择图片…"), m_propPage);
    m_edPicture->setObjectName(QStringLiteral("btn_Picture"));
    m_edColor = new QPushButton(QStringLiteral("颜色…"), m_propPage);
    m_edColor->setObjectName(QStringLiteral("btn_Color"));
    m_edAlign = new QComboBox(m_propPage);
    m_edAlign->setObjectName(QStringLiteral("cb_Align"));
    m_edAlign->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    m_edVAlign = new QComboBox(m_propPage);
    m_edVAlign->setObjectName(QStringLiteral("cb_VAlign"));
    m_edVAlign->addItems({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")});
    auto *borders = new QWidget(m_propPage);
    auto *bl = new QHBoxLayout(borders);
    bl->setContentsMargins(0, 0, 0, 0);
    const char *sideNames[4] = {"左", "上", "右", "下"};
    for (int i = 0; i < 4; ++i) {
        m_edBorder[i] = new QCheckBox(QString::fromUtf8(sideNames[i]), borders);
        m_edBorder[i]->setObjectName(QStringLiteral("chk_Border%1").arg(i));
        bl->addWidget(m_edBorder[i]);
    }
    m_edBorderWidth = cmBox(m_propPage, "edt_BorderWidth", 0, 1);
    m_edBorderWidth->setDecimals(3);
    m_edBorderWidth->setSingleStep(0.01);
    m_edBarcode = new QComboBox(m_propPage);
    m_edBarcode->setObjectName(QStringLiteral("cb_BarcodeType"));
    m_edBarcode->addItems({QStringLiteral("Code 128"), QStringLiteral("QR 码")});
    m_edShowText = new QCheckBox(QStringLiteral("显示文字"), m_propPage);
    m_edShowText->setObjectName(QStringLiteral("chk_ShowText"));
    auto *style = new QWidget(m_propPage);
    auto *sl = new QHBoxLayout(style);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(m_edBold);
    sl->addWidget(m_edItalic);
    sl->addWidget(m_edWrap);

    m_form->addRow(QStringLiteral("名称"), m_edName);
    m_form->addRow(QStringLiteral("左"), m_edLeft);
    m_form->addRow(QStringLiteral("上"), m_edTop);
    m_form->addRow(QStringLiteral("宽"), m_edWidth);
    m_form->addRow(QStringLiteral("高"), m_edHeight);
    m_form->addRow(QStringLiteral("文本"), m_edText);
    m_form->addRow(QStringLiteral("数据来源"), m_edSource);
    m_form->addRow(QStringLiteral("绑定"), m_edBinding);
    m_form->addRow(QStringLiteral("格式"), m_edFormat);
    m_form->addRow(QStringLiteral("字体"), m_edFont);
    m_form->addRow(QStringLiteral("字号"), m_edFontSize);
    m_form->addRow(QStringLiteral("样式"), style);
    m_form->addRow(QStringLiteral("颜色"), m_edColor);
    m_form->addRow(QStringLiteral("水平对齐"), m_edAlign);
    m_form->addRow(QStringLiteral("垂直对齐"), m_edVAlign);
    m_form->addRow(QStringLiteral("边框"), borders);
    m_form->addRow(QStringLiteral("边框宽"), m_edBorderWidth);
    m_form->addRow(QStringLiteral("条码类型"), m_edBarcode);
    m_form->addRow(QStringLiteral("条码文字"), m_edShowText);
    m_form->addRow(QStringLiteral("报表文件"), m_edSubFile);
    m_form->addRow(QStringLiteral("图片"), m_edPicture);
    m_edDockFill = new QCheckBox(QStringLiteral("填满节的宽度"), m_propPage);
    m_edDockFill->setObjectName(QStringLiteral("chk_DockFill"));
    m_edSubGrow = new QCheckBox(QStringLiteral("节随子报表增高"), m_propPage);
    m_edSubGrow->setObjectName(QStringLiteral("chk_SubGrow"));
    m_form->addRow(QStringLiteral("停靠"), m_edDockFill);
    m_form->addRow(QStringLiteral("增高"), m_edSubGrow);

    // Detail grid columns.
    m_columnsBox = new QWidget(m_propPage);
    auto *cl = new QVBoxLayout(m_columnsBox);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(new QLabel(QStringLiteral("明细列"), m_columnsBox));
    m_edColumns = new QTableWidget(0, 5, m_columnsBox);
    m_edColumns->setObjectName(QStringLiteral("tbl_Columns"));
    m_edColumns->setHorizontalHeaderLabels({QStringLiteral("标题"), QStringLiteral("字段"), QStringLiteral("宽"),
                                            QStringLiteral("格式"), QStringLiteral("合计")});
    m_edColumns->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_edColumns->verticalHeader()->setVisible(false);
    cl->addWidget(m_edColumns);
    auto *colButtons = new QHBoxLayout();
    auto *addCol = new QPushButton(QStringLiteral("添加列"), m_columnsBox);
    auto *delCol = new QPushButton(QStringLiteral("删除列"), m_columnsBox);
    colButtons->addWidget(addCol);
    colButtons->addWidget(delCol);
    colButtons->addStretch();
    cl->addLayout(colButtons);
    outer->addWidget(m_columnsBox);

    // Section properties (shown when a section is selected).
    m_secName = line("edt_SectionName");
    m_secHeight = cmBox(m_propPage, "edt_SectionHeight", 0.1, 100);
    m_secVisible = new QCheckBox(QStringLiteral("显示"), m_propPage);
    m_secVisible->setObjectName(QStringLiteral("chk_SectionVisible"));
    m_secGrow = new QCheckBox(QStringLiteral("按内容增高"), m_propPage);
    m_secGrow->setObjectName(QStringLiteral("chk_SectionGrow"));
    m_form->addRow(QStringLiteral("节名称"), m_secName);
    m_form->addRow(QStringLiteral("节高度"), m_secHeight);
    m_form->addRow(QStringLiteral("节显示"), m_secVisible);
    m_form->addRow(QStringLiteral("节增高"), m_secGrow);
    m_secNewPage = new QCheckBox(QStringLiteral("从新页开始"), m_propPage);
    m_secNewPage->setObjectName(QStringLiteral("chk_SectionNewPage"));
    m_form->addRow(QStringLiteral("换页"), m_secNewPage);
    outer->addStretch();
    m_side->addTab(m_propPage, QStringLiteral("属性"));

    // Wiring of the property editors.
    connect(m_edName, &QLineEdit::editingFinished, this, [this] {
        propertyEdited(QStringLiteral("name"), [this](TReportControl &c) { c.name = m_edName->text().trimmed(); });
    });
    connect(m_edText, &QLineEdit::textEdited, this, [this] {
        propertyEdited(QStringLiteral("text"), [this](TReportControl &c) { c.text = m_edText->text(); });
    });
    connect(m_edFormat, &QLineEdit::textEdited, this, [this] {
        propertyEdited(QStringLiteral("format"), [this](TReportControl &c) { c.format = m_edFormat->text(); });
    });
    connect(m_edSubFile, &QLineEdit::editingFinished, this, [this] {
        propertyEdited(QStringLiteral("file"), [this](TReportControl &c) { c.reportFile = m_edSubFile->text(); });
    });
    auto geometry = [this](QDoubleSpinBox *box, double TReportControl::*field, const char *tag) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, box, field, tag](double v) {
            propertyEdited(QLatin1String(tag), [field, v](TReportControl &c) { c.*field = v; });
        });
    };
    geometry(m_edLeft, &TReportControl::left, "left");
    geometry(m_edTop, &TReportControl::top, "top");
    geometry(m_edWidth, &TReportControl::width, "width");
    geometry(m_edHeight, &TReportControl::height, "height");
    geometry(m_edBorderWidth, &TReportControl::borderWidth, "borderWidth");
    connect(m_edSource, &QComboBox::activated, this, [this](int i) {
        propertyEdited(QString(), [i](TReportControl &c) { c.source = BindingSource(i); });
    });
    connect(m_edBinding, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        propertyEdited(QStringLiteral("binding"), [t](TReportControl &c) {
            c.binding = t;
            if (c.source == BindingSource::None && !t.isEmpty()) c.source = BindingSource::Parameter;
        });
    });
    connect(m_edFont, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        propertyEdited(QString(), [f](TReportControl &c) { c.font.family = f.family(); });
    });
    connect(m_edFontSize, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        propertyEdited(QStringLiteral("fontSize"), [v](TReportControl &c) { c.font.size = v; });
    });
    connect(m_edBold, &QCheckBox::toggled, this, [this](bool on) { propertyEdited(QString(), [on](TReportControl &c) { c.font.bold = on; }); });
    connect(m_edItalic, &QCheckBox::toggled, this, [this](bool on) { propertyEdited(QString(), [on](TReportControl &c) { c.font.italic = on; }); });
    connect(m_edWrap, &QCheckBox::toggled, this, [this](bool on) { propertyEdited(QString(), [on](TReportControl &c) { c.wordWrap = on; }); });
    connect(m_edShowText, &QCheckBox::toggled, this, [this](bool on) { propertyEdited(QString(), [on](TReportControl &c) { c.showBarcodeText = on; }); });
    connect(m_edColor, &QPushButton::clicked, this, &TGRDesigner::chooseColor);
    connect(m_edPicture, &QPushButton::clicked, this, &TGRDesigner::choosePicture);
    auto alignEdit = [this] {
        const int h = m_edAlign->currentIndex() == 1 ? Qt::AlignHCenter : m_edAlign->currentIndex() == 2 ? Qt::AlignRight : Qt::AlignLeft;
        const int v = m_edVAlign->currentIndex() == 0 ? Qt::AlignTop : m_edVAlign->currentIndex() == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
        propertyEdited(QString(), [h, v](TReportControl &c) { c.alignment = h | v; });
    };
    connect(m_edAlign, &QComboBox::activated, this, alignEdit);
    connect(m_edVAlign, &QComboBox::activated, this, alignEdit);
    for (int i = 0; i < 4; ++i)
        connect(m_edBorder[i], &QCheckBox::toggled, this, [this, i](bool on) {
            const int bit = i == 0 ? BorderLeft : i == 1 ? BorderTop : i == 2 ? BorderRight : BorderBottom;
            propertyEdited(QString(), [on, bit](TReportControl &c) { c.borderSides = on ? c.borderSides | bit : c.borderSides & ~bit; });
        });
    connect(m_edBarcode, &QComboBox::activated, this, [this](int i) {
        propertyEdited(QString(), [i](TReportControl &c) { c.barcodeType = i == 1 ? BarcodeType::QRCode : BarcodeType::Code128; });
    });
    connect(m_edColumns, &QTableWidget::cellChanged, this, [this] { gridColumnsEdited(); });
    connect(addCol, &QPushButton::clicked, this, [this] {
        propertyEdited(QString(), [](TReportControl &c) {
            c.columns.append({QStringLiteral("列%1").arg(c.columns.size() + 1), QString(), 2.0, QString(),
                              int(Qt::AlignLeft | Qt::AlignVCenter), false});
            c.width = 0;
            for (const TGridColumn &col : c.columns) c.width += col.width;
        });
    });
    connect(delCol, &QPushButton::clicked, this, [this] {
        const int row = m_edColumns->currentRow();
        propertyEdited(QString(), [row](TReportControl &c) {
            if (row >= 0 && row < c.columns.size()) c.columns.removeAt(row);
            else if (!c.columns.isEmpty()) c.columns.removeLast();
        });
    });
    connect(m_secName, &QLineEdit::editingFinished, this, [this] {
        sectionEdited(QStringLiteral("secName"), [this](TReportSection &s) { s.name = m_secName->text().trimmed(); });
    });
    connect(m_secHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        sectionEdited(QStringLiteral("secHeight"), [v](TReportSection &s) { s.height = v; });
    });
    connect(m_secVisible, &QCheckBox::toggled, this, [this](bool on) { sectionEdited(QString(), [on](TReportSection &s) { s.visible = on; }); });
    connect(m_secNewPage, &QCheckBox::toggled, this, [this](bool on) { sectionEdited(QString(), [on](TReportSection &s) { s.newPageBefore = on; }); });
    connect(m_edDockFill, &QCheckBox::toggled, this, [this](bool on) {
        propertyEdited(QString(), [on](TReportControl &c) { c.dock = on ? DockFill : DockNone; });
    });
    connect(m_edSubGrow, &QCheckBox::toggled, this, [this](bool on) { propertyEdited(QString(), [on](TReportControl &c) { c.canGrow = on; }); });
    connect(m_secGrow, &QCheckBox::toggled, this, [this](bool on) { sectionEdited(QString(), [on](TReportSection &s) { s.canGrow = on; }); });

    // Parameters.
    auto *paramPage = new QWidget(m_side);
    auto *pl = new QVBoxLayout(paramPage);
    m_params = new QListWidget(paramPage);
    m_params->setObjectName(QStringLiteral("lst_Parameters"));
    pl->addWidget(m_params);
    auto *pb = new QHBoxLayout();
    auto *addParam = new QPushButton(QStringLiteral("添加"), paramPage);
    auto *renParam = new QPushButton(QStringLiteral("改名"), paramPage);
    auto *delParam = new QPushButton(QStringLiteral("删除"), paramPage);
    pb->addWidget(addParam);
    pb->addWidget(renParam);
    pb->addWidget(delParam);
    pl->addLayout(pb);
    m_side->addTab(paramPage, QStringLiteral("参数"));
    connect(addParam, &QPushButton::clicked, this, [this] {
        int n = m_work->ParameterCount() + 1;
        while (m_work->IndexOfParameter(QStringLiteral("参数%1").arg(n)) >= 0) ++n;
        AddParameter(QStringLiteral("参数%1").arg(n));
    });
    connect(renParam, &QPushButton::clicked, this, [this] {
        QListWidgetItem *item = m_params->currentItem();
        if (!item) return;
        QInputDialog dlg(this);
        dlg.setWindowTitle(QStringLiteral("参数改名"));
        dlg.setLabelText(QStringLiteral("新名称："));
        dlg.setTextValue(item->text());
        if (ui::ExecModal(dlg) == QDialog::Accepted) RenameParameter(item->text(), dlg.textValue().trimmed());
    });
    connect(delParam, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = m_params->currentItem()) RemoveParameter(item->text());
    });

    // Sections.
    m_sectionPage = new QWidget(m_side);
    auto *sl2 = new QVBoxLayout(m_sectionPage);
    m_sections = new QListWidget(m_sectionPage);
    m_sections->setObjectName(QStringLiteral("lst_Sections"));
    sl2->addWidget(m_sections);
    auto *sb = new QHBoxLayout();
    auto *addKind = new QComboBox(m_sectionPage);
    addKind->addItem(QStringLiteral("添加节…"));
    for (SectionKind k : {SectionKind::ReportHeader, SectionKind::PageHeader, SectionKind::PageFooter, SectionKind::ReportFooter})
        addKind->addItem(sectionKindName(k), int(k));
    connect(addKind, &QComboBox::activated, this, [this, addKind](int i) {
        if (i > 0) AddSection(SectionKind(addKind->itemData(i).toInt()));
        addKind->setCurrentIndex(0);
    });
    auto *up = new QPushButton(QStringLiteral("上移"), m_sectionPage);
    auto *down = new QPushButton(QStringLiteral("下移"), m_sectionPage);
    auto *delSec = new QPushButton(QStringLiteral("删除"), m_sectionPage);
    sb->addWidget(addKind);
    sb->addWidget(up);
    sb->addWidget(down);
    sb->addWidget(delSec);
    sl2->addLayout(sb);
    m_side->addTab(m_sectionPage, QStringLiteral("节"));
    connect(m_sections, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing && row >= 0 && row < m_work->SectionCount()) SelectSection(m_work->Section(row));
    });
    auto move = [this](int delta) {
        const int row = m_sections->currentRow();
        if (row < 0 || row + delta < 0 || row + delta >= m_work->SectionCount()) return;
        beginEdit();
        m_work->MoveSection(row, row + delta);
        endEdit();
    };
    connect(up, &QPushButton::clicked, this, [move] { move(-1); });
    connect(down, &QPushButton::clicked, this, [move] { move(1); });
    connect(delSec, &QPushButton::clicked, this, [this] {
        if (!m_selSection) return;
        m_selControl = nullptr;
        DeleteSelected();
    });
}

// --- binding ---------------------------------------------------------------------------------

void TGRDesigner::SetReport(TGridppReport *report)
{
    m_report = report;
    Reload();
}

void TGRDesigner::Reload()
{
    const Selection sel = selectionIndex();
    if (m_report) m_work->Assign(*m_report);
    else m_work->Clear();
    m_undo.clear();
    m_redo.clear();
    m_lastTag.clear();
    m_modified = false;
    applySelection(sel);
    refreshAll();
}

void TGRDesigner::Post()
{
    // Pending text in an editor that has focus counts as an edit.
    if (QWidget *f = focusWidget())
        if (auto *e = qobject_cast<QLineEdit *>(f)) emit e->editingFinished();
    if (!m_report) return;
    m_report->Assign(*m_work);
    m_modified = false;
}

// --- undo ------------------------------------------------------------------------------------

void TGRDesigner::beginEdit(const QString &tag)
{
    if (!tag.isEmpty() && tag == m_lastTag && !m_undo.empty()) return;   // typing: one step
    m_undo.push_back(m_work->SaveToText());
    m_redo.clear();
    m_lastTag = tag;
}

void TGRDesigner::endEdit()
{
    m_modified = true;
    refreshAll();
    emit changed();
}

void TGRDesigner::restore(const QByteArray &text)
{
    const Selection sel = selectionIndex();
    m_work->LoadFromText(text);
    applySelection(sel);
    m_lastTag.clear();
    m_modified = true;
    refreshAll();
    emit changed();
}

void TGRDesigner::Undo()
{
    if (m_undo.empty()) return;
    m_redo.push_back(m_work->SaveToText());
    const QByteArray text = m_undo.back();
    m_undo.pop_back();
    restore(text);
}

void TGRDesigner::Redo()
{
    if (m_redo.empty()) return;
    m_undo.push_back(m_work->SaveToText());
    const QByteArray text = m_redo.back();
    m_redo.pop_back();
    restore(text);
}

// --- selection -------------------------------------------------------------------------------

TGRDesigner::Selection TGRDesigner::selectionIndex() const
{
    Selection s;
    for (int i = 0; i < m_work->SectionCount(); ++i) {
        TReportSection *sec = m_work->Section(i);
        if (sec == m_selSection) s.section = i;
        for (int c = 0; c < sec->ControlCount(); ++c)
            if (sec->Control(c) == m_selControl) {
                s.section = i;
                s.control = c;
            }
    }
    return s;
}

void TGRDesigner::applySelection(const Selection &s)
{
    m_selSection = s.section >= 0 && s.section < m_work->SectionCount() ? m_work->Section(s.section) : nullptr;
    if (!m_selSection && m_work->SectionCount()) m_selSection = m_work->Section(0);
    m_selControl = m_selSection && s.control >= 0 && s.control < m_selSection->ControlCount() ? m_selSection->Control(s.control) : nullptr;
}

void TGRDesigner::Select(TReportControl *control)
{
    m_selControl = control;
    if (control) m_selSection = m_work->SectionOf(control);
    m_lastTag.clear();
    refreshProperties();
    refreshSections();
    updateActions();
    m_canvas->update();
    emit selectionChanged();
}

void TGRDesigner::SelectSection(TReportSection *section)
{
    m_selSection = section;
    m_selControl = nullptr;
    m_lastTag.clear();
    refreshProperties();
    refreshSections();
    updateActions();
    m_canvas->update();
    emit selectionChanged();
}

TReportControl *TGRDesigner::SelectedControl() const { return m_selControl; }
TReportSection *TGRDesigner::SelectedSection() const { return m_selSection; }

// --- edits -----------------------------------------------------------------------------------

TReportControl *TGRDesigner::AddControl(ControlKind kind)
{
    if (!m_selSection) {
        if (!m_work->SectionCount()) AddSection(SectionKind::ReportHeader);
        m_selSection = m_work->Section(0);
    }
    beginEdit();
    TReportControl *c = m_selSection->AddControl(kind);
    const KindInfo &info = kindInfo(kind);
    int n = 1;
    while (m_work->ControlByName(QString::fromLatin1(info.prefix) + QString::number(n))) ++n;
    c->name = QString::fromLatin1(info.prefix) + QString::number(n);
    c->left = 0.5;
    switch (kind) {
    case ControlKind::StaticText: c->text = QStringLiteral("文本"); break;
    case ControlKind::MemoText: c->text = QStringLiteral("[#参数#]"); break;
    case ControlKind::FieldBox: c->source = BindingSource::Parameter; break;
    case ControlKind::Picture: c->height = 2.0; break;
    case ControlKind::Line: c->height = 0; c->width = 4; break;
    case ControlKind::Box: c->height = 2.0; c->borderSides = BorderAll; break;
    case ControlKind::Barcode: c->width = 5; c->height = 1.5; c->source = BindingSource::Parameter; break;
    case ControlKind::DetailGrid:
        c->borderSides = BorderAll;
        c->columns = {{QStringLiteral("名称"), QStringLiteral("FName"), 4.0, QString(), int(Qt::AlignLeft | Qt::AlignVCenter), false},
                      {QStringLiteral("数量"), QStringLiteral("FNumber"), 2.0, QStringLiteral("0.##"), int(Qt::AlignRight | Qt::AlignVCenter), true}};
        c->width = 6;
        c->height = c->titleHeight + c->rowHeight;
        break;
    case ControlKind::SubReport: c->width = 8; c->height = 3; c->dock = DockNone; c->canGrow = true; break;
    }
    // A free spot below the controls already there; the section grows to hold the new one.
    double bottom = 0.3;
    for (int i = 0; i < m_selSection->ControlCount() - 1; ++i) {
        const TReportControl *o = m_selSection->Control(i);
        double h = o->height;
        if (o->kind == ControlKind::DetailGrid) h = std::max(h, o->titleHeight + o->rowHeight);
        bottom = std::max(bottom, o->top + h + 0.2);
    }
    c->top = snap(bottom, true);
    double h = c->kind == ControlKind::DetailGrid ? std::max(c->height, c->titleHeight + c->rowHeight) : c->height;
    m_selSection->height = std::max(m_selSection->height, c->top + h + 0.3);
    m_selControl = c;
    endEdit();
    emit selectionChanged();
    return c;
}

void TGRDesigner::DeleteSelected()
{
    if (m_selControl) {
        TReportSection *s = m_work->SectionOf(m_selControl);
        beginEdit();
        s->RemoveControl(m_selControl);
        m_selControl = nullptr;
        m_selSection = s;
        endEdit();
    } else if (m_selSection) {
        beginEdit();
        m_work->RemoveSection(m_selSection);
        m_selSection = m_work->SectionCount() ? m_work->Section(0) : nullptr;
        endEdit();
    }
    emit selectionChanged();
}

void TGRDesigner::MoveSelected(double dx, double dy)
{
    EditSelected([&](TReportControl &c) {
        c.left = snap(c.left + dx, m_snap);
        c.top = snap(c.top + dy, m_snap);
    });
}

void TGRDesigner::ResizeSelected(double w, double h)
{
    EditSelected([&](TReportControl &c) {
        c.width = std::max(0.0, w);
        c.height = std::max(0.0, h);
    });
}

void TGRDesigner::EditSelected(const std::function<void(TReportControl &)> &edit)
{
    if (!m_selControl) return;
    beginEdit();
    edit(*m_selControl);
    endEdit();
}

void TGRDesigner::propertyEdited(const QString &tag, const std::function<void(TReportControl &)> &edit)
{
    if (m_refreshing || !m_selControl) return;
    beginEdit(tag);
    edit(*m_selControl);
    m_modified = true;
    m_refreshing = true;   // keep the editor the user is typing in as it is
    m_canvas->relayout();
    updateActions();
    m_refreshing = false;
    if (tag.isEmpty() || tag == QLatin1String("name")) refreshProperties();
    emit changed();
}

void TGRDesigner::sectionEdited(const QString &tag, const std::function<void(TReportSection &)> &edit)
{
    if (m_refreshing || !m_selSection) return;
    beginEdit(tag);
    edit(*m_selSection);
    m_modified = true;
    m_canvas->relayout();
    refreshSections();
    updateActions();
    emit changed();
}

void TGRDesigner::gridColumnsEdited()
{
    if (m_refreshing || !m_selControl || m_selControl->kind != ControlKind::DetailGrid) return;
    QList<TGridColumn> cols = m_selControl->columns;
    for (int r = 0; r < m_edColumns->rowCount() && r < cols.size(); ++r) {
        auto cell = [&](int c) { return m_edColumns->item(r, c) ? m_edColumns->item(r, c)->text() : QString(); };
        cols[r].title = cell(0);
        cols[r].field = cell(1);
        bool ok = false;
        const double w = cell(2).toDouble(&ok);
        if (ok && w > 0) cols[r].width = w;
        cols[r].format = cell(3);
        cols[r].total = m_edColumns->item(r, 4) && m_edColumns->item(r, 4)->checkState() == Qt::Checked;
    }
    propertyEdited(QStringLiteral("columns"), [cols](TReportControl &c) {
        c.columns = cols;
        c.width = 0;
        for (const TGridColumn &col : cols) c.width += col.width;
    });
}

void TGRDesigner::SetPaperSize(double width, double length)
{
    beginEdit();
    m_work->SetDesignPaperWidth(width);
    m_work->SetDesignPaperLength(length);
    endEdit();
}

bool TGRDesigner::SetBackgroundImage(const QByteArray &bytes)
{
    const QByteArray before = m_work->SaveToText();
    if (!m_work->SetBackImage(bytes)) return false;
    m_undo.push_back(before);
    m_redo.clear();
    m_lastTag.clear();
    endEdit();
    return true;
}

TReportSection *TGRDesigner::AddSection(SectionKind kind)
{
    beginEdit();
    TReportSection *s = kind == SectionKind::PageFooter && !m_work->PageFooter() ? m_work->InsertPageFooter() : m_work->AddSection(kind);
    if (s->name.isEmpty()) {
        const QString prefix = kind == SectionKind::ReportHeader ? QStringLiteral("ReportHeader")
                             : kind == SectionKind::PageHeader   ? QStringLiteral("PageHeader")
                             : kind == SectionKind::PageFooter   ? QStringLiteral("PageFooter")
                                                                 : QStringLiteral("ReportFooter");
        int n = 1;
        auto taken = [&](const QString &name) {
            for (int i = 0; i < m_work->SectionCount(); ++i)
                if (m_work->Section(i) != s && m_work->Section(i)->name == name) return true;
            return false;
        };
        while (taken(prefix + QString::number(n))) ++n;
        s->name = prefix + QString::number(n);
    }
    if (s->kind == SectionKind::ReportHeader || s->kind == SectionKind::ReportFooter) s->height = std::max(s->height, 3.0);
    m_selSection = s;
    m_selControl = nullptr;
    endEdit();
    return s;
}

bool TGRDesigner::AddParameter(const QString &name)
{
    if (name.trimmed().isEmpty() || m_work->IndexOfParameter(name) >= 0) return false;
    beginEdit();
    m_work->AddParameter(name.trimmed());
    endEdit();
    return true;
}

bool TGRDesigner::RenameParameter(const QString &from, const QString &to)
{
    const int i = m_work->IndexOfParameter(from);
    if (i < 0 || to.trimmed().isEmpty()) return false;
    if (from.compare(to, Qt::CaseInsensitive) != 0 && m_work->IndexOfParameter(to) >= 0) {
        ui::ShowError(QStringLiteral("参数“%1”已存在").arg(to));
        return false;
    }
    beginEdit();
    m_work->Parameter(i)->name = to.trimmed();
    endEdit();
    return true;
}

void TGRDesigner::RemoveParameter(const QString &name)
{
    if (m_work->IndexOfParameter(name) < 0) return;
    beginEdit();
    m_work->RemoveParameter(name);
    endEdit();
}

void TGRDesigner::choosePaper()
{
    TPageSetupDialog dlg(this);
    dlg.setPaper(m_work->DesignPaperWidth(), m_work->DesignPaperLength());
    dlg.setMargins(m_work->DesignLeftMargin(), m_work->DesignTopMargin(), m_work->DesignRightMargin(), m_work->DesignBottomMargin());
    if (ui::ExecModal(dlg) != QDialog::Accepted) return;
    beginEdit();
    m_work->SetDesignPaperWidth(dlg.paperWidth());
    m_work->SetDesignPaperLength(dlg.paperLength());
    m_work->SetDesignMargins(dlg.leftMargin(), dlg.topMargin(), dlg.rightMargin(), dlg.bottomMargin());
    endEdit();
}

static QByteArray pickPicture(QWidget *parent, const QString &title);

void TGRDesigner::chooseBackground()
{
    const QByteArray bytes = pickPicture(this, QStringLiteral("选择背景图"));
    if (!bytes.isEmpty()) SetBackgroundImage(bytes);
}

// Asks for a picture file through the dialogs service; empty when none was chosen or readable.
static QByteArray pickPicture(QWidget *parent, const QString &title)
{
    QFileDialog dlg(parent, title);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (ui::ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    const QString path = dlg.selectedFiles().first();
    QByteArray bytes;
    QString why;
    if (!ReadRegularFile(path, kMaxPictureBytes, &bytes, &why) || bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        ui::ShowError(QStringLiteral("无法读取图片：%1").arg(path));
        return {};
    }
    return bytes;
}

void TGRDesigner::choosePicture()
{
    if (!m_selControl || m_selControl->kind != ControlKind::Picture) return;
    const QByteArray bytes = pickPicture(this, QStringLiteral("选择图片"));
    if (!bytes.isEmpty()) propertyEdited(QString(), [bytes](TReportControl &c) { c.image = bytes; });
}

void TGRDesigner::chooseColor()
{
    if (!m_selControl) return;
    QColorDialog dlg(m_selControl->textColor, this);
    if (ui::ExecModal(dlg) != QDialog::Accepted) return;
    const QColor c = dlg.currentColor();
    propertyEdited(QString(), [c](TReportControl &ctl) { ctl.textColor = c; });
}

// --- display ---------------------------------------------------------------------------------

void TGRDesigner::refreshAll()
{
    m_canvas->relayout();
    refreshProperties();
    refreshParameters();
    refreshSections();
    updateActions();
}

void TGRDesigner::refreshProperties()
{
    m_refreshing = true;
    TReportControl *c = m_selControl;
    const bool ctl = c != nullptr;
    const bool sec = !ctl && m_selSection;
    auto show = [this](QWidget *w, bool on) { m_form->setRowVisible(w, on); };
    const bool textKind = ctl && (c->kind == ControlKind::StaticText || c->kind == ControlKind::MemoText || c->kind == ControlKind::Barcode);
    const bool bindKind = ctl && (c->kind == ControlKind::FieldBox || c->kind == ControlKind::Barcode);
    const bool fontKind = ctl && (c->kind == ControlKind::StaticText || c->kind == ControlKind::MemoText ||
                                  c->kind == ControlKind::FieldBox || c->kind == ControlKind::Barcode || c->kind == ControlKind::DetailGrid);
    const bool alignKind = ctl && (c->kind == ControlKind::StaticText || c->kind == ControlKind::MemoText || c->kind == ControlKind::FieldBox);
    const bool borderKind = ctl && c->kind != ControlKind::SubReport && c->kind != ControlKind::Picture;
    for (QWidget *w : {static_cast<QWidget *>(m_edName), static_cast<QWidget *>(m_edLeft), static_cast<QWidget *>(m_edTop),
                       static_cast<QWidget *>(m_edWidth), static_cast<QWidget *>(m_edHeight)})
        show(w, ctl);
    show(m_edText, textKind);
    show(m_edSource, bindKind);
    show(m_edBinding, bindKind);
    show(m_edFormat, bindKind);
    show(m_edFont, fontKind);
    show(m_edFontSize, fontKind);
    show(m_edBold->parentWidget(), fontKind);
    show(m_edColor, fontKind);
    show(m_edAlign, alignKind);
    show(m_edVAlign, alignKind);
    show(m_edBorder[0]->parentWidget(), borderKind);
    show(m_edBorderWidth, borderKind);
    show(m_edBarcode, ctl && c->kind == ControlKind::Barcode);
    show(m_edShowText, ctl && c->kind == ControlKind::Barcode);
    show(m_edSubFile, ctl && c->kind == ControlKind::SubReport);
    show(m_edPicture, ctl && c->kind == ControlKind::Picture);
    show(m_edDockFill, ctl && c->kind == ControlKind::SubReport);
    show(m_edSubGrow, ctl && c->kind == ControlKind::SubReport);
    show(m_secNewPage, sec);
    show(m_secName, sec);
    show(m_secHeight, sec);
    show(m_secVisible, sec);
    show(m_secGrow, sec);
    m_columnsBox->setVisible(ctl && c->kind == ControlKind::DetailGrid);
    if (ctl) {
        m_edName->setText(c->name);
        m_edLeft->setValue(c->left);
        m_edTop->setValue(c->top);
        m_edWidth->setValue(c->width);
        m_edHeight->setValue(c->height);
        m_edText->setText(c->text);
        m_edSource->setCurrentIndex(int(c->source));
        m_edBinding->clear();
        for (int i = 0; i < m_work->ParameterCount(); ++i) m_edBinding->addItem(m_work->Parameter(i)->name);
        m_edBinding->setCurrentText(c->binding);
        m_edFormat->setText(c->format);
        m_edFont->setCurrentFont(QFont(c->font.family.isEmpty() ? defaultFontFamily() : c->font.family));
        m_edFontSize->setValue(c->font.size);
        m_edBold->setChecked(c->font.bold);
        m_edItalic->setChecked(c->font.italic);
        m_edWrap->setChecked(c->wordWrap);
        m_edAlign->setCurrentIndex((c->alignment & Qt::AlignHCenter) ? 1 : (c->alignment & Qt::AlignRight) ? 2 : 0);
        m_edVAlign->setCurrentIndex((c->alignment & Qt::AlignTop) ? 0 : (c->alignment & Qt::AlignBottom) ? 2 : 1);
        m_edBorder[0]->setChecked(c->borderSides & BorderLeft);
        m_edBorder[1]->setChecked(c->borderSides & BorderTop);
        m_edBorder[2]->setChecked(c->borderSides & BorderRight);
        m_edBorder[3]->setChecked(c->borderSides & BorderBottom);
        m_edBorderWidth->setValue(c->borderWidth);
        m_edBarcode->setCurrentIndex(c->barcodeType == BarcodeType::QRCode ? 1 : 0);
        m_edShowText->setChecked(c->showBarcodeText);
        m_edSubFile->setText(c->reportFile);
        m_edDockFill->setChecked(c->dock == DockFill);
        m_edSubGrow->setChecked(c->canGrow);
        if (c->kind == ControlKind::DetailGrid) {
            m_edColumns->setRowCount(c->columns.size());
            for (int r = 0; r < c->columns.size(); ++r) {
                const TGridColumn &col = c->columns[r];
                m_edColumns->setItem(r, 0, new QTableWidgetItem(col.title));
                m_edColumns->setItem(r, 1, new QTableWidgetItem(col.field));
                m_edColumns->setItem(r, 2, new QTableWidgetItem(QString::number(col.width)));
                m_edColumns->setItem(r, 3, new QTableWidgetItem(col.format));
                auto *total = new QTableWidgetItem();
                total->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                total->setCheckState(col.total ? Qt::Checked : Qt::Unchecked);
                m_edColumns->setItem(r, 4, total);
            }
        }
    } else if (sec) {
        m_secName->setText(m_selSection->name);
        m_secHeight->setValue(m_selSection->height);
        m_secVisible->setChecked(m_selSection->visible);
        m_secGrow->setChecked(m_selSection->canGrow);
        m_secNewPage->setChecked(m_selSection->newPageBefore);
    }
    m_refreshing = false;
}

void TGRDesigner::refreshParameters()
{
    m_refreshing = true;
    const QString current = m_params->currentItem() ? m_params->currentItem()->text() : QString();
    m_params->clear();
    for (int i = 0; i < m_work->ParameterCount(); ++i) {
        m_params->addItem(m_work->Parameter(i)->name);
        if (m_work->Parameter(i)->name == current) m_params->setCurrentRow(i);
    }
    m_refreshing = false;
}

void TGRDesigner::refreshSections()
{
    m_refreshing = true;
    m_sections->clear();
    for (int i = 0; i < m_work->SectionCount(); ++i) {
        const TReportSection *s = m_work->Section(i);
        m_sections->addItem(QStringLiteral("%1  %2").arg(sectionKindName(s->kind), s->name));
        if (s == m_selSection) m_sections->setCurrentRow(i);
    }
    m_refreshing = false;
}

void TGRDesigner::updateActions()
{
    m_actUndo->setEnabled(CanUndo());
    m_actRedo->setEnabled(CanRedo());
    m_actDelete->setEnabled(m_selControl || m_selSection);
    m_refreshing = true;
    m_actPrintBack->setChecked(m_work->BackImagePrint());
    m_refreshing = false;
}

void TGRDesigner::SetShowGrid(bool on)
{
    m_canvas->showGrid = on;
    m_canvas->update();
}

void TGRDesigner::SetShowToolbar(bool on) { m_toolbar->setVisible(on); }
void TGRDesigner::SetShowSidePanel(bool on) { m_side->setVisible(on); }

void TGRDesigner::SetAllowSectionEdit(bool on)
{
    const int i = m_side->indexOf(m_sectionPage);
    if (i >= 0) m_side->setTabVisible(i, on);
}

void TGRDesigner::SetZoom(double factor)
{
    m_canvas->zoom = std::clamp(factor, 0.25, 4.0);
    m_canvas->relayout();
}

double TGRDesigner::Zoom() const { return m_canvas->zoom; }

} // namespace report
