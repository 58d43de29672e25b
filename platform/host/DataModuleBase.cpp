#include "platform/host/DataModuleBase.h"
#include "platform/db/Schema.h"
#include "platform/host/DailyLog.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>

namespace host {

namespace {
TcvDMBase *g_dm = nullptr;

QString localAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QStringLiteral("127.0.0.1");
}
} // namespace

TcvDMBase::TcvDMBase()
    : UniConnection1(new db::TUniConnection), SharedQuery(new db::TUniQuery(UniConnection1)),
      SharedQuery2(new db::TUniQuery(UniConnection1))
{
}

TcvDMBase::~TcvDMBase()
{
    if (g_dm == this)
        g_dm = nullptr;
    delete SharedQuery2;
    delete SharedQuery;
    delete UniConnection1;
}

TcvDMBase *cvDMBase() { return g_dm; }

void SetDMBase(TcvDMBase *dm) { g_dm = dm; }

void OpenHostDatabase(TcvDMBase &dm, const QString &homeDir, const HostSettings &settings)
{
    dm.HomeDir = homeDir;
    dm.Settings = settings;
    dm.DBType = settings.database.dbType();
    dm.UserID = settings.userId;
    dm.UserName = settings.userName;
    dm.HostName = QSysInfo::machineHostName();
    dm.IPAddr = localAddress();
    // A connection the server dropped and opened again leaves its line in the day's log.
    dm.UniConnection1->SetLog([homeDir](const QString &line) { WriteDailyLog(homeDir, line); });
    dm.UniConnection1->Open(settings.database.connectionParams(homeDir));
    // The schema is applied when the database does not carry the mark of this build's
    // description yet; an unchanged database costs one small read.
    const db::SchemaReport report = db::EnsureSchema(*dm.UniConnection1);
    for (const QString &w : report.warnings)
        qWarning("Unique key not made, a plain index stands in: %s", qPrintable(w));
}

} // namespace host
