#pragma once
// The connection of a desk process in the two-desk tests: the private MariaDB server of the
// test run, reached with the test user, the password read from its file, and the test's database;
// with "sqlite" for the port, the test's SQLite file named as the database.

#include "platform/db/UniQuery.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace testing_support {

inline db::ConnectionParams WorkerConnection(const QString &port, const QString &passwordFile, const QString &database)
{
    db::ConnectionParams p;
    if (port == QLatin1String("sqlite")) {   // the test's SQLite file instead
        p.database = database;
        return p;
    }
    p.kind = QStringLiteral("QMARIADB");
    p.port = port.toInt();
    p.user = QStringLiteral("vuziv");
    QFile pw(passwordFile);
    if (pw.open(QIODevice::ReadOnly))
        p.password = QString::fromUtf8(pw.readAll()).trimmed();
    p.database = database;
    return p;
}

// Waits for the moment the desks start together and answers it (ms since the epoch). START is
// "stdin": the desk says "ready" on its standard output and waits for a line on its standard
// input, which the test writes once every desk is ready (tests/support/Desks.h): "go <moment>",
// the same moment for every desk, a little later; or a time in milliseconds since the epoch.
inline qint64 WaitForStart(const QString &start)
{
    qint64 at = start.toLongLong();
    if (start == QLatin1String("stdin")) {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char line[64];
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            std::fputs("no start signal: the test has gone\n", stderr);
        at = QString::fromLatin1(line).section(u' ', 1, 1).trimmed().toLongLong();
    }
    while (QDateTime::currentMSecsSinceEpoch() < at)
        QThread::msleep(1);
    return std::max(at, QDateTime::currentMSecsSinceEpoch());
}

} // namespace testing_support
