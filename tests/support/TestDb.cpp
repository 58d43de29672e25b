#include "tests/support/TestDb.h"

#include "platform/db/Schema.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QDateTime>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QHash>
#include <QTemporaryDir>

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

// Opens an administrative connection (no default schema) under the given connection name; the
// caller checks isOpen() and reads lastError() when it is not.
QSqlDatabase openAdmin(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMARIADB"), connectionName);
    const db::ConnectionParams p = mariaParams(QString());
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
    db.open();
    return db;
}

// Runs statements in order on one administrative connection (no default schema), stopping at the
// first failure (false, with *why). With answers, each statement's rows are kept: its columns
// joined by a tab.
bool adminRows(const QStringList &sql, QList<QStringList> *answers, QString *why)
{
    const QString name = QStringLiteral("vuz_test_admin_rows");
    bool ok = true;
    {
        QSqlDatabase db = openAdmin(name);
        if (!db.isOpen()) {
            ok = false;
            if (why)
                *why = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            for (const QString &s : sql) {
                if (!q.exec(s)) {
                    ok = false;
                    if (why)
                        *why = q.lastError().text() + QStringLiteral(" [") + s + QStringLiteral("]");
                    break;
                }
                if (!answers)
                    continue;
                QStringList rows;
                while (q.next()) {
                    QStringList cols;
                    for (int i = 0; i < q.record().count(); ++i)
                        cols << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
                    rows << cols.join(QLatin1Char('\t'));
                }
                answers->append(rows);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The statements alone, their answers not kept.
bool adminBatch(const QStringList &sql, QString *why) { return adminRows(sql, nullptr, why); }
// Runs one administrative statement on a connection without a default schema.
bool adminExec(const QString &sql, QString *why) { return adminBatch({sql}, why); }

// The host schema is applied once to a template database on the server, which the test
// processes share: its name carries a digest of the schema description and of the host package
// library that applies it, and it is made under a server lock (GET_LOCK) by the first process
// that needs it (dropping the templates of earlier builds) and marked complete by its comment.
// Each test process then keeps one working copy of it: made from the template (tables with
// their keys and indexes, then the seeded rows) the first time, and before each later test put
// back to how the copy was made. Putting back compares the copy's structure (tables, columns,
// indexes, triggers) and, per table, its rows (CHECKSUM TABLE) and next auto-increment value
// with the state of the fresh copy; a table a test wrote is emptied and seeded again, and a
// copy whose structure a test changed is dropped and made again. The copy goes when the process
// ends (ReleaseSchemaTemplate, called by the test entry while the application still runs); the
// template stays for the next process.
struct SchemaTemplate {
    QString name;
    QStringList tables;        // every table of the template
    QStringList seededTables;  // those holding rows
    QString failure;
};

SchemaTemplate g_template;
bool g_templateMade = false;

// What the template depends on, as a short digest.
QString templateKey()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const char *resource : {":/schema/hostdb.json", ":/schema/areas.json"}) {
        QFile f(QString::fromLatin1(resource));
        if (f.open(QIODevice::ReadOnly))
            h.addData(f.readAll());
    }
    const QFileInfo lib(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/vuziv/libdoZoziVivada.so"));
    if (lib.exists())
        h.addData(QStringLiteral("%1 %2").arg(lib.size()).arg(lib.lastModified().toMSecsSinceEpoch()).toUtf8());
    else  // not the build tree's layout: a template of this process alone
        h.addData(QByteArray::number(QCoreApplication::applicationPid()));
    return QString::fromLatin1(h.result().toHex().left(12));
}

// Makes the template under the server lock, unless a complete one is there.
bool makeTemplate(SchemaTemplate &tpl)
{
    const QString lockName = QStringLiteral("vuz_test_admin_template");
    bool ok = false;
    {
        QSqlDatabase db = openAdmin(lockName);
        if (!db.isOpen()) {
            tpl.failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            const QString name = QStringLiteral("vuz_tpl_") + templateKey();
            auto fail = [&](const QString &why) {
                tpl.failure = why;
                return false;
            };
            auto run = [&]() -> bool {
                if (!q.exec(QStringLiteral("select get_lock('vuz_test_schema_template', 600)")) || !q.next() || q.value(0).toInt() != 1)
                    return fail(QStringLiteral("the template lock: ") + q.lastError().text());
                if (!q.exec(QStringLiteral("select schema_comment from information_schema.schemata where schema_name=")
                            + db::QuotedStr(name)))
                    return fail(q.lastError().text());
                const bool complete = q.next() && q.value(0).toString() == QLatin1String("complete");
                if (!complete) {
                    // Templates of earlier builds, and a half-made one of this.
                    QStringList old;
                    if (!q.exec(QStringLiteral("select schema_name from information_schema.schemata where schema_name like 'vuz\\_tpl\\_%'")))
                        return fail(q.lastError().text());
                    while (q.next())
                        old << q.value(0).toString();
                    for (const QString &o : old)
                        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + o))
                            return fail(q.lastError().text());
                    if (!q.exec(QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" CHARACTER SET utf8mb4")))
                        return fail(q.lastError().text());
                    try {
                        db::TUniConnection c;
                        c.Open(mariaParams(name));
                        db::ApplySchema(c);
                        c.Close();
                    } catch (const std::exception &e) {
                        return fail(QString::fromUtf8(e.what()));
                    }
                    if (!q.exec(QStringLiteral("ALTER DATABASE ") + name + QStringLiteral(" COMMENT 'complete'")))
                        return fail(q.lastError().text());
                }
                if (!q.exec(QStringLiteral("select table_name from information_schema.tables where table_schema=") + db::QuotedStr(name)
                            + QStringLiteral(" and table_type='BASE TABLE' order by table_name")))
                    return fail(q.lastError().text());
                QStringList tables;
                while (q.next())
                    tables << q.value(0).toString();
                // table_rows is an estimate for InnoDB: ask each table whether it holds anything.
                QStringList seeded;
                for (const QString &t : tables) {
                    if (!q.exec(QStringLiteral("select 1 from %1.%2 limit 1").arg(name, t)))
                        return fail(q.lastError().text());
                    if (q.next())
                        seeded << t;
                }
                tpl.name = name;
                tpl.tables = tables;
                tpl.seededTables = seeded;
                return true;
            };
            ok = run();
            q.exec(QStringLiteral("select release_lock('vuz_test_schema_template')"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(lockName);
    return ok;
}

SchemaTemplate &schemaTemplate()
{
    SchemaTemplate &tpl = g_template;
    if (g_templateMade)
        return tpl;
    g_templateMade = true;
    if (!makeTemplate(tpl))
        tpl.tables.clear();
    return tpl;
}

// The structure of a database as one comparable text.
QString structureQuery(const QString &schema)
{
    const QString s = db::QuotedStr(schema);
    return QStringLiteral(
               "select (select group_concat(concat_ws(',',table_name,table_type,ifnull(engine,'~'),ifnull(table_collation,'~'))"
               " order by table_name separator ';') from information_schema.tables where table_schema=%1),"
               " (select group_concat(concat_ws(',',table_name,column_name,ordinal_position,column_type,is_nullable,"
               "ifnull(column_default,'~'),extra,ifnull(collation_name,'~')) order by table_name,ordinal_position separator ';')"
               " from information_schema.columns where table_schema=%1),"
               " (select group_concat(concat_ws(',',table_name,index_name,non_unique,seq_in_index,column_name,ifnull(sub_part,'~'))"
               " order by table_name,index_name,seq_in_index separator ';') from information_schema.statistics where table_schema=%1),"
               " (select count(*) from information_schema.triggers where trigger_schema=%1),"
               " (select count(*) from information_schema.routines where routine_schema=%1)")
        .arg(s);
}

QString autoIncrementQuery(const QString &schema, const QStringList &tables)
{
    QStringList quoted;
    for (const QString &t : tables)
        quoted << db::QuotedStr(t);
    return QStringLiteral("select table_name, ifnull(auto_increment,'~') from information_schema.tables where table_schema=")
        + db::QuotedStr(schema) + QStringLiteral(" and table_name in (") + quoted.join(u',') + u')';
}

QString checksumStatement(const QString &schema, const QStringList &tables)
{
    QStringList names;
    for (const QString &t : tables)
        names << schema + u'.' + t;
    return QStringLiteral("CHECKSUM TABLE ") + names.join(u',');
}

// The working copy of the template shared by the tests of this process.
struct WorkDatabase {
    QString name;                           // empty until made
    const FreshDatabase *lentTo = nullptr;  // the test's handle while a test holds it
    QString structure;                      // as the fresh copy was
    QHash<QString, QString> rowState;       // table -> "checksum auto-increment" of the fresh copy
};

WorkDatabase g_work;

// Per table "checksum auto-increment" of these tables; false when a read failed.
bool readRowState(const QString &schema, const QStringList &tables, QHash<QString, QString> *state, QString *why)
{
    QList<QStringList> a;
    if (!adminRows({checksumStatement(schema, tables), autoIncrementQuery(schema, tables)}, &a, why))
        return false;
    state->clear();
    QHash<QString, QString> sums;
    for (const QString &row : a.value(0)) {
        const QStringList c = row.split(u'\t');
        sums.insert(c.value(0).section(u'.', 1).toLower(), c.value(1));
    }
    for (const QString &row : a.value(1)) {
        const QStringList c = row.split(u'\t');
        const QString t = c.value(0).toLower();
        state->insert(t, sums.value(t, QStringLiteral("?")) + u' ' + c.value(1));
    }
    for (const QString &t : tables)
        if (!state->contains(t.toLower()))
            state->insert(t.toLower(), QStringLiteral("missing"));
    return true;
}

bool readStructure(const QString &schema, QString *structure, QString *why)
{
    QList<QStringList> a;
    if (!adminRows({QStringLiteral("SET SESSION group_concat_max_len=67108864"), structureQuery(schema)}, &a, why))
        return false;
    *structure = a.value(1).value(0);
    return true;
}

// The statements that copy the template into the (existing, empty) database target.
QStringList copyStatements(const SchemaTemplate &tpl, const QString &target)
{
    QStringList sql;
    for (const QString &t : tpl.tables)
        sql << QStringLiteral("CREATE TABLE %1.%3 LIKE %2.%3").arg(target, tpl.name, t);
    for (const QString &t : tpl.seededTables)
        sql << QStringLiteral("INSERT INTO %1.%3 SELECT * FROM %2.%3").arg(target, tpl.name, t);
    return sql;
}

// Makes the working copy anew from the template and notes its state.
bool makeWorkCopy(const SchemaTemplate &tpl, QString *why)
{
    // A new name each time: a copy given up may still be held by a connection a test left open.
    static int made = 0;
    const QString target = QStringLiteral("vuz_w%1_%2").arg(QCoreApplication::applicationPid()).arg(made++);
    if (!g_work.name.isEmpty())
        adminBatch({QStringLiteral("SET SESSION lock_wait_timeout=10"), QStringLiteral("DROP DATABASE IF EXISTS ") + g_work.name}, nullptr);
    g_work = WorkDatabase();
    g_work.name = target;  // dropped at the end even when the copy fails half-way
    const QStringList sql = QStringList{QStringLiteral("DROP DATABASE IF EXISTS ") + target,
                                        QStringLiteral("CREATE DATABASE ") + target + QStringLiteral(" CHARACTER SET utf8mb4")}
                            + copyStatements(tpl, target);
    if (!adminBatch(sql, why))
        return false;
    return readStructure(target, &g_work.structure, why) && readRowState(target, tpl.tables, &g_work.rowState, why);
}

// Puts the working copy back to the state of its making; false when only a new copy will do.
bool resetWorkCopy(const SchemaTemplate &tpl)
{
    QString why;
    QString structure;
    if (!readStructure(g_work.name, &structure, &why) || structure != g_work.structure)
        return false;
    QHash<QString, QString> now;
    if (!readRowState(g_work.name, tpl.tables, &now, &why))
        return false;
    QStringList dirty;
    for (const QString &t : tpl.tables)
        if (now.value(t.toLower()) != g_work.rowState.value(t.toLower()))
            dirty << t;
    if (dirty.isEmpty())
        return true;
    // TRUNCATE also starts the auto-increment again; the seeds then set it as the copy had it.
    QStringList sql = {QStringLiteral("SET SESSION lock_wait_timeout=10")};
    for (const QString &t : dirty) {
        sql << QStringLiteral("TRUNCATE TABLE %1.%2").arg(g_work.name, t);
        if (tpl.seededTables.contains(t))
            sql << QStringLiteral("INSERT INTO %1.%3 SELECT * FROM %2.%3").arg(g_work.name, tpl.name, t);
    }
    if (!adminBatch(sql, &why))
        return false;
    QHash<QString, QString> after;
    if (!readRowState(g_work.name, dirty, &after, &why))
        return false;
    for (const QString &t : dirty)
        if (after.value(t.toLower()) != g_work.rowState.value(t.toLower()))
            return false;
    return true;
}

// SQLite: the schema applied once per process to a file that each test's database copies.
struct SqliteTemplate {
    std::unique_ptr<QTemporaryDir> dir;
    QString file;
    QString failure;
    bool made = false;
};

SqliteTemplate g_sqliteTemplate;

SqliteTemplate &sqliteTemplate()
{
    SqliteTemplate &tpl = g_sqliteTemplate;
    if (tpl.made)
        return tpl;
    tpl.made = true;
    tpl.dir = std::make_unique<QTemporaryDir>();
    if (!tpl.dir->isValid()) {
        tpl.failure = QStringLiteral("no temporary folder for the schema template");
        return tpl;
    }
    const QString file = tpl.dir->filePath(QStringLiteral("template.db"));
    try {
        db::TUniConnection c;
        db::ConnectionParams p;
        p.kind = QStringLiteral("QSQLITE");
        p.database = file;
        c.Open(p);
        db::ApplySchema(c);
        // Everything into the main file, so that the file alone is the database.
        c.ExecDirect(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        c.Close();
    } catch (const std::exception &e) {
        tpl.failure = QString::fromUtf8(e.what());
        return tpl;
    }
    tpl.file = file;
    return tpl;
}

} // namespace

void ReleaseSchemaTemplate()
{
    if (!g_work.name.isEmpty())
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + g_work.name, nullptr);
    g_work = WorkDatabase();
    g_template = SchemaTemplate();
    g_templateMade = false;
    g_sqliteTemplate = SqliteTemplate();
}

std::unique_ptr<FreshDatabase> MakeSchemaDatabase(const std::string &backend, const QString &dir, QString *why, bool *schemaApplied)
{
    *schemaApplied = false;
    if (backend == "sqlite") {
        std::unique_ptr<FreshDatabase> fresh = MakeDatabase(backend, dir, why);
        SqliteTemplate &tpl = sqliteTemplate();
        if (tpl.file.isEmpty()) {
            *why = QStringLiteral("the schema template could not be made: ") + tpl.failure;
            return nullptr;
        }
        QFile::remove(fresh->params.database);
        if (!QFile::copy(tpl.file, fresh->params.database)) {
            *why = QStringLiteral("the schema template could not be copied to ") + fresh->params.database;
            return nullptr;
        }
        *schemaApplied = true;
        return fresh;
    }
    if (!mariaConfigured()) {
        *why = QStringLiteral("no MariaDB server configured (VUZIV_TEST_MARIADB_PORT)");
        return nullptr;
    }
    SchemaTemplate &tpl = schemaTemplate();
    if (tpl.tables.isEmpty()) {
        *why = QStringLiteral("the schema template could not be made: ") + tpl.failure;
        return nullptr;
    }
    if (g_work.lentTo) {
        // A second database while a test still holds the shared one: a copy of its own.
        std::unique_ptr<FreshDatabase> fresh = MakeDatabase(backend, dir, why);
        if (!fresh)
            return nullptr;
        if (!adminBatch(copyStatements(tpl, fresh->dropName), why))
            return nullptr;
        *schemaApplied = true;
        return fresh;
    }
    if (g_work.name.isEmpty() || !resetWorkCopy(tpl)) {
        if (!makeWorkCopy(tpl, why))
            return nullptr;
    }
    auto fresh = std::make_unique<FreshDatabase>();
    fresh->params = mariaParams(g_work.name);
    g_work.lentTo = fresh.get();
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
    if (g_work.lentTo == this)
        g_work.lentTo = nullptr;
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
