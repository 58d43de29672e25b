// Cost of the posting engine next to the same statements sent raw through the MariaDB driver:
// a 200-line sale-out bill posted through PostBill and rolled back, against the statements that
// posting ran, replayed in one transaction and rolled back, the two alternating over rounds;
// then small sale-outs posted and committed one after the other, as bills per second.
//
//   bills_bench [PORT PASSWORD-FILE]   (default: VUZIV_TEST_MARIADB_PORT and _PASSWORD_FILE)
#include "bills/BillSql.h"
#include "bills/cvUpdateData.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchCommon.h"

#include <cstdio>
#include <functional>

namespace {
// Also the number of products and stock balances seeded, so the big bill's lines cover products 1
// to 200.
constexpr int kLines = 200;
constexpr int kRounds = 20;
constexpr int kSmallBills = 200;

double timeIt(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void must(db::TUniConnection &c, const QString &sql) { c.ExecDirect(sql); }

// A bill of the given lines over products 1..lines, in storehouse 1, for client 1.
void makeBill(db::TUniConnection &c, int id, int lines)
{
    // FTypeID 3004 is the type PostBill is called with below; FAmount is lines × 10 because each
    // line is 2 at price 5, so a 200-line bill totals 2000.
    must(c, QStringLiteral("insert into t_saleoutform(FID,FTypeID,FBillNo,FBillDate,FClientID,FStorehouseID,FAmount,FReceiveAmount,FCashID)"
                           " values(%1,3004,'CHD%1','2024-03-15',1,1,%2,%2,1)").arg(id).arg(lines * 10));
    QStringList rows;
    for (int i = 1; i <= lines; ++i)
        rows << QStringLiteral("(%1,%2,1,2,5,10)").arg(id).arg(i);
    // All lines go in one multi-row insert.
    must(c, QStringLiteral("insert into t_saleoutlist(FFormID,FProductID,FUnitID,FNumber,FPrice,FAmount) values ") + rows.join(QLatin1Char(',')));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Both arguments must be given (args[0] is the program) to override the environment; an
    // unparsable or unset port reads as 0 and ends in the usage message.
    const int port = args.size() > 2 ? args[1].toInt() : qEnvironmentVariable("VUZIV_TEST_MARIADB_PORT").toInt();
    QFile pw(args.size() > 2 ? args[2] : qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"));
    if (port == 0 || !pw.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "usage: bills_bench PORT PASSWORD-FILE (a MariaDB server: tools/mariadb-server.sh)\n");
        return 2;
    }
    // Trimmed so a trailing newline in the file is not taken as part of the password.
    const QString password = QString::fromUtf8(pw.readAll()).trimmed();
    // The process id makes the database name unique, so runs sharing one server do not collide.
    const QString dbName = QStringLiteral("vuz_bench_%1").arg(QCoreApplication::applicationPid());
    {
        // The "admin" connection stays registered after this block; the end of main looks it up
        // again to drop the database.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), QStringLiteral("admin"));
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(port);
        admin.setUserName(QStringLiteral("vuziv"));
        admin.setPassword(password);
        if (!admin.open() || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ") + dbName + QStringLiteral(" CHARACTER SET utf8mb4"))) {
            std::fprintf(stderr, "cannot create the database: %s\n", admin.lastError().text().toUtf8().constData());
            return 1;
        }
    }
    QTemporaryDir home;
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.HomeDir = home.path();
    host::SetDMBase(&dm);
    db::ConnectionParams p;
    p.kind = QStringLiteral("QMARIADB");
    p.port = port;
    p.user = QStringLiteral("vuziv");
    p.password = password;
    p.database = dbName;
    db::TUniConnection &c = *dm.UniConnection1;
    // Built after DBType is set, since the desk carries that value.
    const TDesk desk{c, dm.DBType, dm.UserID};
    c.Open(p);
    db::ApplySchema(c);

    // Client 1, cash account 1 and units 1 and 2 are the ids makeBill's rows refer to.
    must(c, QStringLiteral("insert into t_comclient(FID,FName,Ftype) values(1,'客户',1)"));
    must(c, QStringLiteral("insert into t_comCash(FID,FName,FBalance) values(1,'现金',0)"));
    must(c, QStringLiteral("insert into t_comUnit(FID,FName) values(1,'个'),(2,'箱')"));
    QStringList products, units, balances;
    for (int i = 1; i <= kLines; ++i) {
        products << QStringLiteral("(%1,'商品%1',1000)").arg(i);
        // Each product gets two units, unit 1 with ratio 1 and unit 2 with ratio 12.
        units << QStringLiteral("(%1,1,1,1),(%1,2,2,12)").arg(i);
        // Storehouse 1 holds 1000 of each product; the committed small bills take 200 × 2 = 400 of
        // products 1 to 3, so stock does not run out.
        balances << QStringLiteral("(1,%1,1000)").arg(i);
    }
    must(c, QStringLiteral("insert into t_comProducts(FID,FName,FCurStock) values ") + products.join(QLatin1Char(',')));
    must(c, QStringLiteral("insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values ") + units.join(QLatin1Char(',')));
    must(c, QStringLiteral("insert into t_Balance(FStorehouseID,FProductID,FNumber) values ") + balances.join(QLatin1Char(',')));
    makeBill(c, 1, kLines);

    // The statements one posting runs, as the raw side's work.
    QStringList statements;
    {
        db::TransactionGuard tx(c);
        // The trace collects the statements run while it is alive; the rollback leaves bill 1
        // unposted for the timed rounds.
        bills::StatementTrace trace;
        if (!PostBill(desk, 3004, 1, QStringLiteral("t_saleoutform")).ok)
            std::abort();
        statements = trace.statements();
        tx.Rollback();
    }
    QSqlDatabase &raw = c.Database();
    const bench::Samples s = bench::Interleave(
        kRounds,
        [&] {
            db::TransactionGuard tx(c);
            bench::Require(PostBill(desk, 3004, 1, QStringLiteral("t_saleoutform")).ok, "PostBill");
            // Rolling back returns bill 1 to its unposted state, so every round posts the same
            // bill.
            tx.Rollback();
        },
        [&] {
            // The raw side uses the same driver connection underneath c, in its own transaction.
            raw.transaction();
            for (const QString &sql : statements) {
                QSqlQuery q(raw);
                bench::Require(q.exec(sql), "raw statement");
                // Result rows of selects are stepped through, since posting reads them too.
                while (q.isSelect() && q.next()) {
                }
            }
            raw.rollback();
        });
    std::printf("post a %d-line sale-out: %lld statements\n", kLines, static_cast<long long>(statements.size()));
    // Met when the ours minimum is at most 1.15 times the raw minimum.
    bench::Report("posting: a 200-line sale-out (raw statements)", s, 1.15);

    // Small bills of three lines, each posted and committed on its own.
    for (int i = 0; i < kSmallBills; ++i)
        makeBill(c, 100 + i, 3);
    const double ms = timeIt([&] {
        for (int i = 0; i < kSmallBills; ++i) {
            db::TransactionGuard tx(c);
            if (!PostBill(desk, 3004, 100 + i, QStringLiteral("t_saleoutform")).ok)
                std::abort();
            // Each bill is committed on its own, so the time includes one commit per bill.
            tx.Commit();
        }
    });
    // Bills per second is 1000 × bills / ms; for example 200 bills in 400 ms gives 500.
    std::printf("post and commit %d three-line sale-outs       %8.1f ms   %.0f bills per second\n", kSmallBills, ms, kSmallBills * 1000.0 / ms);

    c.Close();
    // Runs on the admin connection, after c is closed.
    QSqlQuery(QSqlDatabase::database(QStringLiteral("admin"))).exec(QStringLiteral("DROP DATABASE ") + dbName);
    return 0;
}
