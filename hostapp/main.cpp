// The host application: opens the database of its home folder, loads the order plug-in and
// gives it a work area.

#include "hostapp/CommandLine.h"
#include "hostapp/HostChecks.h"
#include "hostapp/HostHome.h"
#include "hostapp/HostMainWindow.h"
#include "hostapp/PluginLoader.h"
#include "hostapp/QtTranslations.h"
#include "hostapp/SettingsDialog.h"
#include "platform/db/Schema.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <unistd.h>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// The values of one run: where the home folder is, what to do, and addresses meant for this run
// only.
struct Options {
    QString home;
    bool initDb = false;
    QString plugin;
    QString screenshot;
    bool demo = false;
    hostapp::RunOptions run;
};

// Unset value options come back as empty strings. The home and plug-in path fall back to their
// defaults.
Options parse(const QCoreApplication &app)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "进销存主程序，含淘宝订单工作台。\n"
        "不开窗口：vuziv-host --home DIR download|list ...（见 vuziv-host download --help）。"));
    p.addHelpOption();
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("主文件夹（设置、数据库、报表）。"), QStringLiteral("DIR"));
    QCommandLineOption initDb(QStringLiteral("init-db"), QStringLiteral("建立或升级主文件夹的数据库，然后退出。"));
    QCommandLineOption plugin(QStringLiteral("plugin"), QStringLiteral("libVuzIV.so 的路径（默认：与主程序一起安装的插件）。"), QStringLiteral("FILE"));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("启动后把窗口截图存到 FILE，然后退出。"), QStringLiteral("FILE"));
    QCommandLineOption rest(QStringLiteral("rest-endpoint"), QStringLiteral("本次运行使用的淘宝接口地址。"), QStringLiteral("URL"));
    QCommandLineOption oauth(QStringLiteral("oauth-host"), QStringLiteral("本次运行使用的淘宝授权服务器地址。"), QStringLiteral("URL"));
    QCommandLineOption ca(QStringLiteral("ca-bundle"), QStringLiteral("本次运行使用的淘宝服务器证书（CA）文件。"), QStringLiteral("FILE"));
    QCommandLineOption redirect(QStringLiteral("redirect-uri"), QStringLiteral("本次运行使用的授权回调地址。"), QStringLiteral("URL"));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("在窗口中注明本次运行连接本机的淘宝模拟服务（演示）。"));
    p.addOptions({home, initDb, plugin, shot, rest, oauth, ca, redirect, demo});
    p.process(app);
    Options o;
    // A relative --home is made absolute against the current folder; for example, "--home data"
    // run in /tmp gives /tmp/data.
    o.home = p.isSet(home) ? QDir(p.value(home)).absolutePath() : hostapp::DefaultHomeDir();
    o.initDb = p.isSet(initDb);
    o.plugin = p.isSet(plugin) ? p.value(plugin) : hostapp::DefaultPluginPath();
    o.screenshot = p.value(shot);
    o.demo = p.isSet(demo);
    o.run.restEndpoint = p.value(rest);
    o.run.oauthHost = p.value(oauth);
    o.run.caBundle = p.value(ca);
    o.run.redirectUri = p.value(redirect);
    return o;
}

QString iniPath(const Options &o) { return QDir(o.home).filePath(QStringLiteral("corv.ini")); }

host::HostSettings loadSettings(const Options &o)
{
    // This run's command-line addresses are laid over the values read from corv.ini.
    return hostapp::ApplyRunOptions(host::HostSettings::load(iniPath(o)), o.run);
}

// Works without a window: it seeds the home folder, opens its database, applies the schema and
// prints what was created. It returns 0 when done and 1 on any std::exception.
int initDatabase(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(app);
    try {
        hostapp::SeedHome(o.home, hostapp::ResourceDir());
        const host::HostSettings s = loadSettings(o);
        db::TUniConnection conn;
        conn.Open(s.database.connectionParams(o.home));
        const db::SchemaReport r = db::ApplySchema(conn);
        std::printf("%s\n", QStringLiteral("数据库已就绪：新建 %1 张表，新增 %2 个字段，写入 %3 行基础数据。")
                                 .arg(r.tablesCreated)
                                 .arg(r.columnsAdded)
                                 .arg(r.rowsSeeded)
                                 .toUtf8()
                                 .constData());
        for (const QString &w : r.warnings)
            std::fprintf(stderr, "%s\n", (QStringLiteral("未能建立唯一索引，改用普通索引：") + w).toUtf8().constData());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", (QStringLiteral("数据库未能就绪：") + QString::fromUtf8(e.what())).toUtf8().constData());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The windowless commands have a parser (and help) of their own.
    if (hostapp::IsCommandLine(argc, argv))
        return hostapp::RunCommandLine(argc, argv);
    // Arguments are scanned before any application object exists, so --init-db anywhere on the
    // line runs the windowless setup.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--init-db")
            return initDatabase(argc, argv);
        // Help and version need no screen: answer them before the window system is opened.
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "-v" || a == "--version") {
            QCoreApplication app(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("vuziv-host"));
            parse(app);
            return 0;
        }
    }

    // The plug-in's login window embeds a web view: it shares GL contexts, and Chromium's
    // sandbox refuses to start for root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The sandbox is turned off only for root, and only when the variable is not already set.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vuziv-host"));
    // Lets the desktop match the window to its menu entry (vuziv.desktop) and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vuziv"));
    // Parsing waits for QApplication, since the parser needs the application object.
    const Options o = parse(app);
    // Every message box and standard dialog speaks the shop's language, not only our own texts.
    hostapp::InstallQtChineseTranslations(app);

    try {
        hostapp::SeedHome(o.home, hostapp::ResourceDir());
    } catch (const std::exception &e) {
        ui::ShowError(QString::fromUtf8(e.what()) + QStringLiteral("\n请用 --home 指定一个可写的目录。"));
        // Exit code 2 means the home folder could not be created or written.
        return 2;
    }
    // Every error and warning shown from here on also goes to the home folder's daily log.
    ui::installDialogs(std::make_shared<hostapp::LoggingDialogs>(o.home, std::make_shared<ui::InteractiveDialogs>()));
    QString lockedBy;
    const std::unique_ptr<QLockFile> lock = hostapp::LockHome(o.home, &lockedBy);
    if (!lock) {
        ui::ShowError(lockedBy);
        // Exit code 3 means another run holds the home folder's lock; lockedBy holds the text to
        // show.
        return 3;
    }

    host::TcvDMBase dm;
    // The data module is registered globally for the whole run and cleared just before exit.
    host::SetDMBase(&dm);
    host::HostSettings settings = loadSettings(o);
    // The loop repeats until the database opens or the user cancels the settings dialog (exit 1).
    // Edited settings are used for the next try even when saving them fails.
    for (;;) {
        try {
            host::OpenHostDatabase(dm, o.home, settings);
            break;
        } catch (const std::exception &e) {
            ui::ShowError(hostapp::DatabaseOpenMessage(QString::fromUtf8(e.what())));
            hostapp::SettingsDialog dlg(settings, nullptr, o.home);
            if (ui::ExecModal(dlg) != QDialog::Accepted)
                return 1;
            settings = dlg.settings();
            const host::HostSettings toSave =
                hostapp::SettingsToSave(settings, host::HostSettings::load(iniPath(o)), o.run);
            if (!toSave.save(iniPath(o)))
                ui::ShowWarning(QStringLiteral("无法保存设置文件 %1。").arg(iniPath(o)));
        }
    }

    hostapp::PluginLoader plugin;
    // Exit code 1 also covers a plug-in that cannot be loaded; error() gives the loader's reason.
    if (!plugin.load(o.plugin)) {
        ui::ShowError(QStringLiteral("无法加载订单插件 %1：\n%2").arg(o.plugin, plugin.error()));
        return 1;
    }

    int rc;
    {
        // The window lives in its own scope, so it is destroyed and its handles given back before
        // the plug-in's service is released.
        hostapp::HostMainWindow win(dm, plugin);
        win.setRunOptions(o.run);
        win.setDemo(o.demo);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            dm.WorkArea = screen->availableGeometry();
        win.show();
        win.openWorkbench();
        if (!o.screenshot.isEmpty()) {
            // The screenshot is taken 1.5 seconds after start. The close that follows goes through
            // closeEvent like any other.
            QTimer::singleShot(1500, &win, [&] {
                win.grab().save(o.screenshot);
                win.close();
            });
        }
        rc = app.exec();
        // Once the event loop ends, the workbench is asked to close again; the answer is not used.
        win.closeWorkbench();
    }
    plugin.release();
    host::SetDMBase(nullptr);
    return rc;
}
