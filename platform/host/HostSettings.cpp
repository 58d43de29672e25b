/*
 * Maps the host settings to and from an INI file and turns the database part into connection
 * parameters. load starts from the built-in defaults, and each key present in the file overrides
 * its field, so a missing file or key keeps the default. save is the mirror: it writes only the
 * fields that differ from the defaults and removes the keys that match. Both must use the same
 * groups and key names to stay in step.
 */
#include "platform/host/HostSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace host {

db::ConnectionParams DatabaseSettings::connectionParams(const QString &homeDir) const
{
    db::ConnectionParams p;
    // dbType() is 1 only for kind "SQLite" in any letter case. Any other kind, even a misspelled
    // one, gets the MariaDB parameters.
    if (dbType() == 1) {
        p.kind = QStringLiteral("QSQLITE");
        // A relative file is taken from the home folder: with the default "vuziv.db" and home
        // "/opt/v", the database is "/opt/v/vuziv.db". An absolute path is used as is.
        p.database = QDir::isAbsolutePath(sqliteFile) ? sqliteFile : QDir(homeDir).filePath(sqliteFile);
    } else {
        p.kind = QStringLiteral("QMARIADB");
        p.database = name;
        p.host = host;
        p.port = port;
        p.socket = socket;
        p.user = user;
        p.password = password;
    }
    return p;
}

HostSettings HostSettings::load(const QString &iniPath)
{
    HostSettings s;
    // A missing file yields the defaults and is not created.
    if (!QFile::exists(iniPath))
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Database"));
    s.database.kind = ini.value(QStringLiteral("Kind"), s.database.kind).toString();
    s.database.sqliteFile = ini.value(QStringLiteral("SQLiteFile"), s.database.sqliteFile).toString();
    s.database.host = ini.value(QStringLiteral("Host"), s.database.host).toString();
    // A Port that is not a number reads as 0 through toInt, not as the default.
    s.database.port = ini.value(QStringLiteral("Port"), s.database.port).toInt();
    s.database.socket = ini.value(QStringLiteral("Socket"), s.database.socket).toString();
    s.database.name = ini.value(QStringLiteral("Name"), s.database.name).toString();
    s.database.user = ini.value(QStringLiteral("User"), s.database.user).toString();
    s.database.password = ini.value(QStringLiteral("Password"), s.database.password).toString();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("User"));
    s.userId = ini.value(QStringLiteral("ID"), s.userId).toInt();
    s.userName = ini.value(QStringLiteral("Name"), s.userName).toString();
    ini.endGroup();
    ini.beginGroup(QStringLiteral("TaobaoApi"));
    s.taobao.appKey = ini.value(QStringLiteral("AppKey"), s.taobao.appKey).toString();
    s.taobao.appSecret = ini.value(QStringLiteral("AppSecret"), s.taobao.appSecret).toString();
    s.taobao.oauthHost = ini.value(QStringLiteral("OAuthHost"), s.taobao.oauthHost).toString();
    s.taobao.restEndpoint = ini.value(QStringLiteral("RestEndpoint"), s.taobao.restEndpoint).toString();
    s.taobao.redirectUri = ini.value(QStringLiteral("RedirectUri"), s.taobao.redirectUri).toString();
    s.taobao.caBundle = ini.value(QStringLiteral("CABundle"), s.taobao.caBundle).toString();
    ini.endGroup();
    return s;
}

bool HostSettings::save(const QString &iniPath) const
{
    // This default-constructed object supplies the value each field is compared with.
    const HostSettings defaults;
    {
        // The inner scope ends the QSettings before the permissions change, so the file is written
        // and closed first.
        QSettings ini(iniPath, QSettings::IniFormat);
        // Only values that differ from the defaults are written, so that a file never repeats
        // the built-in application secret.
        auto put = [&](const QString &key, const QVariant &v, const QVariant &def) {
            // Removing a key equal to its default keeps the file from pinning old values. If
            // userId goes back to 1, the ID key is deleted, and a later load returns 1 from the
            // default.
            if (v == def)
                ini.remove(key);
            else
                ini.setValue(key, v);
        };
        ini.beginGroup(QStringLiteral("Database"));
        put(QStringLiteral("Kind"), database.kind, defaults.database.kind);
        put(QStringLiteral("SQLiteFile"), database.sqliteFile, defaults.database.sqliteFile);
        put(QStringLiteral("Host"), database.host, defaults.database.host);
        put(QStringLiteral("Port"), database.port, defaults.database.port);
        put(QStringLiteral("Socket"), database.socket, defaults.database.socket);
        put(QStringLiteral("Name"), database.name, defaults.database.name);
        put(QStringLiteral("User"), database.user, defaults.database.user);
        put(QStringLiteral("Password"), database.password, defaults.database.password);
        ini.endGroup();
        ini.beginGroup(QStringLiteral("User"));
        put(QStringLiteral("ID"), userId, defaults.userId);
        put(QStringLiteral("Name"), userName, defaults.userName);
        ini.endGroup();
        ini.beginGroup(QStringLiteral("TaobaoApi"));
        put(QStringLiteral("AppKey"), taobao.appKey, defaults.taobao.appKey);
        put(QStringLiteral("AppSecret"), taobao.appSecret, defaults.taobao.appSecret);
        put(QStringLiteral("OAuthHost"), taobao.oauthHost, defaults.taobao.oauthHost);
        put(QStringLiteral("RestEndpoint"), taobao.restEndpoint, defaults.taobao.restEndpoint);
        put(QStringLiteral("RedirectUri"), taobao.redirectUri, defaults.taobao.redirectUri);
        put(QStringLiteral("CABundle"), taobao.caBundle, defaults.taobao.caBundle);
        ini.endGroup();
        // sync writes now, so status can report a failed write. In that case permissions are left
        // as they were and false is returned.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    // Owner read and write only, applied after each write that reported no error.
    QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace host
