#include "hostapp/HostHome.h"

#include "platform/host/DailyLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdexcept>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace hostapp {

QString DefaultHomeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return QDir(xdg).filePath(QStringLiteral("vuziv"));
    return QDir::home().filePath(QStringLiteral(".local/share/vuziv"));
}

QString ResourceDir()
{
    const QString env = qEnvironmentVariable("VUZIV_RESOURCES");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VUZIV_DATADIR_FROM_BINDIR)));
}

QString DefaultPluginPath()
{
    const QDir libDir(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VUZIV_LIBDIR_FROM_BINDIR)));
    return QDir::cleanPath(libDir.filePath(QStringLiteral("libVuzIV.so")));
}

namespace {
void fail(const QString &text) { throw std::runtime_error(text.toStdString()); }

void copyMissing(const QString &from, const QString &to, QStringList &copied)
{
    const QFileInfo src(from);
    if (src.isDir()) {
        QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            copyMissing(file, QDir(to).filePath(QDir(from).relativeFilePath(file)), copied);
        }
        return;
    }
    if (!src.exists() || QFileInfo::exists(to))
        return;
    // Another start may seed the same home at this moment: each copies to a file of its own and
    // renames it into place, so nobody sees a half-written file and the second one simply finds
    // the file there.
    QDir().mkpath(QFileInfo(to).absolutePath());
    const QString part = to + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
    QFile::remove(part);
    if (!QFile::copy(from, part))
        fail(QStringLiteral("无法写入文件 %1").arg(to));
    QFile::setPermissions(part, QFile::permissions(part) | QFile::WriteOwner);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        if (!QFileInfo::exists(to))
            fail(QStringLiteral("无法写入文件 %1").arg(to));
        return;
    }
    copied << to;
}

// The home holds the buyers' names, telephones and addresses (the database, logs, printed
// labels): it is the owner's alone, whatever the umask. A new home is made 0700; one that other
// users may enter is narrowed, and the daily log says so once the home is known to be writable.
QString makePrivate(const QString &homeDir)
{
    const QByteArray name = QFile::encodeName(homeDir);
    if (::mkdir(name.constData(), 0700) == 0) {
        ::chmod(name.constData(), 0700);   // the umask may have taken the owner's rights
        return {};
    }
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0)
        return {};
    const QString was = QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0'));
    const QString narrowed = QString::number(st.st_mode & 07700, 8).rightJustified(4, QLatin1Char('0'));
    if (::chmod(name.constData(), st.st_mode & 07700) != 0)
        return QStringLiteral("主目录 %1 的权限为 %2，其他用户可以读取其中的买家资料；无法改为仅本人可用：%3")
            .arg(homeDir, was, QString::fromLocal8Bit(std::strerror(errno)));
    return QStringLiteral("主目录 %1 的权限为 %2，其他用户可以读取其中的买家资料，已改为仅本人可用（%3）")
        .arg(homeDir, was, narrowed);
}
} // namespace

QStringList SeedHome(const QString &homeDir, const QString &resourceDir)
{
    QDir home(homeDir);
    const QString parent = QFileInfo(QDir::cleanPath(home.absolutePath())).absolutePath();
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("无法创建主目录 %1").arg(homeDir));
    const QString narrowed = makePrivate(home.absolutePath());
    if (!home.exists())
        fail(QStringLiteral("无法创建主目录 %1").arg(homeDir));
    {
        QTemporaryFile probe(home.filePath(QStringLiteral(".write-test-XXXXXX")));
        if (!probe.open())
            fail(QStringLiteral("主目录 %1 不可写入").arg(homeDir));
    }
    if (!narrowed.isEmpty())
        host::WriteDailyLog(homeDir, narrowed);
    for (const char *sub : {"log", "Reports/Express/template", "Reports/Express/temp", "Reports/Bill", "Reports/BillBak", "Help"})
        home.mkpath(QLatin1String(sub));
    QStringList copied;
    for (const char *item : {"Reports", "Help", "loading.gif"})
        copyMissing(QDir(resourceDir).filePath(QLatin1String(item)), home.filePath(QLatin1String(item)), copied);
    return copied;
}

} // namespace hostapp
