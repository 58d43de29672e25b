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

// Each test starts from the rows in kBase, loaded after the fixture's own setup.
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
        // rowsText joins the results of these queries into one text, so two snapshots compare
        // equal only when none of these columns changed.
        return rowsText({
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
        });
    }
};

TEST_P(PostingTest, SaleOutMovesStockAccountsAndMarksTheBill)
{
    if (isSQLite()) {
        const QString before = totals();
        int code = 0;
        // This overload returns success as a bool and the step code through its last argument.
        EXPECT_FALSE(PostBill(desk(), 3004, 100, QStringLiteral("t_saleoutform"), code));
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
    ASSERT_TRUE(PostBill(desk(), 3004, 100, QStringLiteral("t_saleoutform"), code));
    EXPECT_EQ(code, psOK);

    struct Check {
        const char *sql;
        double expected;
    };
    // The two cost-flag rows, one per product, carry the bill's period 202403 and date 2024-03-15.
    // The last out price and the client price of product 11 are kept for unit 4, here 12.5.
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
    // Compared as doubles, since the checks include 12.5.
    for (const Check &c : checks)
        EXPECT_DOUBLE_EQ(num(QString::fromUtf8(c.sql)), c.expected) << c.sql;
    // The client's last in/out time must be set, whatever its value.
    EXPECT_NE(value(QStringLiteral("select FLastInOuDateTime from t_comclient where FID=20")), QVariant());

    // Posted once: a second posting, and a bill that does not exist, change nothing.
    const QString after = totals();
    // This overload returns a TPostResult. The three refusals report psAlreadyChecked,
    // psNoSuchBill, and psNoHeaderTable for a blank header table name.
    EXPECT_EQ(PostBill(desk(), 3004, 100, QStringLiteral("t_saleoutform")).stepCode, psAlreadyChecked);
    EXPECT_EQ(PostBill(desk(), 3004, 999, QStringLiteral("t_saleoutform")).stepCode, psNoSuchBill);
    EXPECT_EQ(PostBill(desk(), 3004, 100, QStringLiteral("  ")).stepCode, psNoHeaderTable);
    EXPECT_EQ(totals(), after);
}

// The cases that run on MariaDB alone (posting runs on MariaDB).
class PostingTestOnMariaDb : public PostingTest {};

// A bill whose header another desk holds locked past the lock-wait time-out is not "no such bill":
// the read failed, the posting says so, and nothing is posted.
TEST_P(PostingTestOnMariaDb, LockTimeOutOnTheHeaderIsNotAMissingBill)
{
    // A second connection updates bill 100 without committing, holding the row lock while PostBill
    // tries to read the bill.
    db::TUniConnection other;
    other.Open(m_db->params);
    other.StartTransaction();
    other.ExecDirect(QStringLiteral("update t_saleoutform set FNote='另一台' where FID=100"));
    // A one-second wait makes the posting's read fail quickly rather than after the session's
    // default wait.
    exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
    const QString before = totals();
    const TPostResult r = PostBill(desk(), 3004, 100, QStringLiteral("t_saleoutform"));
    // The lock is released only after PostBill has returned, so the read met the lock.
    other.Rollback();
    EXPECT_FALSE(r.ok);
    // psBillRead, not psNoSuchBill: a failed read is reported as a failed read.
    EXPECT_EQ(r.stepCode, psBillRead);
    EXPECT_EQ(totals(), before);
}

// Cost adjustment 3043 has no plan. Posting only sets FIsChecked and writes a cost flag for
// product 10 in period 202402, taken from the bill date 2024-02-09.
TEST_P(PostingTestOnMariaDb, TypesWithoutPlanOnlyFlagAndMark)
{
    exec(QStringLiteral("insert into t_costadjustform(FID,FBillDate) values(7,'2024-02-09')"));
    exec(QStringLiteral("insert into t_costadjustList(FID,FFormID,FProductID,FNumber) values(1,7,10,5)"));
    const QString before = totals();
    ASSERT_TRUE(PostBill(desk(), 3043, 7, QStringLiteral("t_costadjustform")).ok);
    EXPECT_EQ(num(QStringLiteral("select FIsChecked from t_costadjustform where FID=7")), 1);
    EXPECT_EQ(text(QStringLiteral("select FLastDate from t_billcalflag where FProductID=10 and FPeriod=202402")), QStringLiteral("2024-02-09"));
    // Clearing the flag lets the snapshot match, which shows nothing else covered by totals()
    // changed.
    exec(QStringLiteral("delete from t_billcalflag"));
    EXPECT_EQ(totals(), before) << "nothing but the flag and the mark";
}

// A fault in any step of the sale-out plan: the step reports its code, and after the caller's
// rollback every total is as it was.
TEST_P(PostingTestOnMariaDb, FaultInAnyStepRollsBackCompletely)
{
    // Product 11 is made batch-tracked with one batch of 1 in storehouse 1, so the fault on
    // t_comProductOutBatchNo has a batch draw to stop.
    exec(QStringLiteral("update t_comProducts set FIsBatchNo=1 where FID=11"));
    exec(QStringLiteral("insert into t_comProductBatchNo(FStorehouseID,FProductID,FBatchNo1,FNumber) values(1,11,'A',1)"));
    exec(QStringLiteral("update t_saleoutform set FCashID=2 where FID=100"));
    // One injected fault: a BEFORE trigger on the table for the event, raising when the condition
    // holds, and the step code PostBill is expected to report.
    struct Fault {
        const char *table, *event, *condition;
        int code;
    };
    // The two t_comClient entries differ only by condition. Each fires just on the update that
    // changes its own column, so the paid and total steps are told apart.
    const Fault faults[] = {
        {"t_billcalflag", "INSERT", "1", psCostFlags},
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
        // The trigger raises SQLSTATE 45000 for each row the condition matches. It always has the
        // same name, so it is dropped after each case before the next one is created.
        exec(QStringLiteral("CREATE TRIGGER injected_fault BEFORE %1 ON %2 FOR EACH ROW BEGIN IF %3 THEN "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected fault'; END IF; END")
                 .arg(QLatin1String(f.event), QLatin1String(f.table), QLatin1String(f.condition)));
        {
            // Posting runs inside a guarded transaction. Commit after the failed posting must
            // throw db::DbError, and the snapshot after the block must equal the one taken before.
            db::TransactionGuard tx(conn());
            const TPostResult r = PostBill(desk(), 3004, 100, QStringLiteral("t_saleoutform"));
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.stepCode, f.code);
            // Even a caller that commits regardless cannot keep half a posting.
            EXPECT_THROW(tx.Commit(), db::DbError);
        }
        // Dropped so the next case can create its own trigger under the same name, and so the
        // snapshot reads tables without it.
        exec(QStringLiteral("DROP TRIGGER injected_fault"));
        EXPECT_EQ(totals(), before);
    }
    // And without a fault the same bill posts.
    EXPECT_TRUE(PostBill(desk(), 3004, 100, QStringLiteral("t_saleoutform")).ok);
    EXPECT_NE(totals(), before);
}

// One bill of every plan group, posted on the base data, with its effects computed by hand.
struct GroupCase {
    const char *name;
    std::vector<const char *> setup;
    int type;
    const char *head;
    int id;
    std::vector<std::pair<const char *, double>> expected;
};

// The consignment takes 50 from the customer and pays 30 to the supplier, so cash ends at 500 + 50
// − 30 = 520 while product 10's stock stays 100. The transfer moves one box of 12 from storehouse
// 1 (40 → 28) into a new storehouse 2 row at 12. The receipt of 25 settles bill 100 by 25 and
// moves paid 30 → 55, open 70 → 45 and cash to 525.
const std::vector<GroupCase> &groupCases()
{
    // Built once, on first call. Purchase 200 brings in one box of 12 (stock 100 → 112; storehouse
    // 1: 40 → 52), books 120 to the supplier of which 100 is paid (open 20), and takes 100 from
    // cash (400). The rebate of 100 for supplier 21 also creates a receive/pay form linked through
    // FReceiveFormID.
    static const std::vector<GroupCase> cases = {
        {"purchase", {}, 3002, "t_purForm", 200,
         {{"select FPayAmount from t_comclient where FID=21", 100},
          {"select FTotalAmount from t_comclient where FID=21", 120},
          {"select FUnPayAmount from t_comclient where FID=21", 20},
          {"select FCurStock from t_comProducts where FID=10", 112},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 52},
          {"select FFinishNumber from t_PurOrderList where FID=400", 1},
          {"select FLastInPrice from t_comProductUnit where FProductID=10 and FUnitID=4", 120},
          {"select FBalance from t_comCash where FID=2", 400}}},
        {"purchase order",
         {"insert into t_PurOrderForm(FID,FClientID,FAmount,FPayAmount,FCashID) values(117,21,70,70,2)",
          "insert into t_PurOrderList(FID,FFormID,FProductID,FNumber,FFromOrderListID) values(1171,117,10,6,300)"},
         3001, "t_PurOrderForm", 117,
         {{"select FPayAmount from t_comclient where FID=21", 70},
          {"select FUnPayAmount from t_comclient where FID=21", -70},
          {"select FBalance from t_comCash where FID=2", 430},
          {"select FPurOrderFinishNumber from t_SaleOrderList where FID=300", 6}}},
        {"fee",
         {"insert into t_feeform(FID,FAmount,FCashID) values(118,33,2)"},
         3010, "t_feeform", 118,
         {{"select FBalance from t_comCash where FID=2", 467}}},
        {"retail",
         {"insert into t_saleoutform(FID,FTypeID,FBillDate,FClientID,FStorehouseID,FAmount,FReceiveAmount,FPosCashAmount,FPosBankAmount,FCashID)"
          " values(101,3005,'2024-03-16',20,1,30,30,20,10,2)",
          "insert into t_saleoutlist(FID,FFormID,FProductID,FUnitID,FNumber,FPrice,FAmount) values(1011,101,11,3,3,10,30)"},
         3005, "t_saleoutform", 101,
         {{"select FPayAmount from t_comclient where FID=20", 60},
          {"select FTotalAmount from t_comclient where FID=20", 130},
          {"select FUnPayAmount from t_comclient where FID=20", 70},
          {"select FCurStock from t_comProducts where FID=11", 47},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=11", -3},
          {"select FPrice from t_comProductsPrice where FClientID=20 and FProductID=11 and FUnitID=3", 10},
          {"select count(*) from t_comProductUnit where FLastOutPrice is not null", 0},
          {"select FBalance from t_comCash where FID=2", 530}}},
        {"sale order",
         {"insert into t_SaleOrderForm(FID,FClientID,FAmount,FReceiveAmount,FCashID) values(102,20,90,40,2)"},
         3003, "t_SaleOrderForm", 102,
         {{"select FPayAmount from t_comclient where FID=20", 70},
          {"select FUnPayAmount from t_comclient where FID=20", 30},
          {"select FTotalAmount from t_comclient where FID=20", 100},
          {"select FBalance from t_comCash where FID=2", 540}}},
        {"consignment",
         {"insert into t_SaleForForm(FID,FCustomerID,FSupplierID,FAmount,FReceiveAmount,FPayAmount,FPayTobeAmount,FCashID)"
          " values(103,20,21,80,50,30,60,2)",
          "insert into t_SaleForList(FID,FFormID,FProductID,FUnitID,FNumber,FPrice,FAmount) values(1031,103,10,3,2,40,80)"},
         3006, "t_SaleForForm", 103,
         {{"select FPayAmount from t_comclient where FID=20", 80},
          {"select FTotalAmount from t_comclient where FID=20", 180},
          {"select FUnPayAmount from t_comclient where FID=20", 100},
          {"select FPayAmount from t_comclient where FID=21", 30},
          {"select FTotalAmount from t_comclient where FID=21", 60},
          {"select FUnPayAmount from t_comclient where FID=21", 30},
          {"select FBalance from t_comCash where FID=2", 520},
          {"select FLastOutPrice from t_comProductUnit where FProductID=10 and FUnitID=3", 40},
          {"select FPrice from t_comProductsPrice where FClientID=20 and FProductID=10", 40},
          {"select FCurStock from t_comProducts where FID=10", 100}}},
        {"inventory count",
         {"insert into t_inventoryform(FID,FStorehouseID) values(104,1)",
          "insert into t_inventorylist(FID,FFormID,FProductID,FUnitID,FInGainNumber,FOutLossNumber) values(1041,104,10,3,5,0),(1042,104,11,3,0,4)"},
         3011, "t_inventoryform", 104,
         {{"select FCurStock from t_comProducts where FID=10", 105},
          {"select FCurStock from t_comProducts where FID=11", 46},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 45},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=11", -4}}},
        {"transfer",
         {"insert into t_TransferForm(FID,FOutStorehouseID,FInStorehouseID) values(105,1,2)",
          "insert into t_TransferList(FID,FFormID,FProductID,FUnitID,FNumber) values(1051,105,10,4,1)"},
         3018, "t_TransferForm", 105,
         {{"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 28},
          {"select FNumber from t_Balance where FStorehouseID=2 and FProductID=10", 12},
          {"select FCurStock from t_comProducts where FID=10", 100}}},
        {"other inbound with a party",
         {"insert into t_OtherOutInForm(FID,FItemTypeID,FItemID,FStorehouseID,FAmount,FTobeAmount,FCashID) values(106,2,21,1,15,15,2)",
          "insert into t_otheroutinList(FID,FFormID,FProductID,FUnitID,FNumber) values(1061,106,11,3,5)"},
         3019, "t_OtherOutInForm", 106,
         {{"select FPayAmount from t_comclient where FID=21", -15},
          {"select FTotalAmount from t_comclient where FID=21", -15},
          {"select FUnPayAmount from t_comclient where FID=21", 0},
          {"select FCurStock from t_comProducts where FID=11", 55},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=11", 5},
          {"select FBalance from t_comCash where FID=2", 485}}},
        {"other outbound of item type 1",
         {"insert into t_OtherOutInForm(FID,FItemTypeID,FItemID,FStorehouseID,FAmount,FTobeAmount,FCashID) values(107,1,21,1,8,8,2)",
          "insert into t_otheroutinList(FID,FFormID,FProductID,FUnitID,FNumber) values(1071,107,10,3,2)"},
         3020, "t_OtherOutInForm", 107,
         {{"select FPayAmount from t_comclient where FID=21", 0},
          {"select FTotalAmount from t_comclient where FID=21", 0},
          {"select FCurStock from t_comProducts where FID=10", 98},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 38},
          {"select FBalance from t_comCash where FID=2", 508}}},
        {"stock gain",
         {"insert into t_lossgainform(FID,FStorehouseID) values(108,1)",
          "insert into t_lossgainList(FID,FFormID,FProductID,FUnitID,FNumber) values(1081,108,10,3,3)"},
         3021, "t_lossgainform", 108,
         {{"select FCurStock from t_comProducts where FID=10", 103},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 43}}},
        {"stock loss",
         {"insert into t_lossgainform(FID,FStorehouseID) values(109,1)",
          "insert into t_lossgainList(FID,FFormID,FProductID,FUnitID,FNumber) values(1091,109,10,4,1)"},
         3022, "t_lossgainform", 109,
         {{"select FCurStock from t_comProducts where FID=10", 88},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 28}}},
        {"assembly",
         {"insert into t_AssemblyForm(FID,FStorehouseID,FProductID,FUnitID,FNumber,FAmount) values(110,1,11,3,1,50)",
          "insert into t_AssemblyList(FID,FFormID,FStorehouseID,FProductID,FUnitID,FNumber) values(1101,110,1,10,3,2)"},
         3025, "t_AssemblyForm", 110,
         {{"select FCurStock from t_comProducts where FID=10", 98},
          {"select FCurStock from t_comProducts where FID=11", 51},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 38},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=11", 1}}},
        {"dismantling",
         {"insert into t_AssemblyForm(FID,FStorehouseID,FProductID,FUnitID,FNumber,FAmount) values(111,1,11,3,1,50)",
          "insert into t_AssemblyList(FID,FFormID,FStorehouseID,FProductID,FUnitID,FNumber) values(1111,111,1,10,3,2)"},
         3026, "t_AssemblyForm", 111,
         {{"select FCurStock from t_comProducts where FID=10", 102},
          {"select FCurStock from t_comProducts where FID=11", 49},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=10", 42},
          {"select FNumber from t_Balance where FStorehouseID=1 and FProductID=11", -1}}},
        {"receipt",
         {"insert into t_ReceivePayForm(FID,FClientID,FAmount,FCashID) values(112,20,25,2)",
          "insert into t_receivepayList(FID,FFormID,FFromBillID,FAmount) values(1121,112,100,25),(1122,112,0,5)"},
         3007, "t_ReceivePayForm", 112,
         {{"select FPayAmount from t_comclient where FID=20", 55},
          {"select FUnPayAmount from t_comclient where FID=20", 45},
          {"select FBalance from t_comCash where FID=2", 525},
          {"select FFinishAmount from t_saleoutform where FID=100", 25}}},
        {"payment",
         {"insert into t_ReceivePayForm(FID,FClientID,FAmount,FCashID) values(113,21,60,2)",
          "insert into t_receivepayList(FID,FFormID,FFromBillID,FAmount) values(1131,113,200,60)"},
         3008, "t_ReceivePayForm", 113,
         {{"select FPayAmount from t_comclient where FID=21", 60},
          {"select FUnPayAmount from t_comclient where FID=21", -60},
          {"select FBalance from t_comCash where FID=2", 440},
          {"select FFinishAmount from t_purForm where FID=200", 60}}},
        {"income",
         {"insert into t_Account(FID,FBillTypeID,FClientID,FAmount,FCashID) values(114,1,20,12,2)"},
         3014, "t_Account", 114,
         {{"select FPayAmount from t_comclient where FID=20", 42},
          {"select FUnPayAmount from t_comclient where FID=20", 58},
          {"select FBalance from t_comCash where FID=2", 512}}},
        {"expense",
         {"insert into t_Account(FID,FBillTypeID,FClientID,FAmount,FCashID) values(115,2,20,12,2)"},
         3014, "t_Account", 115,
         {{"select FBalance from t_comCash where FID=2", 488}}},
        {"rebate",
         {"insert into t_returnform(FID,FTypeID,FBillDate,FClientID,FAmount,FBeginDate,FEndDate) values(116,3017,'2024-03-31',21,100,'2024-03-01','2024-03-31')"},
         3017, "t_returnform", 116,
         {{"select FPayAmount from t_comclient where FID=21", 100},
          {"select FUnPayAmount from t_comclient where FID=21", -100},
          {"select FReturnAmount from t_purList where FID=2001", 100},
          {"select count(*) from t_ReceivePayForm T1 inner join t_returnform T2 on T1.FID = T2.FReceiveFormID"
           " where T2.FID=116 and T1.FAmount=100 and T1.FClientID=21 and T1.FBillTypeID=2 and T1.FTypeID=7", 1}}},
    };
    // A reference to the one static list.
    return cases;
}

// Each case inserts its extra rows, posts, and checks ok, psOK, its expected values and the
// header's FIsChecked. It then rolls its transaction back so the next case starts from kBase
// again.
TEST_P(PostingTestOnMariaDb, OneBillOfEveryPlanGroup)
{
    for (const GroupCase &c : groupCases()) {
        SCOPED_TRACE(c.name);
        db::TransactionGuard tx(conn());
        for (const char *sql : c.setup)
            exec(QString::fromUtf8(sql));
        // The header table name is converted from Latin-1; every name in the list is plain ASCII.
        const TPostResult r = PostBill(desk(), c.type, c.id, QString::fromLatin1(c.head));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.stepCode, psOK);
        for (const auto &[sql, expected] : c.expected)
            EXPECT_DOUBLE_EQ(num(QString::fromUtf8(sql)), expected) << sql;
        EXPECT_EQ(num(QStringLiteral("select FIsChecked from %1 where FID=%2").arg(QLatin1String(c.head)).arg(c.id)), 1);
        // Each case starts from the base data again.
        tx.Rollback();
    }
}

TEST_P(PostingTestOnMariaDb, BlocksSkipZeroPricesAndUnlinkedLines)
{
    exec(QStringLiteral("update t_saleoutlist set FPrice=0 where FProductID=11"));
    exec(QStringLiteral("update t_saleoutlist set FFromOrderListID=0"));
    EXPECT_TRUE(UpdateLastPrice(desk(), QStringLiteral("T_SaleOutList"), 100, -1, QStringLiteral("FFormID")));
    EXPECT_EQ(num(QStringLiteral("select FLastOutPrice from t_comProductUnit where FProductID=10 and FUnitID=3")), 5);
    EXPECT_EQ(value(QStringLiteral("select FLastOutPrice from t_comProductUnit where FProductID=11")).isNull(), true);
    // The same call with 2 in place of -1 is expected to fail.
    EXPECT_FALSE(UpdateLastPrice(desk(), QStringLiteral("T_SaleOutList"), 100, 2, QStringLiteral("FFormID")));
    EXPECT_TRUE(AddToSourceLines(desk(), QStringLiteral("t_SaleOrderList"), QStringLiteral("FFinishNumber"), QStringLiteral("t_SaleOutList"),
                                 QStringLiteral("FFromOrderListID"), QStringLiteral("FNumber"), 100, 1, QStringLiteral("FFormID")));
    EXPECT_EQ(num(QStringLiteral("select FFinishNumber from t_SaleOrderList where FID=300")), 1);
    // A client price is remembered only from lines with a price; the row exists for every line.
    EXPECT_TRUE(UpdateClientPrice(desk(), QStringLiteral("t_SaleOutForm"), QStringLiteral("T_SaleOutList"), 100, QStringLiteral("FClientID"),
                                  QStringLiteral("FProductID"), QStringLiteral("FID"), QStringLiteral("FNumber"), QStringLiteral("FPrice"),
                                  QStringLiteral("FAmount")));
    EXPECT_EQ(count(QStringLiteral("t_comProductsPrice")), 2);
    EXPECT_EQ(value(QStringLiteral("select FPrice from t_comProductsPrice where FProductID=11")).isNull(), true);
    EXPECT_EQ(num(QStringLiteral("select FPrice from t_comProductsPrice where FProductID=10")), 5);
}

// PostingTest runs on every backend, where its one test covers the SQLite refusal.
INSTANTIATE_TEST_SUITE_P(Bills, PostingTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
// The MariaDB-only tests run in this second instantiation.
INSTANTIATE_TEST_SUITE_P(Bills, PostingTestOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
