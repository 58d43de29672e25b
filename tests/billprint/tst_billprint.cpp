// Bill printing: which template a bill uses, the print window printing stored bills to PDF, the
// restore of a damaged template from its backup, the designer's one-time backup, and the
// delivery note that the embedded database prints straight from the orders.
#include "billprint/BillReportData.h"
#include "billprint/cvFBaseForm_BillReport_Designer.h"
#include "billprint/cvFBaseForm_BillReport_Multi.h"

#include "tests/support/TestDb.h"

#include "platform/report/GRDesigner.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

// Type 3004 maps to the 出货单 templates, with a size suffix for styles 1 to 3 and none for style 0.
// Type 3016 maps to the 销售退货单 templates. In list mode both types share 出货单列表.grf whatever the
// style. Type 3002 has no template in either mode, so its name is empty.
TEST(BillTemplates, NameByKindListModeAndPaperSize)
{
    struct Case {
        int type;
        bool list;
        int style;
        const char *name;
    };
    const Case cases[] = {
        {3004, false, 1, "出货单(标准).grf"}, {3004, false, 2, "出货单(中).grf"}, {3004, false, 3, "出货单(小).grf"},
        {3004, false, 0, "出货单.grf"},       {3016, false, 2, "销售退货单(中).grf"}, {3004, true, 2, "出货单列表.grf"},
        {3016, true, 1, "出货单列表.grf"},    {3002, false, 1, ""},                  {3002, true, 1, ""},
    };
    // The streamed type, list flag and style name the failing case in the message.
    for (const Case &c : cases)
        EXPECT_EQ(BillTemplateName(c.type, c.list, c.style), QString::fromUtf8(c.name)) << c.type << c.list << c.style;
}

namespace {

// The text of a PDF, pages separated by form feeds.
QString pdfText(const QString &path)
{
    QProcess p;
    // -raw keeps text in content-stream order, and "-" sends it to standard output, so the page's
    // form feeds come through as well.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    // On a timeout or a failed run the text is empty, so every contains check fails instead of the
    // test hanging or crashing.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Three posted bills of two clients: CHD20260300001 (two lines, 150 in all, 130 received),
// CHD20260300002 and CHD20260300003 (one line each). The shop's record is complete.
const char *const kBills[] = {
    "update t_comCompany set FName='茶香小铺',FAddress='杭州市西湖区文三路1号',FTel='0571-88886666' where FID=1",
    "insert into t_comclient(FID,FName,Ftype) values(20,'张三',1),(21,'李四',1)",
    "insert into t_comemployee(FID,FName) values(5,'王店长')",
    "insert into t_comUnit(FID,FName) values(3,'个'),(4,'套')",
    "insert into t_comProducts(FID,FNo,FName,FStdUnitID) values(10,'CB-1','青花茶杯',3),(11,'CJ-01','青瓷茶具套装',4)",
    "insert into t_saleoutform(FID,FBillNo,FBillDate,FClientID,FSaleEmpID,FStorehouseID,FAddr,FAmount,FReceiveAmount,FDiscountAmount,FBillerID,FNote) values"
    "(1,'CHD20260300001','2026-03-15',20,5,1,'浙江省杭州市西湖区文三路1号',150,130,20,1,'送小样'),"
    "(2,'CHD20260300002','2026-03-15',21,5,1,'上海市徐汇区漕溪北路2号',60,60,0,1,''),"
    "(3,'CHD20260300003','2026-03-16',20,5,1,'浙江省杭州市西湖区文三路1号',25,25,0,1,'')",
    "insert into t_saleoutlist(FFormID,FSID,FProductID,FUnitID,FNumber,FPrice,FAmount,FDiscountPrice,FDiscountAmount,FDiscountRate) values"
    "(1,1,10,3,4,25,100,22.5,90,90),(1,2,11,4,2,25,50,20,40,80),(2,1,10,3,3,20,60,20,60,100),(3,1,11,4,1,25,25,25,25,100)",
};

// Each test gets its own home directory holding copies of the bill templates and, on server
// backends, the three bills of kBills.
class BillPrintTest : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // A skipped backend or a failed base setup leaves no database to fill, so nothing more is
        // done.
        if (IsSkipped() || HasFatalFailure())
            return;
        dm().UserName = QStringLiteral("管理员");
        // Templates are copied into the home's Reports/Bill so that tests can damage or edit them
        // without touching the source set.
        QDir().mkpath(bills());
        for (const QString &f : QDir(QStringLiteral(VUZIV_BILL_TEMPLATES)).entryList({QStringLiteral("*.grf")}))
            QFile::copy(QStringLiteral(VUZIV_BILL_TEMPLATES "/") + f, bills() + f);
        // The SQLite cases insert their own order rows, so kBills goes only to the other backends.
        if (!isSQLite())
            for (const char *sql : kBills)
                exec(QString::fromUtf8(sql));
    }
    // Both directory helpers end in a slash, so a template name is simply appended to them.
    QString bills() const { return home() + QStringLiteral("/Reports/Bill/"); }
    QString backups() const { return home() + QStringLiteral("/Reports/BillBak/"); }
    QString pdf(const QString &name) const { return home() + QLatin1Char('/') + name + QStringLiteral(".pdf"); }
    // The answer is queued before the dialog opens, so every print must call this first or the
    // modal dialog would wait.
    void acceptPrintDialog()
    {
        dialogs().expectModal([](QDialog &) { return int(QDialog::Accepted); });
    }
    // The window as the workbench opens it for printing, writing a PDF instead of paper.
    void print(TFBaseForm_BillReport_Mulit &w, const QString &file, int billId, int style)
    {
        // Mode 1 prints, while the preview tests use mode 2.
        w.FPrintOrPreview = 1;
        w.FBillID = billId;
        w.FPrintStyle = style;
        // SetPrintToFile and the queued answer must both be in place before FormShow, because
        // FormShow runs the print.
        w.SetPrintToFile(file);
        acceptPrintDialog();
        w.FormShow();
    }
};

// The cases that run on MariaDB alone (stored bills are kept on MariaDB).
class BillPrintTestOnMariaDb : public BillPrintTest {};

TEST_P(BillPrintTestOnMariaDb, EveryPaperSizeAndListModePrintTheBill)
{
    // Styles 1, 2 and 3 each print bill 1 in a fresh window.
    for (int style : {1, 2, 3}) {
        SCOPED_TRACE(style);
        TFBaseForm_BillReport_Mulit w;
        const QString file = pdf(QStringLiteral("style%1").arg(style));
        print(w, file, 1, style);
        // FBillTypeID is never set here, so the name shows the window defaults to the type-3004
        // templates.
        EXPECT_EQ(w.FTemplaceFileName, BillTemplateName(3004, false, style));
        // kBills filled in the shop's name, address and telephone, so the panel asking for them
        // stays hidden.
        EXPECT_TRUE(w.pnl_Company->isHidden());
        const QString text = pdfText(file);
        // 150.00 and 130.00 are the bill's FAmount and FReceiveAmount shown with two decimals, and
        // 管理员 is the user name set in SetUp.
        for (const char *expected : {"出货单", "茶香小铺", "地址:杭州市西湖区文三路1号", "电话:0571-88886666", "CHD20260300001", "张三",
                                     "王店长", "青花茶杯", "青瓷茶具套装", "150.00", "130.00", "送小样", "管理员", "[Corvane软件]"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
        // Only the requested bill prints, although the query tables hold two more.
        EXPECT_FALSE(text.contains(QStringLiteral("CHD20260300002")));
        // pdftotext ends each page with a form feed, so equal counts mean exactly one mark per
        // page.
        EXPECT_EQ(text.count(QStringLiteral("[Corvane软件]")), text.count(QLatin1Char('\f'))) << "one mark on every page";
    }
    // List mode prints the caller's query through the list template.
    TFBaseForm_BillReport_Mulit w;
    // In list mode the rows come from FSQL, and its aliases FClientName and FFormAmount are the
    // field names the list template reads.
    w.FBillList = true;
    w.FSQL = QStringLiteral("select T1.FBillNo,T1.FBillDate,T2.FName as FClientName,T1.FAmount as FFormAmount "
                            "from t_saleoutform T1 left join t_comclient T2 on T1.FClientID=T2.FID order by T1.FID");
    // Bill id 0 and style 2 are passed here, but the expected template name carries no size.
    print(w, pdf(QStringLiteral("list")), 0, 2);
    EXPECT_EQ(w.FTemplaceFileName, QStringLiteral("出货单列表.grf"));
    const QString text = pdfText(pdf(QStringLiteral("list")));
    for (const char *expected : {"出货单列表", "CHD20260300001", "CHD20260300002", "CHD20260300003", "李四", "茶香小铺", "[Corvane软件]"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Four prints queued four answers, and each was taken by a print dialog.
    EXPECT_TRUE(dialogs().allAnswersUsed());
}

// A sale return shows every amount with its sign turned, through its own template.
TEST_P(BillPrintTestOnMariaDb, SaleReturnShowsItsAmountsNegative)
{
    TFBaseForm_BillReport_Mulit w;
    w.FBillTypeID = BillType_SaleReturn;
    w.FBillID = 1;
    w.FPrintStyle = 2;
    // Load is called alone, so no dialog is opened and no answer needs to be queued.
    ASSERT_TRUE(w.Load());
    EXPECT_EQ(w.FTemplaceFileName, QStringLiteral("销售退货单(中).grf"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("销售退货单"));
    db::TUniQuery &q = w.qryReportMain;
    // The two records are the two lines of bill 1, each repeating the bill's totals.
    ASSERT_EQ(q.RecordCount(), 2);
    q.First();
    for (const char *field : {"FFormAmount", "FFormReceiveAmount", "FFormDiscountAmount", "FAmount", "FDiscountAmount"})
        EXPECT_LT(q.FieldByName(QLatin1String(field)).AsFloat(), 0) << field;
    // The bill's stored FAmount of 150 comes back as -150.
    EXPECT_EQ(q.FieldByName(QStringLiteral("FFormAmount")).AsFloat(), -150);
    // FNumber of the first line is 4 in the database and stays positive.
    EXPECT_GT(q.FieldByName(QStringLiteral("FNumber")).AsFloat(), 0) << "quantities keep their sign";
}

// The workbench's selection: each bill once in the order picked; several bills go out as one
// job, each from its own query.
TEST_P(BillPrintTestOnMariaDb, SelectedBillsPrintOnceEachInOneJob)
{
    // Each row is a trade id, its bill number and the buyer.
    auto row = [](const char *tid, const char *no) { return TSaleOutPrintRow{QString::fromUtf8(tid), QString::fromUtf8(no), QStringLiteral("张三")}; };
    // Two trades of one bill: a single print of that bill.
    auto plan = PlanSaleOutPrint({row("T1", "CHD20260300001"), row("T2", " CHD20260300001 ")}, QStringLiteral("张三"), 0);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->billId, 1);
    EXPECT_FALSE(plan->multiPrint);
    // A trade without a bill stops with its number; deleted bills print nothing and say nothing.
    EXPECT_FALSE(PlanSaleOutPrint({row("T1", "CHD20260300001"), row("T5", "")}, QStringLiteral("张三"), 0));
    // The message names the trade T5, whose bill number is empty.
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("订单号:T5,未生成出货单,不能打印!")});
    dialogs().clear();
    // No stored bill has this number, so the plan fails without any message.
    EXPECT_FALSE(PlanSaleOutPrint({row("T9", "CHD20250100009")}, QStringLiteral("张三"), 0));
    EXPECT_TRUE(dialogs().texts().isEmpty());

    // Bills are picked in the order 3, 1, 1, 2. The second T-row of bill 1 is dropped, so three
    // ids remain.
    plan = PlanSaleOutPrint({row("T3", "CHD20260300003"), row("T1", "CHD20260300001"), row("T2", "CHD20260300001"),
                             row("T4", "CHD20260300002")},
                            QStringLiteral("张三"), 0);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->multiPrint);
    // The ids are the bills' FIDs as text, kept in order of first appearance.
    EXPECT_EQ(plan->multiIds, (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));

    TFBaseForm_BillReport_Mulit w;
    // FMultiPrint with FMultiBillID prints all three bills in a single run of FormShow.
    w.FMultiPrint = true;
    w.FMultiBillID = plan->multiIds;
    const QString file = pdf(QStringLiteral("multi"));
    print(w, file, plan->billId, 2);
    const QString text = pdfText(file);
    // Each bill's number first appears in the text in the order of multiIds.
    const int first = text.indexOf(QStringLiteral("CHD20260300003")), second = text.indexOf(QStringLiteral("CHD20260300001")),
              third = text.indexOf(QStringLiteral("CHD20260300002"));
    EXPECT_TRUE(first >= 0 && first < second && second < third) << text.toStdString();
    // The tea set is a line of bill 1 and of bill 3 only, so two occurrences show each bill
    // printed once.
    EXPECT_EQ(text.count(QStringLiteral("青瓷茶具套装")), 2);   // bill 1 and bill 3
    EXPECT_EQ(text.count(QStringLiteral("[Corvane软件]")), text.count(QLatin1Char('\f')));
    // 李四 is the client of bill 2 alone, so its page was filled from its own query, not from bill
    // 1's.
    EXPECT_TRUE(text.contains(QStringLiteral("李四")));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(info.waitForFinished(60000));
    // \b keeps a count such as 30 from matching.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))))
        << "one document of three one-page bills";
}

// A template that no longer loads is restored from the designer's backup when the user agrees.
TEST_P(BillPrintTest, DamagedTemplateIsRestoredFromItsBackup)
{
    const QString name = QStringLiteral("出货单(中).grf");
    struct Case {
        const char *name;
        bool damaged, backup;
        int answer;   // -1: no question
        bool loads;
        const char *message;
    };
    // The restored case says yes to the question, and the refused case says no. The no-backup and
    // missing cases ask nothing and report the given message instead.
    const Case cases[] = {
        {"restored", true, true, 1, true, nullptr},
        {"refused", true, true, 0, false, nullptr},
        {"no backup", true, false, -1, false, "加载打印文件错误,请检查"},
        {"missing", false, false, -1, false, "打印文件不存在,请检查"},
    };
    // The home copy is still intact at this point; the restored case is later compared against it.
    QFile good(bills() + name);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray original = good.readAll();
    good.close();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs().clear();
        // Each case starts with no backup and no template, so nothing carries over from the
        // previous case.
        QDir(backups()).removeRecursively();
        QFile::remove(bills() + name);
        // The written file opens but its JSON stops mid-array, so the template exists yet cannot
        // load. The QFile closes at the end of the block, before Load reads it.
        if (c.damaged) {
            QFile f(bills() + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{\"format\": \"vuziv-report\", \"version\": 1, \"sections\": [");
        }
        // The backup is taken from the same source directory SetUp copied from, so it equals the
        // original bytes.
        if (c.backup) {
            QDir().mkpath(backups());
            QFile::copy(QStringLiteral(VUZIV_BILL_TEMPLATES "/") + name, backups() + name);
        }
        // A question is queued only where one is expected, and allAnswersUsed then proves it was
        // asked.
        if (c.answer >= 0)
            dialogs().expectQuestion(c.answer == 1);
        TFBaseForm_BillReport_Mulit w;
        w.FBillID = 1;
        w.FPrintStyle = 2;
        // Load is true only when the template ends up loadable, which in these cases means only
        // after the agreed restore.
        EXPECT_EQ(w.Load(), c.loads);
        EXPECT_TRUE(dialogs().allAnswersUsed());
        if (c.message) {
            EXPECT_EQ(dialogs().texts(), QStringList{QString::fromUtf8(c.message)});
        }
        // After agreeing, the damaged file has been replaced byte for byte by the backup.
        if (c.answer == 1) {
            QFile f(bills() + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), original);
        }
    }
}

// The panel offering to fill in the shop appears while name, address or telephone is missing;
// 刷新生效 takes it away once the shop's data are complete, and leaves it while they are not.
TEST_P(BillPrintTest, MissingShopDataShowsTheCompanyPanel)
{
    // Name and address are present but the telephone is empty, which is enough to show the panel.
    exec(QStringLiteral("update t_comCompany set FName='茶香小铺',FAddress='杭州市西湖区文三路1号',FTel='' where FID=1"));
    TFBaseForm_BillReport_Mulit w;
    w.FBillID = 1;
    // FMultiBillID is set alongside FBillID, so the window shows with a one-entry list.
    w.FMultiBillID = QStringList{QStringLiteral("T1")};
    w.FPrintStyle = 2;
    w.FPrintOrPreview = 2;
    // The window is shown first, because isVisible is true only for widgets whose window is shown.
    w.show();
    w.FormShow();
    EXPECT_TRUE(w.pnl_Company->isVisible());
    // CompanyAddr joins 地址: and the address, three spaces, then 电话: and the telephone, so an empty
    // telephone leaves the text ending at 电话:.
    EXPECT_EQ(w.GridppReportMain.ParameterByName(QStringLiteral("CompanyAddr"))->AsString(),
              QStringLiteral("地址:杭州市西湖区文三路1号   电话:"));
    // A first click with the data unchanged must keep the panel open.
    QTest::mouseClick(w.cxButton2, Qt::LeftButton);
    EXPECT_TRUE(w.pnl_Company->isVisible()) << "the telephone is still missing";
    // Only after the telephone is stored does the next click hide the panel and refill
    // CompanyAddr.
    exec(QStringLiteral("update t_comCompany set FTel='0571-88886666' where FID=1"));
    QTest::mouseClick(w.cxButton2, Qt::LeftButton);
    EXPECT_FALSE(w.pnl_Company->isVisible());
    EXPECT_EQ(w.GridppReportMain.ParameterByName(QStringLiteral("CompanyAddr"))->AsString(),
              QStringLiteral("地址:杭州市西湖区文三路1号   电话:0571-88886666"));
}

// The preview's 导出PDF starts in the documents folder with the bill and the day in the name; a
// bill made from Taobao orders shows their receiver as contact and telephone.
TEST_P(BillPrintTestOnMariaDb, PreviewExportsAPdfOfTheBillWithItsReceiver)
{
    // In test mode QStandardPaths answers a separate test location, so the real documents folder
    // is neither read nor written.
    QStandardPaths::setTestModeEnabled(true);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The clock is pinned to 2026-03-16, which gives the 20260316 in the proposed file name.
    ui::ScopedNow now(QDateTime(QDate(2026, 3, 16), QTime(9, 0)));
    // The trade T1 points at the bill's number, so the bill takes its receiver name and mobile
    // from this row.
    exec(QStringLiteral("insert into t_taoorderform(tid,FSaleOut_No,FExpress_BillNo,receiver_name,receiver_mobile,receiver_phone) "
                        "values('T1','CHD20260300001','T1','王五','13900001111','0571-1234')"));
    TFBaseForm_BillReport_Mulit w;
    w.FBillID = 1;
    w.FPrintStyle = 1;
    w.FPrintOrPreview = 2;
    w.show();
    w.FormShow();
    ASSERT_TRUE(w.act_ExportPdf->isVisible());
    const QString file = pdf(QStringLiteral("exported"));
    QString startDir, startName;
    // The handler records where the save dialog starts and which name it proposes, then redirects
    // it to the test's own file.
    dialogs().expectModal([&](QDialog &d) {
        auto &fd = dynamic_cast<QFileDialog &>(d);
        startDir = fd.directory().absolutePath();
        startName = QFileInfo(fd.selectedFiles().value(0)).fileName();
        fd.selectFile(file);
        return int(QDialog::Accepted);
    });
    // The click goes to the toolbar button that carries the action.
    QTest::mouseClick(w.ToolBar1->widgetForAction(w.act_ExportPdf), Qt::LeftButton);
    EXPECT_EQ(startDir, QDir(documents).absolutePath());
    // The proposed name is the template title, the bill number and the pinned day, joined by
    // hyphens.
    EXPECT_EQ(startName, QStringLiteral("出货单-CHD20260300001-20260316.pdf"));
    const QString text = pdfText(file);
    for (const char *expected : {"CHD20260300001", "王五", "13900001111"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // Test mode is switched off again so that later tests get the normal locations.
    w.hide();
    QStandardPaths::setTestModeEnabled(false);
}

// The first save keeps the template as it was; later saves never touch that copy; leaving with
// "退出" writes nothing.
TEST_P(BillPrintTest, DesignerBacksUpOnceOnFirstSave)
{
    const QString name = QStringLiteral("出货单(中).grf");
    // A file that cannot be opened reads as empty, which the assertion below rejects.
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = read(bills() + name);
    ASSERT_FALSE(original.isEmpty());
    // With no backup present, the first save below really is the first one.
    QDir(backups()).removeRecursively();

    // Each edit opens a new designer on the home copy, changes the text of lbl_FBillNo, then saves
    // or quits, and returns the dialog's result.
    auto edit = [&](const QString &text, bool save) {
        TFBaseForm_BillReport_Designer d;
        d.FTemplaceDirFileName = bills() + name;
        d.FTemplaceFileName = name;
        d.FormShow();
        d.GRDesigner1->Select(d.GRDesigner1->WorkReport()->ControlByName(QStringLiteral("lbl_FBillNo")));
        d.GRDesigner1->EditSelected([&](report::TReportControl &c) { c.text = text; });
        if (save)
            d.act_PostExecute();
        else
            d.act_CloseExecute();
        return d.result();
    };
    // Quitting rejects the dialog, leaves the template byte for byte as it was, and creates no
    // backup.
    EXPECT_EQ(edit(QStringLiteral("单号一："), false), int(QDialog::Rejected));
    EXPECT_EQ(read(bills() + name), original);
    EXPECT_FALSE(QFile::exists(backups() + name));

    // The first save puts the untouched bytes into BillBak and the edited ones into Reports/Bill.
    EXPECT_EQ(edit(QStringLiteral("单号一："), true), int(QDialog::Accepted));
    EXPECT_EQ(read(backups() + name), original);
    EXPECT_TRUE(read(bills() + name).contains("单号一："));
    // Exactly one message was recorded, the save's confirmation, so quitting earlier showed
    // nothing.
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("修改保存成功")});

    // The second save changes the template again while the backup still holds the original.
    EXPECT_EQ(edit(QStringLiteral("单号二："), true), int(QDialog::Accepted));
    EXPECT_EQ(read(backups() + name), original);
    EXPECT_TRUE(read(bills() + name).contains("单号二："));
}

// The cases that run on SQLite alone (the delivery note is the embedded database's).
class BillPrintTestOnSqlite : public BillPrintTest {};

// On the embedded database a note of one buyer's orders: the sums of both orders and all their
// lines by line id; prices and rates of numbers Taobao wrote without decimals are not cut.
TEST_P(BillPrintTestOnSqlite, EmbeddedDatabasePrintsADeliveryNoteOfTheOrders)
{
    // DBType 1 selects the embedded database's path for the planner and the window.
    dm().DBType = 1;
    exec(QStringLiteral("update t_comCompany set FName='茶香小铺',FAddress='杭州市西湖区文三路1号',FTel='0571-88886666' where FID=1"));
    // 张三's two orders total 100 and 50 and pay 90 and 45, while 李四's order T3 must not appear on
    // the note.
    exec(QStringLiteral("insert into t_taoOrderForm(FID,tid,buyer_nick,seller_nick,receiver_name,receiver_address,FExpress_Name,FExpress_No,total_fee,payment) values"
                        "(1,'T1','张三','茶香小铺','张三','浙江省杭州市西湖区文三路1号','中通快递','ZT001','100','90'),"
                        "(2,'T2','张三','茶香小铺','张三','浙江省杭州市西湖区文三路1号','中通快递','ZT001','50','45'),"
                        "(3,'T3','李四','茶香小铺','李四','上海市','','','10','10')"));
    // The lines are inserted out of FID order, and numbers go in as text without decimals, such as
    // '25'.
    exec(QStringLiteral("insert into t_taoOrderList(FID,tid,oid,title,num,price,total_fee,payment) values"
                        "(7,'T2','O21','青瓷茶具套装','2','25','50','45'),(5,'T1','O11','青花茶杯','4','25','100','90'),"
                        "(6,'T3','O31','青花茶杯','1','10','10','10'),(8,'T2','O22','赠品茶包','0','0','0','0')"));

    auto row = [](const char *tid, const char *buyer) { return TSaleOutPrintRow{QString::fromUtf8(tid), QString(), QString::fromUtf8(buyer)}; };
    // Trades of two buyers cannot make one note, and the planner says so.
    EXPECT_FALSE(PlanSaleOutPrint({row("T1", "张三"), row("T3", "李四")}, QStringLiteral("张三"), 1));
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("选中的记录中含有不同的买家,出货单生成失败!")});
    // For the embedded database the plan carries trade ids, not bill FIDs, and is not a
    // multi-print.
    const auto plan = PlanSaleOutPrint({row("T1", "张三"), row("T2", "张三")}, QStringLiteral("张三"), 1);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->billId, 1);
    EXPECT_FALSE(plan->multiPrint);
    EXPECT_EQ(plan->multiIds, (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));

    TFBaseForm_BillReport_Mulit w;
    w.FMultiBillID = plan->multiIds;
    const QString file = pdf(QStringLiteral("note"));
    print(w, file, plan->billId, 2);
    db::TUniQuery &q = w.qryReportMain;
    // The three records are the lines of T1 and T2 together; T3's line is left out.
    ASSERT_EQ(q.RecordCount(), 3);
    QStringList lines;
    // Every record repeats the note's totals.
    for (q.First(); !q.Eof(); q.Next()) {
        auto n = [&q](const char *f) { return QString::number(q.FieldByName(QLatin1String(f)).AsFloat()); };
        // FFormAmount is 100+50=150 and FFormReceiveAmount is 90+45=135. The discount is their
        // difference, 15, and the rate is 135/150 = 90.
        EXPECT_EQ(n("FFormAmount"), QStringLiteral("150"));
        EXPECT_EQ(n("FFormReceiveAmount"), QStringLiteral("135"));
        EXPECT_EQ(n("FFormDiscountAmount"), QStringLiteral("15"));
        EXPECT_EQ(n("FormDiscountRate"), QStringLiteral("90"));
        lines << QStringList{q.FieldByName(QStringLiteral("FProductName")).AsString(), n("FDiscountPrice"), n("FDiscountRate")}.join(QLatin1Char('|'));
    }
    // Lines come in line-id order 5, 7, 8. The cup is 90/4 = 22.5 and the set 45/2 = 22.5, both 90
    // percent of 25, where integer division would give 22. The zero-quantity gift shows price 0 at
    // rate 100.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("青花茶杯|22.5|90"), QStringLiteral("青瓷茶具套装|22.5|90"), QStringLiteral("赠品茶包|0|100")}));
    const QString text = pdfText(file);
    for (const char *expected : {"T1", "张三", "茶香小铺", "青瓷茶具套装", "150.00", "135.00", "管理员", "[Corvane软件]"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // T3's address stays off the note.
    EXPECT_FALSE(text.contains(QStringLiteral("上海市")));
}

// Trade ids travel as a list: one holding a comma (or a quote) still finds its own lines and
// no other trade's.
TEST_P(BillPrintTestOnSqlite, DeliveryNoteOfTradeIdsHoldingCommas)
{
    dm().DBType = 1;
    // 'T''2' stores T'2. Trades T and 1 would match if T,1 were split at its comma.
    exec(QStringLiteral("insert into t_taoOrderForm(FID,tid,buyer_nick,total_fee,payment) values"
                        "(1,'T,1','张三','100','90'),(2,'T''2','张三','50','45'),(3,'T','张三','7','7'),(4,'1','张三','8','8')"));
    exec(QStringLiteral("insert into t_taoOrderList(FID,tid,oid,title,num,price,total_fee,payment) values"
                        "(5,'T,1','O11','青花茶杯','4','25','100','90'),(6,'T''2','O21','青瓷茶具','2','25','50','45'),"
                        "(7,'T','O31','别人的','1','7','7','7'),(8,'1','O41','也是别人的','1','8','8','8')"));
    auto row = [](const char *tid) { return TSaleOutPrintRow{QString::fromUtf8(tid), QString(), QStringLiteral("张三")}; };
    // The ids come back unchanged, with the comma and the quote inside them.
    const auto plan = PlanSaleOutPrint({row("T,1"), row("T'2")}, QStringLiteral("张三"), 1);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->multiIds, (QStringList{QStringLiteral("T,1"), QStringLiteral("T'2")}));
    db::TUniQuery q(&conn());
    // The report query is built and opened directly on the fixture's connection, with no window
    // involved.
    q.SetSQL(BillReportSQL(BillType_SaleOut, false, plan->billId, plan->multiIds, QString()));
    q.Open();
    QStringList titles;
    for (q.First(); !q.Eof(); q.Next()) {
        titles << q.FieldByName(QStringLiteral("FProductName")).AsString();
        // 150 is 100+50 from T,1 and T'2 alone; the 7 and 8 of trades T and 1 are not added.
        EXPECT_EQ(q.FieldByName(QStringLiteral("FFormAmount")).AsFloat(), 150.0);
    }
    // Only the two trades' own lines are found, in line-id order.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("青花茶杯"), QStringLiteral("青瓷茶具")}));
}

// BillPrintTest runs on every backend from Backends(), while the two subclasses each run on one
// named backend.
INSTANTIATE_TEST_SUITE_P(BillPrint, BillPrintTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(BillPrint, BillPrintTestOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(BillPrint, BillPrintTestOnSqlite, ::testing::Values(std::string("sqlite")), testing_support::BackendName);

} // namespace
