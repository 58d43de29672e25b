// One desk of the several-desks test: makes sale-out bills from orders, or creates base records,
// against a shared MariaDB database, starting at an agreed moment so that two desks overlap.
//
//   saleout_worker saleout|base PORT PASSWORD-FILE DATABASE DESK START
//
// saleout: 100 attempts, attempt i on buyer i % 25 (trades "B<buyer>-1" to "-4"), desk 1 selecting
// trades k, k+1 and desk 2 trades k+1, k+2 of the four (k = i / 25), so that the desks race for the
// same trades. One line per attempt: "made BILLNO", "refused TEXT" or "failed TEXT", then its span
// on the buyer ("span buyer<b> FROM TO", tests/support/Overlap.h).
// base: 40 units of work, each finding or creating client, salesman, product and unit of one
// name; one line "NAME CLIENT EMPLOYEE PRODUCT UNIT" (ids) each, then its span ("span name<i> ..").
// Both end with "retries N": how often a unit of work lost a lock and was run again.
#include "../support/Overlap.h"
#include "../support/WorkerDb.h"
#include "bills/BaseItems.h"
#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"
#include "saleout/SaleOutBill.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString buyer(int b) { return QStringLiteral("买家%1").arg(b, 2, 10, QLatin1Char('0')); }
QString trade(int b, int n) { return QStringLiteral("B%1-%2").arg(b, 2, 10, QLatin1Char('0')).arg(n); }

void saleOuts(const TDesk &at, int desk)
{
    for (int i = 0; i < 100; ++i) {
        const int b = i % 25;
        const int k = i / 25 + (desk == 2 ? 1 : 0);
        TSaleOutSource source;
        for (int n : {k % 4 + 1, (k + 1) % 4 + 1})
            source.rows.push_back({trade(b, n), buyer(b), QStringLiteral("中通快递")});
        source.focusedTid = source.rows[0].tid;
        source.focusedBuyer = buyer(b);
        source.focusedExpress = QStringLiteral("中通快递");
        const qint64 from = testing_support::SharedClockMicros();
        const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(at, source);
        const qint64 to = testing_support::SharedClockMicros();
        const TSaleOutBill &bill = made.value;
        const QString told = QString(made.outcome.text).replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        if (bill.Made())
            print(QStringLiteral("made ") + bill.billNo);
        else if (told.contains(QStringLiteral("已生成出货单")))
            print(QStringLiteral("refused ") + told);
        else
            print(QStringLiteral("failed ") + told);
        print(QString::fromUtf8(testing_support::SpanLine(QStringLiteral("buyer%1").arg(b), from, to)));
    }
}

void baseRecords(const TDesk &desk)
{
    db::TUniConnection &conn = desk.conn;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("名%1").arg(i);
        QString client, employee;
        int product = 0, unit = 0;
        const qint64 from = testing_support::SharedClockMicros();
        try {
            db::RunGuarded(conn, [&] {
                client = LookupOrCreateByName(desk, BaseKind_Client, name);
                employee = LookupOrCreateByName(desk, BaseKind_Employee, name);
                FindOrCreateProduct(desk, QStringLiteral("N%1").arg(i), name, QStringLiteral("单位%1").arg(i % 5), product, unit);
            });
            print(QStringLiteral("%1 %2 %3 %4 %5").arg(name, client, employee).arg(product).arg(unit));
        } catch (const std::exception &e) {
            print(QStringLiteral("failed ") + QString::fromUtf8(e.what()));
        }
        print(QString::fromUtf8(testing_support::SpanLine(QStringLiteral("name%1").arg(i), from, testing_support::SharedClockMicros())));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: saleout_worker saleout|base PORT PASSWORD-FILE DATABASE DESK START\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.UserID = args[5].toInt();
    dm.HomeDir = QDir::tempPath();
    host::SetDMBase(&dm);
    const db::ConnectionParams p = testing_support::WorkerConnection(args[2], args[3], args[4]);
    try {
        dm.UniConnection1->Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    testing_support::WaitForStart(args[6]);

    const TDesk desk{*dm.UniConnection1, dm.DBType, dm.UserID};
    if (args[1] == QLatin1String("saleout"))
        saleOuts(desk, args[5].toInt());
    else
        baseRecords(desk);
    print(QStringLiteral("retries %1").arg(db::GuardedRetries()));
    host::SetDMBase(nullptr);
    return 0;
}
