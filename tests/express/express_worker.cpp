// One desk of the print-run concurrency test: 100 print runs of its own orders, each recorded
// against a shared MariaDB database, starting at an agreed moment so that two desks overlap.
//
//   express_worker PORT PASSWORD-FILE DATABASE HOME DESK START [numbers]
//
// Run i prints the orders D<desk>-<i>-1..3, the first carrying the number 7<desk><i*10>, the
// others numbered after it by the run. Each run answers one line: "ok", or "not recorded" /
// "error refused" / "error <text>" (a run's message goes to stderr); the last line is
// "retries <n>" (lock conflicts the guarded units ran again).
//
// With "numbers" the desk types waybill numbers instead: save i puts the number N<i> on its own
// order W<desk>-<i> (the other desk puts the same number on its order at the same time) and
// answers "saved", "asked" (the number was found on another order: the question, not answered),
// or "other <status> <text>".
#include "../support/WorkerDb.h"
#include "express/PrintRun.h"
#include "express/WaybillNo.h"

#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 && !(args.size() == 8 && args[7] == QLatin1String("numbers"))) {
        std::fprintf(stderr, "usage: express_worker PORT PASSWORD-FILE DATABASE HOME DESK START [numbers]\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.UserID = 7;
    dm.HomeDir = args[4];
    host::SetDMBase(&dm);
    const db::ConnectionParams p = testing_support::WorkerConnection(args[1], args[2], args[3]);
    try {
        dm.UniConnection1->Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QString desk = args[5];
    testing_support::WaitForStart(args[6]);

    if (args.size() == 8) {
        for (int i = 0; i < 100; ++i) {
            const QString tid = QStringLiteral("W%1-%2").arg(desk).arg(i);
            db::TUniQuery q(dm.UniConnection1);
            q.SetSQL(QStringLiteral("select FID from t_taoorderform where tid=") + db::QuotedStr(tid));
            q.Open();
            const TOutcome o = SaveOrderWaybillNo(*dm.UniConnection1, q.Fields(0).AsInteger(), tid, QStringLiteral("中通快递"), QString(),
                                                  QStringLiteral("N%1").arg(i));
            if (o.done())
                std::printf("saved\n");
            else if (o.asks())
                std::printf("asked\n");
            else
                std::printf("other %d %s\n", int(o.status), o.text.toUtf8().constData());
        }
        std::printf("retries %lld\n", db::GuardedRetries());
        return 0;
    }

    TPrintRunHooks hooks;
    hooks.showReport = [](int, const QString &, const QString &) { return true; };
    for (int i = 0; i < 100; ++i) {
        const QString order = QStringLiteral("D%1-%2-").arg(desk).arg(i);
        TPrintRunRequest r;
        r.mode = 1;
        r.rows = {{order + u'1', QString(), QStringLiteral("7%1%2").arg(desk).arg(i * 10, 5, 10, QLatin1Char('0'))},
                  {order + u'2', QString(), QString()},
                  {order + u'3', QString(), QString()}};
        r.pickerText = QStringLiteral("中通快递");
        r.companies = {QStringLiteral("中通快递")};
        r.sender = {QStringLiteral("张三"), QStringLiteral("小店"), QStringLiteral("杭州市某路"), QString(), QStringLiteral("0571-2"), QString()};
        try {
            const TPrintRunResult result = PrintExpressRun(TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, r, hooks);
            if (!result.outcome.text.isEmpty())
                std::fprintf(stderr, "message: %s\n", result.outcome.text.toUtf8().constData());
            if (result.outcome.status == TOutcome::Status::Refused)
                std::printf("error refused\n");
            else
                std::printf("%s\n", result.recorded ? "ok" : "not recorded");
        } catch (const std::exception &e) {
            std::printf("error %s\n", e.what());
        }
    }
    std::printf("retries %lld\n", db::GuardedRetries());
    return 0;
}
