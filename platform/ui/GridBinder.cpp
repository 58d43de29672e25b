#include "platform/ui/GridBinder.h"
#include "platform/ui/Action.h"
#include "platform/ui/FormatFloat.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {
const QueryModel *queryModelOf(const QTableView *view)
{
    return view ? qobject_cast<const QueryModel *>(view->model()) : nullptr;
}
} // namespace

int ColumnByName(const QTableView *view, const QString &name)
{
    const QueryModel *m = queryModelOf(view);
    return m ? m->columnByName(name) : -1;
}

QVariant CellByName(const QTableView *view, int row, const QString &name)
{
    const QueryModel *m = queryModelOf(view);
    if (!m || !m->queryAlive())
        return {};
    const int field = m->fieldOfColumn(m->columnByName(name));
    if (field < 0 || row < 0 || row >= m->rowCount())
        return {};
    return const_cast<QueryModel *>(m)->query().RowValue(row, field);
}

// ---------------------------------------------------------------------------------------------
// Binder

GridBinder::GridBinder(QTableView *view, db::TUniQuery &query) : QObject(view), m_view(view), m_q(query)
{
    m_queryAlive = m_q.LifeToken();
    m_model = new QueryModel(m_q, this);
    // After the model's own listener: the model has taken a change in when the binder looks.
    m_listener = m_q.AddChangeListener([this](const db::DataSetChange &c) { onDataSetChange(c); });
    // Rows of one height: the view then places rows by arithmetic instead of measuring each,
    // which keeps a list of 200,000 orders as quick as one of 200.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->setModel(m_model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current); });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { onSelectionChanged(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { scheduleFooter(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { scheduleFooter(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleFooter(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { scheduleFooter(); });
    // A width is the user's only when it changes while a button is down on the header (a drag or
    // a double click on a divider); hiding, showing and fitting resize sections as well.
    view->horizontalHeader()->viewport()->installEventFilter(this);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int c, int oldSize, int newSize) { onSectionResized(c, oldSize, newSize); });
    connect(view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int c, Qt::SortOrder order) {
        if (m_settingSort || !m_sort)
            return;
        const QString name = m_model->columns().value(c).name;
        if (!name.isEmpty())
            m_sort(name, order);
    });
    followDataSet();
}

GridBinder::~GridBinder()
{
    if (!m_queryAlive.expired())
        m_q.RemoveChangeListener(m_listener);
}

void GridBinder::setColumns(const QVector<QueryModel::Column> &columns)
{
    m_model->setColumns(columns);
    applyColumnVisibility();
    // The model started again: the same records stay selected and current.
    reselectByKey();
    followDataSet();
}

bool GridBinder::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_headerPressed = true;
        break;
    case QEvent::MouseButtonRelease:
        m_headerPressed = static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void GridBinder::onSectionResized(int column, int oldSize, int newSize)
{
    if (m_fitting || !m_headerPressed || !m_view || oldSize == 0 || newSize == 0)
        return;
    const QString name = m_model->columns().value(column).name;
    if (name.isEmpty())
        return;
    m_userWidths.insert(name, newSize);
    emit userColumnWidthChanged(name, newSize);
}

void GridBinder::setFitColumns(bool on, int sampleRows)
{
    m_fit = on;
    m_fitSample = std::max(1, sampleRows);
    if (on)
        fitColumns();
}

void GridBinder::setUserColumnWidths(const QHash<QString, int> &widths)
{
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        const int c = m_model->columnByName(it.key());
        if (c < 0 || it.value() <= 0)
            continue;
        m_userWidths.insert(m_model->columns()[c].name, it.value());
    }
    fitColumns();
}

// Each column as wide as its widest text among the title, the footer and a sample of the rows:
// the first rows and the last rows read, so that a list of 200,000 orders costs a few hundred
// measurements, not 200,000. Widths the user dragged stay.
void GridBinder::fitColumns()
{
    if (!m_view || m_queryAlive.expired())
        return;
    QHeaderView *h = m_view->horizontalHeader();
    const QFontMetrics cellFont = m_view->fontMetrics();
    const int rows = m_model->rowCount();
    QVector<int> sample;
    for (int r = 0; r < rows && r < m_fitSample; ++r)
        sample << r;
    for (int r = std::max(int(sample.size()), rows - m_fitSample / 4); r < rows; ++r)
        sample << r;
    m_fitting = true;
    const auto &cols = m_model->columns();
    for (int c = 0; c < cols.size(); ++c) {
        if (m_view->isColumnHidden(c))
            continue;
        if (const auto it = m_userWidths.constFind(cols[c].name); it != m_userWidths.cend()) {
            if (h->sectionSize(c) != it.value())
                h->resizeSection(c, it.value());
            continue;
        }
        int width = h->sectionSizeHint(c);
        if (m_footer && !m_footer->text(c).isEmpty())
            width = std::max(width, m_footer->fontMetrics().horizontalAdvance(m_footer->text(c)) + 12);
        for (int r : std::as_const(sample))
            width = std::max(width, cellFont.horizontalAdvance(m_model->displayText(r, c)) + 12);
        width = std::min(width, 480);   // a long title or address does not push the rest away
        if (h->sectionSize(c) != width)
            h->resizeSection(c, width);
    }
    m_fitting = false;
    if (m_footer)
        m_footer->update();
}

namespace {
// The sort arrow of a header points the way the values grow: ▲ ascending (A to Z, old to new),
// ▼ descending. Qt's header hands the style the opposite arrow of that, so it is turned here.
class SortArrowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_IndicatorHeaderArrow) {
            if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
                QStyleOptionHeader turned(*header);
                if (header->sortIndicator == QStyleOptionHeader::SortUp)
                    turned.sortIndicator = QStyleOptionHeader::SortDown;
                else if (header->sortIndicator == QStyleOptionHeader::SortDown)
                    turned.sortIndicator = QStyleOptionHeader::SortUp;
                QProxyStyle::drawPrimitive(element, &turned, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};
} // namespace

void GridBinder::setSortHandler(std::function<void(const QString &, Qt::SortOrder)> sort)
{
    m_sort = std::move(sort);
    if (!m_view)
        return;
    QHeaderView *h = m_view->horizontalHeader();
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    h->setSortIndicatorClearable(false);
    if (!dynamic_cast<SortArrowStyle *>(h->style())) {
        auto *style = new SortArrowStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(h);
        h->setStyle(style);
    }
}

void GridBinder::setSortIndicator(const QString &name, Qt::SortOrder order)
{
    if (!m_view)
        return;
    m_settingSort = true;
    m_view->horizontalHeader()->setSortIndicator(m_model->columnByName(name), order);
    m_settingSort = false;
}

void GridBinder::applyColumnVisibility()
{
    if (!m_view)
        return;
    const auto &cols = m_model->columns();
    for (int i = 0; i < cols.size(); ++i)
        m_view->setColumnHidden(i, !cols[i].visible);
}

void GridBinder::setColumnVisible(const QString &name, bool visible)
{
    const int c = m_model->columnByName(name);
    if (c < 0 || !m_view)
        return;
    m_view->setColumnHidden(c, !visible);
    if (m_footer)
        m_footer->update();
}

bool GridBinder::columnVisible(const QString &name) const
{
    const int c = m_model->columnByName(name);
    return c >= 0 && m_view && !m_view->isColumnHidden(c);
}

QVariant GridBinder::keyOfRow(int row) const
{
    const int fid = m_q.FieldIndex(QStringLiteral("FID"));
    return fid >= 0 ? m_q.RowValue(row, fid) : QVariant();
}

// The grid moved: move the dataset, which runs its after-scroll handler once.
void GridBinder::onCurrentRowChanged(const QModelIndex &current)
{
    if (m_syncing || m_model->changing() || m_queryAlive.expired() || !current.isValid() || !m_q.Active())
        return;
    if (current.row() == m_q.RecNo() - 1)
        return;
    m_syncing = true;
    RunAction([&] { m_q.SetRecNo(current.row() + 1); });
    m_syncing = false;
    // A post that failed on leaving the record keeps the dataset where it was.
    if (m_q.RecNo() - 1 != current.row())
        followDataSet();
}

void GridBinder::onSelectionChanged()
{
    if (m_syncing || m_model->changing() || !m_view)
        return;
    // Keep the order of earlier picks; rows picked now go last, in grid order.
    const QList<int> rows = selectedRows();
    QSet<int> nowSelected;
    for (int r : rows)
        nowSelected.insert(m_q.VisibleRowToRecord(r));
    QVector<Picked> kept;
    QSet<int> known;
    for (const Picked &p : std::as_const(m_picked)) {
        if (nowSelected.contains(p.bookmark)) {
            kept.push_back(p);
            known.insert(p.bookmark);
        }
    }
    for (int r : rows) {
        const int b = m_q.VisibleRowToRecord(r);
        if (!known.contains(b))
            kept.push_back({b, keyOfRow(r)});
    }
    m_picked = std::move(kept);
}

void GridBinder::onDataSetChange(const db::DataSetChange &change)
{
    if (!m_view)
        return;
    switch (change.kind) {
    case db::DataSetChange::Reset:
        if (change.first == 1) {
            // A refresh: the records that were selected and are still there stay selected, and
            // no other row is selected for the user; the move that ends the refresh is followed
            // the same way.
            reselectByKey();
            m_keepSelection = true;
        } else {
            m_picked.clear();
            m_keepSelection = false;
        }
        followDataSet();
        if (m_fit)
            fitColumns();
        break;
    case db::DataSetChange::Scrolled:
        // A move the grid made (a click, an arrow key) is already where the user put it, with the
        // selection the view is about to apply: Ctrl toggles and Shift extends from there.
        if (!m_syncing)
            followDataSet();
        m_keepSelection = false;
        break;
    case db::DataSetChange::RowsRemoved:
        followDataSet();
        break;
    case db::DataSetChange::RowsInserted:
    case db::DataSetChange::RowsChanged:
        break;
    }
}

// The dataset moved: put the grid's current row on its record. A lone selected row follows
// the current row; a selection of several rows stays as it is.
void GridBinder::followDataSet()
{
    if (!m_view || m_queryAlive.expired())
        return;
    QItemSelectionModel *sel = m_view->selectionModel();
    const int row = m_q.Active() ? m_q.RecNo() - 1 : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        if (sel->currentIndex().isValid()) {
            m_syncing = true;
            sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            m_syncing = false;
        }
        return;
    }
    if (sel->currentIndex().row() == row && sel->isRowSelected(row, {}))
        return;
    if (m_keepSelection) {
        // After a refresh the current row is only where the keyboard goes on from.
        m_syncing = true;
        sel->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        m_syncing = false;
        return;
    }
    const int firstVisible = [&] {
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (!m_view->isColumnHidden(c))
                return c;
        return 0;
    }();
    const QModelIndex idx = m_model->index(row, firstVisible);
    m_syncing = true;
    if (sel->selectedRows().size() > 1)
        sel->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    else
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
    onSelectionChanged();
    m_view->scrollTo(idx);
}

// After a refresh: select again, by FID, the records that were selected, keeping their order.
void GridBinder::reselectByKey()
{
    QVector<Picked> before = std::move(m_picked);
    m_picked.clear();
    const int fid = m_q.FieldIndex(QStringLiteral("FID"));
    if (before.isEmpty() || fid < 0 || !m_q.Active())
        return;
    QHash<QString, int> wanted;   // key text to its place in the old order
    for (int i = 0; i < before.size(); ++i)
        if (before[i].key.isValid() && !before[i].key.isNull())
            wanted.insert(before[i].key.toString(), i);
    if (wanted.isEmpty())
        return;
    QVector<std::pair<int, int>> found;   // old place, row
    for (int r = 0; found.size() < wanted.size(); ++r) {
        // Read further rows only while some record is still missing.
        while (r >= m_q.FetchedCount() && m_q.MoreToFetch())
            m_q.FetchMore(5000);
        if (r >= m_q.FetchedCount())
            break;
        const auto it = wanted.constFind(m_q.RowValue(r, fid).toString());
        if (it != wanted.cend())
            found.push_back({it.value(), r});
    }
    std::sort(found.begin(), found.end());
    QItemSelection selection;
    for (const auto &[place, row] : found) {
        selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
        m_picked.push_back({m_q.VisibleRowToRecord(row), keyOfRow(row)});
    }
    m_syncing = true;
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

QList<int> GridBinder::selectedRows() const
{
    QList<int> rows;
    if (!m_view)
        return rows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int GridBinder::selectedCount() const { return m_view ? int(m_view->selectionModel()->selectedRows().size()) : 0; }

QList<db::TUniQuery::TBookmark> GridBinder::selectedBookmarks() const
{
    QList<db::TUniQuery::TBookmark> out;
    for (int r : selectedRows())
        out << m_q.VisibleRowToRecord(r);
    return out;
}

QList<db::TUniQuery::TBookmark> GridBinder::selectedBookmarksInSelectionOrder() const
{
    // Deleted records leave the selection without a selection signal: check each against the
    // grid as it is now.
    const QList<db::TUniQuery::TBookmark> inGrid = selectedBookmarks();
    const QSet<int> now(inGrid.begin(), inGrid.end());
    QList<db::TUniQuery::TBookmark> out;
    QSet<int> seen;
    for (const Picked &p : m_picked)
        if (now.contains(p.bookmark) && !seen.contains(p.bookmark)) {
            out << p.bookmark;
            seen.insert(p.bookmark);
        }
    for (int b : inGrid)
        if (!seen.contains(b))
            out << b;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Footer

void GridBinder::setFooterSummary(const QString &columnName, Summary kind, const QString &format)
{
    for (FooterItem &f : m_summaries)
        if (f.column.compare(columnName, Qt::CaseInsensitive) == 0) {
            f = {columnName, kind, format};
            updateFooter();
            return;
        }
    m_summaries.push_back({columnName, kind, format});
    footer();
    updateFooter();
}

GridFooter *GridBinder::footer()
{
    if (!m_footer && m_view)
        m_footer = new GridFooter(m_view, m_view->parentWidget());
    return m_footer;
}

QString GridBinder::footerText(const QString &columnName) const
{
    const int c = m_model->columnByName(columnName);
    return m_footer && c >= 0 ? m_footer->text(c) : QString();
}

void GridBinder::scheduleFooter()
{
    if (m_summaries.isEmpty() || m_footerScheduled)
        return;
    // Rows arrive in slices; one count after the event loop has them all is enough.
    m_footerScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_footerScheduled = false;
        updateFooter();
    });
}

void GridBinder::updateFooter()
{
    if (!m_footer || m_queryAlive.expired())
        return;
    const int rows = m_model->rowCount();
    for (const FooterItem &f : std::as_const(m_summaries)) {
        const int c = m_model->columnByName(f.column);
        if (c < 0)
            continue;
        double value = rows;
        if (f.kind == Summary::Sum) {
            value = 0;
            const int field = m_model->fieldOfColumn(c);
            for (int r = 0; field >= 0 && r < rows; ++r)
                value += db::LooseFloat(m_q.RowValue(r, field));
        }
        m_footer->setText(c, FormatFloat(f.format, value));
    }
}

GridFooter::GridFooter(QTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    // Follow the columns: resized, moved, hidden, or scrolled sideways.
    QHeaderView *h = view->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(h, &QHeaderView::sectionMoved, this, qOverload<>(&QWidget::update));
    connect(h, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GridFooter::setText(int column, const QString &text)
{
    if (m_texts.value(column) == text)
        return;
    m_texts.insert(column, text);
    update();
}

QSize GridFooter::sizeHint() const { return {100, fontMetrics().height() + 8}; }

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(rect().topLeft(), rect().topRight());
    if (!m_view)
        return;
    const QHeaderView *h = m_view->horizontalHeader();
    // The grid's cells start after its frame and its row numbers.
    const int left = m_view->viewport()->mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x();
    p.setPen(palette().windowText().color());
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const int c = it.key();
        if (m_view->isColumnHidden(c) || it.value().isEmpty())
            continue;
        const QRect cell(left + h->sectionViewportPosition(c) + 4, 0, h->sectionSize(c) - 8, height());
        p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(it.value(), Qt::ElideRight, cell.width()));
    }
}

// ---------------------------------------------------------------------------------------------
// Master and detail

MasterDetailLink::MasterDetailLink(db::TUniQuery &master, std::function<void()> reload)
    : m_master(master), m_alive(master.LifeToken()), m_reload(std::move(reload))
{
    m_listener = m_master.AddChangeListener([this](const db::DataSetChange &c) {
        if (c.kind == db::DataSetChange::Scrolled || c.kind == db::DataSetChange::Reset)
            check(false);
    });
    // The detail shown now belongs to the record current now.
    m_hadRecord = m_master.Active() && m_master.RecNo() > 0;
    if (m_hadRecord) {
        const int fid = m_master.FieldIndex(QStringLiteral("FID"));
        m_lastKey = fid >= 0 ? m_master.Value(fid) : QVariant(m_master.GetBookmark());
    }
}

MasterDetailLink::~MasterDetailLink()
{
    if (!m_alive.expired())
        m_master.RemoveChangeListener(m_listener);
}

void MasterDetailLink::check(bool force)
{
    if (!m_master.AfterScrollEnabled())
        return;
    const bool has = m_master.Active() && m_master.RecNo() > 0 && m_master.State() == db::DataSetState::Browse;
    QVariant key;
    if (has) {
        const int fid = m_master.FieldIndex(QStringLiteral("FID"));
        key = fid >= 0 ? m_master.Value(fid) : QVariant(m_master.GetBookmark());
    }
    if (!force && has == m_hadRecord && key == m_lastKey)
        return;
    m_hadRecord = has;
    m_lastKey = key;
    RunAction(m_reload);
}

} // namespace ui
