// One desk of the print-run concurrency test: 100 print runs of its own orders, each recorded
// against a shared MariaDB database, starting at an agreed moment so that two desks overlap.
//
//   express_worker PORT PASSWORD-FILE DATABASE HOME DESK START [numbers|same]
//
// PORT "sqlite": DATABASE is the test's SQLite file.
//
// Run i prints the orders D<desk>-<i>-1..3, the first carrying the number 7<desk><i*10>, the
// others numbered after it by the run. Each run answers one line: "ok <from> <to>" (the run's
// start and end, ms since the epoch), or "not recorded <from> <to>" / "error refused" /
// "error <text>" (a run's message goes to stderr); the last line is
// "retries <n>" (lock conflicts the guarded units ran again).
//
// With "numbers" the desk types waybill numbers instead: save i puts the number N<i> on its own
// order W<desk>-<i> (the other desk puts the same number on its order at the same time) and
// answers "saved <from> <to>", "asked <from> <to>" (the number was found on another order: the
// question, not answered), or "other <status> <text>".
//
// With "same" both desks print the SAME orders, beginning run i at about one moment (every
// 150 ms from the start, the second desk up to 80 ms later): run i prints S<i>-1..3 as the list shows them
// (the numbers the orders hold; a first order without one gets the desk's own first number
// 7<desk><i*10>, the others numbered after it), the report window taking 10..60 ms. Each run
// answers "ok <i> <n1>,<n2>,<n3>" (the numbers on the paper), "busy <i> <tids>" (another desk is
// printing them: the tids the message names), "changed <i>" (a number was recorded meanwhile),
// "not recorded <i>" or "error <i> <text>".
#include "../support/WorkerDb.h"
#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"
#include "express/WaybillNo.h"

#include "platform/db/Retry.h"
#include "platform/host/DataModuleBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QHash>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 && !(args.size() == 8 && (args[7] == QLatin1String("numbers") || args[7] == QLatin1String("same")))) {
        std::fprintf(stderr, "usage: express_worker PORT PASSWORD-FILE DATABASE HOME DESK START [numbers|same]\n");
        return 2;
    }
    host::TcvDMBase dm;
    dm.DBType = args[1] == QLatin1String("sqlite") ? 1 : 3;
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
    const qint64 started = testing_support::WaitForStart(args[6]);

    if (args.size() == 8 && args[7] == QLatin1String("same")) {
        QString paper;
        TPrintRunHooks hooks;
        hooks.showReport = [&paper](int, const QString &, const QString &data) {
            paper = data;
            QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(10, 61)));
            return true;
        };
        for (int i = 0; i < 50; ++i) {
            // Both desks begin run i at about the same moment, one run every 150 ms, the second
            // desk up to 80 ms later: some runs meet, others follow the first desk's.
            const int lag = desk == QLatin1String("2") ? QRandomGenerator::global()->bounded(81) : 0;
            while (QDateTime::currentMSecsSinceEpoch() < started + i * 150 + lag)
                QThread::msleep(1);
            const QString prefix = QStringLiteral("S%1-").arg(i);
            // The list as the desk shows it when the run starts.
            QHash<QString, QString> shown;
            db::TUniQuery q(dm.UniConnection1);
            q.SetSQL(QStringLiteral("select tid,FExpress_No from t_taoorderform where tid like ") + db::QuotedStr(prefix + u'%'));
            q.Open();
            for (q.First(); !q.Eof(); q.Next())
                shown.insert(q.Fields(0).AsString(), q.Fields(1).AsString().trimmed());
            TPrintRunRequest r;
            r.mode = 1;
            for (int k = 1; k <= 3; ++k)
                r.rows << TPrintRunRow{prefix + QString::number(k), QString(), shown.value(prefix + QString::number(k))};
            if (r.rows[0].number.isEmpty())
                r.rows[0].number = QStringLiteral("7%1%2").arg(desk).arg(i * 10, 5, 10, QLatin1Char('0'));
            r.pickerText = QStringLiteral("中通快递");
            r.companies = {QStringLiteral("中通快递")};
            r.sender = {QStringLiteral("张三"), QStringLiteral("小店"), QStringLiteral("杭州市某路"), QString(), QStringLiteral("0571-2"), QString()};
            paper.clear();
            try {
                const TPrintRunResult result = PrintExpressRun(TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, r, hooks);
                if (result.recorded) {
                    QStringList numbers;
                    for (const QString &record : paper.split(kPrintRecordEnd, Qt::SkipEmptyParts))
                        numbers << record.section(PrintItem(kWaybillNoItem, QString()), 1).section(kPrintItemSeparator, 0, 0);
                    std::printf("ok %d %s\n", i, numbers.join(u',').toUtf8().constData());
                } else if (result.outcome.text.contains(QStringLiteral("其他电脑上打印"))) {
                    QStringList named;
                    for (const QString &line : result.outcome.text.split(u'\n').mid(1))
                        named << line.section(QStringLiteral("（"), 0, 0);
                    std::printf("busy %d %s\n", i, named.join(u',').toUtf8().constData());
                } else if (result.outcome.text.contains(QStringLiteral("刷新列表"))) {
                    std::printf("changed %d\n", i);
                } else {
                    std::printf("not recorded %d %s\n", i, result.outcome.text.toUtf8().constData());
                }
            } catch (const std::exception &e) {
                std::printf("error %d %s\n", i, e.what());
            }
        }
        std::printf("retries %lld\n", db::GuardedRetries());
        return 0;
    }

    if (args.size() == 8) {
        for (int i = 0; i < 100; ++i) {
            // Both desks save number i at the same moment, one every 20 ms.
            while (QDateTime::currentMSecsSinceEpoch() < started + i * 20)
                QThread::msleep(1);
            const QString tid = QStringLiteral("W%1-%2").arg(desk).arg(i);
            db::TUniQuery q(dm.UniConnection1);
            q.SetSQL(QStringLiteral("select FID from t_taoorderform where tid=") + db::QuotedStr(tid));
            q.Open();
            const qint64 from = QDateTime::currentMSecsSinceEpoch();
            const TOutcome o = SaveOrderWaybillNo(*dm.UniConnection1, q.Fields(0).AsInteger(), tid, QStringLiteral("中通快递"), QString(),
                                                  QStringLiteral("N%1").arg(i));
            const qint64 to = QDateTime::currentMSecsSinceEpoch();
            if (o.done())
                std::printf("saved %lld %lld\n", from, to);
            else if (o.asks())
                std::printf("asked %lld %lld\n", from, to);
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
        const qint64 from = QDateTime::currentMSecsSinceEpoch();
        try {
            const TPrintRunResult result = PrintExpressRun(TDesk{*dm.UniConnection1, dm.DBType, dm.UserID}, r, hooks);
            if (!result.outcome.text.isEmpty())
                std::fprintf(stderr, "message: %s\n", result.outcome.text.toUtf8().constData());
            if (result.outcome.status == TOutcome::Status::Refused)
                std::printf("error refused\n");
            else
                std::printf("%s %lld %lld\n", result.recorded ? "ok" : "not recorded", from, QDateTime::currentMSecsSinceEpoch());
        } catch (const std::exception &e) {
            std::printf("error %s\n", e.what());
        }
    }
    std::printf("retries %lld\n", db::GuardedRetries());
    return 0;
}
