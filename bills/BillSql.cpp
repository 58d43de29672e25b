#include "bills/BillSql.h"

#include "common/DBFun.h"
#include "platform/host/DataModuleBase.h"

#include <QDate>
#include <QDateTime>

namespace bills {

namespace {
StatementTrace *g_trace = nullptr;
}

void traceStatement(const QString &sql)
{
    if (g_trace)
        g_trace->m_statements << sql;
}

StatementTrace::StatementTrace() : m_previous(g_trace) { g_trace = this; }
StatementTrace::~StatementTrace() { g_trace = m_previous; }

db::TUniQuery &Shared() { return *host::cvDMBase()->SharedQuery; }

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

int Write(const QString &sql)
{
    traceStatement(sql);
    db::TUniQuery &q = Shared();
    q.Close();
    q.SetSQL(sql);
    try {
        const int rows = q.Execute();
        q.Close();
        return rows;
    } catch (const db::DbError &e) {
        AppendDailyLog(sql);
        if (db::TUniConnection *c = q.Connection())
            c->MarkTransactionFailed(sql, e.Retryable());
        throw;
    }
}

QString ForUpdate() { return MySqlDialect() ? QStringLiteral(" for update") : QString(); }

bool Exec(const QString &sql) { return Exec(Shared(), sql); }
int Open(const QString &sql) { return Open(Shared(), sql); }

bool BatchesKept()
{
    const int t = host::cvDMBase()->DBType;
    return t == 3 || t == 4;
}

bool MySqlDialect()
{
    const host::TcvDMBase *dm = host::cvDMBase();
    return dm->DBType != 1 && !dm->UniConnection1->IsSQLite();
}

QString Num(double v)
{
    QString s = QString::number(v, 'f', 6);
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

qlonglong LastInsertID()
{
    db::TUniQuery &q = Shared();
    const QString sql = host::cvDMBase()->UniConnection1->IsSQLite() ? QStringLiteral("select last_insert_rowid() as FID")
                                                                      : QStringLiteral("SELECT LAST_INSERT_ID() AS FID");
    if (Open(q, sql) <= 0)
        return 0;
    return db::LooseInteger(q.FieldByName(QStringLiteral("FID")).Value());
}

qlonglong InsertGetID(const QString &sql)
{
    if (!Exec(sql))
        return 0;
    return LastInsertID();
}

qlonglong InsertNewID(const QString &sql)
{
    Write(sql);
    const QString read = host::cvDMBase()->UniConnection1->IsSQLite() ? QStringLiteral("select last_insert_rowid() as FID")
                                                                       : QStringLiteral("SELECT LAST_INSERT_ID() AS FID");
    db::TUniQuery &q = Shared();
    Read(q, read);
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
