// Creating and upgrading the host schema.
#include "tests/support/TestDb.h"

#include "platform/db/Schema.h"

using namespace db;
using testing_support::HostFixture;

namespace {
class SchemaTest : public HostFixture {};
} // namespace

TEST_P(SchemaTest, SecondApplyChangesNothing)
{
    const SchemaReport again = ApplySchema(conn());
    EXPECT_EQ(again.tablesCreated, 0);
    EXPECT_EQ(again.columnsAdded, 0);
    EXPECT_EQ(again.rowsSeeded, 0);

    // What a fresh ERP needs is there.
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select FBillTypeNo, FPreCode from T_BillType where FPreCode in ('CHD','FKD')"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.SetSQL(QStringLiteral("select * from t_comstorehouse where FIsSystem=1"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    q.SetSQL(QStringLiteral("select * from t_comparameters where FName='FLogisticsLastDate'"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    // Names in other letter cases reach the same tables.
    q.SetSQL(QStringLiteral("select count(*) as n from T_SALEOUTFORM a inner join t_SaleOutList b on a.FID=b.FFormID"));
    EXPECT_NO_THROW(q.Open());
}

TEST_P(SchemaTest, UpgradeAddsMissingTablesAndColumns)
{
    exec(QStringLiteral("drop table t_syslog"));
    exec(QStringLiteral("create table t_syslog (FID int primary key, FMsgCont varchar(100))"));
    exec(QStringLiteral("insert into t_syslog (FID, FMsgCont) values (1, 'kept')"));
    exec(QStringLiteral("drop table t_comarea"));
    const SchemaReport r = ApplySchema(conn());
    EXPECT_EQ(r.tablesCreated, 1);
    EXPECT_GE(r.columnsAdded, 4);
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select FMsgCont, FWindow, FHostName from t_syslog"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FMsgCont")).AsString(), QStringLiteral("kept"));
    q.SetSQL(QStringLiteral("select count(*) as n from t_comarea"));
    q.Open();
    EXPECT_GT(q.FieldByName(QStringLiteral("n")).AsInteger(), 30);
}

TEST_P(SchemaTest, BadDescriptionRaises)
{
    EXPECT_THROW(ApplySchema(conn(), QByteArray("{ not json")), DbError);
    EXPECT_THROW(ApplySchema(conn(), QByteArray(R"({"tables":[{"name":"t_x","columns":[{"name":"FID","type":"int"},{"name":"a","type":"blob"}]}]})")),
                 DbError);
}

TEST_P(SchemaTest, KeysThatMustNotRepeat)
{
    exec(QStringLiteral("insert into t_taoOrderForm (tid) values ('4100000000000000001')"));
    EXPECT_THROW(conn().ExecDirect(QStringLiteral("insert into t_taoOrderForm (tid) values ('4100000000000000001')")), DbError);
    exec(QStringLiteral("insert into t_saleoutform (FID, FBillNo) values (1, 'CHD202612-00001')"));
    EXPECT_THROW(conn().ExecDirect(QStringLiteral("insert into t_saleoutform (FID, FBillNo) values (2, 'CHD202612-00001')")), DbError);

    // A database whose rows already repeat a key keeps working: a plain index and a warning.
    exec(QStringLiteral("drop table t_taologisticscompany"));
    exec(QStringLiteral("create table t_taologisticscompany (FID int primary key, code varchar(50))"));
    exec(QStringLiteral("insert into t_taologisticscompany (FID, code) values (1, 'SF'), (2, 'SF')"));
    const SchemaReport r = ApplySchema(conn());
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_TRUE(r.warnings[0].startsWith(QStringLiteral("t_taologisticscompany (code)")));
}

// A start applies the schema only when the database does not carry the mark of the built-in
// description: an applied database is left alone, one marked by another description (an older
// build) or by none is applied again, and then carries the mark.
TEST_P(SchemaTest, StartAppliesOnlyWhatTheMarkDoesNotCover)
{
    auto ensure = [&] {
        bool applied = true;
        EnsureSchema(conn(), &applied);
        return applied;
    };
    EXPECT_FALSE(ensure());

    ApplySchema(conn(), QByteArray(R"({"tables":[{"name":"t_older","columns":[{"name":"FID","type":"int"}]}]})"));
    exec(QStringLiteral("drop table t_syslog"));
    EXPECT_TRUE(ensure());
    EXPECT_TRUE(conn().Database().tables().contains(QStringLiteral("t_syslog"), Qt::CaseInsensitive));
    EXPECT_FALSE(ensure());

    exec(QStringLiteral("delete from t_schemamark"));
    exec(QStringLiteral("drop table t_comarea"));
    EXPECT_TRUE(ensure());
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select count(*) from t_comarea"));
    q.Open();
    EXPECT_GT(q.Fields(0).AsInteger(), 3000);
    EXPECT_FALSE(ensure());
    EXPECT_FALSE(conn().InTransaction());
}

// Every address of the country can be entered: every province has cities, every city districts.
TEST_P(SchemaTest, RegionsAreComplete)
{
    auto count = [&](const QString &sql) {
        TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_comarea where FLevel=1")), 34);
    EXPECT_GT(count(QStringLiteral("select count(*) from t_comarea where FLevel=3")), 3000);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_comarea p where p.FLevel in (1,2) and not exists "
                                   "(select 1 from t_comarea c where c.FParentID=p.FID)")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_comarea d join t_comarea c on d.FParentID=c.FID "
                                   "join t_comarea p on c.FParentID=p.FID where p.FName='上海市' and "
                                   "c.FName='上海市' and d.FName='浦东新区'")),
              1);
}

// The cases that run on SQLite alone (MariaDB commits each table definition by itself).
class SchemaTestOnSqlite : public SchemaTest {};

// On SQLite a schema that fails halfway leaves the database as it was.
TEST_P(SchemaTestOnSqlite, FailedApplyLeavesNothingHalfDone)
{
    EXPECT_THROW(ApplySchema(conn(), QByteArray(R"({"tables":[
        {"name":"t_first","columns":[{"name":"FID","type":"int"}]},
        {"name":"t_second","columns":[{"name":"FID","type":"int"},{"name":"a","type":"blob"}]}]})")),
                 DbError);
    EXPECT_FALSE(conn().Database().tables().contains(QStringLiteral("t_first")));
    EXPECT_FALSE(conn().InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Db, SchemaTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, SchemaTestOnSqlite, ::testing::Values(std::string("sqlite")), testing_support::BackendName);
