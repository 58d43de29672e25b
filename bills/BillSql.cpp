/*
 * Sends every statement of the bills layer through traceStatement before passing it to the shared
 * ExecSQL, OpenSQL or ReadSQL helpers, and builds the SQL text pieces the posting code splices
 * into its statements. Traces form a stack through one global pointer: a new StatementTrace
 * becomes the current one, and its destructor restores the one it replaced. Only the innermost
 * live trace collects, and traces must end in the reverse order of their start.
 */
#include "bills/BillSql.h"

#include "common/DBFun.h"

#include <QDate>
#include <QDateTime>

namespace bills {

namespace {
// One pointer for the whole program, not one per thread; null while no trace is alive.
StatementTrace *g_trace = nullptr;
}

void traceStatement(const QString &sql)
{
    if (g_trace)
        g_trace->m_statements << sql;
}

StatementTrace::StatementTrace() : m_previous(g_trace) { g_trace = this; }
StatementTrace::~StatementTrace() { g_trace = m_previous; }

bool Exec(db::TUniQuery &q, const QString &sql)
{
    traceStatement(sql);
    return ExecSQL(q, sql);
}

int Open(db::TUniQuery &q, const QString &sql)
{
    traceStatement(sql);
    return OpenSQL(q, sql);
}

int Read(db::TUniQuery &q, const QString &sql)
{
    traceStatement(sql);
    return ReadSQL(q, sql);
}

int Write(const TDesk &desk, const QString &sql)
{
    traceStatement(sql);
    db::TUniQuery q(&desk.conn);
    q.SetSQL(sql);
    try {
        const int rows = q.Execute();
        q.Close();
        return rows;
    } catch (const db::DbError &e) {
        AppendDailyLog(sql);
        desk.conn.MarkTransactionFailed(sql, e.Retryable());
        throw;
    }
}

QString ForUpdate(const TDesk &desk) { return MySqlDialect(desk) ? QStringLiteral(" for update") : QString(); }

bool Exec(const TDesk &desk, const QString &sql)
{
    db::TUniQuery q(&desk.conn);
    return Exec(q, sql);
}

bool BatchesKept(const TDesk &desk) { return desk.dbType == 3 || desk.dbType == 4; }

bool MySqlDialect(const TDesk &desk) { return desk.dbType != 1 && !desk.conn.IsSQLite(); }

QString Num(double v)
{
    QString s = QString::number(v, 'f', 6);
    // Trailing zeros are trimmed, then the point, and only while a point remains. So 2.5 gives
    // "2.5" and 100 gives "100", while -0.0000001 prints as "-0.000000", trims to "-0" and is
    // answered as "0".
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString DateLit(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    QDate d = v.toDate();
    if (!d.isValid())
        d = QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return QStringLiteral("NULL");
    return db::QuotedStr(d.toString(QStringLiteral("yyyy-MM-dd")));
}

namespace {
QString lastIdSelect(const TDesk &desk)
{
    return desk.conn.IsSQLite() ? QStringLiteral("select last_insert_rowid() as FID") : QStringLiteral("SELECT LAST_INSERT_ID() AS FID");
}
} // namespace

qlonglong LastInsertID(const TDesk &desk)
{
    db::TUniQuery q(&desk.conn);
    if (Open(q, lastIdSelect(desk)) <= 0)
        return 0;
    return db::LooseInteger(q.FieldByName(QStringLiteral("FID")).Value());
}

qlonglong InsertGetID(const TDesk &desk, const QString &sql)
{
    if (!Exec(desk, sql))
        return 0;
    return LastInsertID(desk);
}

qlonglong InsertNewID(const TDesk &desk, const QString &sql)
{
    Write(desk, sql);
    db::TUniQuery q(&desk.conn);
    // This runs on the same connection right after the insert, so the last-insert id it reads is
    // the one this insert got.
    Read(q, lastIdSelect(desk));
    const qlonglong id = db::LooseInteger(q.FieldByName(QStringLiteral("FID")).Value());
    if (id <= 0)
        throw db::DbError(QStringLiteral("The database gave the new row no id [") + sql + QLatin1Char(']'));
    return id;
}

QString BaseQty(const QString &l, const QString &u, const QString &qty)
{
    return QStringLiteral("CASE WHEN IFNULL(%2.FUnitId,0) = 0 THEN IFNULL(%1.%3,0) ELSE IFNULL(%1.%3,0) * IFNULL(%2.FRatio,0) END")
        .arg(l, u, qty);
}

QString UnitJoin(const QString &l, const QString &u, const QString &product)
{
    return QStringLiteral(" left join t_comProductUnit %2 on %2.FProductID = %1.%3 and %2.FUnitID = %1.FUnitID ")
        .arg(l, u, product);
}

} // namespace bills
