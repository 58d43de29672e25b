// One desk of the print-run concurrency test: 100 print runs of its own orders, each recorded
// against a shared MariaDB database, starting at an agreed moment so that two desks overlap.
//
//   express_worker PORT PASSWORD-FILE DATABASE HOME DESK START
//
// Run i prints the orders D<desk>-<i>-1..3, the first carrying the number 7<desk><i*10>, the
// others numbered after it by the run. Each run answers one line: "ok", or "not recorded" /
// "error <text>"; the last line is "retries <n>" (lock conflicts the guarded units ran again).
#include "../support/WorkerDb.h"
#include "express/PrintRun.h"

#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: express_worker PORT PASSWORD-FILE DATABASE HOME DESK START\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = 3;
    dm.UserID = 7;
    dm.HomeDir = args[4];
    host::SetDMBase(&dm);
    ui::ScopedDialogs dialogs;   // a desk without a screen: every message is recorded
    const db::ConnectionParams p = testing_support::WorkerConnection(args[1], args[2], args[3]);
    try {
        dm.UniConnection1->Open(p);
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QString desk = args[5];
    testing_support::WaitForStart(args[6]);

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
            const TPrintRunResult result = PrintExpressRun(r, hooks);
            std::printf("%s\n", result.recorded ? "ok" : "not recorded");
        } catch (const ui::Abort &) {
            std::printf("error stopped\n");
        } catch (const std::exception &e) {
            std::printf("error %s\n", e.what());
        }
    }
    for (const ui::ScriptedDialogs::Seen &s : dialogs->seen())
        std::fprintf(stderr, "message: %s\n", s.text.toUtf8().constData());
    std::printf("retries %lld\n", db::GuardedRetries());
    return 0;
}
