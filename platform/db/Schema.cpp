#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"

#include <optional>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace db {

namespace {

QString columnType(const QString &type, bool sqlite)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("int"))
        return sqlite ? QStringLiteral("INTEGER") : QStringLiteral("INT");
    if (t == QLatin1String("bigint"))
        return sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    if (t == QLatin1String("text"))
        return sqlite ? QStringLiteral("TEXT") : QStringLiteral("MEDIUMTEXT");
    if (t == QLatin1String("float"))
        return sqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE");
    if (t == QLatin1String("date"))
        return QStringLiteral("DATE");
    if (t == QLatin1String("datetime"))
        return QStringLiteral("DATETIME");
    if (t.startsWith(QLatin1String("varchar(")) || t.startsWith(QLatin1String("decimal(")))
        return t.toUpper();
    throw DbError(QStringLiteral("Unknown column type '%1' in the schema").arg(type));
}

QString defaultClause(const QJsonObject &col)
{
    if (!col.contains(QLatin1String("default")))
        return {};
    const QJsonValue v = col.value(QLatin1String("default"));
    if (v.isDouble())
        return QStringLiteral(" DEFAULT ") + QString::number(v.toDouble(), 'g', 17);
    return QStringLiteral(" DEFAULT ") + QuotedStr(v.toString());
}

QString columnDef(const QJsonObject &col, bool sqlite)
{
    QString def = col.value(QLatin1String("name")).toString() + QLatin1Char(' ')
        + columnType(col.value(QLatin1String("type")).toString(), sqlite);
    if (col.value(QLatin1String("notnull")).toBool())
        def += QStringLiteral(" NOT NULL");
    def += defaultClause(col);
    return def;
}

// The key column of an index: MariaDB limits key length, so long texts are indexed by prefix.
QString indexColumn(const QString &name, const QString &type, bool sqlite)
{
    if (sqlite)
        return name;
    const QString t = type.toLower();
    if (t == QLatin1String("text"))
        return name + QStringLiteral("(191)");
    static const QRegularExpression varchar(QStringLiteral("^varchar\\((\\d+)\\)$"));
    const auto m = varchar.match(t);
    if (m.hasMatch() && m.captured(1).toInt() > 191)
        return name + QStringLiteral("(191)");
    return name;
}

void exec(TUniConnection &conn, const QString &sql) { conn.ExecDirect(sql); }

// The character capacity of a text type of the description: varchar(N) gives N, text more than
// any varchar; 0 for types that hold no text.
qint64 textCapacity(const QString &type)
{
    const QString t = type.trimmed().toLower();
    if (t == QLatin1String("text"))
        return qint64(1) << 40;
    static const QRegularExpression varchar(QStringLiteral("^varchar\\((\\d+)\\)$"));
    const auto m = varchar.match(t);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

// MariaDB: the character capacity of each text column of a table as it exists (lower-case
// names). Larger text types count as unbounded.
QHash<QString, qint64> existingTextCapacity(TUniConnection &conn, const QString &table)
{
    QHash<QString, qint64> out;
    QSqlQuery q(conn.Database());
    q.prepare(QStringLiteral("select COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH from information_schema.COLUMNS "
                             "where TABLE_SCHEMA = database() and lower(TABLE_NAME) = lower(?)"));
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(q.lastError().text() + QStringLiteral(" [columns of ") + table + QStringLiteral("]"));
    while (q.next()) {
        const QString type = q.value(1).toString().toLower();
        qint64 capacity = 0;
        if (type == QLatin1String("varchar") || type == QLatin1String("char"))
            capacity = q.value(2).toLongLong();
        else if (type.endsWith(QLatin1String("text")))
            capacity = type == QLatin1String("tinytext") ? 255 : (qint64(1) << 40);
        out.insert(q.value(0).toString().toLower(), capacity);
    }
    return out;
}

// MariaDB: the tables whose FID the database gives (lower-case names). A table made when the
// description still numbered it by hand gets the auto-increment added (its rows keep their ids).
QSet<QString> autoIncrementTables(TUniConnection &conn)
{
    QSet<QString> out;
    QSqlQuery q(conn.Database());
    if (!q.exec(QStringLiteral("select TABLE_NAME, EXTRA from information_schema.COLUMNS where TABLE_SCHEMA = database() "
                               "and lower(COLUMN_NAME) = 'fid'")))
        throw DbError(q.lastError().text() + QStringLiteral(" [FID columns]"));
    while (q.next())
        if (q.value(1).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive))
            out.insert(q.value(0).toString().toLower());
    return out;
}

// What applying a description does (the rules above and in ApplySchema) goes into the mark with
// the description: raise this whenever those rules change, so that databases marked before are
// applied again.
constexpr int kApplierVersion = 1;

QString markOf(const QByteArray &description)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::number(kApplierVersion) + '\n');
    h.addData(description);
    return QString::fromLatin1(h.result().toHex());
}

// The mark of the built-in description, from the raw resources (cheaper than building the
// description that ApplySchema reads).
QString builtInMark()
{
    QFile f(QStringLiteral(":/schema/hostdb.json"));
    QFile areas(QStringLiteral(":/schema/areas.json"));
    if (!f.open(QIODevice::ReadOnly) || !areas.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("The built-in schema description is missing."));
    return markOf(f.readAll() + '\n' + areas.readAll());
}

// The mark the database carries; empty when it carries none (a database older than marks, or
// none made yet). A read that fails counts as no mark: the schema is then applied, which raises
// when the database really is unusable.
QString storedMark(TUniConnection &conn)
{
    QSqlQuery q(conn.Database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select FHash from t_schemamark where FName='host'")) || !q.next())
        return {};
    return q.value(0).toString();
}

void writeMark(TUniConnection &conn, const QString &mark)
{
    exec(conn, QStringLiteral("CREATE TABLE IF NOT EXISTS t_schemamark (FName VARCHAR(32) NOT NULL PRIMARY KEY, "
                              "FHash VARCHAR(64) NOT NULL)"));
    exec(conn, QStringLiteral("REPLACE INTO t_schemamark (FName, FHash) VALUES ('host', %1)").arg(QuotedStr(mark)));
}

SchemaReport applySchema(TUniConnection &conn, const QByteArray &json, const QString &mark);

} // namespace

QHash<QString, int> TextColumnLimits(const QString &table)
{
    // Read once from the description itself (not the regions, which hold no tables).
    static const QHash<QString, QHash<QString, int>> limits = [] {
        QHash<QString, QHash<QString, int>> out;
        QFile f(QStringLiteral(":/schema/hostdb.json"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        static const QRegularExpression varchar(QStringLiteral("^varchar\\((\\d+)\\)$"));
        for (const QJsonValue &tv : QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("tables")).toArray()) {
            const QJsonObject t = tv.toObject();
            QHash<QString, int> &cols = out[t.value(QLatin1String("name")).toString().toLower()];
            for (const QJsonValue &cv : t.value(QLatin1String("columns")).toArray()) {
                const QJsonObject c = cv.toObject();
                const auto m = varchar.match(c.value(QLatin1String("type")).toString().trimmed().toLower());
                if (m.hasMatch())
                    cols.insert(c.value(QLatin1String("name")).toString().toLower(), m.captured(1).toInt());
            }
        }
        return out;
    }();
    return limits.value(table.toLower());
}

QByteArray BuiltInSchema()
{
    QFile f(QStringLiteral(":/schema/hostdb.json"));
    QFile areas(QStringLiteral(":/schema/areas.json"));
    if (!f.open(QIODevice::ReadOnly) || !areas.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("The built-in schema description is missing."));
    // The regions of the country are generated into a file of their own (tools/gen-areas); they
    // join the description's seeds.
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    QJsonArray seeds = doc.value(QLatin1String("seed")).toArray();
    for (const QJsonValue &s : QJsonDocument::fromJson(areas.readAll()).object().value(QLatin1String("seed")).toArray())
        seeds.append(s);
    doc.insert(QLatin1String("seed"), seeds);
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

SchemaReport ApplySchema(TUniConnection &conn) { return applySchema(conn, BuiltInSchema(), builtInMark()); }

SchemaReport ApplySchema(TUniConnection &conn, const QByteArray &json) { return applySchema(conn, json, markOf(json)); }

SchemaReport EnsureSchema(TUniConnection &conn, bool *applied)
{
    if (applied)
        *applied = false;
    const QString mark = builtInMark();
    if (storedMark(conn) == mark)
        return {};
    if (conn.IsSQLite()) {
        // The write lock first (a second process waits under the busy time-out), then the mark
        // again: whoever came first has done the work.
        conn.StartWriteTransaction();
        try {
            SchemaReport report;
            if (storedMark(conn) != mark) {
                report = ApplySchema(conn);
                if (applied)
                    *applied = true;
            }
            conn.Commit();
            return report;
        } catch (...) {
            conn.Rollback();
            throw;
        }
    }
    // MariaDB commits each definition by itself: a named lock of this database keeps a second
    // desk out until the first has applied and marked it (the server frees the lock when the
    // connection ends, whatever happens to this process).
    const QString lockName = QStringLiteral("concat('vuziv_schema_', md5(database()))");
    {
        QSqlQuery l(conn.Database());
        if (!l.exec(QStringLiteral("select get_lock(%1, 600)").arg(lockName)) || !l.next())
            throw DbError(QStringLiteral("Cannot lock the schema of the database: ") + l.lastError().text());
        if (l.value(0).toInt() != 1)
            throw DbError(QStringLiteral("Another desk has been preparing the database for ten minutes; try again later."));
    }
    struct Unlock {
        TUniConnection &conn;
        QString name;
        ~Unlock()
        {
            try {
                if (conn.Connected())
                    QSqlQuery(conn.Database()).exec(QStringLiteral("select release_lock(%1)").arg(name));
            } catch (const DbError &) {
                // The lock ends with the connection.
            }
        }
    } unlock{conn, lockName};
    if (storedMark(conn) == mark)
        return {};
    SchemaReport report = ApplySchema(conn);
    if (applied)
        *applied = true;
    return report;
}

namespace {

SchemaReport applySchema(TUniConnection &conn, const QByteArray &json, const QString &mark)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (doc.isNull())
        throw DbError(QStringLiteral("The schema description is not valid JSON: ") + err.errorString());
    const bool sqlite = conn.IsSQLite();
    // SQLite changes its schema inside a transaction: a failure leaves the database as it was.
    // MariaDB commits each definition by itself; every step is idempotent, so running again after
    // a failure completes the work.
    std::optional<TransactionGuard> tx;
    if (sqlite && !conn.InTransaction())
        tx.emplace(conn);
    QSqlDatabase &qdb = conn.Database();
    SchemaReport report;

    QSet<QString> existing;
    for (const QString &t : qdb.tables())
        existing.insert(t.toLower());

    std::optional<QSet<QString>> autoIncrementFids;
    if (!sqlite)
        autoIncrementFids = autoIncrementTables(conn);
    QHash<QString, QJsonObject> tableByName;
    const QJsonArray tables = doc.object().value(QLatin1String("tables")).toArray();
    for (const QJsonValue &tv : tables) {
        const QJsonObject table = tv.toObject();
        const QString name = table.value(QLatin1String("name")).toString();
        tableByName.insert(name.toLower(), table);
        const bool autoInc = table.value(QLatin1String("autoIncrement")).toBool();
        const QJsonArray cols = table.value(QLatin1String("columns")).toArray();
        QHash<QString, QString> typeOf;
        for (const QJsonValue &cv : cols) {
            const QJsonObject c = cv.toObject();
            typeOf.insert(c.value(QLatin1String("name")).toString().toLower(), c.value(QLatin1String("type")).toString());
        }

        if (!existing.contains(name.toLower())) {
            QStringList defs;
            for (const QJsonValue &cv : cols) {
                const QJsonObject c = cv.toObject();
                if (c.value(QLatin1String("name")).toString().compare(QLatin1String("FID"), Qt::CaseInsensitive) == 0) {
                    if (sqlite)
                        defs << QStringLiteral("FID INTEGER PRIMARY KEY");
                    else
                        defs << (autoInc ? QStringLiteral("FID INT NOT NULL AUTO_INCREMENT PRIMARY KEY")
                                         : QStringLiteral("FID INT NOT NULL PRIMARY KEY"));
                } else {
                    defs << columnDef(c, sqlite);
                }
            }
            QString sql = QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(QStringLiteral(", ")));
            if (!sqlite)
                sql += QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");
            exec(conn, sql);
            existing.insert(name.toLower());
            ++report.tablesCreated;
        } else {
            if (!sqlite && autoInc && !autoIncrementFids->contains(name.toLower()))
                exec(conn, QStringLiteral("ALTER TABLE %1 MODIFY COLUMN FID INT NOT NULL AUTO_INCREMENT").arg(name));
            const QSqlRecord rec = qdb.record(name);
            QSet<QString> have;
            for (int i = 0; i < rec.count(); ++i)
                have.insert(rec.fieldName(i).toLower());
            // A text column that the description has made wider since the table was created is
            // widened (never narrowed), so that a strict server does not refuse what the shop
            // now sends. SQLite does not hold texts to their declared length.
            QHash<QString, qint64> capacity;
            if (!sqlite)
                capacity = existingTextCapacity(conn, name);
            for (const QJsonValue &cv : cols) {
                const QJsonObject c = cv.toObject();
                const QString colName = c.value(QLatin1String("name")).toString();
                if (have.contains(colName.toLower())) {
                    const qint64 wanted = textCapacity(c.value(QLatin1String("type")).toString());
                    const qint64 now = capacity.value(colName.toLower(), 0);
                    if (!sqlite && wanted > 0 && now > 0 && now < wanted) {
                        exec(conn, QStringLiteral("ALTER TABLE %1 MODIFY COLUMN %2").arg(name, columnDef(c, sqlite)));
                        ++report.columnsWidened;
                    }
                    continue;
                }
                exec(conn, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(name, columnDef(c, sqlite)));
                ++report.columnsAdded;
            }
        }

        for (const QJsonValue &iv : table.value(QLatin1String("indexes")).toArray()) {
            const QJsonObject ix = iv.toObject();
            QStringList names, keys;
            for (const QJsonValue &c : ix.value(QLatin1String("columns")).toArray()) {
                names << c.toString();
                keys << indexColumn(c.toString(), typeOf.value(c.toString().toLower()), sqlite);
            }
            const bool unique = ix.value(QLatin1String("unique")).toBool();
            const QString suffix = (name + QLatin1Char('_') + names.join(QLatin1Char('_'))).toLower();
            if (!unique) {
                exec(conn, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1 ON %2 (%3)").arg(suffix, name, keys.join(QLatin1Char(','))));
                continue;
            }
            // A unique key has a name of its own, so that a database made when the key was a plain
            // index gets it too. Rows stored before that may already repeat a key: the database
            // then keeps its plain index and the report says which key could not be made.
            try {
                exec(conn, QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ux_%1 ON %2 (%3)").arg(suffix, name, keys.join(QLatin1Char(','))));
            } catch (const DbError &e) {
                exec(conn, QStringLiteral("CREATE INDEX IF NOT EXISTS ix_%1 ON %2 (%3)").arg(suffix, name, keys.join(QLatin1Char(','))));
                report.warnings << QStringLiteral("%1 (%2): %3").arg(name, names.join(QLatin1Char(',')), e.message());
            }
        }
    }

    // Seed rows that are not there yet, matched by their key columns. The seeds go in one
    // transaction on MariaDB too (rows, unlike definitions, are transactional there): thousands
    // of regions are one commit, not thousands.
    std::optional<TransactionGuard> seeding;
    if (conn.GuardDepth() > 0 || !conn.InTransaction())
        seeding.emplace(conn);
    for (const QJsonValue &sv : doc.object().value(QLatin1String("seed")).toArray()) {
        const QJsonObject seed = sv.toObject();
        const QString table = seed.value(QLatin1String("table")).toString();
        QStringList key;
        for (const QJsonValue &k : seed.value(QLatin1String("key")).toArray())
            key << k.toString();
        // With one key column, the keys there are read once instead of a count per row.
        QSet<QString> present;
        if (key.size() == 1) {
            QSqlQuery k(qdb);
            k.setForwardOnly(true);
            if (!k.exec(QStringLiteral("select %1 from %2").arg(key[0], table)))
                throw DbError(k.lastError().text());
            while (k.next())
                present.insert(k.value(0).toString());
        }
        QString lastInsert;
        QSqlQuery ins(qdb);
        for (const QJsonValue &rv : seed.value(QLatin1String("rows")).toArray()) {
            const QJsonObject row = rv.toObject();
            if (key.size() == 1) {
                if (present.contains(row.value(key[0]).toVariant().toString()))
                    continue;
            } else {
                QSqlQuery q(qdb);
                if (!key.isEmpty()) {
                    QStringList where;
                    for (const QString &k : key)
                        where << k + QStringLiteral("=?");
                    q.prepare(QStringLiteral("select count(*) from %1 where %2").arg(table, where.join(QStringLiteral(" and "))));
                    for (const QString &k : key)
                        q.addBindValue(row.value(k).toVariant());
                } else {
                    q.prepare(QStringLiteral("select count(*) from %1").arg(table));
                }
                if (!q.exec() || !q.next())
                    throw DbError(q.lastError().text());
                if (q.value(0).toInt() > 0)
                    continue;
            }
            QStringList cols, marks;
            QVariantList vals;
            for (auto it = row.begin(); it != row.end(); ++it) {
                cols << it.key();
                marks << QStringLiteral("?");
                vals << it.value().toVariant();
            }
            const bool hasFid = std::any_of(cols.begin(), cols.end(), [](const QString &c) {
                return c.compare(QLatin1String("FID"), Qt::CaseInsensitive) == 0;
            });
            const bool autoInc = tableByName.value(table.toLower()).value(QLatin1String("autoIncrement")).toBool();
            if (!hasFid && !autoInc) {
                QSqlQuery m(qdb);
                if (!m.exec(QStringLiteral("select max(FID) from %1").arg(table)) || !m.next())
                    throw DbError(m.lastError().text());
                cols << QStringLiteral("FID");
                marks << QStringLiteral("?");
                vals << (m.value(0).toInt() + 1);
            }
            const QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            if (sql != lastInsert) {
                if (!ins.prepare(sql))
                    throw DbError(ins.lastError().text() + QStringLiteral(" [seed of ") + table + QStringLiteral("]"));
                lastInsert = sql;
            }
            for (int i = 0; i < vals.size(); ++i)
                ins.bindValue(i, vals[i]);
            if (!ins.exec())
                throw DbError(ins.lastError().text() + QStringLiteral(" [seed of ") + table + QStringLiteral("]"));
            ++report.rowsSeeded;
        }
    }
    if (seeding)
        seeding->Commit();
    // MariaDB: a definition of its own, after the seeds are committed; SQLite: in the same
    // transaction as the rest.
    writeMark(conn, mark);
    if (tx)
        tx->Commit();
    return report;
}

} // namespace

} // namespace db
