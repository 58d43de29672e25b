#include "common/cvPublicFun.h"
#include "common/DBFun.h"

#include "platform/host/DataModuleBase.h"

#include <QDir>

bool WriteSysLog(const QString &message, const QString &window)
{
    host::TcvDMBase *dm = host::cvDMBase();
    if (dm->DBType == 1)
        return true;
    const QString sql = QStringLiteral("insert into t_syslog(FDateTime,FUserId,FHostName,FIpAddr,FMsgCont,FWindow)  values(now(),")
        + QString::number(dm->UserID) + QLatin1Char(',') + db::QuotedStr(dm->HostName) + QLatin1Char(',')
        + db::QuotedStr(dm->IPAddr) + QLatin1Char(',') + db::QuotedStr(message) + QLatin1Char(',')
        + db::QuotedStr(window) + QLatin1Char(')');
    return ExecSQL(*dm->SharedQuery, sql);
}

QString RecordLabel(db::TUniQuery &dataset)
{
    if (db::TField *f = dataset.FindField(QStringLiteral("Fno")))
        return QStringLiteral("-FNO:") + f->AsString();
    if (db::TField *f = dataset.FindField(QStringLiteral("FName")))
        return QStringLiteral("-FName:") + f->AsString();
    if (db::TField *f = dataset.FindField(QStringLiteral("FID")))
        return QStringLiteral("-FID:") + f->AsString();
    return QString();
}

QString HostDir()
{
    const host::TcvDMBase *dm = host::cvDMBase();
    return dm && !dm->HomeDir.isEmpty() ? dm->HomeDir : QDir::currentPath();
}

std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QDir(HostDir()).filePath(QStringLiteral("corv.ini")), QSettings::IniFormat);
}

QString ReportDir() { return QDir(HostDir()).filePath(QStringLiteral("Reports")) + QLatin1Char('/'); }

void SplitText(const QString &text, QStringList &list, const QString &separator)
{
    list.clear();
    if (separator.isEmpty()) {
        if (!text.trimmed().isEmpty())
            list << text;
        return;
    }
    QString rest = text;
    int at;
    while ((at = rest.indexOf(separator)) >= 0) {
        list << rest.left(at);
        rest = rest.mid(at + separator.size());
    }
    if (!rest.trimmed().isEmpty())
        list << rest;
}
