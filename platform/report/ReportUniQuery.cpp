// Adapter from the host's database query to a report dataset. Kept in its own file so that
// programs that never hand a host query to a report do not pull in the database components.
#include "platform/report/ReportData.h"

#include "platform/db/UniQuery.h"

namespace report {

QStringList TUniQueryDataSet::FieldNames() const { return m_q.FieldNames(); }
void TUniQueryDataSet::First() { m_q.First(); }
void TUniQueryDataSet::Next() { m_q.Next(); }
bool TUniQueryDataSet::Eof() const { return m_q.Eof(); }

QString TUniQueryDataSet::Value(const QString &field) const
{
    db::TField *f = m_q.FindField(field);
    return f ? f->AsString() : QString();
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
