#pragma once
// The two-desk tests' harness. Starting the desk processes together: each was started with
// "stdin" as its start; once every desk has said "ready" (it is connected), all of them are told
// the one moment to go at (tests/support/WorkerDb.h's WaitForStart waits for it), so they begin
// at once without waiting out a fixed delay. RunDesks starts, waits and reads them; Overlapping
// (Overlap.h) shows that the desks were inside their units at the same time.

#include "Overlap.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <initializer_list>

namespace testing_support {

// False when a desk did not say "ready" (it failed before, or took longer than timeoutMs).
inline bool StartTogether(const QList<QProcess *> &desks, int timeoutMs = 60000)
{
    for (QProcess *p : desks) {
        QElapsedTimer t;
        t.start();
        while (!p->canReadLine() && t.elapsed() < timeoutMs && p->waitForReadyRead(int(timeoutMs - t.elapsed()))) {
        }
        if (!p->canReadLine() || p->readLine().trimmed() != QByteArray("ready"))
            return false;
    }
    // One moment for all, a little ahead, so that each desk has read its line by then.
    const QByteArray go = "go " + QByteArray::number(QDateTime::currentMSecsSinceEpoch() + 100) + '\n';
    for (QProcess *p : desks)
        p->write(go);
    for (QProcess *p : desks)
        p->waitForBytesWritten(timeoutMs);
    return true;
}

inline bool StartTogether(std::initializer_list<QProcess *> desks, int timeoutMs = 60000)
{
    return StartTogether(QList<QProcess *>(desks), timeoutMs);
}

// What a desk process left behind: its exit code (-1 when it did not finish or never said
// "ready"), its standard output as lines and its standard error.
struct DeskRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

// Starts one desk process per argument list (each given "stdin" as its start), tells them to go
// together once all are ready, waits for all of them and answers what each left behind.
inline QList<DeskRun> RunDesks(const QString &program, const QList<QStringList> &argsOfEach, int timeoutMs = 300000)
{
    std::vector<std::unique_ptr<QProcess>> desks;
    for (const QStringList &args : argsOfEach) {
        desks.push_back(std::make_unique<QProcess>());
        desks.back()->start(program, args);
    }
    QList<QProcess *> all;
    for (auto &p : desks)
        all << p.get();
    const bool started = StartTogether(all, timeoutMs);
    QList<DeskRun> runs;
    for (auto &p : desks) {
        DeskRun r;
        if (started && p->waitForFinished(timeoutMs) && p->exitStatus() == QProcess::NormalExit) {
            r.exitCode = p->exitCode();
        }
        else {
            p->kill();
            p->waitForFinished(5000);
        }
        r.out = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p->readAllStandardError());
        runs << r;
    }
    return runs;
}

} // namespace testing_support
