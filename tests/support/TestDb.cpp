#include "tests/support/TestDb.h"

#include "platform/db/Schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace testing_support {

namespace {
bool mariaExpected() { return qEnvironmentVariable("VUZIV_TEST_MARIADB") == QLatin1String("required"); }
bool mariaConfigured() { return !qEnvironmentVariable("VUZIV_TEST_MARIADB_PORT").isEmpty(); }

db::ConnectionParams mariaParams(const QString &database)
{
    db::ConnectionParams p;
    p.kind = QStringLiteral("QMARIADB");
    p.host = QStringLiteral("127.0.0.1");
    p.port = qEnvironmentVariable("VUZIV_TEST_MARIADB_PORT").toInt();
    p.user = qEnvironmentVariableIsSet("VUZIV_TEST_MARIADB_USER") ? qEnvironmentVariable("VUZIV_TEST_MARIADB_USER")
                                                                    : QStringLiteral("vuziv");
    const QString pwFile = qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE");
    QFile f(pwFile);
    if (!pwFile.isEmpty() && f.open(QIODevice::ReadOnly))
        p.password = QString::fromUtf8(f.readAll()).trimmed();
    p.database = database;
    return p;
}

// Runs an administrative statement on a connection without a default schema.
bool adminExec(const QString &sql, QString *why)
{
    const QString name = QStringLiteral("vuz_test_admin");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), name);
        const db::ConnectionParams p = mariaParams(QString());
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setUserName(p.user);
        db.setPassword(p.password);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
        if (!db.open()) {
            if (why)
                *why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && why)
                *why = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
} // namespace

std::vector<std::string> Backends()
{
    // Always both: without a server the MariaDB cases are listed as skipped, with the reason.
    return {"sqlite", "mariadb"};
}

std::string BackendName(const ::testing::TestParamInfo<std::string> &info) { return info.param; }

FreshDatabase::~FreshDatabase()
{
    if (!dropName.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + dropName, nullptr);
}

std::unique_ptr<FreshDatabase> MakeDatabase(const std::string &backend, const QString &dir, QString *why)
{
    auto fresh = std::make_unique<FreshDatabase>();
    if (backend == "sqlite") {
        fresh->params.kind = QStringLiteral("QSQLITE");
        fresh->params.database = dir + QStringLiteral("/test.db");
        return fresh;
    }
    static QAtomicInt counter;
    const QString name = QStringLiteral("vuz_t%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    if (!mariaConfigured()) {
        *why = QStringLiteral("no MariaDB server configured (VUZIV_TEST_MARIADB_PORT)");
        return nullptr;
    }
    if (!adminExec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" CHARACTER SET utf8mb4"), why))
        return nullptr;
    fresh->dropName = name;
    fresh->params = mariaParams(name);
    return fresh;
}

void HostFixture::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    QString why;
    m_db = MakeDatabase(GetParam(), m_home.path(), &why);
    if (!m_db) {
        if (mariaExpected())
            FAIL() << "MariaDB expected but not reachable: " << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    m_dm = std::make_unique<host::TcvDMBase>();
    m_dm->HomeDir = m_home.path();
    m_dm->DBType = isSQLite() ? 1 : 3;
    m_dm->UserID = 7;
    m_dm->UserName = QStringLiteral("测试员");
    m_dm->HostName = QStringLiteral("till-1");
    m_dm->IPAddr = QStringLiteral("192.0.2.7");
    host::SetDMBase(m_dm.get());
    m_dm->UniConnection1->Open(m_db->params);
    db::ApplySchema(*m_dm->UniConnection1);
    m_dialogs = std::make_shared<ui::ScriptedDialogs>();
    m_previousDialogs = ui::installDialogs(m_dialogs);
}

void HostFixture::TearDown()
{
    if (m_previousDialogs)
        ui::installDialogs(m_previousDialogs);
    if (m_dialogs) {
        EXPECT_TRUE(m_dialogs->unexpected().isEmpty()) << m_dialogs->unexpected().join(QStringLiteral(" | ")).toStdString();
    }
    host::SetDMBase(nullptr);
    m_dm.reset();
    m_db.reset();
}

void HostFixture::exec(const QString &sql)
{
    ASSERT_NO_THROW(conn().ExecDirect(sql)) << sql.toStdString();
}

} // namespace testing_support
