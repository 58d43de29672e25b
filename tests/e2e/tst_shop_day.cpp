// A shop's day in one process on MariaDB, through the same library calls the workbench makes:
// the waiting trades downloaded from the Taobao stand-in, the first waybill number typed in and
// the rest numbered by the print run, the waybills printed to PDF by the real report window,
// the shipment confirmed at the stand-in, a sale-out bill made and posted for the buyer with two
// trades and printed to PDF, and the stock and client totals that posting moved.
#include "../bills/BillsFixture.h"
#include "../expressprint/ReportDrivers.h"
#include "../orders/OrdersTestSupport.h"

#include "billprint/cvFBaseForm_BillReport_Multi.h"
#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"
#include "express/WaybillNo.h"
#include "expressprint/cvFBaseForm_ExpressReport.h"
#include "saleout/SaleOutBill.h"
#include "taobao/SellerAddress.h"
#include "fulfilment/Shipment.h"
#include "orders/LogisticsCache.h"
#include "orders/TradeStore.h"

#include "common/cvPublicFun.h"
#include "platform/ui/Clock.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;
using namespace testing_express;

const QString kCompany = QStringLiteral("中通快递");
const QString kFirstNumber = QStringLiteral("788000000101");

// One line of a trade: title, quantity, price, what the buyer paid for it.
struct Line {
    const char *title;
    int num;
    double price, payment;
};

// One trade of the shop: its buyer, where the parcel goes and its lines.
struct Trade {
    int index;
    const char *buyer, *receiver, *state, *city, *district, *address, *zip, *mobile;
    std::vector<Line> lines;
};

// 江南小雨 bought twice: pens and paper for herself, a stapler sent to her father; 北方的狼2018
// bought paper once.
const std::vector<Trade> &Trades()
{
    static const std::vector<Trade> trades = {
        {0, "江南小雨", "陈晓雨", "浙江省", "杭州市", "西湖区", "文三路90号东部软件园2号楼", "310013", "13857112233",
         {{"晨光中性笔(12支装)", 3, 15, 13}, {"得力A4复印纸(500张)", 2, 25, 25}}},
        {1, "江南小雨", "陈建华", "江苏省", "苏州市", "姑苏区", "人民路88号", "215001", "13962145566", {{"得力订书机", 1, 28, 28}}},
        {2, "北方的狼2018", "刘志强", "北京市", "北京市", "朝阳区", "建国路88号SOHO现代城", "100022", "13601234567",
         {{"得力A4复印纸(500张)", 5, 25, 24}}},
    };
    return trades;
}

QString Money(double v) { return QString::number(v, 'f', 2); }

Json TradeJson(const Trade &t)
{
    const unsigned long long tid = kTidBase + t.index;
    Json j = MakeTrade(tid, t.index, QStringLiteral("2026-11-20 %1:15:00").arg(9 + t.index, 2, 10, QLatin1Char(u'0')).toStdString());
    double total = 0, paid = 0;
    Json orders = Json::array();
    for (size_t k = 0; k < t.lines.size(); ++k) {
        const Line &l = t.lines[k];
        total += l.num * l.price;
        paid += l.payment * l.num;
        orders.push_back({{"oid", std::to_string(tid) + std::to_string(k)}, {"num", l.num}, {"title", l.title},
                          {"price", Money(l.price).toStdString()}, {"total_fee", Money(l.num * l.price).toStdString()},
                          {"payment", Money(l.num * l.payment).toStdString()}, {"discount_fee", "0.00"},
                          {"adjust_fee", "0.00"}, {"refund_status", "NO_REFUND"}, {"status", "WAIT_SELLER_SEND_GOODS"},
                          {"outer_iid", "BG-" + std::to_string(t.index) + std::to_string(k)}, {"sku_properties_name", ""}});
    }
    j["orders"] = orders;
    j["buyer_nick"] = t.buyer;
    j["receiver_name"] = t.receiver;
    j["receiver_state"] = t.state;
    j["receiver_city"] = t.city;
    j["receiver_district"] = t.district;
    j["receiver_address"] = t.address;
    j["receiver_zip"] = t.zip;
    j["receiver_mobile"] = t.mobile;
    j["total_fee"] = Money(total).toStdString();
    j["payment"] = Money(paid).toStdString();
    j["post_fee"] = "0.00";
    return j;
}

QString Tid(const Trade &t) { return QString::number(kTidBase + t.index); }

// The shop before the day: its company profile, the products it keeps with their stock (the
// same numbers in storehouse 1), and 江南小雨 as a client with an open balance from before.
const char *const kShop[] = {
    "update t_comCompany set FName='博士文具旗舰店',FAddress='杭州市西湖区文三路478号华星时代广场A座1205室',"
    "FPostCode='310012',FContactMan='王建国',FTel='0571-88123456',FPhone='13905712345' where FID=1",
    "insert into t_comUnit(FID,FName) values(3,'盒'),(4,'包'),(5,'个')",
    "insert into t_comProducts(FID,FName,FNo,FStdUnitID,FCurStock) values"
    "(10,'晨光中性笔(12支装)','BG-00',3,100),(11,'得力A4复印纸(500张)','BG-01',4,200),(12,'得力订书机','BG-10',5,30)",
    "insert into t_comProductUnit(FProductID,FUnitID,FSID,FRatio) values(10,3,1,1),(11,4,1,1),(12,5,1,1)",
    "insert into t_Balance(FStorehouseID,FProductID,FNumber) values(1,10,100),(1,11,200),(1,12,30)",
    "insert into t_comclient(FID,FName,Ftype,FTotalAmount,FPayAmount,FUnPayAmount) values(20,'江南小雨',1,268,200,68)",
};

class ShopDay : public bills_test::BillsFixture {
protected:
    void SetUp() override
    {
        BillsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *sql : kShop)
            exec(QString::fromUtf8(sql));
        // The waybill templates and the bill templates in the shop's reports folder.
        const QString express = QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/template/");
        ASSERT_TRUE(QDir().mkpath(ReportDir() + QStringLiteral("Express/template")));
        for (const char *f : {"ReportMain.grf", "template.grf"})
            ASSERT_TRUE(QFile::copy(express + QString::fromLatin1(f), ReportDir() + QStringLiteral("Express/template/") + QString::fromLatin1(f)));
        ASSERT_TRUE(QFile::copy(express + QStringLiteral("starters/中通.grf"), ExpressTemplatePath(kCompany)));
        const QDir bills(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Bill"));
        ASSERT_TRUE(QDir().mkpath(ReportDir() + QStringLiteral("Bill")));
        for (const QString &f : bills.entryList({QStringLiteral("*.grf")}))
            ASSERT_TRUE(QFile::copy(bills.filePath(f), ReportDir() + QStringLiteral("Bill/") + f));
        InitDBFun(dm().DBType, fun);
        dm().UserID = 1;   // the shop's administrator makes the bill
    }
    QString file(const char *name) const { return QDir(home()).filePath(QString::fromUtf8(name)); }
    // A column of one order.
    QString order(const Trade &t, const char *column)
    {
        return text(QStringLiteral("select ") + QString::fromUtf8(column) + QStringLiteral(" from t_taoorderform where tid=") + db::QuotedStr(Tid(t)));
    }
    std::vector<nlohmann::json> requestsOf(const Shop &shop, const std::string &method)
    {
        std::vector<nlohmann::json> out;
        for (const auto &r : shop.server.requests())
            if (r.value("method", "") == method)
                out.push_back(r);
        return out;
    }
    void expectNoSurprises()
    {
        EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
        EXPECT_TRUE(dialogs().allAnswersUsed());
    }
    TDBFun fun;
};


TEST_P(ShopDay, OrdersAreDownloadedPrintedShippedAndBilled)
{
    Json list = Json::array();
    for (const Trade &t : Trades())
        list.push_back(TradeJson(t));
    QTemporaryDir dir;
    Shop shop(WriteShop(dir, list));
    const TTopCaller call = [&](const QString &m, const QStringList &items) { return shop.call(m, items); };

    // 1. The couriers and the waiting trades.
    EXPECT_EQ(RefreshLogisticsCompanies(conn(), fun, call), QString());
    const auto soldGet = [&](const QStringList &items) { return call(QStringLiteral("taobao.trades.sold.get"), items); };
    // The shop's trades are of November 2026: the download runs as on the day after.
    const TDownloadResult got = [&] {
        ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        return DownloadTrades(conn(), false, soldGet, QStringLiteral("WAIT_SELLER_SEND_GOODS"),
                              QStringLiteral("2026-11-01 00:00:00"), QStringLiteral("2026-11-30 23:59:59"));
    }();
    ASSERT_EQ(got.inserted, 3);
    EXPECT_EQ(count(QStringLiteral("t_taoOrderList")), 4);
    for (const Trade &t : Trades())
        EXPECT_EQ(order(t, "receiver_name"), QString::fromUtf8(t.receiver));

    // 2. The first number of the roll typed in for the first order; the print run numbers the rest.
    const Trade &first = Trades()[0];
    ASSERT_TRUE(SaveOrderWaybillNo(conn(), order(first, "FID").toInt(), Tid(first), order(first, "FExpress_Name"), kCompany, kFirstNumber).done());
    EXPECT_EQ(order(first, "FExpress_Name"), kCompany);

    // 3. The waybills of all three orders printed by the report window into a PDF.
    TPrintRunRequest req;
    req.mode = 1;
    for (const Trade &t : Trades())
        req.rows << TPrintRunRow{Tid(t), order(t, "FExpress_Name"), order(t, "FExpress_No")};
    req.pickerText = kCompany;
    req.companies = {kCompany};
    req.sender = LoadPrintCompany(conn());
    ASSERT_TRUE(PrintCompanyIsComplete(req.sender));
    TPrintRunHooks hooks;
    hooks.showReport = [](int mode, const QString &c, const QString &data) { return ShowExpressReport(0, mode, c, data); };
    const QString waybills = file("waybills.pdf");
    dialogs().expectModal(ShowForm());
    dialogs().expectModal(PrintTo(waybills));
    const TPrintRunResult run = PrintExpressRun(TDesk{conn(), dm().DBType, dm().UserID}, req, hooks);
    EXPECT_TRUE(run.printed);
    EXPECT_TRUE(run.recorded);
    EXPECT_TRUE(run.outcome.done() && run.outcome.text.isEmpty()) << run.outcome.text.toStdString();
    expectNoSurprises();

    const QStringList numbers = {kFirstNumber, QStringLiteral("788000000102"), QStringLiteral("788000000103")};
    const QStringList pages = PdfText(waybills).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3) << pages.join(u'\f').toStdString();
    for (size_t i = 0; i < Trades().size(); ++i) {
        const Trade &t = Trades()[i];
        SCOPED_TRACE(t.receiver);
        // Each parcel's receiver on one page only, the page of its own number.
        int on = 0;
        for (const QString &page : pages)
            if (page.contains(QString::fromUtf8(t.receiver))) {
                ++on;
                EXPECT_TRUE(page.contains(numbers[int(i)]) && page.contains(QString::fromUtf8(t.zip))) << page.toStdString();
            }
        EXPECT_EQ(on, 1);
        EXPECT_EQ(order(t, "FIsPrint"), QStringLiteral("1"));
        EXPECT_EQ(order(t, "FExpress_Name"), kCompany);
        EXPECT_EQ(order(t, "FExpress_No"), numbers[int(i)]);
        const QString express = QStringLiteral(" from t_express where FFromNo=") + db::QuotedStr(Tid(t));
        EXPECT_EQ(count(QStringLiteral("t_express"), QStringLiteral("FFromNo=") + db::QuotedStr(Tid(t))), 1);
        EXPECT_EQ(text(QStringLiteral("select concat(FExpressName,'|',FExpressNo,'|',FReceiveName,'|',FSendName)") + express),
                  kCompany + u'|' + numbers[int(i)] + u'|' + QString::fromUtf8(t.receiver) + QStringLiteral("|王建国"));
    }

    // 4. Shipment: the sender from the seller's address book, the check pass, the send pass.
    TSellerCompany shopAddress{QStringLiteral("王建国"), QStringLiteral("文三路478号华星时代广场A座1205室"), QStringLiteral("310012"),
                               QStringLiteral("0571-88123456"), QStringLiteral("13905712345"), QStringLiteral("浙江省"),
                               QStringLiteral("杭州市"), QStringLiteral("西湖区")};
    const TOutcomeWith<QString> sender = GetSenderContactID(call, shopAddress);
    ASSERT_TRUE(sender.done()) << sender.outcome.text.toStdString();
    const QString contact = sender.value;
    EXPECT_EQ(contact, QStringLiteral("50011"));
    QList<TShipOrder> ship;
    for (const Trade &t : Trades())
        ship << TShipOrder{Tid(t), order(t, "FExpress_Name"), order(t, "FExpress_No"), order(t, "seller_nick"), QString()};
    const TOutcomeWith<QList<TShipOrder>> passed = CheckShipOrders(ship, QString::fromUtf8(kSeller), [this](const QString &tid, const QString &company, const QString &number) {
        return GetValidExpNO(conn(), tid, company, number);
    });
    ASSERT_TRUE(passed.done()) << passed.outcome.text.toStdString();
    const QList<TShipOrder> &checked = passed.value;
    ASSERT_EQ(checked.size(), 3);
    const TShipResult sent = SendGoods(conn(), fun, checked, contact, call);
    EXPECT_EQ(sent.count(TShipLine::Outcome::Sent), 3) << sent.Summary().toStdString();
    const auto sends = requestsOf(shop, "taobao.logistics.offline.send");
    ASSERT_EQ(sends.size(), 3u);
    for (size_t i = 0; i < Trades().size(); ++i) {
        const Trade &t = Trades()[i];
        const auto &p = sends[i]["params"];
        EXPECT_EQ(p.value("tid", ""), Tid(t).toStdString());
        EXPECT_EQ(p.value("company_code", ""), "ZTO");
        EXPECT_EQ(p.value("out_sid", ""), numbers[int(i)].toStdString());
        EXPECT_EQ(order(t, "FIsSendGood"), QStringLiteral("1"));
        EXPECT_EQ(order(t, "status"), QStringLiteral("WAIT_BUYER_CONFIRM_GOODS"));
        EXPECT_FALSE(order(t, "FSend_Time").isEmpty());
    }

    // 5. One sale-out bill for 江南小雨's two trades, made and posted.
    TSaleOutSource source;
    source.focusedTid = Tid(Trades()[0]);
    source.focusedBuyer = QStringLiteral("江南小雨");
    source.focusedExpress = kCompany;
    for (const Trade *t : {&Trades()[0], &Trades()[1]})
        source.rows << TSaleOutRow{Tid(*t), QString::fromUtf8(t->buyer), kCompany};
    const TOutcomeWith<TSaleOutBill> made = CreateSaleOut(desk(), source);
    const TSaleOutBill &bill = made.value;
    ASSERT_TRUE(bill.Made()) << made.outcome.text.toStdString();
    EXPECT_EQ(bill.lineCount, 3);
    const QString head = QStringLiteral(" from t_saleoutform where FID=%1").arg(bill.formId);
    EXPECT_EQ(num(QStringLiteral("select FAmount") + head), 123);          // 3×15 + 2×25 + 28
    EXPECT_EQ(num(QStringLiteral("select FReceiveAmount") + head), 117);   // 3×13 + 2×25 + 28
    EXPECT_EQ(num(QStringLiteral("select FClientID") + head), 20) << "the known client, not a new one";
    EXPECT_EQ(num(QStringLiteral("select FIsChecked") + head), 1);

    // 6. The bill printed to PDF as the workbench prints it.
    const QString billPdf = file("bill.pdf");
    {
        TFBaseForm_BillReport_Mulit w;
        w.FPrintOrPreview = 1;
        w.FBillID = bill.formId;
        w.FPrintStyle = 2;
        w.SetPrintToFile(billPdf);
        dialogs().expectModal([](QDialog &) { return int(QDialog::Accepted); });
        w.FormShow();
    }
    const QString billText = PdfText(billPdf);
    // The shop, the bill, the client, each line (unit, quantity, price, amount) and the totals.
    for (const QString &expected :
         {QStringLiteral("出货单"), QStringLiteral("博士文具旗舰店"), QStringLiteral("电话:0571-88123456"), bill.billNo,
          QStringLiteral("客户： 江南小雨"), QStringLiteral("快递单号： ") + kFirstNumber,
          QStringLiteral("晨光中性笔(12支装) 盒 3 15.00 45.00"), QStringLiteral("得力A4复印纸(500张) 包 2 25.00 50.00"),
          QStringLiteral("得力订书机 个 1 28.00 28.00"), QStringLiteral("合计 6 123.00 117.00"),
          QStringLiteral("单据金额： 123.00 优惠金额： 6.00 实收金额： 117.00"), QStringLiteral("制单： 管理员")})
        EXPECT_TRUE(billText.contains(expected)) << expected.toStdString() << "\n" << billText.toStdString();
    EXPECT_FALSE(billText.contains(QStringLiteral("北方的狼2018")));
    expectNoSurprises();

    // 7. What the posting moved: the stock of each product by the bill's quantities, in the
    // product and in storehouse 1; paper went 2 down (the other buyer's 5 are on no bill).
    struct Stock {
        int product;
        double left;
    };
    for (const Stock &s : {Stock{10, 97}, Stock{11, 198}, Stock{12, 29}}) {
        SCOPED_TRACE(s.product);
        EXPECT_EQ(num(QStringLiteral("select FCurStock from t_comProducts where FID=%1").arg(s.product)), s.left);
        EXPECT_EQ(num(QStringLiteral("select FNumber from t_Balance where FStorehouseID=1 and FProductID=%1").arg(s.product)), s.left);
    }
    EXPECT_EQ(count(QStringLiteral("t_comProducts")), 3) << "every line found its product";
    // The client's total up by the bill amount, paid by what was received, the receivable by the rest.
    EXPECT_EQ(num(QStringLiteral("select FTotalAmount from t_comclient where FID=20")), 268 + 123);
    EXPECT_EQ(num(QStringLiteral("select FPayAmount from t_comclient where FID=20")), 200 + 117);
    EXPECT_EQ(num(QStringLiteral("select FUnPayAmount from t_comclient where FID=20")), 68 + 6);
    EXPECT_EQ(count(QStringLiteral("t_comclient"), QStringLiteral("Ftype=1")), 1);
}

// MariaDB only: the posting engine runs there.
INSTANTIATE_TEST_SUITE_P(Db, ShopDay, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
