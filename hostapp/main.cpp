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

struct Options {
    QString home;
    bool initDb = false;
    QString plugin;
    QString screenshot;
    bool demo = false;
    hostapp::RunOptions run;
};

Options parse(const QCoreApplication &app)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Sales and stock host with the Taobao order workbench.\n"
        "Without a window: vuziv-host --home DIR download|list ... (vuziv-host download --help)."));
    p.addHelpOption();
    QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Home folder (settings, database, reports)."), QStringLiteral("DIR"));
    QCommandLineOption initDb(QStringLiteral("init-db"), QStringLiteral("Create or upgrade the database of the home folder and exit."));
    QCommandLineOption plugin(QStringLiteral("plugin"), QStringLiteral("Path of libVuzIV.so (default: the installed plug-in beside the host)."), QStringLiteral("FILE"));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window to FILE after start-up and exit."), QStringLiteral("FILE"));
    QCommandLineOption rest(QStringLiteral("rest-endpoint"), QStringLiteral("Taobao REST endpoint for this run."), QStringLiteral("URL"));
    QCommandLineOption oauth(QStringLiteral("oauth-host"), QStringLiteral("Taobao OAuth host for this run."), QStringLiteral("URL"));
    QCommandLineOption ca(QStringLiteral("ca-bundle"), QStringLiteral("CA bundle that signs the Taobao hosts, for this run."), QStringLiteral("FILE"));
    QCommandLineOption redirect(QStringLiteral("redirect-uri"), QStringLiteral("OAuth redirect URI for this run."), QStringLiteral("URL"));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Say in the window that this run works against the local Taobao stand-in."));
    p.addOptions({home, initDb, plugin, shot, rest, oauth, ca, redirect, demo});
    p.process(app);
    Options o;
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
    return hostapp::ApplyRunOptions(host::HostSettings::load(iniPath(o)), o.run);
}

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
        std::printf("Database ready: %d tables created, %d columns added, %d rows seeded.\n", r.tablesCreated,
                    r.columnsAdded, r.rowsSeeded);
        for (const QString &w : r.warnings)
            std::fprintf(stderr, "Unique key not made, a plain index stands in: %s\n", qPrintable(w));
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The windowless commands have a parser (and help) of their own.
    if (hostapp::IsCommandLine(argc, argv))
        return hostapp::RunCommandLine(argc, argv);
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
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vuziv-host"));
    // Lets the desktop match the window to its menu entry (vuziv.desktop) and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("vuziv"));
    const Options o = parse(app);
    // Every message box and standard dialog speaks the shop's language, not only our own texts.
    hostapp::InstallQtChineseTranslations(app);

    try {
        hostapp::SeedHome(o.home, hostapp::ResourceDir());
    } catch (const std::exception &e) {
        ui::ShowError(QString::fromUtf8(e.what()) + QStringLiteral("\n请用 --home 指定一个可写的目录。"));
        return 2;
    }
    // Every error and warning shown from here on also goes to the home folder's daily log.
    ui::installDialogs(std::make_shared<hostapp::LoggingDialogs>(o.home, std::make_shared<ui::InteractiveDialogs>()));
    QString lockedBy;
    const std::unique_ptr<QLockFile> lock = hostapp::LockHome(o.home, &lockedBy);
    if (!lock) {
        ui::ShowError(lockedBy);
        return 3;
    }

    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    host::HostSettings settings = loadSettings(o);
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
    if (!plugin.load(o.plugin)) {
        ui::ShowError(QStringLiteral("无法加载订单插件 %1：\n%2").arg(o.plugin, plugin.error()));
        return 1;
    }

    int rc;
    {
        hostapp::HostMainWindow win(dm, plugin);
        win.setRunOptions(o.run);
        win.setDemo(o.demo);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            dm.WorkArea = screen->availableGeometry();
        win.show();
        win.openWorkbench();
        if (!o.screenshot.isEmpty()) {
            QTimer::singleShot(1500, &win, [&] {
                win.grab().save(o.screenshot);
                win.close();
            });
        }
        rc = app.exec();
        win.closeWorkbench();
    }
    plugin.release();
    host::SetDMBase(nullptr);
    return rc;
}
