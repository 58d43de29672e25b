// Batch stock, cost-recalculation flags and rebates.
#include "BillsFixture.h"

#include "bills/cvUpdateData.h"

using bills_test::BillsFixture;

namespace {

// The fixture holds one sale-out form, 100 with number CHD1 in storehouse 1, whose lines the tests
// add and then allocate to batches.
class BatchTest : public BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Product 11 keeps batches, product 10 does not; unit 4 is a box of 12 of product 11.
        exec(QStringLiteral("insert into t_comProducts(FID,FName,FIsBatchNo) values(10,'散装',0),(11,'批次品',1)"));
        // Product 11 counts in unit 3 at ratio 1 and unit 4 at ratio 12.
        exec(QStringLiteral("insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(11,3,1,1),(11,4,2,12)"));
        exec(QStringLiteral("insert into t_saleoutform(FID,FTypeID,FBillNo,FBillDate,FStorehouseID) values(100,3004,'CHD1','2024-03-15',1)"));
    }
    void saleLine(int id, int product, double qty, const QString &batch)
    {
        // A null batch is written as SQL NULL, otherwise as a quoted literal.
        exec(QStringLiteral("insert into t_saleoutlist(FID,FFormID,FProductID,FUnitID,FNumber,FBatchNo1) values(%1,100,%2,3,%3,%4)")
                 .arg(id).arg(product).arg(qty).arg(batch.isNull() ? QStringLiteral("NULL") : db::QuotedStr(batch)));
    }
    // Form 100 is passed as text. Sign -1 draws the lines from batch stock and +1 gives the drawn
    // quantities back.
    bool allocate(int sign)
    {
        return AllocateOutBatches(desk(), 3004, QStringLiteral("t_SaleOutForm"), QStringLiteral("T_SaleOutList"), QStringLiteral("100"), sign,
                                  QStringLiteral("FStorehouseID"), QStringLiteral("FProductID"), QStringLiteral("FID"), QStringLiteral("FNumber"));
    }
    QString batches() { return rows(QStringLiteral("select FBatchNo1, FNumber from t_comProductBatchNo order by FID")); }
    QString draws() { return rows(QStringLiteral("select FFromID, FListID, FBatchNo1, FNumber, FBillNo, FTypeID from t_comProductOutBatchNo order by FID")); }
    QString rows(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList r;
            for (int i = 0; i < q.FieldCount(); ++i) {
                bool isNumber = false;
                // Numeric text is rewritten with QString::number, so 30.0000 and 30 read alike;
                // dates stay as text.
                const double d = q.Value(i).toString().toDouble(&isNumber);
                r << (isNumber ? QString::number(d) : q.Value(i).toString());
            }
            out << r.join(QLatin1Char(' '));
        }
        return out.join(QStringLiteral("; "));
    }
};

TEST_P(BatchTest, InboundBooksOneRowPerBatchKey)
{
    exec(QStringLiteral("insert into t_purForm(FID,FStorehouseID) values(200,1)"));
    exec(QStringLiteral("insert into t_purList(FID,FFormID,FProductID,FUnitID,FNumber,FTobeDiscountAmount,FBatchNo1,FKFDate) values"
                        "(1,200,11,4,2,240,'B1','2024-01-05'),(2,200,11,3,6,30,'B1','2024-01-05'),(3,200,11,3,0,9,'B2',NULL),(4,200,10,3,5,5,'X',NULL)"));
    auto book = [&] {
        return AddBatchStock(desk(), QStringLiteral("t_PurForm"), QStringLiteral("t_PurList"), 200, 1, QStringLiteral("FStorehouseID"),
                             QStringLiteral("FProductID"), QStringLiteral("FID"), QStringLiteral("FNumber"), QStringLiteral("FTobeDiscountAmount"));
    };
    // Booking 2 boxes of 12 and 6 pieces of B1 gives 30 pieces worth 240+30 = 270. The
    // zero-quantity B2 line and product 10 book nothing.
    ASSERT_TRUE(book());
    // 2 boxes of 12 and 6 pieces in one batch; the line of quantity 0 and the plain product not.
    EXPECT_EQ(rows(QStringLiteral("select FBatchNo1, FNumber, FAmount, FKFDate from t_comProductBatchNo")), QStringLiteral("B1 30 270 2024-01-05"));
    // A second booking adds onto the same B1 row, which now holds 60 and 540, instead of adding a
    // row.
    ASSERT_TRUE(book());
    EXPECT_EQ(rows(QStringLiteral("select FBatchNo1, FNumber, FAmount from t_comProductBatchNo")), QStringLiteral("B1 60 540"));

    // Database types without batches touch nothing.
    dm().DBType = 2;
    // Under DBType 2, booking and allocating still report success but leave the batch rows
    // unchanged.
    EXPECT_TRUE(book());
    EXPECT_TRUE(allocate(-1));
    EXPECT_EQ(rows(QStringLiteral("select FBatchNo1, FNumber, FAmount from t_comProductBatchNo")), QStringLiteral("B1 60 540"));
}

TEST_P(BatchTest, OutboundDrawsNamedBatchThenOldestAndGivesBack)
{
    exec(QStringLiteral("insert into t_comProductBatchNo(FID,FStorehouseID,FProductID,FBatchNo1,FKFDate,FNumber) values"
                        "(1,1,11,'A','2024-03-01',4),(2,1,11,'B','2024-01-01',3),(3,1,11,'C','2024-02-01',8),(4,2,11,'D','2023-01-01',50)"));
    saleLine(1001, 11, 10, QStringLiteral("A"));
    exec(QStringLiteral("update t_saleoutlist set FKFDate='2024-03-01' where FID=1001"));
    saleLine(1002, 10, 7, QStringLiteral("A"));   // no batches for a plain product
    saleLine(1003, 11, 0, QStringLiteral("A"));   // nothing to draw
    // Ten are drawn: all 4 of the named batch A first, then 3 of B (oldest, January), then 3 of C,
    // leaving C at 5. D sits in storehouse 2 and is not touched.
    ASSERT_TRUE(allocate(-1));
    EXPECT_EQ(batches(), QStringLiteral("A 0; B 0; C 5; D 50"));
    EXPECT_EQ(draws(), QStringLiteral("1 1001 A 4 CHD1 3004; 2 1001 B 3 CHD1 3004; 3 1001 C 3 CHD1 3004"));

    // Giving back restores every batch to its start and deletes all the draw records.
    ASSERT_TRUE(allocate(+1));
    EXPECT_EQ(batches(), QStringLiteral("A 4; B 3; C 8; D 50"));
    EXPECT_EQ(draws(), QString());
}

TEST_P(BatchTest, ShortfallGoesNegativeOnTheLinesBatch)
{
    exec(QStringLiteral("insert into t_comProductBatchNo(FID,FStorehouseID,FProductID,FBatchNo1,FNumber) values(1,1,11,'old',2)"));
    saleLine(1001, 11, 5, QStringLiteral("N"));
    // The line's batch N had no row before the draw and is created holding -3.
    ASSERT_TRUE(allocate(-1));
    // 2 from the only batch with stock, the other 3 booked on the line's own batch.
    EXPECT_EQ(batches(), QStringLiteral("old 0; N -3"));
    EXPECT_EQ(draws(), QStringLiteral("1 1001 old 2 CHD1 3004; 2 1001 N 3 CHD1 3004"));
    ASSERT_TRUE(allocate(+1));
    // After the give-back, N's row stays in the table at 0.
    EXPECT_EQ(batches(), QStringLiteral("old 2; N 0"));
    EXPECT_EQ(draws(), QString());
}

// On MariaDB alone: batches are kept on MariaDB.
INSTANTIATE_TEST_SUITE_P(Bills, BatchTest, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

class FlagsAndRebateTest : public BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    // Each form has one line of product 7 and two of product 9.
    void saleOut(int id, const char *date)
    {
        exec(QStringLiteral("insert into t_saleoutform(FID,FBillDate) values(%1,'%2')").arg(id).arg(QLatin1String(date)));
        exec(QStringLiteral("insert into t_saleoutlist(FFormID,FProductID,FNumber) values(%1,7,1),(%1,9,1),(%1,9,2)").arg(id));
    }
    // The flags are read as product/type/period/date per row, in product order.
    QString flags() { return text(QStringLiteral("select group_concat(concat(FProductID,'/',FTypeID,'/',FPeriod,'/',FLastDate) order by FProductID separator ' ') from t_billcalflag")); }
};

TEST_P(FlagsAndRebateTest, EarliestDateOfTheMonthWins)
{
    saleOut(1, "2024-03-15");
    saleOut(2, "2024-03-20");
    saleOut(3, "2024-03-02");
    saleOut(4, "2024-04-30");
    // Products 7 and 9 get one flag row each for period 202403, although product 9 has two lines.
    EXPECT_TRUE(MarkCostRecalc(desk(), 3004, 1));
    EXPECT_EQ(flags(), QStringLiteral("7/0/202403/2024-03-15 9/0/202403/2024-03-15"));
    // The later date of 03-20 leaves the flag at 03-15.
    EXPECT_TRUE(MarkCostRecalc(desk(), 3004, 2));
    EXPECT_EQ(flags(), QStringLiteral("7/0/202403/2024-03-15 9/0/202403/2024-03-15"));
    // The earlier date of 03-02 replaces it.
    EXPECT_TRUE(MarkCostRecalc(desk(), 3004, 3));
    EXPECT_EQ(flags(), QStringLiteral("7/0/202403/2024-03-02 9/0/202403/2024-03-02"));
    // Types that move no stock, and databases without cost runs, are not flagged.
    EXPECT_TRUE(MarkCostRecalc(desk(), 3007, 4));
    dm().DBType = 2;
    EXPECT_TRUE(MarkCostRecalc(desk(), 3004, 4));
    // Neither the 3007 call nor the DBType 2 call added a row, so April is never flagged.
    EXPECT_EQ(count(QStringLiteral("t_billcalflag")), 2);
}

TEST_P(FlagsAndRebateTest, RebateSpreadsOverPurchasesAndWritesItsReceivePayBill)
{
    // Purchases of supplier 21 in March: 300 over 10 pieces and 100 over 4, a gift, a line of
    // another month and one of another supplier; products 5 and 6.
    exec(QStringLiteral("insert into t_purForm(FID,FClientID,FBillDate) values(1,21,'2024-03-05'),(2,21,'2024-03-25'),(3,21,'2024-04-01'),(4,22,'2024-03-05')"));
    exec(QStringLiteral("insert into t_purList(FID,FFormID,FProductID,FNumber,FTobeDiscountAmount,FIsPresent) values"
                        "(11,1,5,10,300,0),(12,2,6,4,100,0),(13,2,6,1,50,1),(14,3,5,1,100,0),(15,4,5,1,100,0)"));
    exec(QStringLiteral("insert into t_returnform(FID,FTypeID,FBillDate,FClientID,FAmount,FBeginDate,FEndDate,FReceiveFormID) "
                        "values(9,3017,'2024-03-31',21,100,'2024-03-01','2024-03-31',0)"));
    int receivePay = 0;
    ASSERT_TRUE(PostRebate(desk(), 9, receivePay));
    EXPECT_EQ(text(QStringLiteral("select group_concat(concat(FID,':',IfNull(FReturnAmount,'-'),'/',IfNull(FReturnPrice,'-'),'/',FIsReturn,'/',FReturnFromFormID) order by FID separator ' ') from t_purList")),
              QStringLiteral("11:75.0000/7.500000/1/9 12:25.0000/6.250000/1/9 13:-/-/0/0 14:-/-/0/0 15:-/-/0/0"));
    ASSERT_GT(receivePay, 0);
    // The new receive-pay bill's FID is returned and also stored on the rebate.
    EXPECT_EQ(num(QStringLiteral("select FReceiveFormID from t_returnform where FID=9")), receivePay);
    const QString rp = QStringLiteral(" from t_ReceivePayForm where FID=") + QString::number(receivePay);
    EXPECT_EQ(text(QStringLiteral("select concat(FBillTypeID,'/',FTypeID,'/',FFromBillTypeID,'/',FFromFormBillID,'/',FBillerID,'/',FClientID,'/',FBillDate,'/',FAmount)") + rp),
              QStringLiteral("2/7/3017/9/7/21/2024-03-31/100.0000"));
    EXPECT_EQ(text(QStringLiteral("select FNote") + rp), QStringLiteral("预付返利或付返利金额"));
    const QString firstNo = text(QStringLiteral("select FBillNo") + rp);
    EXPECT_TRUE(firstNo.startsWith(QStringLiteral("FKD"))) << firstNo.toStdString();

    // Limited to product 6 and posted again: the same receive-pay bill, a new number.
    exec(QStringLiteral("insert into t_returnList(FID,FFormID,FProductID,FIsSelected) values(1,9,6,1),(2,9,5,0)"));
    int again = 0;
    ASSERT_TRUE(PostRebate(desk(), 9, again));
    EXPECT_EQ(again, receivePay);
    EXPECT_EQ(count(QStringLiteral("t_ReceivePayForm")), 1);
    EXPECT_NE(text(QStringLiteral("select FBillNo") + rp), firstNo);
    EXPECT_EQ(num(QStringLiteral("select FReturnAmount from t_purList where FID=12")), 100);

    // Nothing to spread over: the purchases stay as they are, the bill is still written.
    exec(QStringLiteral("update t_returnform set FBeginDate='2025-01-01', FEndDate='2025-01-31', FAmount=40 where FID=9"));
    ASSERT_TRUE(PostRebate(desk(), 9, again));
    EXPECT_EQ(num(QStringLiteral("select FAmount") + rp), 40);
    EXPECT_EQ(num(QStringLiteral("select FReturnAmount from t_purList where FID=12")), 100);

    int none = 0;
    // A rebate id with no form returns false.
    EXPECT_FALSE(PostRebate(desk(), 99, none));
}

// On MariaDB alone: flags and rebates are posted on MariaDB.
INSTANTIATE_TEST_SUITE_P(Bills, FlagsAndRebateTest, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
