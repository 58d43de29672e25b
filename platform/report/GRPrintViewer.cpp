/*
 * Renders a report into a shared page document and shows its pages one under another in a scroll
 * area, painting each page from a cached image made at the current zoom. TGRPrintViewer owns the
 * toolbar, the scroll area, the page column (TViewerPages) and the status label. Start and Refresh
 * call the report's Render and pass the result to showDocument, which updates the page column and
 * then the toolbar. The current page is worked out from the vertical scroll position, so every
 * zoom change first records the page, then lays the pages out again, then scrolls back to that
 * page. Toolbar controls are added on demand by number, and UpdateToolbar brings the page box,
 * zoom box and status line up to date after each scroll, zoom or new document.
 */
#include "platform/report/GRPrintViewer.h"

#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace report {

namespace {
// kGap is also halved by pageAt and GotoPage, so the page boundary falls in the middle of each
// gap.
constexpr int kGap = 16;          // pixels between pages and around them
constexpr double kMinZoom = 0.1, kMaxZoom = 8.0;
// Must stay ascending, because ZoomIn and ZoomOut scan it in order; the values also become the
// zoom box's item data, which UpdateToolbar matches exactly with findData.
const double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
} // namespace

// The column of pages inside the scroll area; pages are painted from cached images.
class TViewerPages : public QWidget {
public:
    explicit TViewerPages(QWidget *parent) : QWidget(parent)
    {
        // With the fill on, the grey window colour shows in the gaps between pages.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
    }

    void setDocument(std::shared_ptr<TReportDocument> doc)
    {
        // The cached images belong to the old document's pages, so the cache is cleared.
        m_doc = std::move(doc);
        m_cache.clear();
        relayout();
    }

    void setZoom(double z)
    {
        // Cached images were drawn at the old zoom's resolution, so they are dropped.
        m_zoom = z;
        m_cache.clear();
        relayout();
    }

    // For example, zoom 1.0 at 96 dpi gives 96 / 2.54 ≈ 37.8 px per cm, so a 21 cm wide page is
    // about 794 px wide.
    double pxPerCm() const { return m_zoom * logicalDpiX() / 2.54; }
    QSize pageSize() const
    {
        if (!m_doc) return {};
        return QSize(int(std::lround(m_doc->paperSize.width() * pxPerCm())), int(std::lround(m_doc->paperSize.height() * pxPerCm())));
    }
    // Page i sits below one leading gap and i earlier pages, each followed by a gap; with a page
    // height of 1123 px, index 2 starts at 16 + 2 × 1139 = 2294.
    int pageTop(int index) const { return kGap + index * (pageSize().height() + kGap); }
    int pageAt(int y) const
    {
        const int h = pageSize().height() + kGap;
        // Subtracting half a gap moves each boundary to the middle of the gap above a page; with h
        // = 1139, y = 1200 gives 1192 / 1139 = 1, the second page. The result stays within
        // 0..pageCount-1.
        return h > 0 ? std::clamp((y - kGap / 2) / h, 0, std::max(0, pageCount() - 1)) : 0;
    }
    int pageCount() const { return m_doc ? m_doc->PageCount() : 0; }

    void relayout()
    {
        const QSize ps = pageSize();
        const int n = pageCount();
        // The minimum size holds every page with gaps on all sides; with no pages the height is
        // zero.
        setMinimumSize(ps.width() + 2 * kGap, n ? kGap + n * (ps.height() + kGap) : 0);
        // The widget is stretched to the viewport's width so paintEvent can centre the pages; its
        // height is exactly the content, because the scroll area does not resize it.
        resize(std::max(minimumWidth(), parentWidget() ? parentWidget()->width() : 0), minimumHeight());
        update();
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        if (!m_doc) return;
        const QSize ps = pageSize();
        // Pages are centred, but never closer than one gap to the left edge when the view is
        // narrower than a page.
        const int x = std::max(kGap, (width() - ps.width()) / 2);
        for (int i = 0; i < m_doc->PageCount(); ++i) {
            const QRect r(x, pageTop(i), ps.width(), ps.height());
            // Only pages that meet the exposed rectangle are drawn, so images are made only for
            // pages that come into view.
            if (!r.intersects(e->rect())) continue;
            p.fillRect(r.translated(3, 3), QColor(80, 80, 80));
            auto it = m_cache.find(i);
            if (it == m_cache.end()) {
                if (m_cache.size() >= 24) m_cache.clear();   // bounded memory on long reports
                // The image is made at the same zoom-scaled screen resolution that pageSize uses.
                it = m_cache.insert(i, m_doc->pageImage(i, m_zoom * logicalDpiX(), true));
            }
            p.drawImage(r.topLeft(), *it);
        }
    }

private:
    std::shared_ptr<TReportDocument> m_doc;
    double m_zoom = 1.0;
    QHash<int, QImage> m_cache;
};

TGRPrintViewer::TGRPrintViewer(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolbar->setVisible(false);   // shown once a control is added
    lay->addWidget(m_toolbar);
    m_scroll = new QScrollArea(this);
    // The page column keeps the size set by relayout, so the scroll area scrolls instead of
    // squeezing the pages.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_pages = new TViewerPages(m_scroll);
    m_scroll->setWidget(m_pages);
    // Viewport resizes reach eventFilter, which lays the pages out again.
    m_scroll->viewport()->installEventFilter(this);
    lay->addWidget(m_scroll, 1);
    m_status = new QLabel(this);
    m_status->setContentsMargins(6, 2, 6, 2);
    lay->addWidget(m_status);
    // Scrolling changes the current page, so the page box and the status line follow it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateToolbar(); });
    updateStatus();
}

TGRPrintViewer::~TGRPrintViewer() = default;

bool TGRPrintViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Keep the pages centred when the view changes size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) m_pages->relayout();
    return QWidget::eventFilter(watched, event);
}

void TGRPrintViewer::SetReport(TGridppReport *report)
{
    m_report = report;
    // Empties the view so pages from the previous report are not shown for the new one.
    Stop();
}

void TGRPrintViewer::showDocument(std::shared_ptr<TReportDocument> doc)
{
    m_doc = std::move(doc);
    // A null document empties the view; the zoom is pushed first so the new document is laid out
    // at the viewer's zoom.
    m_pages->setZoom(m_zoom);
    m_pages->setDocument(m_doc);
    UpdateToolbar();
}

void TGRPrintViewer::Start()
{
    // Does nothing without a report; on a layout error the view is emptied before the message is
    // shown.
    if (!m_report) return;
    // Start also runs from the toolbar, where an exception would end the program.
    try {
        showDocument(m_report->Render());
    } catch (const TReportError &e) {
        showDocument(nullptr);
        ui::ShowError(e.message());
    }
}

void TGRPrintViewer::Stop()
{
    showDocument(nullptr);
}

void TGRPrintViewer::Refresh()
{
    if (!m_report) return;
    // The page is read before rendering again; GotoPage clamps it when the new render has fewer
    // pages, and it does nothing when the render failed and left no pages.
    const int page = CurrentPage();
    Start();
    GotoPage(page);
}

bool TGRPrintViewer::Print(bool showPrintDialog)
{
    if (!m_report) return false;
    const bool ok = m_report->Print(showPrintDialog);
    // printed is emitted only when the report's Print reports success.
    if (ok) emit printed();
    return ok;
}

bool TGRPrintViewer::PageSetup()
{
    // The report is rendered again only when the setup dialog reports a change.
    if (!m_report || !m_report->PrinterSetup()) return false;
    Refresh();
    return true;
}

void TGRPrintViewer::SetZoom(double factor)
{
    // For example, 20 becomes 8.0 and 0.05 becomes 0.1.
    m_zoom = std::clamp(factor, kMinZoom, kMaxZoom);
    // CurrentPage comes from the scroll position, which points at a different page once the pages
    // change size, so it must be read before setZoom.
    const int page = CurrentPage();
    m_pages->setZoom(m_zoom);
    GotoPage(page);
    UpdateToolbar();
}

void TGRPrintViewer::ZoomIn()
{
    // The 1e-3 tolerance skips a step equal to the current zoom; 1.1 goes to 1.25, and past 4.0
    // the zoom grows by 1.25 until SetZoom clamps it at 8.
    for (double s : kZoomSteps)
        if (s > m_zoom + 1e-3) return SetZoom(s);
    SetZoom(m_zoom * 1.25);
}

void TGRPrintViewer::ZoomOut()
{
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-3) return SetZoom(*it);
    SetZoom(m_zoom * 0.8);
}

void TGRPrintViewer::ZoomToWidth()
{
    if (!m_doc) return;
    // The scrollbar's width is held back because tall pages show it. For example, a 900 px
    // viewport with a 17 px bar leaves 900 − 32 − 17 = 851 px; a 21 cm page at 96 dpi is 793.7 px,
    // giving a zoom of about 1.07.
    const double avail = m_scroll->viewport()->width() - 2 * kGap - m_scroll->verticalScrollBar()->sizeHint().width();
    SetZoom(avail / (m_doc->paperSize.width() * logicalDpiX() / 2.54));
}

void TGRPrintViewer::ZoomToHeight()
{
    if (!m_doc) return;
    const double avail = m_scroll->viewport()->height() - 2 * kGap;
    SetZoom(avail / (m_doc->paperSize.height() * logicalDpiX() / 2.54));
}

int TGRPrintViewer::PageCount() const { return m_doc ? m_doc->PageCount() : 0; }

int TGRPrintViewer::CurrentPage() const
{
    if (!PageCount()) return 0;
    // Adding kGap, less the half gap pageAt subtracts, tests the point 8 px below the view's top.
    // GotoPage scrolls to 8 px above a page's top, so reading the page back gives the same page;
    // the result is 1-based.
    return m_pages->pageAt(m_scroll->verticalScrollBar()->value() + kGap) + 1;
}

void TGRPrintViewer::GotoPage(int page)
{
    if (!PageCount()) return;
    page = std::clamp(page, 1, PageCount());
    // Leaves half a gap of grey above the page.
    m_scroll->verticalScrollBar()->setValue(m_pages->pageTop(page - 1) - kGap / 2);
    UpdateToolbar();
}

void TGRPrintViewer::AddToolbarControl(int control)
{
    // A duplicate number is ignored; an unknown number returns in the switch before it is recorded
    // or the toolbar is shown.
    if (m_added.contains(control)) return;
    auto button = [this](const QString &text, auto slot) {
        QAction *a = m_toolbar->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    switch (control) {
    case vcPageNavigator: {
        button(QStringLiteral("首页"), [this] { GotoPage(1); });
        button(QStringLiteral("上一页"), [this] { GotoPage(CurrentPage() - 1); });
        m_pageBox = new QSpinBox(m_toolbar);
        m_pageBox->setMinimum(0);
        m_pageBox->setKeyboardTracking(false);
        m_pageBox->setMinimumWidth(60);
        // With keyboard tracking off, the value is only committed on Enter or when focus leaves;
        // the comparison skips the jump when the box already shows the current page.
        connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) {
            if (v != CurrentPage()) GotoPage(v);
        });
        m_toolbar->addWidget(m_pageBox);
        button(QStringLiteral("下一页"), [this] { GotoPage(CurrentPage() + 1); });
        button(QStringLiteral("末页"), [this] { GotoPage(PageCount()); });
        break;
    }
    case vcPrint: button(QStringLiteral("打印"), [this] { Print(true); }); break;
    case vcPageSetup: button(QStringLiteral("页面设置"), [this] { PageSetup(); }); break;
    case vcZoomIn: button(QStringLiteral("放大"), [this] { ZoomIn(); }); break;
    case vcZoomOut: button(QStringLiteral("缩小"), [this] { ZoomOut(); }); break;
    case vcZoomToWidth: button(QStringLiteral("适应宽度"), [this] { ZoomToWidth(); }); break;
    case vcZoomToHeight: button(QStringLiteral("适应高度"), [this] { ZoomToHeight(); }); break;
    case vcZoomBox: {
        m_zoomBox = new QComboBox(m_toolbar);
        // Each item carries its factor so UpdateToolbar can find it; −1 and −2 mark the two fit
        // modes.
        for (double s : kZoomSteps) m_zoomBox->addItem(QStringLiteral("%1%").arg(int(s * 100)), s);
        m_zoomBox->addItem(QStringLiteral("适应宽度"), -1.0);
        m_zoomBox->addItem(QStringLiteral("适应高度"), -2.0);
        // activated fires only on a user's choice, not when UpdateToolbar sets the index.
        connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
            const double v = m_zoomBox->itemData(i).toDouble();
            if (v == -1.0) ZoomToWidth();
            else if (v == -2.0) ZoomToHeight();
            else SetZoom(v);
        });
        m_toolbar->addWidget(m_zoomBox);
        break;
    }
    case vcClose: button(QStringLiteral("关闭"), [this] { emit closeButtonClicked(); }); break;
    default: return;
    }
    m_added.append(control);
    m_toolbar->setVisible(true);
    UpdateToolbar();
}

void TGRPrintViewer::UpdateToolbar()
{
    if (m_pageBox) {
        // Blocking signals keeps these programmatic updates from calling GotoPage back.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setMaximum(PageCount());
        // The range is 1..count when there are pages, and the single value 0 when there are none.
        m_pageBox->setMinimum(PageCount() ? 1 : 0);
        m_pageBox->setValue(CurrentPage());
        m_pageBox->setSuffix(QStringLiteral(" / %1").arg(PageCount()));
    }
    if (m_zoomBox) {
        const QSignalBlocker block(m_zoomBox);
        // The match is an exact double comparison, so fitted zooms usually miss it. The box then
        // becomes editable and shows the rounded percentage, for example 1.07 as "107%".
        const int i = m_zoomBox->findData(m_zoom);
        if (i >= 0) {
            m_zoomBox->setEditable(false);
            m_zoomBox->setCurrentIndex(i);
        } else {
            m_zoomBox->setEditable(true);
            m_zoomBox->setEditText(QStringLiteral("%1%").arg(int(std::lround(m_zoom * 100))));
        }
    }
    updateStatus();
}

void TGRPrintViewer::updateStatus()
{
    m_status->setText(PageCount() ? QStringLiteral("第 %1 页 / 共 %2 页    %3%")
                                        .arg(CurrentPage())
                                        .arg(PageCount())
                                        .arg(int(std::lround(m_zoom * 100)))
                                  : QStringLiteral("无页面"));
}

void TGRPrintViewer::SetToolbarVisible(bool on) { m_toolbar->setVisible(on); }
void TGRPrintViewer::SetStatusBarVisible(bool on) { m_status->setVisible(on); }

} // namespace report
