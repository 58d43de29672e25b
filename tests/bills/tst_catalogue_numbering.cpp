// Bill types, bill numbers and the base records bills name.
#include "BillsFixture.h"

#include "platform/ui/Clock.h"

#include "bills/BaseItems.h"
#include "bills/BillNo.h"
#include "bills/BillTypes.h"

using bills_test::BillsFixture;

// Every row, including codes 3000, 3009, 3030 and 3044 that name no table, is expected to make
// GetBillTableInfo return true. For those four codes the header table, list table and display name
// all come back empty. Codes 3004 and 3016 map to the same row.
TEST(BillTypes, CatalogueRowsAndUnknownCodes)
{
    // One expected catalogue row: a bill type code and the header table, list table and name it
    // should yield, with an empty string where none is expected.
    struct Case {
        int code;
        const char *head, *list, *name;
    };
    const Case cases[] = {
        {3004, "t_saleoutform", "t_saleoutList", "出货单"},
        {3016, "t_saleoutform", "t_saleoutList", "出货单"},
        {3005, "t_saleoutform", "t_saleoutList", "零售单"},
        {3007, "t_receivepayform", "", "收款单"},
        {3014, "t_account", "", "收支单"},
        {3043, "t_costadjustform", "t_costadjustList", "成本调价单"},
        {3000, "", "", ""},
        {3009, "", "", ""},
        {3030, "", "", ""},
        {3044, "", "", ""},
    };
    for (const Case &c : cases) {
        // Each output starts as "old", so an output that GetBillTableInfo leaves untouched fails
        // the comparison instead of matching an empty expectation by chance.
        QString h = QStringLiteral("old"), l = QStringLiteral("old"), n = QStringLiteral("old");
        // Streaming the code into the failure message names the failing row, since all rows share
        // one loop.
        EXPECT_TRUE(GetBillTableInfo(c.code, h, l, n)) << c.code;
        EXPECT_EQ(h, QString::fromUtf8(c.head)) << c.code;
        EXPECT_EQ(l, QString::fromUtf8(c.list)) << c.code;
        EXPECT_EQ(n, QString::fromUtf8(c.name)) << c.code;
    }
}

namespace {
// An empty subclass so the numbering tests can be instantiated once per database backend below.
class NumberingTest : public BillsFixture {};
} // namespace

// GetBillNo only previews: it resolves "CHD" to type id 4 and prefix CHD and builds prefix + month
// + five-digit next number without writing a T_BillCode row. UpdateBillCode then records the
// number, creating the month's row with FCurNo 1. TakeBillNo reserves and returns the next number
// in one call, hence 00002.
TEST_P(NumberingTest, PreviewTakeAndContinueTheSeries)
{
    // First of a month: preview 00001 writes nothing; taking it creates the month's row at 1.
    int typeId = 0;
    QString no, prefix;
    GetBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202403"), typeId, no, prefix);
    EXPECT_EQ(typeId, 4);
    EXPECT_EQ(prefix, QStringLiteral("CHD"));
    EXPECT_EQ(no, QStringLiteral("CHD20240300001"));
    EXPECT_EQ(count(QStringLiteral("T_BillCode")), 0);
    GetBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202403"), typeId, no, prefix);
    EXPECT_EQ(no, QStringLiteral("CHD20240300001")) << "a preview twice is the same number";
    // The type id is passed as text here, and the prefix is the one the preview returned.
    EXPECT_TRUE(UpdateBillCode(desk(), QStringLiteral("4"), prefix, QStringLiteral("202403")));
    EXPECT_EQ(num(QStringLiteral("select FCurNo from T_BillCode where FBillTypeID=4 and FYearMonth='202403'")), 1);
    EXPECT_EQ(TakeBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202403")), QStringLiteral("CHD20240300002"));

    // The host's own counters continue: 41 gives 00042, 99999 gives six digits.
    exec(QStringLiteral("insert into T_BillCode(FBillTypeID,FPreCode,FYearMonth,FCurNo) values(4,'CHD','202404',41)"));
    // 99999 is the largest counter that still fits the five digits.
    exec(QStringLiteral("insert into T_BillCode(FBillTypeID,FPreCode,FYearMonth,FCurNo) values(4,'CHD','202405',99999)"));
    // FCurNo holds the last number given out, so the preview on a row at 41 is 41 + 1 = 42.
    GetBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202404"), typeId, no, prefix);
    EXPECT_EQ(no, QStringLiteral("CHD20240400042"));
    // The preview wrote nothing, so taking a number hands out that same 42.
    EXPECT_EQ(TakeBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202404")), QStringLiteral("CHD20240400042"));
    // 99999 + 1 = 100000 needs six digits; the number widens rather than wraps, giving CHD +
    // 202405 + 100000.
    EXPECT_EQ(TakeBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202405")), QStringLiteral("CHD202405100000"));
    EXPECT_EQ(num(QStringLiteral("select FCurNo from T_BillCode where FBillTypeID=4 and FYearMonth='202405'")), 100000);
    // One row each for 202403, 202404 and 202405: taking a number updates the month's existing row
    // instead of adding one.
    EXPECT_EQ(count(QStringLiteral("T_BillCode"), QStringLiteral("FBillTypeID=4")), 3) << "one row per type and month";

    // A type code the host does not know: no prefix, the number starts with the month.
    typeId = 0;
    GetBillNo(desk(), QStringLiteral("XXX"), QStringLiteral("202403"), typeId, no, prefix);
    EXPECT_EQ(typeId, 0);
    EXPECT_EQ(prefix, QString());
    // With no prefix found, the number is the month followed by the five-digit sequence.
    EXPECT_EQ(no, QStringLiteral("20240300001"));
}

// The desk clock is set to 2 January 2020, yet GetServerDate reports today's date and month.
// NewBillNo builds its numbers from that month and takes a new number on each call: 00001, then
// 00002 on this empty table.
TEST_P(NumberingTest, NewBillNoUsesTheServerMonth)
{
    // The desk's clock is wrong; the server (SQLite: this machine) answers its own date.
    ui::ScopedNow deskClock{QDateTime(QDate(2020, 1, 2), QTime(9, 0))};
    QDate date;
    QString month;
    ASSERT_TRUE(GetServerDate(desk(), date, month));
    EXPECT_EQ(date, QDate::currentDate());
    // The month is the date in yyyyMM form, for example 202403 for any day of March 2024.
    EXPECT_EQ(month, date.toString(QStringLiteral("yyyyMM")));
    EXPECT_EQ(NewBillNo(desk(), QStringLiteral("FKD")), QStringLiteral("FKD") + month + QStringLiteral("00001"));
    EXPECT_EQ(NewBillNo(desk(), QStringLiteral("FKD")), QStringLiteral("FKD") + month + QStringLiteral("00002"));
}

// TakeBillNo changes the counter inside the connection's open transaction, so the rollback undoes
// that change. The same first number is then taken again, and the series keeps no gap.
TEST_P(NumberingTest, RolledBackNumberIsTakenAgain)
{
    conn().StartTransaction();
    EXPECT_EQ(TakeBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202403")), QStringLiteral("CHD20240300001"));
    conn().Rollback();
    EXPECT_EQ(TakeBillNo(desk(), QStringLiteral("CHD"), QStringLiteral("202403")), QStringLiteral("CHD20240300001"));
}

// The suite runs once for each backend listed by testing_support::Backends(), with BackendName
// naming each instance.
INSTANTIATE_TEST_SUITE_P(Bills, NumberingTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

namespace {
class BaseItemsTest : public BillsFixture {};
} // namespace

// A supplier (Ftype 2) named 张三 already exists, but it is not found as a client.
// LookupOrCreateByName therefore adds a client row of Ftype 1 with FNo and Fcode ZS, and a second
// lookup returns that row's id without inserting. The employee name carries a quote to show it
// reaches the table unchanged.
TEST_P(BaseItemsTest, ClientsAndEmployeesByName)
{
    exec(QStringLiteral("insert into t_comclient(FID,FName,FNo,Fcode,Ftype) values(5,'张三','S','S',2)"));
    const QString id = LookupOrCreateByName(desk(), BaseKind_Client, QStringLiteral("张三"));
    EXPECT_NE(id, QStringLiteral("5")) << "a supplier of the same name is no client";
    // Both code columns are checked; arg fills %1 with the column and %2 with the new id.
    for (const char *column : {"FNo", "Fcode"})
        EXPECT_EQ(text(QStringLiteral("select %1 from t_comclient where FID=%2").arg(QLatin1String(column), id)), QStringLiteral("ZS"));
    EXPECT_EQ(num(QStringLiteral("select Ftype from t_comclient where FID=") + id), 1);
    EXPECT_EQ(LookupOrCreateByName(desk(), BaseKind_Client, QStringLiteral("张三")), id) << "found the second time";
    // The supplier row and the one client row created above; the second lookup added nothing.
    EXPECT_EQ(count(QStringLiteral("t_comclient")), 2);

    const QString emp = LookupOrCreateByName(desk(), BaseKind_Employee, QStringLiteral("O'Brien"));
    EXPECT_EQ(text(QStringLiteral("select FName from t_comemployee where FID=") + emp), QStringLiteral("O'Brien"));
    EXPECT_EQ(LookupOrCreateByName(desk(), BaseKind_Employee, QStringLiteral("O'Brien")), emp);
    EXPECT_EQ(GetDefaultStorehouse(desk()), 1);
}

// FindOrCreateProduct resolves a product by title and a unit by name among that product's unit
// rows. GetOrInsertBaseItem finds or adds a row of a base table by one column.
TEST_P(BaseItemsTest, ProductsAndUnits)
{
    exec(QStringLiteral("insert into t_comUnit(FID,FNo,FName,FCode) values(3,'G','个','G'),(4,'X','箱','X')"));
    exec(QStringLiteral("insert into t_comProducts(FID,FName,FNo) values(10,'茶杯','A1'),(11,'无单位','A2')"));
    // Product 10 sells by unit 3 as its first unit (FSID 1, ratio 1) and by unit 4 with ratio 12.
    // Product 11 has no unit rows.
    exec(QStringLiteral("insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(10,3,1,1),(10,4,2,12)"));
    struct Case {
        const char *title, *unit;
        int product, unit0, unitAfter;
    };
    // An empty or unmatched unit name falls back to the product's first unit 3, and a matching
    // name picks that unit. A product without unit rows gives 0. A blank title leaves the product
    // at 0 and the unit at its incoming 99.
    const Case cases[] = {
        {"茶杯", "", 10, 99, 3},     // first unit
        {"茶杯", "箱", 10, 99, 4},   // the product's unit of that name
        {"茶杯", "桶", 10, 99, 3},   // a unit it does not have: the first one
        {"无单位", "", 11, 99, 0},   // no unit rows at all
        {"  ", "个", 0, 99, 99},     // blank title: nothing, unit unchanged
    };
    for (const Case &c : cases) {
        // p starts at -1, so a result of 0 shows it was written. u carries the case's incoming
        // unit so the blank-title case can show it unchanged.
        int p = -1, u = c.unit0;
        FindOrCreateProduct(desk(), QVariant(), QString::fromUtf8(c.title), QString::fromUtf8(c.unit), p, u);
        EXPECT_EQ(p, c.product) << c.title << c.unit;
        EXPECT_EQ(u, c.unitAfter) << c.title << c.unit;
    }
    // None of the cases above created a product, including the one with an unmatched unit name.
    EXPECT_EQ(count(QStringLiteral("t_comProducts")), 2);

    // A new product in a new unit: group 2, the unit found or made by name, ratio 1.
    int p = 0, u = 0;
    // A new product with a new unit. The unit name is trimmed, so " 壶 " is stored and later found
    // as 壶.
    FindOrCreateProduct(desk(), QStringLiteral("SKU-9"), QStringLiteral("新茶壶"), QStringLiteral(" 壶 "), p, u);
    EXPECT_GT(p, 11);
    EXPECT_GT(u, 4);
    EXPECT_EQ(text(QStringLiteral("select FName from t_comUnit where FID=") + QString::number(u)), QStringLiteral("壶"));
    EXPECT_EQ(text(QStringLiteral("select FCode from t_comUnit where FID=") + QString::number(u)), QStringLiteral("H"));
    // The new product goes into group 2. It gets number SKU-9, its derived code, the new unit as
    // its standard unit and an FSID-1 unit row of ratio 1.
    EXPECT_EQ(num(QStringLiteral("select FgroupID from t_comProducts where FID=") + QString::number(p)), 2);
    EXPECT_EQ(text(QStringLiteral("select FNo from t_comProducts where FID=") + QString::number(p)), QStringLiteral("SKU-9"));
    EXPECT_EQ(text(QStringLiteral("select FCode from t_comProducts where FID=") + QString::number(p)), QStringLiteral("XCH"));
    EXPECT_EQ(num(QStringLiteral("select FStdUnitID from t_comProducts where FID=") + QString::number(p)), u);
    EXPECT_EQ(num(QStringLiteral("select FRatio from t_comProductUnit where FSID=1 and FProductID=") + QString::number(p)), 1);
    int p2 = 0, u2 = 0;
    // The same call again finds both the product and the unit rather than creating second ones.
    FindOrCreateProduct(desk(), QStringLiteral("SKU-9"), QStringLiteral("新茶壶"), QStringLiteral("壶"), p2, u2);
    EXPECT_EQ(p2, p);
    EXPECT_EQ(u2, u);

    // A blank value yields 0 instead of a row; an existing name returns its id, 4 for 箱.
    EXPECT_EQ(GetOrInsertBaseItem(desk(), QStringLiteral("t_comUnit"), QStringLiteral("FName"), QStringLiteral(" ")), 0);
    EXPECT_EQ(GetOrInsertBaseItem(desk(), QStringLiteral("t_comUnit"), QStringLiteral("FName"), QStringLiteral("箱")), 4);
}

INSTANTIATE_TEST_SUITE_P(Bills, BaseItemsTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
