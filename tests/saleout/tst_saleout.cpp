// Sale-out bills made from orders: the selection checks, one bill from the trades of one buyer
// with its lines, marks and posting, and a generation that fails anywhere leaving nothing behind.
#include "../bills/BillsFixture.h"

#include "saleout/SaleOutBill.h"

#include "bills/BillNo.h"
#include "platform/db/Retry.h"
#include "platform/ui/Clock.h"

#include <QDateTime>

#include <chrono>
#include <future>
#include <thread>

using bills_test::BillsFixture;

namespace {

// Buyer 张三 has trades T1 (two lines, one of a product the shop already keeps) and T2 (one line
// of a product not yet known); T3 is another buyer's, T4 张三's with another courier. The shop
// keeps 茶杯 (unit 个) with 20 in stock; 中通快递 is express item 40.
const char *const kBase[] = {
    "insert into t_comUnit(FID,FName) values(3,'个')",
    "insert into t_comProducts(FID,FName,FNo,FStdUnitID,FCurStock) values(10,'茶杯','CB-1',3,20)",
    "insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(10,3,1,1)",
    "insert into t_comitem(FID,FTypeID,FName) values(40,4,'中通快递'),(41,3,'中通快递')",
    "insert into t_taoOrderForm(tid,buyer_nick,seller_nick,receiver_address,seller_memo,FExpress_Name,FExpress_No,total_fee,payment) values"
    "('T1','张三','茶香小铺','浙江省杭州市西湖区文三路1号','送小样','中通快递','ZT001','100.00','90.00'),"
    "('T2','张三','茶香小铺','浙江省杭州市西湖区文三路1号','','中通快递','ZT001','50.00','40.00'),"
    "('T3','李四','茶香小铺','上海市','','中通快递','','10.00','10.00'),"
    "('T4','张三','茶香小铺','浙江省杭州市西湖区文三路1号','','圆通速递','','10.00','10.00')",
    "insert into t_taoOrderList(tid,oid,outer_iid,title,num,price,total_fee,payment) values"
    "('T1','O11','CB-1','茶杯','3','20.00','60.00','54.00'),"
    "('T1','O12','CB-1','茶杯','1','40.00','40.00','36.00'),"
    "('T2','O21','CJ-01','青瓷茶具套装','2','25.00','50.00','40.00'),"
    "('T3','O31','CB-1','茶杯','1','10.00','10.00','10.00'),"
    "('T4','O41','CB-1','茶杯','1','10.00','10.00','10.00')",
};

TSaleOutRow row(const char *tid, const char *buyer = "张三", const char *express = "中通快递")
{
    return {QString::fromUtf8(tid), QString::fromUtf8(buyer), QString::fromUtf8(express)};
}

TSaleOutSource focusedOn(const char *tid, QList<TSaleOutRow> rows)
{
    TSaleOutSource s;
    s.focusedTid = QString::fromUtf8(tid);
    s.focusedBuyer = QStringLiteral("张三");
    s.focusedExpress = QStringLiteral("中通快递");
    s.rows = std::move(rows);
    return s;
}

class SaleOutTest : public BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dm().UserID = 1;
        for (const char *sql : kBase)
            exec(QString::fromUtf8(sql));
    }
    // Everything a generation writes, as one comparable text.
    QString state()
    {
        return rowsText({
            "select FID,FBillNo from t_saleoutform order by FID",
            "select FID,FFormID from t_saleoutlist order by FID",
            "select tid,FSaleOut_No,FExpress_BillNo,FIsMoreSend from t_taoOrderForm order by tid",
            "select FBillTypeID,FYearMonth,FCurNo from T_BillCode order by 1,2",
            "select FID,FName,FCurStock from t_comProducts order by FID",
            "select FID,FName from t_comclient order by FID",
            "select FStorehouseID,FProductID,FNumber from t_Balance order by 1,2",
        });
    }
    // The server's month and date ("yyyymm", "yyyy-MM-dd"), which bills carry whatever the desk's
    // clock says.
    QString serverMonth()
    {
        QDate date;
        QString month;
        EXPECT_TRUE(GetServerDate(desk(), date, month));
        return month;
    }
    QString serverDay()
    {
        QDate date;
        QString month;
        EXPECT_TRUE(GetServerDate(desk(), date, month));
        return date.toString(Qt::ISODate);
    }
    // The desk's clock is years off.
    ui::ScopedNow now{QDateTime(QDate(2001, 2, 3), QTime(10, 0))};
};

// Refusals happen before anything is written and say why; the first differing row decides.
TEST_P(SaleOutTest, SelectionChecksRefuseBeforeWriting)
{
    struct Case {
        const char *name;
        TSaleOutSource source;
        const char *message;
    };
    TSaleOutSource none = focusedOn("T1", {});
    const Case cases[] = {
        {"no selection", none, "请选择记录!"},
        {"other buyer", focusedOn("T1", {row("T1"), row("T3", "李四")}), "选中的记录中含有不同的买家,出货单生成失败!"},
        {"other courier, same buyer", focusedOn("T1", {row("T1"), row("T4", "张三", "圆通速递")}),
         "选中的记录中含有不同的快递公司,出货单生成失败!"},
    };
    const QString before = state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), c.source);
        EXPECT_FALSE(made.value.Made());
        EXPECT_EQ(made.outcome.status, TOutcome::Status::Refused);
        EXPECT_EQ(made.outcome.kind, TOutcome::Kind::Information);
        EXPECT_EQ(made.outcome.text, QString::fromUtf8(c.message));
        EXPECT_EQ(state(), before);
    }

    // A trade whose lines are on a bill is refused by name; once those lines are gone it is free.
    exec(QStringLiteral("insert into t_saleoutlist(FFormID,FFromNo,FFromListNo) values(99,'T2','O21')"));
    const TOutcome taken = CheckSaleOutSelection(desk(), focusedOn("T1", {row("T1"), row("T2")}));
    EXPECT_EQ(taken.status, TOutcome::Status::Refused);
    EXPECT_EQ(taken.kind, TOutcome::Kind::Information);
    EXPECT_EQ(taken.text, QStringLiteral("订单号:T2已生成出货单\n\r若要重新生成，请先删除已存在的出货单!"));
    exec(QStringLiteral("delete from t_saleoutlist"));
    const TOutcome free = CheckSaleOutSelection(desk(), focusedOn("T1", {row("T1"), row("T2")}));
    EXPECT_TRUE(free.done());
    EXPECT_TRUE(free.text.isEmpty());

    // Bills that cannot be read are no proof that the trades are free: the check refuses with
    // the database's words.
    exec(QStringLiteral("ALTER TABLE t_saleoutlist RENAME TO t_saleoutlist_gone"));
    const TOutcome unread = CheckSaleOutSelection(desk(), focusedOn("T1", {row("T1"), row("T2")}));
    exec(QStringLiteral("ALTER TABLE t_saleoutlist_gone RENAME TO t_saleoutlist"));
    EXPECT_EQ(unread.status, TOutcome::Status::Failed);
    EXPECT_EQ(unread.kind, TOutcome::Kind::Warning);
    EXPECT_TRUE(unread.text.startsWith(QStringLiteral("出货单生成失败，已全部撤销。\n\r失败的步骤：检查订单\n\r"))) << unread.text.toStdString();
    EXPECT_TRUE(unread.text.contains(QStringLiteral("t_saleoutlist"))) << unread.text.toStdString();
    EXPECT_EQ(state(), before);
}

// The cases that run on MariaDB alone (posting runs on MariaDB).
class SaleOutTestOnMariaDb : public SaleOutTest {};

TEST_P(SaleOutTestOnMariaDb, TwoTradesOfOneBuyerMakeOnePostedBill)
{
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), focusedOn("T2", {row("T1"), row("T2")}));
    const TSaleOutBill &bill = made.value;
    ASSERT_TRUE(bill.Made()) << made.outcome.text.toStdString();
    EXPECT_TRUE(made.done());
    EXPECT_TRUE(made.outcome.text.isEmpty());
    const QString billNo = QStringLiteral("CHD") + serverMonth() + QStringLiteral("00001");
    EXPECT_EQ(bill.billNo, billNo);
    EXPECT_EQ(bill.lineCount, 3);
    EXPECT_EQ(bill.HostRequestText(), QStringLiteral("FFormID=%1;FListID=%2").arg(bill.formId).arg(bill.lastLineId));
    EXPECT_EQ(count(QStringLiteral("t_saleoutform")), 1);
    EXPECT_EQ(num(QStringLiteral("select FCurNo from T_BillCode where FYearMonth=") + db::QuotedStr(serverMonth())), 1);

    const QString form = QStringLiteral(" from t_saleoutform where FID=%1").arg(bill.formId);
    struct Check {
        const char *select;
        const char *expected;
    };
    // The header comes from the focused trade (T2), the amounts from both trades.
    const Check header[] = {
        {"FTypeID", "4"}, {"FBillTypeID", "1"}, {"FStorehouseID", "1"}, {"FBillerID", "1"}, {"FOutTypeID", "1"},
        {"FFromType", "2"}, {"FExpressID", "40"}, {"FExpressNo", "ZT001"}, {"FAddr", "浙江省杭州市西湖区文三路1号"},
        {"FNote", ""}, {"FDiscountRate", "100"}, {"FAmount", "150"}, {"FReceiveAmount", "130"}, {"FDiscountAmount", "20"},
        {"FIsChecked", "1"},
        {"(select FName from t_comclient c where c.FID=FClientID and c.Ftype=1)", "张三"},
        {"(select FName from t_comemployee e where e.FID=FSaleEmpID)", "茶香小铺"},
    };
    for (const Check &c : header) {
        const QVariant v = value(QStringLiteral("select ") + QString::fromUtf8(c.select) + form);
        const QString got = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                           : (v.canConvert<double>() && !v.toString().isEmpty() && v.toString()[0].isDigit()
                                                                  ? QString::number(v.toDouble())
                                                                  : v.toString());
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.select;
    }
    // Number and dates are the server's, not the desk clock's.
    EXPECT_EQ(text(QStringLiteral("select FBillNo") + form), billNo);
    EXPECT_EQ(value(QStringLiteral("select FBillDate") + form).toDate().toString(Qt::ISODate), serverDay());
    EXPECT_EQ(value(QStringLiteral("select FBillerDate") + form).toDate().toString(Qt::ISODate), serverDay());

    // Lines in trade order, numbered across trades; 2 at 25 for 40 paid: 20 each, 80 %.
    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select FSID,FFormID,FproductID,FUnitID,FNumber,FPrice,FAmount,FIsPresent,FDiscountAmount,"
                            "FDiscountPrice,FDiscountRate,FTobeDiscountAmount,FTobeDiscountPrice,FFromNo,FFromListNo "
                            "from t_saleoutlist order by FSID"));
    q.Open();
    const QStringList expectedLines = {
        "1|10|3|3|60|54|18|90|54|18|T1|O11",
        "2|10|3|1|40|36|36|90|36|36|T1|O12",
        "3|new|new|2|50|40|20|80|40|20|T2|O21",
    };
    int i = 0;
    for (q.First(); !q.Eof(); q.Next(), ++i) {
        ASSERT_LT(i, expectedLines.size());
        auto n = [&q](const char *f) { return QString::number(q.FieldByName(QLatin1String(f)).AsFloat()); };
        EXPECT_EQ(q.FieldByName(QStringLiteral("FFormID")).AsInteger(), bill.formId);
        EXPECT_EQ(n("FIsPresent"), QStringLiteral("0"));
        const bool known = q.FieldByName(QStringLiteral("FproductID")).AsInteger() == 10;
        const QString got = QStringList{n("FSID"), known ? n("FproductID") : QStringLiteral("new"),
                                        known ? n("FUnitID") : QStringLiteral("new"), n("FNumber"), n("FAmount"),
                                        n("FDiscountAmount"), n("FDiscountPrice"), n("FDiscountRate"),
                                        n("FTobeDiscountAmount"), n("FTobeDiscountPrice"),
                                        q.FieldByName(QStringLiteral("FFromNo")).AsString(),
                                        q.FieldByName(QStringLiteral("FFromListNo")).AsString()}
                                .join(QLatin1Char('|'));
        EXPECT_EQ(got, expectedLines[i]);
    }
    EXPECT_EQ(i, 3);

    // The new product: numbered by the seller's item code, group 2, first unit 0 at ratio 1.
    const QString product = text(QStringLiteral("select FID from t_comProducts where FName='青瓷茶具套装'"));
    EXPECT_EQ(text(QStringLiteral("select FNo from t_comProducts where FID=") + product), QStringLiteral("CJ-01"));
    EXPECT_EQ(num(QStringLiteral("select FgroupID from t_comProducts where FID=") + product), 2);
    EXPECT_EQ(text(QStringLiteral("select concat(FSID,'|',FUnitID) from t_comProductUnit where FProductID=") + product),
              QStringLiteral("1|0"));
    EXPECT_EQ(num(QStringLiteral("select FRatio from t_comProductUnit where FProductID=") + product), 1);
    EXPECT_EQ(text(QStringLiteral("select FproductID from t_saleoutlist where FSID=3")), product);

    // Both trades carry the bill, the merged mark and the focused trade as their parcel.
    EXPECT_EQ(count(QStringLiteral("t_taoOrderForm"),
                    QStringLiteral("FSaleOut_No=") + db::QuotedStr(billNo) + QStringLiteral(" and FExpress_BillNo='T2' and FIsMoreSend=1")), 2);
    EXPECT_EQ(count(QStringLiteral("t_taoOrderForm"), QStringLiteral("FSaleOut_No is not null")), 2);
    // Posted: four cups left the stock.
    EXPECT_EQ(num(QStringLiteral("select FCurStock from t_comProducts where FID=10")), 16);

    // Viewing: the bill while it exists, the message once the host deleted it.
    EXPECT_EQ(SaleOutExists(conn(), QStringLiteral("T1")), bill.formId);
    EXPECT_EQ(SaleOutViewRequest(conn(), QStringLiteral("T1")).value, QStringLiteral("FFormID=%1").arg(bill.formId));
    exec(QStringLiteral("delete from t_saleoutform"));
    EXPECT_EQ(SaleOutExists(conn(), QStringLiteral("T1")), 0);
    const TOutcomeWith<QString> gone = SaleOutViewRequest(conn(), QStringLiteral("T1"));
    EXPECT_EQ(gone.value, QString());
    EXPECT_EQ(gone.outcome.status, TOutcome::Status::Refused);
    EXPECT_EQ(gone.outcome.kind, TOutcome::Kind::Information);
    EXPECT_EQ(gone.outcome.text, QStringLiteral("出货单已被删除！"));
    // Not knowing is not "deleted": a failed read raises, and the view tells the database's words.
    exec(QStringLiteral("RENAME TABLE t_saleoutform TO t_saleoutform_gone"));
    EXPECT_THROW(SaleOutExists(conn(), QStringLiteral("T1")), db::DbError);
    const TOutcomeWith<QString> unread = SaleOutViewRequest(conn(), QStringLiteral("T1"));
    exec(QStringLiteral("RENAME TABLE t_saleoutform_gone TO t_saleoutform"));
    EXPECT_EQ(unread.outcome.status, TOutcome::Status::Failed);
    EXPECT_EQ(unread.outcome.kind, TOutcome::Kind::Warning);
    EXPECT_TRUE(unread.outcome.text.contains(QStringLiteral("t_saleoutform"), Qt::CaseInsensitive)) << unread.outcome.text.toStdString();
}

TEST_P(SaleOutTestOnMariaDb, OneTradeAloneAndLinesWithoutQuantityOrPrice)
{
    exec(QStringLiteral("insert into t_taoOrderList(tid,oid,outer_iid,title,num,price,total_fee,payment) values"
                        "('T1','O13','ZP','赠品茶包','0','0','0','0'),('T1','O14','ZP','赠品茶包','1','0','0','0')"));
    const QString month = serverMonth();
    exec(QStringLiteral("insert into T_BillCode(FBillTypeID,FPreCode,FYearMonth,FCurNo) values(4,'CHD',%1,41)").arg(db::QuotedStr(month)));
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), focusedOn("T1", {row("T1")}));
    const TSaleOutBill &bill = made.value;
    ASSERT_TRUE(bill.Made()) << made.outcome.text.toStdString();
    EXPECT_EQ(bill.billNo, QStringLiteral("CHD") + month + QStringLiteral("00042"));
    const QString form = QStringLiteral(" from t_saleoutform where FID=%1").arg(bill.formId);
    EXPECT_EQ(num(QStringLiteral("select FAmount") + form), 100);
    EXPECT_EQ(num(QStringLiteral("select FReceiveAmount") + form), 90);
    EXPECT_EQ(num(QStringLiteral("select FDiscountAmount") + form), 10);
    EXPECT_EQ(num(QStringLiteral("select FDiscountRate") + form), 100);
    EXPECT_EQ(text(QStringLiteral("select FNote") + form), QStringLiteral("送小样"));
    EXPECT_EQ(count(QStringLiteral("t_taoOrderForm"), QStringLiteral("tid='T1' and FIsMoreSend=0 and FExpress_BillNo='T1'")), 1);
    // Nothing to divide by: no discount price, the full rate.
    EXPECT_EQ(count(QStringLiteral("t_saleoutlist"), QStringLiteral("FFromListNo in ('O13','O14') and FDiscountPrice=0 and FDiscountRate=100")), 2);
    EXPECT_EQ(num(QStringLiteral("select FCurNo from T_BillCode where FYearMonth=") + db::QuotedStr(month)), 42);

    // Trades without a single line make no bill: it could not be found again by its trades.
    exec(QStringLiteral("insert into t_taoOrderForm(tid,buyer_nick,seller_nick,FExpress_Name,total_fee,payment) "
                        "values('T5','张三','茶香小铺','中通快递','5','5')"));
    const QString before = state();
    const TOutcomeWith<TSaleOutBill> empty = CreateSaleOut(desk(), focusedOn("T5", {row("T5")}));
    EXPECT_FALSE(empty.value.Made());
    EXPECT_EQ(empty.outcome.status, TOutcome::Status::Failed);
    EXPECT_EQ(empty.outcome.kind, TOutcome::Kind::Warning);
    EXPECT_EQ(empty.outcome.text, QStringLiteral("出货单生成失败，已全部撤销。\n\r失败的步骤：写入出货单明细\n\r选中的订单没有商品明细"));
    EXPECT_EQ(state(), before);
}

// The buyer's payment includes the postage, which no line carries: the bill receives the goods'
// part, so its discount is the discount given and the client is not left in credit by postage.
TEST_P(SaleOutTestOnMariaDb, PostageIsNotReceivedAsGoodsAndIsNoNegativeDiscount)
{
    // T1: goods 100, 10 off, 12 postage, paid 102. T2: goods 50, 10 off, no postage, paid 40.
    exec(QStringLiteral("update t_taoOrderForm set post_fee='12.00',payment='102.00' where tid='T1'"));
    exec(QStringLiteral("update t_taoOrderForm set post_fee='0.00' where tid='T2'"));
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), focusedOn("T1", {row("T1"), row("T2")}));
    ASSERT_TRUE(made.value.Made()) << made.outcome.text.toStdString();
    const QString form = QStringLiteral(" from t_saleoutform where FID=%1").arg(made.value.formId);
    EXPECT_EQ(num(QStringLiteral("select FAmount") + form), 150);
    EXPECT_EQ(num(QStringLiteral("select FReceiveAmount") + form), 130);   // 实收: 90 + 40
    EXPECT_EQ(num(QStringLiteral("select FDiscountAmount") + form), 20);   // 优惠: 10 + 10
    EXPECT_EQ(num(QStringLiteral("select FTotalAmount from t_comclient where FName='张三'")), 150);
    EXPECT_EQ(num(QStringLiteral("select FPayAmount from t_comclient where FName='张三'")), 130);
}

// A selected trade deleted at another desk after the list was shown (or the check ran) is not
// left off the bill silently: nothing is made, and the refusal names it.
TEST_P(SaleOutTestOnMariaDb, ASelectedTradeDeletedMeanwhileRefusesTheBill)
{
    const QString before = state();
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), focusedOn("T1", {row("T1"), row("T9")}));
    EXPECT_FALSE(made.value.Made());
    EXPECT_EQ(made.outcome.status, TOutcome::Status::Refused);
    EXPECT_EQ(made.outcome.text, QStringLiteral("订单号:T9已被删除,出货单生成失败!\n\r请刷新订单列表后重新选择。"));
    EXPECT_EQ(state(), before);
}

// A fault at any statement of the generation: the user is told which step failed, and no bill,
// line, stock movement, trade mark, new record or counter step is left behind.
TEST_P(SaleOutTestOnMariaDb, FaultAnywhereLeavesNothing)
{
    struct Fault {
        const char *table, *event, *step;
        bool saysWhy;   // the database's own words follow the step
    };
    const Fault faults[] = {
        {"T_BillCode", "INSERT", "取单据编号", false},
        {"t_comclient", "INSERT", "查找或建立客户", true},
        {"t_comemployee", "INSERT", "查找或建立业务员", true},
        {"t_comProducts", "INSERT", "查找或建立商品", true},
        {"t_comProductUnit", "INSERT", "查找或建立商品", true},
        {"t_saleoutform", "INSERT", "写入出货单表头", true},
        {"t_saleoutlist", "INSERT", "写入出货单明细", true},
        {"t_taoOrderForm", "UPDATE", "标记订单", true},
        {"t_saleoutform", "UPDATE", "写入出货单金额", true},
        {"t_comProducts", "UPDATE", "过账（商品库存）", false},
        {"t_comclient", "UPDATE", "过账（客户已收金额）", false},
        {"t_billcalflag", "INSERT", "过账（成本重算标记）", false},
    };
    const QString before = state();
    for (const Fault &f : faults) {
        SCOPED_TRACE(std::string(f.table) + " " + f.event);
        exec(QStringLiteral("CREATE TRIGGER injected_fault BEFORE %1 ON %2 FOR EACH ROW "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected fault'")
                 .arg(QLatin1String(f.event), QLatin1String(f.table)));
        const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), focusedOn("T1", {row("T1"), row("T2")}));
        exec(QStringLiteral("DROP TRIGGER injected_fault"));
        EXPECT_FALSE(made.value.Made());
        EXPECT_EQ(made.outcome.status, TOutcome::Status::Failed);
        EXPECT_EQ(made.outcome.kind, TOutcome::Kind::Warning);
        const QString message = made.outcome.text;
        EXPECT_TRUE(message.startsWith(QStringLiteral("出货单生成失败，已全部撤销。\n\r失败的步骤：") + QString::fromUtf8(f.step)))
            << message.toStdString();
        EXPECT_EQ(message.contains(QStringLiteral("injected fault")), f.saysWhy) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("insert into")) || message.contains(QStringLiteral("update "))) << "no SQL for the user";
        EXPECT_EQ(state(), before);
    }
    // A lookup that cannot be read at all (the express companies' table is gone) stops the bill
    // too, instead of a bill without its express company.
    exec(QStringLiteral("RENAME TABLE t_comitem TO t_comitem_gone"));
    const TOutcomeWith<TSaleOutBill> unread = CreateSaleOut(desk(), focusedOn("T1", {row("T1"), row("T2")}));
    exec(QStringLiteral("RENAME TABLE t_comitem_gone TO t_comitem"));
    EXPECT_FALSE(unread.value.Made());
    EXPECT_EQ(unread.outcome.status, TOutcome::Status::Failed);
    EXPECT_TRUE(unread.outcome.text.startsWith(QStringLiteral("出货单生成失败，已全部撤销。\n\r失败的步骤：查找仓库和快递公司")))
        << unread.outcome.text.toStdString();
    EXPECT_EQ(state(), before);

    // Without a fault the same trades make the month's first bill.
    EXPECT_EQ(CreateSaleOut(desk(), focusedOn("T1", {row("T1"), row("T2")})).value.billNo, QStringLiteral("CHD") + serverMonth() + QStringLiteral("00001"));
}

// Another desk holds the month's counter longer than this desk waits for a lock: the generation is
// not given up with an error but run again once the lock is free, and makes its bill once.
TEST_P(SaleOutTestOnMariaDb, LockTimeOutRunsTheGenerationAgain)
{
    const QString month = serverMonth();
    exec(QStringLiteral("insert into T_BillCode(FBillTypeID,FPreCode,FYearMonth,FCurNo) values(4,'CHD',%1,0)").arg(db::QuotedStr(month)));
    exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
    std::promise<void> locked;
    std::thread otherDesk([&locked, params = m_db->params, month] {
        try {
            db::TUniConnection c;
            c.Open(params);
            c.StartTransaction();
            c.ExecDirect(QStringLiteral("update T_BillCode set FCurNo=FCurNo where FYearMonth=") + db::QuotedStr(month));
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            c.Rollback();
            c.Close();
        } catch (...) {
            locked.set_exception(std::current_exception());
        }
    });
    locked.get_future().get();
    const long long retriesBefore = db::GuardedRetries();
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), focusedOn("T1", {row("T1")}));
    otherDesk.join();
    const TSaleOutBill &bill = made.value;
    EXPECT_TRUE(bill.Made()) << made.outcome.text.toStdString();
    EXPECT_TRUE(made.done());
    EXPECT_GE(db::GuardedRetries() - retriesBefore, 1);
    EXPECT_EQ(bill.billNo, QStringLiteral("CHD") + month + QStringLiteral("00001"));
    EXPECT_EQ(count(QStringLiteral("t_saleoutform")), 1);
}

INSTANTIATE_TEST_SUITE_P(SaleOut, SaleOutTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(SaleOut, SaleOutTestOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
