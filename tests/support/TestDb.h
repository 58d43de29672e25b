#pragma once
// Database fixtures for tests: a fresh host database on SQLite (a file in a temporary folder) or
// on the private MariaDB server that tools/test.sh starts. When that script says the server is
// expected (VUZIV_TEST_MARIADB=required), a test that cannot reach it fails instead of skipping.

#include "platform/host/DataModuleBase.h"
#include "platform/ui/Dialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// "sqlite" and "mariadb"; the MariaDB cases skip with a reason when no server is configured.
std::vector<std::string> Backends();

// Connection to a fresh, empty database of the backend; the database is dropped when the
// returned object goes.
struct FreshDatabase {
    ~FreshDatabase();
    db::ConnectionParams params;
    QString dropName;   // MariaDB schema to drop
};
// Answers nullptr and sets *why when the backend cannot be had.
std::unique_ptr<FreshDatabase> MakeDatabase(const std::string &backend, const QString &dir, QString *why);
// The same with the host schema in it (*schemaApplied true): on SQLite a copy of a file the schema
// was applied to once per process; on MariaDB the process's working copy of a template made once
// per process, put back to its fresh state before it is lent again (while a test holds it, a
// further call gets a copy of its own). The working copy is not dropped when the object goes.
std::unique_ptr<FreshDatabase> MakeSchemaDatabase(const std::string &backend, const QString &dir, QString *why, bool *schemaApplied);
// Drops the MariaDB template of this process, if one was made.
void ReleaseSchemaTemplate();

// A host data module on a fresh database with the schema applied, a home folder, and scripted
// dialogs installed for the life of the fixture.
class HostFixture : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;
    bool isSQLite() const { return GetParam() == "sqlite"; }
    host::TcvDMBase &dm() { return *m_dm; }
    db::TUniConnection &conn() { return *m_dm->UniConnection1; }
    ui::ScriptedDialogs &dialogs() { return *m_dialogs; }
    QString home() const { return m_home.path(); }
    // Runs a statement that must work.
    void exec(const QString &sql);

    QTemporaryDir m_home;
    std::unique_ptr<FreshDatabase> m_db;
    std::unique_ptr<host::TcvDMBase> m_dm;
    std::shared_ptr<ui::ScriptedDialogs> m_dialogs;
    std::shared_ptr<ui::DialogService> m_previousDialogs;
};

std::string BackendName(const ::testing::TestParamInfo<std::string> &info);

} // namespace testing_support
