/*
 * Holds the helpers of the database layer. InitDBFun fills SQL fragments that depend on the
 * dialect. ReadSQL, OpenSQL, OpenSQLFirstRows and ExecSQL each close a query before running a
 * statement, so one query can be reused. Each failure there passes through noteFailure, which logs
 * the SQL and marks the connection's transaction failed; ReadSQL then rethrows, and the others
 * answer -1 or false. The rest converts variants, finds the next id, reads number formats and
 * builds a list filter.
 */
#include "common/DBFun.h"
#include "common/cvPublicFun.h"

#include "platform/host/DailyLog.h"


void InitDBFun(int dbType, TDBFun &rec)
{
    // dbType 1 selects the SQLite functions and every other value the MySQL ones. Both totalDay
    // patterns turn the date written in place of # into a day count.
    if (dbType == 1) {
        // SQLite's 'now' is UTC; the shop's clock is the computer's local time, as the MySQL
        // dialect's now() is the server's.
        rec.Now = QStringLiteral("datetime('now','localtime')");
        rec.DateNow = QStringLiteral("date('now','localtime')");
        rec.DateTimeNow = QStringLiteral("datetime('now','localtime')");
        rec.totalDay = QStringLiteral("julianday(strftime('%Y-%m-%d',#))");
    } else {
        rec.Now = QStringLiteral("now()");
        rec.DateNow = QStringLiteral("date(now())");
        rec.DateTimeNow = QStringLiteral("now()");
        rec.totalDay = QStringLiteral("to_days(#)");
    }
    rec.concat.clear();
}

namespace {
// A statement that failed: into the daily log, and inside a guarded transaction the rest must not
// be committed without it. A lock conflict tells the guard that the unit may be run again.
void noteFailure(db::TUniQuery &query, const QString &sql, const std::exception &e)
{
    AppendDailyLog(sql);
    const auto *dbError = dynamic_cast<const db::DbError *>(&e);
    // Without a connection the failure is only logged. The retry flag is set only for a DbError
    // that says it can be retried.
    if (db::TUniConnection *c = query.Connection())
        c->MarkTransactionFailed(sql, dbError && dbError->Retryable());
}
} // namespace

int ReadSQL(db::TUniQuery &query, const QString &sql)
{
    try {
        query.Close();
        query.SetSQL(sql);
        query.Open();
        // An empty result gives 0. A failure throws instead, so callers can tell no rows from an
        // error.
        return query.IsEmpty() ? 0 : query.RecordCount();
    } catch (const std::exception &e) {
        noteFailure(query, sql, e);
        throw;
    }
}

int OpenSQL(db::TUniQuery &query, const QString &sql)
{
    // A blank statement is not run and counts as a failure.
    if (sql.trimmed().isEmpty())
        return -1;
    try {
        return ReadSQL(query, sql);
    } catch (const std::exception &) {
        // noteFailure already ran inside ReadSQL; here the exception only becomes -1.
        return -1;
    }
}

bool OpenSQLFirstRows(db::TUniQuery &query, const QString &sql)
{
    if (sql.trimmed().isEmpty())
        return false;
    try {
        query.Close();
        query.SetSQL(sql);
        query.Open();
        // True only means that the query opened, with rows or without.
        return true;
    } catch (const std::exception &e) {
        noteFailure(query, sql, e);
        return false;
    }
}

void AppendDailyLog(const QString &text) { host::WriteDailyLog(HostDir(), text); }

bool ExecSQL(db::TUniQuery &query, const QString &sql)
{
    try {
        query.Close();
        query.ClearSQL();
        query.SetSQL(sql);
        query.Execute();
        query.Close();
        return true;
    } catch (const std::exception &e) {
        noteFailure(query, sql, e);
        return false;
    }
}

int GetMaxID(db::TUniConnection &conn, const QString &table, const QString &field)
{
    db::TUniQuery q(&conn);
    // Returns the column's maximum plus one, so 41 gives 42. A failed read, no row, or a NULL
    // maximum on an empty table gives 1.
    if (OpenSQL(q, QStringLiteral("select Max(") + field + QStringLiteral(") as FID from ") + table) <= 0)
        return 1;
    const QVariant v = q.FieldByName(QStringLiteral("FID")).Value();
    if (IsBlank(v))
        return 1;
    return VarAsInt(v) + 1;
}

// A string of only whitespace counts as blank.
bool IsBlank(const QVariant &v) { return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty(); }

double VarAsFloat(const QVariant &v)
{
    return db::LooseFloat(v);
}

int VarAsInt(const QVariant &v) { return db::LooseInt(v); }

QString VarAsStr(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString().trimmed();
}

TNumberFormats GetNumberFormats(db::TUniConnection &conn)
{
    TNumberFormats f;
    const QString plain = QStringLiteral(",0.00;-,0.00");
    f.qtyFormat = f.priceFormat = plain;
    db::TUniQuery q(&conn);
    // Without a company row both formats keep two decimals, and the decimal counts stay as
    // TNumberFormats sets them.
    if (OpenSQL(q, QStringLiteral("select FNumberDecimal,FPriceDecimal from t_comCompany ")) <= 0)
        return f;
    auto one = [&](const QString &field, QString &format, int &decimals) {
        const QVariant v = q.FieldByName(field).Value();
        if (!v.isValid() || v.isNull() || v.toString().isEmpty()) {
            format = plain;
            decimals = 2;
            return;
        }
        // For example, 3 gives ",0.000;-,0.000" with 3 decimals.
        const int n = VarAsInt(v);
        const QString z(std::max(n, 0), QLatin1Char('0'));
        format = QStringLiteral(",0.") + z + QStringLiteral(";-,0.") + z;
        decimals = n;
    };
    one(QStringLiteral("FNumberDecimal"), f.qtyFormat, f.qtyDecimals);
    one(QStringLiteral("FPriceDecimal"), f.priceFormat, f.priceDecimals);
    return f;
}

QString ComboFilterText(const QString &field1, const QString &field2, const QString &field3, const QString &typedText)
{
    // Blank typed text gives a single space.
    if (typedText.trimmed().isEmpty())
        return QStringLiteral(" ");
    // The typed text is a literal inside the pattern: quotes are doubled so that it cannot end it.
    const QString t = typedText.toUpper().replace(QLatin1Char('\''), QStringLiteral("''"));
    QStringList terms;
    for (const QString &f : {field1, field2, field3}) {
        if (!f.trimmed().isEmpty())
            terms << f + QStringLiteral(" like '%") + t + QStringLiteral("%'");
    }
    // For example, FName and FCode with "ab" give FName like '%AB%' or FCode like '%AB%'. When
    // every field name is blank, the result is empty.
    return terms.join(QStringLiteral(" or "));
}
