#pragma once
// Settings of the host that live in the home folder's corv.ini: the database connection, the
// logged-in user and the Taobao application. Defaults stand here and nowhere else.

#include "platform/Export.h"
#include "platform/db/UniQuery.h"
#include "platform/host/TaobaoAppSettings.h"

#include <QString>

namespace host {

struct VUZ_PLATFORM_EXPORT DatabaseSettings {
    // "SQLite" (the embedded database file of the home folder) or "MariaDB".
    QString kind = QStringLiteral("SQLite");
    QString sqliteFile = QStringLiteral("vuziv.db");   // relative to the home folder
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString socket;
    QString name = QStringLiteral("vuziv");
    QString user = QStringLiteral("vuziv");
    QString password;
    // DBType of the host: 1 for SQLite; 3 for MariaDB (batches and cost flags on).
    int dbType() const { return kind.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0 ? 1 : 3; }
    db::ConnectionParams connectionParams(const QString &homeDir) const;
};

struct VUZ_PLATFORM_EXPORT HostSettings {
    DatabaseSettings database;
    TaobaoAppSettings taobao;
    int userId = 1;
    QString userName = QStringLiteral("管理员");

    static HostSettings load(const QString &iniPath);
    // Writes the settings; the file is readable by its owner only (it holds secrets).
    bool save(const QString &iniPath) const;
};

} // namespace host
