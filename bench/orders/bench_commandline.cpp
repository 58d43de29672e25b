// The host's command line, timed as a shop's script runs it (each run a fresh process):
//   - `vuziv-host list --csv` of 200,000 stored trades next to the database's own client printing
//     the same columns of the same rows (sqlite3 -csv; on MariaDB the mariadb client's batch
//     output), the two alternating over several rounds, both writing into a file whose line
//     count is checked; and its peak memory at 200,000 rows next to 20,000 rows (flat: the rows
//     are streamed);
//   - a download of 10,000 trades (100 pages) from the Taobao stand-in over HTTPS, end to end
//     (process start, every page stored, the logistics refresh), into a fresh home each round.
// MariaDB is measured as well when VUZIV_TEST_MARIADB_PORT and VUZIV_TEST_MARIADB_PASSWORD_FILE
// name a server (tools/mariadb-server.sh).
//   bench_commandline [ROUNDS] [sqlite] [mariadb] [download]   (no part named: all three)
#include "../../tests/orders/OrdersTestSupport.h"
#include "BenchCommon.h"
#include "BenchTrades.h"

#include "platform/host/HostSettings.h"
#include "orders/OrderSearch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// The process's own environment, handed unchanged to each spawned child.
extern char **environ;

namespace {

using testing_orders::Json;

// Built binary of the host; spawn passes it as argv[0] and as the path to run.
const QString kHost = QStringLiteral(VUZIV_BIN_DIR "/vuziv-host");
// The printed columns of `list`, with the same status names (the workbench's CASE) as ours.
QString listColumns()
{
    // The CASE expression is aliased to `status`, so both sides print the same column names in the
    // same order.
    return QStringLiteral("tid,buyer_nick,") + OrderStatusCase()
           + QStringLiteral(" status,created,payment,receiver_name,receiver_state,receiver_city,FExpress_Name,FExpress_No,seller_nick");
}

// Outcome of one child. status stays −1 when spawning or waiting failed and is 128 when the child
// did not exit normally. maxRssKb is the child's ru_maxrss, which is in kilobytes on Linux.
struct Run {
    int status = -1;
    double ms = 0;
    long maxRssKb = 0;
};

// Runs a program with its standard output into a file; its exit status, time and peak memory.
Run spawn(const QStringList &args, const QString &outFile)
{
    // The QByteArrays must outlive posix_spawn, because argv points into their buffers.
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const QByteArray out = outFile.toLocal8Bit();
    // The child's stdout is redirected to outFile, created or truncated with mode 0600, so
    // lineCount reads exactly this run's output.
    posix_spawn_file_actions_addopen(&fa, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // stderr is discarded so diagnostics neither reach the file nor slow the timing through a
    // terminal.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a full path, as kHost and the /usr/bin
    // clients are. The measured time covers process start through reaping.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        // wait4 reports the resource usage of this child alone, so the peak memory belongs to the
        // listed run and not to earlier children.
        if (wait4(pid, &status, 0, &ru) == pid) {
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            r.maxRssKb = ru.ru_maxrss;
        }
    }
    r.ms = double(t.nsecsElapsed()) / 1e6;
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

// Counts '\n' bytes in 64 KiB chunks. It returns −1 when the file cannot be opened, which fails
// every rows + 1 check. A last line without a newline is not counted.
long lineCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long n = 0;
    char buf[1 << 16];
    for (qint64 got; (got = f.read(buf, sizeof buf)) > 0;)
        n += std::count(buf, buf + got, '\n');
    return n;
}

// A home whose database the host has made, on SQLite or on a MariaDB database of its own.
struct Home {
    // The temporary directory, and with it a SQLite database, is deleted when the Home is
    // destroyed.
    QTemporaryDir dir;
    QString mariaDbName;
    host::HostSettings settings;
    QString path() const { return dir.path(); }
    // Opens a Qt connection under the given name, using the driver and parameters the settings
    // name; a SQLite file is resolved inside the home. Callers must let the returned handle go out
    // of scope before calling QSqlDatabase::removeDatabase with that name.
    QSqlDatabase open(const QString &connection) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.database.kind == QStringLiteral("MariaDB") ? QStringLiteral("QMARIADB")
                                                                                                       : QStringLiteral("QSQLITE"),
                                                    connection);
        if (settings.database.kind == QStringLiteral("MariaDB")) {
            db.setHostName(settings.database.host);
            db.setPort(settings.database.port);
            db.setUserName(settings.database.user);
            db.setPassword(settings.database.password);
            db.setDatabaseName(settings.database.name);
        } else {
            db.setDatabaseName(dir.filePath(settings.database.sqliteFile));
        }
        bench::Require(db.open(), "open the home's database");
        return db;
    }
};

// Makes the home (the host creates its tables on the first command) and stores `rows` trades.
void prepareHome(Home &home, int rows)
{
    // The settings, including any MariaDB values makeMariaDb set, are written to corv.ini before
    // the host first starts, so the host uses that database.
    bench::Require(home.settings.save(QDir(home.path()).filePath(QStringLiteral("corv.ini"))), "write the settings");
    // A first `list` with its output discarded makes the host create its tables; FillTrades then
    // relies on them.
    bench::Require(spawn({kHost, QStringLiteral("--home"), home.path(), QStringLiteral("list")}, QStringLiteral("/dev/null")).status == 0,
                   "the host made its database");
    const bool maria = home.settings.database.kind == QStringLiteral("MariaDB");
    {
        QSqlDatabase db = home.open(QStringLiteral("fill"));
        const QString failed = bench::FillTrades(db, maria, rows);
        // FillTrades returns an empty string on success and otherwise the failure text, which
        // becomes the message.
        bench::Require(failed.isEmpty(), qPrintable(failed));
    }
    // The connection name is removed only after the block above has destroyed the handle; removing
    // it while a copy is alive would leave the connection in use.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

void makeMariaDb(Home &home, int port, const QString &password)
{
    static int serial = 0;
    // The process id plus a per-process counter gives each Home its own database name, so the two
    // homes, and two benchmark processes on one server, never share a database.
    home.mariaDbName = QStringLiteral("vuz_benchcl_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), QStringLiteral("admin"));
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(port);
        admin.setUserName(QStringLiteral("vuziv"));
        admin.setPassword(password);
        bench::Require(admin.open() && QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + home.mariaDbName
                                                            + QStringLiteral(" CHARACTER SET utf8mb4")),
                       "create the MariaDB database");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    // Only the settings change here; they take effect when prepareHome saves them, so makeMariaDb
    // must run before prepareHome.
    home.settings.database.kind = QStringLiteral("MariaDB");
    home.settings.database.port = port;
    home.settings.database.password = password;
    home.settings.database.name = home.mariaDbName;
}

void dropMariaDb(const Home &home, int port, const QString &password)
{
    // An empty name means no database was created for this home.
    if (home.mariaDbName.isEmpty())
        return;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), QStringLiteral("admin"));
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(port);
        admin.setUserName(QStringLiteral("vuziv"));
        admin.setPassword(password);
        // A failed connection or drop is ignored, so cleanup never stops the benchmark.
        if (admin.open())
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE ") + home.mariaDbName);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

// list --csv against the database's own client, then the peak memory at a tenth of the rows.
void listBench(const char *backend, Home &big, Home &small, int rows, int rounds, const QString &work)
{
    const bool maria = big.settings.database.kind == QStringLiteral("MariaDB");
    // The statement the external client runs: the same columns `list` prints, over every stored
    // trade.
    const QString select = QStringLiteral("select ") + listColumns() + QStringLiteral(" from t_taoorderform");
    QStringList client;
    if (maria) {
        QFile opt(QDir(work).filePath(QStringLiteral("client.cnf")));
        bench::Require(opt.open(QIODevice::WriteOnly), "write the client's options");
        // The client reads connection and password from an options file instead of the command
        // line. utf8mb4 matches the character set of the database makeMariaDb created.
        opt.write(QStringLiteral("[client]\nhost=127.0.0.1\nport=%1\nuser=vuziv\npassword=%2\ndefault-character-set=utf8mb4\n")
                      .arg(big.settings.database.port)
                      .arg(big.settings.database.password)
                      .toUtf8());
        opt.close();
        // --batch prints tab-separated rows and --quick streams them without buffering the whole
        // result. Like sqlite3 -header, it prints one header line, which is why rows + 1 lines are
        // expected.
        client = {QStringLiteral("/usr/bin/mariadb"), QStringLiteral("--defaults-file=") + opt.fileName(), QStringLiteral("--batch"),
                  QStringLiteral("--quick"), QStringLiteral("-e"), select, big.settings.database.name};
    } else {
        client = {QStringLiteral("/usr/bin/sqlite3"), QStringLiteral("-csv"), QStringLiteral("-header"),
                  QDir(big.path()).filePath(big.settings.database.sqliteFile), select};
    }
    const QString oursOut = QDir(work).filePath(QStringLiteral("ours.csv")), theirsOut = QDir(work).filePath(QStringLiteral("theirs.csv"));
    bench::Samples s;
    long peakBig = 0;
    // Odd rounds run the client first and even rounds run the host first, so neither side always
    // runs second.
    for (int r = 0; r < rounds; ++r) {
        auto ours = [&] {
            const Run run = spawn({kHost, QStringLiteral("--home"), big.path(), QStringLiteral("list"), QStringLiteral("--csv")}, oursOut);
            bench::Require(run.status == 0 && lineCount(oursOut) == rows + 1, "list --csv printed every row");
            s.ours.push_back(run.ms);
            peakBig = std::max(peakBig, run.maxRssKb);
        };
        auto theirs = [&] {
            const Run run = spawn(client, theirsOut);
            bench::Require(run.status == 0 && lineCount(theirsOut) == rows + 1, "the database's client printed every row");
            s.base.push_back(run.ms);
        };
        if (r % 2) {
            theirs();
            ours();
        } else {
            ours();
            theirs();
        }
    }
    bench::Report(qPrintable(QStringLiteral("list --csv, %1 trades, %2 (%3)").arg(rows).arg(QString::fromLatin1(backend),
                                                                                    maria ? QStringLiteral("mariadb --batch")
                                                                                          : QStringLiteral("sqlite3 -csv"))),
                  s, 1.20);
    bench::Samples mem;
    // Three pairs of runs; the big home (rows) is reported against the small home (rows / 10), in
    // MB. A ratio near 1 means memory does not grow with the row count.
    for (int r = 0; r < 3; ++r) {
        const Run a = spawn({kHost, QStringLiteral("--home"), big.path(), QStringLiteral("list"), QStringLiteral("--csv")}, oursOut);
        const Run b = spawn({kHost, QStringLiteral("--home"), small.path(), QStringLiteral("list"), QStringLiteral("--csv")}, oursOut);
        bench::Require(a.status == 0 && b.status == 0, "list --csv ran");
        mem.ours.push_back(double(a.maxRssKb) / 1024);
        mem.base.push_back(double(b.maxRssKb) / 1024);
    }
    bench::Report(qPrintable(QStringLiteral("list --csv peak memory, %1 (%2 rows: %3 rows)").arg(QString::fromLatin1(backend)).arg(rows).arg(rows / 10)),
                  mem, 1.10, "MB");

    // A shop of 1,000,000 trades: the memory stays that of 200,000 (the small home grown to
    // 200,000 and the big one to 1,000,000, one list of each a round).
    auto grow = [](Home &home, int from, int to) {
        {
            QSqlDatabase db = home.open(QStringLiteral("fill"));
            const QString failed = bench::FillTrades(db, home.settings.database.kind == QStringLiteral("MariaDB"), to - from, from + 1);
            bench::Require(failed.isEmpty(), qPrintable(failed));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    };
    // After both calls the small home holds `rows` trades (200,000) and the big home holds
    // 1,000,000, so the next comparison is 1,000,000 rows against 200,000.
    grow(small, rows / 10, rows);
    grow(big, rows, 1000000);
    bench::Samples million;
    for (int r = 0; r < 2; ++r) {
        const Run a = spawn({kHost, QStringLiteral("--home"), big.path(), QStringLiteral("list"), QStringLiteral("--csv")}, oursOut);
        // Only the 1,000,000-row output is line-checked; the second run reuses the same file and
        // is checked only for its exit status.
        bench::Require(a.status == 0 && lineCount(oursOut) == 1000000 + 1, "list --csv printed 1,000,000 rows");
        const Run b = spawn({kHost, QStringLiteral("--home"), small.path(), QStringLiteral("list"), QStringLiteral("--csv")}, oursOut);
        bench::Require(b.status == 0, "list --csv ran");
        million.ours.push_back(double(a.maxRssKb) / 1024);
        million.base.push_back(double(b.maxRssKb) / 1024);
    }
    bench::Report(qPrintable(QStringLiteral("list --csv peak memory, %1 (1,000,000 rows: %2 rows)").arg(QString::fromLatin1(backend)).arg(rows)),
                  million, 1.10, "MB");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the round count, at least 1 and 5 by default. Every later argument
    // names a part, and when none is named every part runs.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QStringList parts;
    for (int i = 2; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    auto wanted = [&parts](const char *part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    QTemporaryDir work;
    // The big home holds `listed` trades and the small one a tenth, 20,000.
    const int listed = 200000;

    // list --csv on SQLite, then on MariaDB when a server is named.
    if (wanted("sqlite")) {
        Home big, small;
        prepareHome(big, listed);
        prepareHome(small, listed / 10);
        listBench("SQLite", big, small, listed, rounds, work.path());
    }
    // A port of 0, meaning the variable is unset or not a number, or a password file that cannot
    // be opened skips MariaDB.
    const int port = qEnvironmentVariableIntValue("VUZIV_TEST_MARIADB_PORT");
    QFile pw(qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"));
    if (!wanted("mariadb")) {
    } else if (port && pw.open(QIODevice::ReadOnly)) {
        const QString password = QString::fromUtf8(pw.readAll()).trimmed();
        Home big, small;
        makeMariaDb(big, port, password);
        makeMariaDb(small, port, password);
        // Drop is declared after big and small, so it is destroyed first and drops both databases
        // while the Homes it references still exist.
        struct Drop {
            Home &a, &b;
            int port;
            QString password;
            ~Drop()
            {
                dropMariaDb(a, port, password);
                dropMariaDb(b, port, password);
            }
        } drop{big, small, port, password};
        prepareHome(big, listed);
        prepareHome(small, listed / 10);
        listBench("MariaDB", big, small, listed, rounds, work.path());
    } else {
        std::printf("list --csv on MariaDB: skipped (no server named)\n");
    }

    if (!wanted("download"))
        return 0;
    // A download of 10,000 trades, end to end, into a fresh home each round.
    constexpr int kTrades = 10000;
    Json trades = Json::array();
    const QDateTime now = QDateTime::currentDateTime();
    // Trade i is dated 60·(i + 1) seconds before now: i = 0 is one minute old and i = 9,999 about
    // 6.9 days old.
    for (int i = 0; i < kTrades; ++i)
        trades.push_back(testing_orders::MakeTrade(testing_orders::kTidBase + unsigned(i), i,
                                                   now.addSecs(-60 - i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
    QTemporaryDir shopDir;
    // WriteShop writes the file of trades that the server serves.
    const QString shopFile = testing_orders::WriteShop(shopDir, trades);
    QFile token(shopDir.filePath(QStringLiteral("token")));
    bench::Require(token.open(QIODevice::WriteOnly) && token.write(testing_orders::kToken) > 0, "write the token");
    token.close();
    testing_taobao::FakeTaobaoServer server(testing_taobao::FakeTaobaoServer::Config{&testing_orders::SharedCA(), shopFile, {}, true});
    std::vector<double> download;
    // At most 3 rounds, each into a new Home with freshly saved settings, so every trade is new to
    // the host each time.
    for (int r = 0; r < std::min(rounds, 3); ++r) {
        Home home;
        bench::Require(home.settings.save(QDir(home.path()).filePath(QStringLiteral("corv.ini"))), "write the settings");
        const QString out = QDir(work.path()).filePath(QStringLiteral("download.txt"));
        const Run run = spawn({kHost, QStringLiteral("--home"), home.path(), QStringLiteral("download"), QStringLiteral("--token-file"),
                               token.fileName(), QStringLiteral("--rest-endpoint"), server.restEndpoint(), QStringLiteral("--ca-bundle"),
                               testing_orders::SharedCA().caFile()},
                              out);
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        const QString said = QString::fromUtf8(f.readAll());
        // The output must begin with two lines, each carrying kTrades: trades downloaded and
        // trades newly added. Fewer new trades would mean the home was not fresh or pages were
        // lost.
        bench::Require(run.status == 0 && said.startsWith(QStringLiteral("下载订单%1条\n新增订单%1条").arg(kTrades)),
                       "the download stored every trade");
        download.push_back(run.ms);
    }
    bench::ReportAbsolute("download: 10,000 trades end to end (stand-in, HTTPS)", download, 5000);
    return 0;
}
