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

INSTANTIATE_TEST_SUITE_P(Db, SchemaTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
