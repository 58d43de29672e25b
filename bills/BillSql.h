#pragma once
// What every statement of the bills layer shares: it runs on the connection of the desk it is
// given, inside the caller's transaction, numbers and ids are written as numbers, texts through
// the one quoting helper. A trace can collect the statements (timing against raw SQL, diagnosis).

#include "common/Desk.h"
#include "platform/db/UniQuery.h"

#include <QString>
#include <QStringList>

namespace bills {

// ExecSQL on a query of its own on the desk's connection, seen by an active trace.
bool Exec(const TDesk &desk, const QString &sql);
// ExecSQL / OpenSQL on the caller's query (whose records the caller reads afterwards).
bool Exec(db::TUniQuery &q, const QString &sql);
int Open(db::TUniQuery &q, const QString &sql);
// For callers that must stop on a failure with the database's words: the select's record count
// (0 when empty) and the statement's affected rows; a failure is logged, marks a guarded
// transaction failed and is raised as db::DbError.
// Read runs on the caller's query, Write on a query of its own on the desk's connection.
int Read(db::TUniQuery &q, const QString &sql);
int Write(const TDesk &desk, const QString &sql);
// " for update" in the MySQL dialect: a select that takes the rows it reads with a lock and reads
// them as they are now, not as the transaction's snapshot has them. SQLite has one writer at a
// time and needs none.
QString ForUpdate(const TDesk &desk);

// Batches and cost flags are kept only by the database types that have them (the desk's type).
bool BatchesKept(const TDesk &desk);
// The posting statements are MySQL; SQLite cannot run them (neither the desk's database type 1
// nor a SQLite connection).
bool MySqlDialect(const TDesk &desk);

// A decimal quantity or amount as an SQL number: at most six decimals, never an exponent.
QString Num(double v);
inline QString Int(qlonglong v) { return QString::number(v); }
// A date as a quoted 'yyyy-mm-dd', or NULL for an empty one (strict mode refuses '' as a date).
QString DateLit(const QVariant &v);

// The row id the last insert on the desk's connection was given (auto-increment or SQLite rowid).
qlonglong LastInsertID(const TDesk &desk);
// Runs an insert on the desk's connection that leaves FID to the database and answers the id it
// got, 0 when it failed. Two workstations inserting at once can never be given the same id this way.
qlonglong InsertGetID(const TDesk &desk, const QString &sql);
// The same, raising db::DbError (the database's words) when the insert fails.
qlonglong InsertNewID(const TDesk &desk, const QString &sql);

// A line quantity in the product's base unit: lines whose unit has no unit row count it as it
// stands, a unit row without a ratio counts 0.
QString BaseQty(const QString &lineAlias, const QString &unitAlias, const QString &qty);
// The left join of the unit rows that BaseQty reads.
QString UnitJoin(const QString &lineAlias, const QString &unitAlias, const QString &product);

// Collects every statement the bills layer runs while it lives (one at a time).
class StatementTrace {
public:
    StatementTrace();
    ~StatementTrace();
    StatementTrace(const StatementTrace &) = delete;
    StatementTrace &operator=(const StatementTrace &) = delete;
    const QStringList &statements() const { return m_statements; }

private:
    friend void traceStatement(const QString &);
    QStringList m_statements;
    StatementTrace *m_previous;
};

} // namespace bills
