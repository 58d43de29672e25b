#include "platform/ui/QueryModel.h"

#include <QDateTime>
#include <QLocale>

namespace ui {

QueryModel::QueryModel(db::TUniQuery &query, QObject *parent) : QAbstractTableModel(parent), m_q(query)
{
    m_queryAlive = m_q.LifeToken();
    m_listener = m_q.AddChangeListener([this] { reset(); });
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
    reset();
}

int QueryModel::columnByName(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void QueryModel::reset()
{
    beginResetModel();
    if (m_autoColumns) {
        m_columns.clear();
        for (const QString &f : m_q.FieldNames())
            m_columns.push_back({f, f, f, true, -1});
    }
    m_fieldIndex.clear();
    const QStringList names = m_q.FieldNames();
    for (const Column &c : m_columns) {
        int idx = -1;
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(c.field, Qt::CaseInsensitive) == 0) {
                idx = i;
                break;
            }
        m_fieldIndex << idx;
    }
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_queryAlive.expired() ? 0 : m_q.RecordCount();
}

int QueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns.size(); }

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size() || m_queryAlive.expired())
        return {};
    const int fi = m_fieldIndex.value(index.column(), -1);
    if (fi < 0)
        return {};
    const QVariant v = m_q.RowValue(index.row(), fi);
    const Column &c = m_columns[index.column()];
    if (role == Qt::DisplayRole) {
        if (v.isNull() || !v.isValid())
            return QString();
        if (c.decimals >= 0) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            if (ok) {
                QString s = QLocale(QLocale::C).toString(d, 'f', c.decimals);
                if (s.contains(QLatin1Char('.'))) {
                    while (s.endsWith(QLatin1Char('0')))
                        s.chop(1);
                    if (s.endsWith(QLatin1Char('.')))
                        s.chop(1);
                }
                return s;
            }
        }
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return v.toString();
    }
    if (role == Qt::TextAlignmentRole && c.decimals >= 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].caption : QVariant();
    return section + 1;
}

} // namespace ui
