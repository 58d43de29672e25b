#pragma once
// Starting the desk processes of a two-desk test together: each was started with "stdin" as its
// start; once every desk has said "ready" (it is connected), all of them are told to go, so they
// begin within a moment of each other without waiting out a fixed delay.

#include <QByteArray>
#include <QElapsedTimer>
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

} // namespace testing_support
