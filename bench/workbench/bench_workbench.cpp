// The order workbench opening over 200,000 and then 1,000,000 stored trades (the list as it opens):
// from making the window until its order grid has painted its first rows, and until its grid
// holds every row and the event loop is idle. A fresh window each round. On SQLite, and on MariaDB as well when
// VUZIV_TEST_MARIADB_PORT and VUZIV_TEST_MARIADB_PASSWORD_FILE name a server.
//   bench_workbench [ROUNDS]
#include "BenchCommon.h"
#include "BenchTrades.h"

#include "platform/host/DataModuleBase.h"
#include "platform/ui/Dialogs.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTableView>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Trades stored, and the goal for the first paint at that size.
constexpr std::pair<int, double> kSizes[] = {{200000, 500}, {1000000, 1000}};

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

QString thousands(int n) { return QLocale(QLocale::English).toString(n); }

void measure(const char *backend, const host::HostSettings &settings, const QString &home, int rounds)
{
    host::TcvDMBase dm;
    host::SetDMBase(&dm);
    host::OpenHostDatabase(dm, home, settings);
    int stored = 0;
    for (const auto &[trades, goal] : kSizes) {
        {
            QSqlDatabase &db = dm.UniConnection1->Database();
            const QString failed = bench::FillTrades(db, settings.database.dbType() != 1, trades - stored, stored + 1);
            bench::Require(failed.isEmpty(), qPrintable(failed));
            stored = trades;
        }
        std::vector<double> painted, idle;
        int rows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            TFBaseForm_TaobaoList w(nullptr, 0);
            w.resize(1360, 860);
            PaintWatch watch;
            w.grdOrder->viewport()->installEventFilter(&watch);
            w.show();
            QEventLoop loop;
            while (!watch.painted && t.elapsed() < 60000)
                loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            painted.push_back(double(t.nsecsElapsed()) / 1e6);
            bench::Require(watch.painted && w.grdOrder->model()->rowCount() > 0, "the grid painted its rows");
            // Idle: the grid's model has taken every row (in slices from the event loop) and nothing
            // is left to do; the last 200 ms of waiting for more are not counted.
            int listed = -1;
            double settled = 0;
            QElapsedTimer still;
            still.start();
            // (At the larger size only the first paint is timed: the rest takes its slices long after.)
            while (trades == kSizes[0].first && still.elapsed() < 200 && t.elapsed() < 60000) {
                loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
                if (w.grdOrder->model()->rowCount() != listed) {
                    listed = w.grdOrder->model()->rowCount();
                    settled = double(t.nsecsElapsed()) / 1e6;
                    still.restart();
                }
            }
            idle.push_back(settled);
            rows = listed;
            w.close();
        }
        bench::ReportAbsolute(qPrintable(QStringLiteral("workbench, %1 trades, %2: first paint").arg(thousands(trades),
                                                                                                        QLatin1String(backend))),
                              painted, goal);
        if (trades == kSizes[0].first)
            std::printf("%-52s %10.3f / %10.3f ms (min / median) until the grid held its %d rows\n", "", bench::Min(idle),
                        bench::Median(idle), rows);
    }
    host::SetDMBase(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    ui::installDialogs(std::make_shared<ui::ScriptedDialogs>());
    {
        QTemporaryDir home;
        measure("SQLite", host::HostSettings(), home.path(), rounds);
    }
    const int port = qEnvironmentVariableIntValue("VUZIV_TEST_MARIADB_PORT");
    QFile pw(qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"));
    if (!port || !pw.open(QIODevice::ReadOnly)) {
        std::printf("workbench on MariaDB: skipped (no server named)\n");
        return 0;
    }
    host::HostSettings s;
    s.database.kind = QStringLiteral("MariaDB");
    s.database.port = port;
    s.database.password = QString::fromUtf8(pw.readAll()).trimmed();
    s.database.name = QStringLiteral("vuz_benchwb_%1").arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), QStringLiteral("admin"));
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(port);
        admin.setUserName(QStringLiteral("vuziv"));
        admin.setPassword(s.database.password);
        bench::Require(admin.open() && QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + s.database.name
                                                            + QStringLiteral(" CHARACTER SET utf8mb4")),
                       "create the MariaDB database");
        QTemporaryDir home;
        measure("MariaDB", s, home.path(), rounds);
        QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE ") + s.database.name);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return 0;
}
