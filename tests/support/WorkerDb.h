#pragma once
// The connection of a desk process in the two-desk tests: the private MariaDB server of the
// test run, reached with the test user, the password read from its file, and the test's database.

#include "platform/db/UniQuery.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QThread>

#include <cstdio>

namespace testing_support {

inline db::ConnectionParams WorkerConnection(const QString &port, const QString &passwordFile, const QString &database)
{
    db::ConnectionParams p;
    p.kind = QStringLiteral("QMARIADB");
    p.port = port.toInt();
    p.user = QStringLiteral("vuziv");
    QFile pw(passwordFile);
    if (pw.open(QIODevice::ReadOnly))
        p.password = QString::fromUtf8(pw.readAll()).trimmed();
    p.database = database;
    return p;
}

// Waits for the moment the desks start together. START is "stdin": the desk says "ready" on its
// standard output and waits for a line on its standard input, which the test writes once every
// desk is ready (tests/support/Desks.h); or a time in milliseconds since the epoch.
inline void WaitForStart(const QString &start)
{
    if (start == QLatin1String("stdin")) {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            std::fputs("no start signal: the test has gone\n", stderr);
        return;
    }
    const qint64 at = start.toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < at)
        QThread::msleep(1);
}

} // namespace testing_support
