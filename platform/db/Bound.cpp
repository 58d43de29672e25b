/*
 * Prepares one statement, binds the values to its "?" marks by position, executes it, and hands
 * back the forward-only query for reading its result.
 */
#include "platform/db/Bound.h"

#include "platform/db/UniQuery.h"

#include <QSqlError>

namespace db {

QSqlQuery RunBound(TUniConnection &conn, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(conn.Database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw StatementError(q.lastError(), sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw StatementError(q.lastError(), sql);
    return q;
}

} // namespace db
