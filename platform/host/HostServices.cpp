/*
 * Resolves the host's home folder from the process data module and writes system-log rows through
 * its shared query. When a row cannot be stored, the statement goes to the daily log instead.
 */
#include "platform/host/HostServices.h"

#include "platform/host/DailyLog.h"
#include "platform/host/DataModuleBase.h"

#include <QDir>

namespace host {

QString HomeDir()
{
    const TcvDMBase *dm = cvDMBase();
    // A missing data module or an empty HomeDir falls back to the working directory.
    return dm && !dm->HomeDir.isEmpty() ? dm->HomeDir : QDir::currentPath();
}

bool WriteSysLog(const QString &message, const QString &window)
{
    TcvDMBase *dm = cvDMBase();
    if (dm->DBType == 1)
        return true;
    const QString sql = QStringLiteral("insert into t_syslog(FDateTime,FUserId,FHostName,FIpAddr,FMsgCont,FWindow)  values(now(),")
        + QString::number(dm->UserID) + QLatin1Char(',') + db::QuotedStr(dm->HostName) + QLatin1Char(',')
        + db::QuotedStr(dm->IPAddr) + QLatin1Char(',') + db::QuotedStr(message) + QLatin1Char(',')
        + db::QuotedStr(window) + QLatin1Char(')');
    db::TUniQuery &query = *dm->SharedQuery;
    try {
        // Closing first discards whatever the shared query held before, since other code runs on
        // the same query.
        query.Close();
        query.ClearSQL();
        query.SetSQL(sql);
        query.Execute();
        query.Close();
        return true;
    } catch (const std::exception &e) {
        WriteDailyLog(HomeDir(), sql);
        // Only a db::DbError can report a retryable failure; any other exception counts as not
        // retryable.
        const auto *dbError = dynamic_cast<const db::DbError *>(&e);
        if (db::TUniConnection *c = query.Connection())
            c->MarkTransactionFailed(sql, dbError && dbError->Retryable());
        return false;
    }
}

} // namespace host
