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

// Applies the built-in schema; raises DbError on failure. The database then carries a mark of
// what was applied (table t_schemamark: the hash of the description and of this applier).
VUZ_PLATFORM_EXPORT SchemaReport ApplySchema(TUniConnection &conn);
// Applies a schema description given as JSON text (tests, tools); marks the database with the
// hash of that text.
VUZ_PLATFORM_EXPORT SchemaReport ApplySchema(TUniConnection &conn, const QByteArray &json);
// Applies the built-in schema unless the database already carries its mark (the usual start:
// one small read instead of reading every table's definition). Two processes starting at once
// apply it one after the other (MariaDB: a named lock per database; SQLite: the write lock
// taken first), and the second finds the mark and stops. *applied tells which happened.
VUZ_PLATFORM_EXPORT SchemaReport EnsureSchema(TUniConnection &conn, bool *applied = nullptr);
// The built-in description.
VUZ_PLATFORM_EXPORT QByteArray BuiltInSchema();

// The character capacity of each varchar column of a table of the built-in description, by
// lower-case column name (text and other columns are absent): what a value may hold before a
// strict server refuses it.
VUZ_PLATFORM_EXPORT QHash<QString, int> TextColumnLimits(const QString &table);

} // namespace db
