/*
 * Presents a dataset as a Qt table. The row count is kept locally and changes only inside Qt's
 * begin/end insert, remove and reset calls, which the dataset's change listener drives. Columns
 * map to dataset field indexes in m_fieldIndex, which each reset rebuilds. The remaining rows are
 * read in slices through zero-delay timers, and fetchFinished is emitted whenever a reset or an
 * insert leaves nothing more to fetch. Every read first checks the dataset's life token, so a
 * model that outlives its dataset shows zero rows.
 */
#include "platform/ui/QueryModel.h"
#include "platform/ui/FormatFloat.h"

#include <QDateTime>
#include <QLocale>
#include <QTimer>

namespace ui {

QueryModel::QueryModel(db::TUniQuery &query, QObject *parent) : QAbstractTableModel(parent), m_q(query)
{
    m_queryAlive = m_q.LifeToken();
    m_listener = m_q.AddChangeListener([this](const db::DataSetChange &c) { onChange(c); });
    reset();
}

QueryModel::~QueryModel()
{
    // Windows often hold the dataset as a member and the grid as a child, which goes later.
    if (!m_queryAlive.expired())
        m_q.RemoveChangeListener(m_listener);
}

void QueryModel::setColumns(const QVector<Column> &columns)
{
    m_autoColumns = columns.isEmpty();
    m_columns = columns;
    // The counter makes changing() true during the reset, so the view's resulting current-row and
    // selection moves are not taken as the user's.
    ++m_changing;
    reset();
    --m_changing;
}

int QueryModel::columnByName(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void QueryModel::onChange(const db::DataSetChange &c)
{
    using K = db::DataSetChange;
    // Raises m_changing for the whole handler and lowers it on every way out, including the early
    // breaks and a reset that throws.
    struct Changing {
        int &n;
        explicit Changing(int &n) : n(n) { ++n; }
        ~Changing() { --n; }
    } changing(m_changing);
    switch (c.kind) {
    case K::Reset:
        reset();
        break;
    case K::RowsChanged:
        if (c.first >= 0 && c.first < m_rows && !m_columns.isEmpty())
            emit dataChanged(index(c.first, 0), index(std::min(c.last, m_rows - 1), m_columns.size() - 1));
        break;
    case K::RowsInserted:
        // An insert may start at any position up to m_rows, which is an append; with 10 rows,
        // first 10 and last 14 make the count 15.
        if (c.first < 0 || c.first > m_rows || c.last < c.first) {
            reset();   // not in step: start again rather than show wrong rows
            break;
        }
        beginInsertRows({}, c.first, c.last);
        m_rows += c.last - c.first + 1;
        endInsertRows();
        if (!m_q.MoreToFetch())
            emit fetchFinished();
        break;
    case K::RowsRemoved:
        // A removal must lie wholly inside the known rows, so last must be below m_rows.
        if (c.first < 0 || c.last >= m_rows || c.last < c.first) {
            reset();
            break;
        }
        beginRemoveRows({}, c.first, c.last);
        m_rows -= c.last - c.first + 1;
        endRemoveRows();
        break;
    case K::Scrolled:
        break;   // the grid binder follows the current record
    }
}

void QueryModel::mapColumns()
{
    if (m_autoColumns) {
        m_columns.clear();
        // Auto columns use the field name as field, caption and component name, in the dataset's
        // field order.
        for (const QString &f : m_q.FieldNames())
            m_columns.push_back({f, f, f, true, -1, {}});
    }
    m_fieldIndex.clear();
    // m_fieldIndex stays parallel to m_columns; a field the result lacks maps to -1, and its cells
    // show empty text.
    for (const Column &c : m_columns)
        m_fieldIndex << m_q.FieldIndex(c.field);
}

void QueryModel::reset()
{
    beginResetModel();
    if (!m_queryAlive.expired()) {
        mapColumns();
        m_rows = m_q.FetchedCount();
    } else {
        m_rows = 0;
    }
    endResetModel();
    scheduleBackgroundFetch();
    // A result already complete at reset emits fetchFinished here, since no later insert will emit
    // it.
    if (!m_queryAlive.expired() && m_q.Active() && !m_q.MoreToFetch())
        emit fetchFinished();
}

void QueryModel::scheduleBackgroundFetch()
{
    // The flag keeps at most one timer pending; a slice of 0 turns background reading off.
    if (m_fetchScheduled || m_slice <= 0 || m_queryAlive.expired() || !m_q.MoreToFetch())
        return;
    m_fetchScheduled = true;
    QTimer::singleShot(0, this, &QueryModel::backgroundFetch);
}

void QueryModel::backgroundFetch()
{
    m_fetchScheduled = false;
    if (m_queryAlive.expired() || !m_q.MoreToFetch())
        return;
    try {
        m_q.FetchMore(m_slice);
    } catch (const std::exception &) {
        return;   // the dataset raises the same failure to whoever needs the rows next
    }
    // Each slice schedules the next one until MoreToFetch is false, so the rest is read from the
    // event loop between other events.
    scheduleBackgroundFetch();
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_queryAlive.expired() ? 0 : m_rows;
}

int QueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns.size(); }

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_queryAlive.expired() && m_q.MoreToFetch();
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        // Scrolling to the end reads at least 500 rows, even when the background slice is smaller
        // or 0; a failure is dropped here.
        m_q.FetchMore(std::max(m_slice, 500));
    } catch (const std::exception &) {
    }
}

QString QueryModel::displayText(int row, int column) const
{
    if (m_queryAlive.expired() || column < 0 || column >= m_columns.size() || row < 0 || row >= m_rows)
        return {};
    const int fi = m_fieldIndex.value(column, -1);
    if (fi < 0)
        return {};
    const QVariant v = m_q.RowValue(row, fi);
    if (v.isNull() || !v.isValid())
        return QString();
    const Column &c = m_columns[column];
    if (!c.displayFormat.isEmpty() || c.decimals >= 0) {
        bool ok = false;
        // Formatting applies only when the value's text parses as a number; otherwise the plain
        // text is shown.
        const double d = v.toString().toDouble(&ok);
        if (ok) {
            if (!c.displayFormat.isEmpty())
                return FormatFloat(c.displayFormat, d);
            // With decimals 2, the picture built here is "0.##".
            return FormatFloat(QStringLiteral("0.") + QString(c.decimals, QLatin1Char('#')), d);
        }
    }
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size() || m_queryAlive.expired())
        return {};
    if (role == Qt::DisplayRole)
        return displayText(index.row(), index.column());
    const Column &c = m_columns[index.column()];
    if (role == Qt::TextAlignmentRole && (c.decimals >= 0 || !c.displayFormat.isEmpty()))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].caption : QVariant();
    // Row headers number the rows from 1.
    return section + 1;
}

} // namespace ui
