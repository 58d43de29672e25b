// Adapter from the host's database query to a report dataset. Kept in its own file so that
// programs that never hand a host query to a report do not pull in the database components.
#include "platform/report/ReportData.h"

#include "platform/db/UniQuery.h"

#include <QDateTime>

namespace report {

// The same text a field of the current record gives (db::TField::AsString), so that a report
// prints a cell exactly as the windows show it; the query has no per-row text call, and reading
// through its fields would mean moving its cursor.
static QString cellText(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

QStringList TUniQueryDataSet::FieldNames() const { return m_q.FieldNames(); }
int TUniQueryDataSet::RowCount() const { return m_q.RecordCount(); }

QString TUniQueryDataSet::Value(int row, int column) const
{
    return cellText(m_q.RowValue(row, column));
}

} // namespace report

#include "platform/report/GridppReport.h"

namespace report {

void TGridppReport::SetQuery(db::TUniQuery *query)
{
    if (!query) SetDataSet(nullptr);
    else SetOwnedDataSet(std::make_unique<TUniQueryDataSet>(*query));
}

} // namespace report
