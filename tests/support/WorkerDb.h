#pragma once
// The connection of a desk process in the two-desk tests: the private MariaDB server of the
// test run, reached with the test user, the password read from its file, and the test's database.

#include "platform/db/UniQuery.h"

#include <QFile>
#include <QString>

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

} // namespace testing_support
