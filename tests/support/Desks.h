#pragma once
// Starting the desk processes of a two-desk test together: each was started with "stdin" as its
// start; once every desk has said "ready" (it is connected), all of them are told to go, so they
// begin within a moment of each other without waiting out a fixed delay.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>

#include <initializer_list>

namespace testing_support {

// False when a desk did not say "ready" (it failed before, or took longer than timeoutMs).
inline bool StartTogether(std::initializer_list<QProcess *> desks, int timeoutMs = 60000)
{
    for (QProcess *p : desks) {
        QElapsedTimer t;
        t.start();
        while (!p->canReadLine() && t.elapsed() < timeoutMs && p->waitForReadyRead(int(timeoutMs - t.elapsed()))) {
        }
        if (!p->canReadLine() || p->readLine().trimmed() != QByteArray("ready"))
            return false;
    }
    for (QProcess *p : desks)
        p->write("go\n");
    for (QProcess *p : desks)
        p->waitForBytesWritten(timeoutMs);
    return true;
}

// The time a desk spent inside one unit of work (ms since the epoch, from before it began to
// after it ended). Desks print theirs beside their answers.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
};

// How many spans of one desk overlap a span of the other: both desks inside their unit at once.
// A race test that finds none did not race and must fail.
inline int Overlapping(const QList<Span> &a, const QList<Span> &b)
{
    int n = 0;
    for (const Span &x : a)
        for (const Span &y : b)
            if (x.from < y.to && y.from < x.to) {
                ++n;
                break;
            }
    return n;
}

} // namespace testing_support
