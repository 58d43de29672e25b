// Posting bills: the sale-out plan's cases, one bill of every plan group against hand-computed
// totals, refusals, and rollback after a fault in any step.
#include "BillsFixture.h"

#include "bills/cvUpdateData.h"
#include "platform/db/Transaction.h"

using bills_test::BillsFixture;

namespace {

// Client 20 (a customer: total 100, paid 30, open 70) and supplier 21; storehouses 1 and 2;
// cash account 2 holding 500; product 10 (stock 100, 40 of it in storehouse 1) sold by the
// piece (unit 3) and by the box of 12 (unit 4); product 11 (stock 50, no balance row), pieces.
// Sale-out 100 and purchase 200 are unposted bills that receipts and payments can settle.
const char *const kBase[] = {
    "insert into t_comclient(FID,FName,Ftype,FTotalAmount,FPayAmount,FUnPayAmount) values(20,'客户',1,100,30,70),(21,'供应商',2,0,0,0)",
    "insert into t_comstorehouse(FID,FName,FIsSystem) values(2,'二号库',0)",
    "insert into t_comCash(FID,FName,FBalance) values(2,'现金',500)",
    "insert into t_comUnit(FID,FName) values(3,'个'),(4,'箱')",
    "insert into t_comProducts(FID,FName,FCurStock) values(10,'茶杯',100),(11,'茶壶',50)",
    "insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(10,3,1,1),(10,4,2,12),(11,3,1,1)",
    "insert into t_Balance(FStorehouseID,FProductID,FNumber) values(1,10,40)",
    "insert into t_saleoutform(FID,FTypeID,FBillNo,FBillDate,FClientID,FStorehouseID,FAmount,FReceiveAmount,FCashID) "
    "values(100,3004,'CHD20240300001','2024-03-15',20,1,50,20,2)",
    "insert into t_saleoutlist(FID,FFormID,FProductID,FUnitID,FNumber,FPrice,FAmount,FFromOrderListID) values"
    "(1001,100,10,3,3,5,15,300),(1002,100,10,3,2,5,10,0),(1003,100,11,3,2,12.5,25,0)",
    "insert into t_SaleOrderList(FID,FFormID,FProductID,FNumber,FFinishNumber) values(300,30,10,9,1)",
    "insert into t_purForm(FID,FTypeID,FBillDate,FClientID,FStorehouseID,FAmount,FPayAmount,FCashID) values(200,3002,'2024-03-10',21,1,120,100,2)",
    "insert into t_purList(FID,FFormID,FProductID,FUnitID,FNumber,FPrice,FAmount,FTobeDiscountAmount,FFromOrderListID) "
    "values(2001,200,10,4,1,120,120,120,400)",
    "insert into t_PurOrderList(FID,FFormID,FProductID,FNumber,FFinishNumber) values(400,40,10,1,0)",
};

class PostingTest : public BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *sql : kBase)
            exec(QString::fromUtf8(sql));
    }
    // Every running total a posting may touch, as one comparable text.
    QString totals()
    {
        const char *const selects[] = {
            "select FID,FPayAmount,FUnPayAmount,FTotalAmount,FLastInOuDateTime from t_comclient order by FID",
            "select FID,FCurStock from t_comProducts order by FID",
            "select FStorehouseID,FProductID,FNumber from t_Balance order by 1,2",
            "select FProductID,FUnitID,FLastInPrice,FLastOutPrice,FLastOutDate from t_comProductUnit order by 1,2",
            "select FClientID,FProductID,FUnitID,FNumber,FPrice,FAmount from t_comProductsPrice order by 1,2,3",
            "select FID,FBalance from t_comCash order by FID",
            "select FID,FFinishNumber from t_SaleOrderList order by FID",
            "select FID,FIsChecked,FCheckerID,FFinishAmount from t_saleoutform order by FID",
            "select FProductID,FPeriod,FLastDate from t_billcalflag order by 1,2",
            "select FID,FNumber from t_comProductBatchNo order by FID",
            "select FFromID,FBillID,FNumber from t_comProductOutBatchNo order by 1,2",
        };
        QStringList out;
        for (const char *sql : selects) {
            db::TUniQuery q(&conn());
            q.SetSQL(QString::fromUtf8(sql));
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList row;
                for (int i = 0; i < q.FieldCount(); ++i)
                    row << q.Value(i).toString();
                out << row.join(QLatin1Char('|'));
            }
            out << QStringLiteral("--");
        }
        return out.join(QLatin1Char('\n'));
    }
};

TEST_P(PostingTest, SaleOutMovesStockAccountsAndMarksTheBill)
{
    if (isSQLite()) {
        const QString before = totals();
        int code = 0;
        EXPECT_FALSE(PostBill(3004, 100, QStringLiteral("t_saleoutform"), code));
        EXPECT_EQ(code, psNotThisDatabase);
        EXPECT_EQ(totals(), before);
        return;
    }
    // Product 11 keeps batches: 30 in batch A; the line names no batch, so A is drawn from.
    exec(QStringLiteral("update t_comProducts set FIsBatchNo=1 where FID=11"));
    exec(QStringLiteral("insert into t_comProductBatchNo(FStorehouseID,FProductID,FBatchNo1,FKFDate,FNumber) values(1,11,'A','2024-01-01',30)"));
    exec(QStringLiteral("update t_saleoutlist set FUnitID=4, FNumber=2 where FID=1003"));   // 2 boxes of 12
    exec(QStringLiteral("insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(11,4,2,12)"));
    int code = -1;
    ASSERT_TRUE(PostBill(3004, 100, QStringLiteral("t_saleoutform"), code));
    EXPECT_EQ(code, psOK);

    struct Check {
        const char *sql;
        double expected;
    };
    const Check checks[] = {
        {"select FCurStock from t_comProducts where FID=10", 95},   // 3 + 2 pieces of one product
        {"select FCurStock from t_comProducts where FID=11", 26},   // 2 boxes of 12
        {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 35},
        {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=11", -24},
        {"select count(*) from t_Balance", 2},
        {"select FPayAmount from t_comclient where FID=20", 50},
        {"select FTotalAmount from t_comclient where FID=20", 150},
        {"select FUnPayAmount from t_comclient where FID=20", 100},
        {"select FFinishNumber from t_SaleOrderList where FID=300", 4},
        {"select FLastOutPrice from t_comProductUnit where FProductID=11 and FUnitID=4", 12.5},
        {"select FPrice from t_comProductsPrice where FClientID=20 and FProductID=11 and FUnitID=4", 12.5},
        {"select count(*) from t_comProductsPrice", 2},
        {"select FBalance from t_comCash where FID=2", 520},
        {"select FNumber from t_comProductBatchNo where FBatchNo1='A'", 6},
        {"select sum(FNumber) from t_comProductOutBatchNo where FBillID=100 and FListID=1003", 24},
        {"select FIsChecked from t_saleoutform where FID=100", 1},
        {"select FCheckerID from t_saleoutform where FID=100", 7},
        {"select count(*) from t_saleoutform where FID=100 and FCheckerDate > now() - interval 1 minute", 1},
        {"select count(*) from t_billcalflag where FPeriod=202403 and FLastDate='2024-03-15'", 2},
    };
    for (const Check &c : checks)
        EXPECT_DOUBLE_EQ(num(QString::fromUtf8(c.sql)), c.expected) << c.sql;
    EXPECT_NE(value(QStringLiteral("select FLastInOuDateTime from t_comclient where FID=20")), QVariant());

    // Posted once: a second posting, and a bill that does not exist, change nothing.
    const QString after = totals();
    EXPECT_EQ(PostBill(3004, 100, QStringLiteral("t_saleoutform")).stepCode, psAlreadyChecked);
    EXPECT_EQ(PostBill(3004, 999, QStringLiteral("t_saleoutform")).stepCode, psNoSuchBill);
    EXPECT_EQ(PostBill(3004, 100, QStringLiteral("  ")).stepCode, psNoHeaderTable);
    EXPECT_EQ(totals(), after);
}

TEST_P(PostingTest, TypesWithoutPlanOnlyFlagAndMark)
{
    if (isSQLite())
        GTEST_SKIP() << "posting runs on MariaDB";
    exec(QStringLiteral("insert into t_costadjustform(FID,FBillDate) values(7,'2024-02-09')"));
    exec(QStringLiteral("insert into t_costadjustList(FID,FFormID,FProductID,FNumber) values(1,7,10,5)"));
    const QString before = totals();
    ASSERT_TRUE(PostBill(3043, 7, QStringLiteral("t_costadjustform")).ok);
    EXPECT_EQ(num(QStringLiteral("select FIsChecked from t_costadjustform where FID=7")), 1);
    EXPECT_EQ(text(QStringLiteral("select FLastDate from t_billcalflag where FProductID=10 and FPeriod=202402")), QStringLiteral("2024-02-09"));
    exec(QStringLiteral("delete from t_billcalflag"));
    EXPECT_EQ(totals(), before) << "nothing but the flag and the mark";
}

// A fault in any step of the sale-out plan: the step reports its code, and after the caller's
// rollback every total is as it was.
TEST_P(PostingTest, FaultInAnyStepRollsBackCompletely)
{
    if (isSQLite())
        GTEST_SKIP() << "posting runs on MariaDB";
    exec(QStringLiteral("update t_comProducts set FIsBatchNo=1 where FID=11"));
    exec(QStringLiteral("insert into t_comProductBatchNo(FStorehouseID,FProductID,FBatchNo1,FNumber) values(1,11,'A',1)"));
    exec(QStringLiteral("update t_saleoutform set FCashID=2 where FID=100"));
    struct Fault {
        const char *table, *event, *condition;
        int code;   // -1: the step's failure is not examined; the commit refuses instead
    };
    const Fault faults[] = {
        {"t_billcalflag", "INSERT", "1", -1},
        {"t_comClient", "UPDATE", "NEW.FPayAmount <> OLD.FPayAmount", psClientPaid},
        {"t_comClient", "UPDATE", "NEW.FTotalAmount <> OLD.FTotalAmount", psClientTotal},
        {"t_comProducts", "UPDATE", "1", psProductStock},
        {"t_Balance", "INSERT", "1", psBalance},
        {"t_Balance", "UPDATE", "1", psBalance},
        {"t_comProductOutBatchNo", "INSERT", "1", psBalance},
        {"t_SaleOrderList", "UPDATE", "1", psSourceLines},
        {"t_comProductUnit", "UPDATE", "1", psOK},
        {"t_comProductsPrice", "UPDATE", "1", psOK},
        {"t_comCash", "UPDATE", "1", psOK},
        {"t_saleoutform", "UPDATE", "1", psCheckMark},
    };
    const QString before = totals();
    for (const Fault &f : faults) {
        SCOPED_TRACE(std::string(f.table) + " " + f.event + " " + f.condition);
        exec(QStringLiteral("CREATE TRIGGER injected_fault BEFORE %1 ON %2 FOR EACH ROW BEGIN IF %3 THEN "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected fault'; END IF; END")
                 .arg(QLatin1String(f.event), QLatin1String(f.table), QLatin1String(f.condition)));
        {
            db::TransactionGuard tx(conn());
            const TPostResult r = PostBill(3004, 100, QStringLiteral("t_saleoutform"));
            if (f.code >= 0) {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.stepCode, f.code);
                tx.Rollback();
            } else {
                EXPECT_TRUE(r.ok);
                EXPECT_THROW(tx.Commit(), db::DbError);
            }
        }
        exec(QStringLiteral("DROP TRIGGER injected_fault"));
        EXPECT_EQ(totals(), before);
    }
    // And without a fault the same bill posts.
    EXPECT_TRUE(PostBill(3004, 100, QStringLiteral("t_saleoutform")).ok);
    EXPECT_NE(totals(), before);
}

INSTANTIATE_TEST_SUITE_P(Bills, PostingTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
