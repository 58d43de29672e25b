#pragma once
// One statement with its values bound in order to its "?" marks: the form rule code uses where it
// speaks SQL with values (no text value spliced into the statement).

#include "platform/Export.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace db {

class TUniConnection;

// Runs the statement on the connection's driver connection (the datasets still fetching finish
// first, a connection the server dropped while idle is opened again). Raises StatementError.
VUZ_PLATFORM_EXPORT QSqlQuery RunBound(TUniConnection &conn, const QString &sql, const QVariantList &values);

} // namespace db
