#pragma once
// The host's data module: the connection, two shared queries, the database type, the user and
// the computer. It exists before any plug-in window is made; host and plug-in share the one
// object through the host package library.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"
#include "platform/host/HostSettings.h"

#include <QRect>
#include <QString>

namespace host {

class VUZ_PLATFORM_EXPORT TcvDMBase {
public:
    TcvDMBase();
    ~TcvDMBase();

    db::TUniConnection *UniConnection1;
    db::TUniQuery *SharedQuery;
    db::TUniQuery *SharedQuery2;
    int DBType = 1;
    int UserID = 1;
    QString UserName;
    QString HostName;
    QString IPAddr;
    int HostFormHandle = 0;
    QRect WorkArea;        // left, top, width, height of the host's work area
    QString HomeDir;       // the host's directory: corv.ini, log/, Reports/, Help/
    HostSettings Settings;
};

// The one data module of the process (made by the host, or by a test).
VUZ_PLATFORM_EXPORT TcvDMBase *cvDMBase();
VUZ_PLATFORM_EXPORT void SetDMBase(TcvDMBase *dm);

// Fills UserName/HostName/IPAddr from the settings and the machine, opens the database of the
// settings and creates or upgrades its schema. Raises db::DbError when it cannot.
VUZ_PLATFORM_EXPORT void OpenHostDatabase(TcvDMBase &dm, const QString &homeDir, const HostSettings &settings);

} // namespace host
