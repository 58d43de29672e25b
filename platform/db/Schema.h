#pragma once
// The host database's schema, described once (resources/schema/hostdb.json, built into the
// library) and applied to SQLite or MariaDB: missing tables are created, missing columns added,
// text columns that the description has widened (a longer varchar, or text) widened on MariaDB,
// missing indexes made, and seed rows inserted when no row with their key exists. Other type
// changes are not made. Applying it twice changes nothing.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace db {

struct SchemaReport {
    int tablesCreated = 0;
    int columnsAdded = 0;
    int columnsWidened = 0;
    int rowsSeeded = 0;
    QStringList warnings;   // unique keys that stored rows prevent (a plain index stands in)
};

// Applies the built-in schema; raises DbError on failure.
VUZ_PLATFORM_EXPORT SchemaReport ApplySchema(TUniConnection &conn);
// Applies a schema description given as JSON text (tests, tools).
VUZ_PLATFORM_EXPORT SchemaReport ApplySchema(TUniConnection &conn, const QByteArray &json);
// The built-in description.
VUZ_PLATFORM_EXPORT QByteArray BuiltInSchema();

// The character capacity of each varchar column of a table of the built-in description, by
// lower-case column name (text and other columns are absent): what a value may hold before a
// strict server refuses it.
VUZ_PLATFORM_EXPORT QHash<QString, int> TextColumnLimits(const QString &table);

} // namespace db
