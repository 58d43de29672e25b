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

// Runs administrative statements in order on one connection without a default schema; stops at
// the first failure.
bool adminBatch(const QStringList &sql, QString *why)
{
    const QString name = QStringLiteral("vuz_test_admin_batch");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), name);
        const db::ConnectionParams p = mariaParams(QString());
        db.setHostName(p.host);
        db.setPort(p.port);
        db.setUserName(p.user);
        db.setPassword(p.password);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
        if (!db.open()) {
            ok = false;
            if (why)
                *why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            for (const QString &s : sql) {
                if (!q.exec(s)) {
                    ok = false;
                    if (why)
                        *why = q.lastError().text() + QStringLiteral(" [") + s + QStringLiteral("]");
                    break;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Runs one administrative statement on a connection without a default schema.
bool adminExec(const QString &sql, QString *why) { return adminBatch({sql}, why); }

// The host schema is applied once per test process to a template database; each test's database
// is a copy of it made on the server (tables with their keys and indexes, then the seeded rows),
// which takes a fraction of applying the description again. The template goes when the process
// ends (ReleaseSchemaTemplate, called by the test entry while the application still runs).
struct SchemaTemplate {
    QString name;
    QStringList tables;        // every table of the template
    QStringList seededTables;  // those holding rows
    QString failure;
};

SchemaTemplate g_template;
bool g_templateMade = false;

SchemaTemplate &schemaTemplate()
{
    SchemaTemplate &tpl = g_template;
    if (g_templateMade)
        return tpl;
    g_templateMade = true;
    const QString name = QStringLiteral("vuz_tpl%1").arg(QCoreApplication::applicationPid());
    if (!adminBatch({QStringLiteral("DROP DATABASE IF EXISTS ") + name, QStringLiteral("CREATE DATABASE ") + name
                     + QStringLiteral(" CHARACTER SET utf8mb4")},
                    &tpl.failure))
        return tpl;
    tpl.name = name;
    try {
        db::TUniConnection c;
        c.Open(mariaParams(name));
        db::ApplySchema(c);
        QSqlQuery q(c.Database());
        if (!q.exec(QStringLiteral("select table_name, table_rows from information_schema.tables where table_schema=")
                    + db::QuotedStr(name) + QStringLiteral(" and table_type='BASE TABLE' order by table_name")))
            throw db::DbError(q.lastError().text());
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        // table_rows is an estimate for InnoDB: ask each table whether it holds anything.
        for (const QString &t : tables) {
            QSqlQuery n(c.Database());
            if (!n.exec(QStringLiteral("select 1 from ") + t + QStringLiteral(" limit 1")))
                throw db::DbError(n.lastError().text());
            if (n.next())
                tpl.seededTables << t;
        }
        tpl.tables = tables;
        c.Close();
    } catch (const std::exception &e) {
        tpl.failure = QString::fromUtf8(e.what());
        tpl.tables.clear();
    }
    return tpl;
}

} // namespace

void ReleaseSchemaTemplate()
{
    if (!g_template.name.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + g_template.name, nullptr);
    g_template = SchemaTemplate();
    g_templateMade = false;
}

std::unique_ptr<FreshDatabase> MakeSchemaDatabase(const std::string &backend, const QString &dir, QString *why, bool *schemaApplied)
{
    *schemaApplied = false;
    std::unique_ptr<FreshDatabase> fresh = MakeDatabase(backend, dir, why);
    if (!fresh || backend == "sqlite")
        return fresh;
    SchemaTemplate &tpl = schemaTemplate();
    if (tpl.tables.isEmpty()) {
        *why = QStringLiteral("the schema template could not be made: ") + tpl.failure;
        return nullptr;
    }
    const QString target = fresh->dropName;
    QStringList sql;
    for (const QString &t : tpl.tables)
        sql << QStringLiteral("CREATE TABLE %1.%3 LIKE %2.%3").arg(target, tpl.name, t);
    for (const QString &t : tpl.seededTables)
        sql << QStringLiteral("INSERT INTO %1.%3 SELECT * FROM %2.%3").arg(target, tpl.name, t);
    if (!adminBatch(sql, why))
        return nullptr;
    *schemaApplied = true;
    return fresh;
}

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
    bool schemaApplied = false;
    m_db = MakeSchemaDatabase(GetParam(), m_home.path(), &why, &schemaApplied);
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
    if (!schemaApplied)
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
