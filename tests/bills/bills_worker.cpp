// One workstation of the concurrency test: numbers bills or posts sale-outs against a shared
// MariaDB database, starting at an agreed moment so that two of them overlap.
//
//   bills_worker numbers|post|once PORT PASSWORD-FILE DATABASE QUANTITY START
//
// numbers: takes 100 sale-out numbers and ids ("number id from to" lines, from/to the unit's
// start and end in ms since the epoch); post: makes and posts 100
// sale-outs of QUANTITY pieces of product 50 (their ids); once: posts sale-out QUANTITY (its
// step code). Standard error ends with "retries N": the units of work run again after a lock
// conflict.
#include "../support/WorkerDb.h"
#include "bills/BillSql.h"
#include "bills/cvUpdateData.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: bills_worker numbers|post|once PORT PASSWORD-FILE DATABASE QUANTITY START\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.UserID = 7;
    dm.HomeDir = QDir::tempPath();
    host::SetDMBase(&dm);
    const db::ConnectionParams p = testing_support::WorkerConnection(args[2], args[3], args[4]);
    const int quantity = args[5].toInt();
    try {
        dm.UniConnection1->Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    testing_support::WaitForStart(args[6]);

    // The desk runs each bill as the product runs a unit of work: db::RunGuarded runs it again when
    // it lost a lock to the other desk.
    long long retries = 0;
    const bool once = args[1] == QLatin1String("once");
    const int bills = once ? 1 : 100;
    db::TUniConnection &conn = *dm.UniConnection1;
    const TDesk desk{conn, dm.DBType, dm.UserID};
    for (int i = 0; i < bills; ++i) {
        QString line;
        if (once) {
            // Posting one bill is not tried again: the answer is what this desk got.
            try {
                db::TransactionGuard tx(conn);
                line = QString::number(PostBill(desk, 3004, quantity, QStringLiteral("t_saleoutform")).stepCode);
                // Keep the transaction open long enough that the other desk's posting surely
                // starts before this one commits.
                QThread::msleep(500);
                tx.Commit();
            } catch (const db::DbError &) {
                line = QStringLiteral("failed");
            }
            std::printf("%s\n", line.toUtf8().constData());
            continue;
        }
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        try {
            retries += db::RunGuarded(conn, [&] {
                if (args[1] == QLatin1String("numbers")) {
                    const QString no = TakeBillNo(desk, QStringLiteral("CHD"), QStringLiteral("202403"));
                    const qlonglong id = bills::InsertGetID(desk, QStringLiteral("insert into t_saleoutform(FTypeID,FBillNo) values(3004,%1)").arg(db::QuotedStr(no)));
                    line = no + QLatin1Char(' ') + QString::number(id);   // the unit's span follows
                } else {
                    const qlonglong id = bills::InsertGetID(desk, QStringLiteral(
                        "insert into t_saleoutform(FTypeID,FBillDate,FClientID,FStorehouseID,FAmount) values(3004,'2024-03-15',20,1,%1)").arg(quantity));
                    bills::Exec(desk, QStringLiteral("insert into t_saleoutlist(FFormID,FProductID,FUnitID,FNumber,FPrice,FAmount) values(%1,50,3,%2,1,%2)")
                                    .arg(id).arg(quantity));
                    const TPostResult r = PostBill(desk, 3004, int(id), QStringLiteral("t_saleoutform"));
                    if (!r.ok)
                        throw db::DbError(QStringLiteral("step %1 failed").arg(r.stepCode));
                    line = QString::number(id);
                }
            });
        } catch (const std::exception &e) {
            std::fprintf(stderr, "gave up: %s\n", e.what());
            return 1;
        }
        if (args[1] == QLatin1String("numbers"))
            line += QStringLiteral(" %1 %2").arg(from).arg(QDateTime::currentMSecsSinceEpoch());
        std::printf("%s\n", line.toUtf8().constData());
    }
    // What RunGuarded answered must be what it counted.
    if (retries != db::GuardedRetries()) {
        std::fprintf(stderr, "retries answered %lld, counted %lld\n", retries, db::GuardedRetries());
        return 3;
    }
    std::fprintf(stderr, "retries %lld\n", retries);
    return 0;
}
