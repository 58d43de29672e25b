// The express report window and the waybill template designer, driven like the screen through
// the scripted dialogs; a whole print run rendered to PDF and read back.
#include "expressprint/ExpressComposite.h"
#include "expressprint/ExpressStarterDialog.h"
#include "expressprint/cvFBaseForm_Designer.h"
#include "expressprint/cvFBaseForm_ExpressReport.h"

#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"

#include "ReportDrivers.h"
#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"
#include "platform/report/GRDesigner.h"
#include "platform/ui/Action.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_express;

// Templates are read from the source tree, and SetUp copies them into ReportDir() under the test
// home. The window and the designer therefore work on copies, and the checked-in files never
// change.
const QString kResources = QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/template/");

// This driver for a file dialog preselects the given path and accepts without showing anything. A
// modal of any other type records a failure and is rejected.
ui::ScriptedDialogs::ModalDriver ChooseFile(const QString &path)
{
    return [path](QDialog &d) {
        auto *fd = qobject_cast<QFileDialog *>(&d);
        EXPECT_NE(fd, nullptr);
        if (!fd)
            return int(QDialog::Rejected);
        fd->selectFile(path);
        return int(QDialog::Accepted);
    };
}

class ExpressPrintTest : public testing_support::HostFixture {
protected:
    // Each test gets the two shared report files, plus the starter for the fixture's company
    // installed at that company's template path.
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(home()).mkpath(QStringLiteral("Reports/Express/template"));
        // QFile::copy does not overwrite, so these asserts also fail if a file is already present
        // in the fresh home.
        for (const char *f : {"ReportMain.grf", "template.grf"})
            ASSERT_TRUE(QFile::copy(kResources + QString::fromLatin1(f),
                                    ReportDir() + QStringLiteral("Express/template/") + QString::fromLatin1(f)));
        // With the starter copied to the template path, printing and designing start from a
        // complete layout.
        ASSERT_TRUE(QFile::copy(kResources + QStringLiteral("starters/中通.grf"), ExpressTemplatePath(company)));
    }
    // PDFs and images written by a test are placed in the fixture's home.
    QString file(const char *name) const { return QDir(home()).filePath(QString::fromUtf8(name)); }
    // This builds one print record: each name from PrintItemNames is joined to its value by "=",
    // and the pairs are joined by kPrintItemSeparator. Only the receiver name item gets a value;
    // the rest stay empty.
    static QString record(const QString &receiver)
    {
        QStringList items;
        for (const QString &n : PrintItemNames())
            items << n + u'=' + (n == QStringLiteral("收件人姓名") ? receiver : QString());
        return items.join(kPrintItemSeparator);
    }

    // This is the only company whose template SetUp installs; printing and design use it.
    const QString company = QStringLiteral("中通快递");
};

} // namespace

// Five orders go through a full print run. The last two share bill "P9", have FIsMoreSend set and
// the same receiver, so they print as one parcel, which makes four pages.
TEST_P(ExpressPrintTest, ARealRunPrintsEachParcelOnceAndIsRecorded)
{
    // An empty reg_mail_no accepts any waybill number, so the numbers the run assigns are not
    // refused.
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    int fid = 0;
    for (const char *who : {"赵一", "钱二", "孙三", "王合", "王合"}) {
        ++fid;
        const QString tid = QStringLiteral("T%1").arg(fid);
        const bool merged = fid >= 4;
        exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_BillNo,FIsMoreSend,FIsPrint,receiver_state,"
                            "receiver_city,receiver_district,receiver_address,receiver_name,receiver_mobile) values(")
             + QString::number(fid) + u',' + db::QuotedStr(tid) + u','
             + db::QuotedStr(merged ? QStringLiteral("P9") : tid) + (merged ? QStringLiteral(",'1'") : QStringLiteral(",'0'"))
             + QStringLiteral(",0,'江苏省','南京市','鼓楼区','中山路1号',") + db::QuotedStr(QString::fromUtf8(who))
             + QStringLiteral(",'139')"));
    }
    TPrintRunRequest req;
    req.mode = 1;
    for (const char *tid : {"T1", "T2", "T3", "T4", "T5"})
        req.rows << TPrintRunRow{QString::fromLatin1(tid), QString(), tid == QByteArray("T1") ? QStringLiteral("788000000101") : QString()};
    // T1's row is given the same number, so the database and the request agree.
    exec(QStringLiteral("update t_taoorderform set FExpress_No='788000000101' where tid='T1'"));
    req.pickerText = company;
    req.companies = {company};
    req.sender = {QStringLiteral("张店主"), QStringLiteral("西子茶铺"), QStringLiteral("杭州市文三路90号"), QString(),
                  QStringLiteral("0571-8888"), QString()};
    TPrintRunHooks hooks;
    // The hook opens the report window, and the queued drivers then answer its modal steps in
    // order.
    hooks.showReport = [](int mode, const QString &c, const QString &data) { return ShowExpressReport(0, mode, c, data); };
    const QString pdf = file("run.pdf");
    // Queue order matters: the first modal is the report window, which ShowForm shows; the second
    // is the print dialog, which PrintTo sends to a PDF file.
    dialogs().expectModal(ShowForm());
    dialogs().expectModal(PrintTo(pdf));
    const TPrintRunResult r = PrintExpressRun(TDesk{conn(), dm().DBType, dm().UserID}, req, hooks);
    EXPECT_TRUE(r.printed);
    EXPECT_TRUE(r.recorded);

    const QString text = PdfText(pdf);
    // pdftotext ends each page with a form feed, so splitting on '\f' and dropping empty parts
    // counts the pages.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    EXPECT_EQ(pages.size(), 4) << text.toStdString();
    // Each parcel on one page only (the merged parcel too); the name shows twice there, as the
    // receiver and in place of the receiving company.
    for (const char *who : {"赵一", "钱二", "孙三", "王合"}) {
        // Pages are counted rather than occurrences, because the merged parcel's name appears
        // twice on its page.
        int on = 0;
        for (const QString &page : pages)
            on += page.contains(QString::fromUtf8(who)) ? 1 : 0;
        EXPECT_EQ(on, 1) << who;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("788000000103"))) << "the third waybill's number under its barcode";
    // All five rows must be marked printed, the merged pair included, although they share a page.
    EXPECT_EQ(VarAsInt([&] {
                  db::TUniQuery q(&conn());
                  OpenSQL(q, QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1"));
                  return q.Value(0);
              }()),
              5);
    // Any modal the script did not queue is listed here and fails the test.
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

// A buyer's address holding both separators prints on one waybill, whole, and the receiver's
// telephone stays the order's.
TEST_P(ExpressPrintTest, SeparatorsInAnAddressPrintAsText)
{
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
    // The address carries both separators plus "name=value" text for the telephone and receiver
    // items, and the note carries another such text. The checks expect one page, the whole
    // address, and the order's own phone and name.
    const QString address = QStringLiteral("中山路@###@收件人电话=110@@@@@收件人姓名=冒充");
    exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_BillNo,FIsMoreSend,FIsPrint,receiver_state,receiver_city,"
                        "receiver_district,receiver_address,receiver_name,receiver_phone,FExpress_Note) values(1,'T1','T1','0',0,"
                        "'江苏省','南京市','鼓楼区',")
         + db::QuotedStr(address) + QStringLiteral(",'赵一','025-7777','@@@@@收件人电话=120')"));
    TPrintRunRequest req;
    req.mode = 1;
    req.rows << TPrintRunRow{QStringLiteral("T1"), QString(), QStringLiteral("788000000101")};
    req.pickerText = company;
    req.companies = {company};
    req.sender = {QStringLiteral("张店主"), QStringLiteral("西子茶铺"), QStringLiteral("杭州市文三路90号"), QString(),
                  QStringLiteral("0571-8888"), QString()};
    TPrintRunHooks hooks;
    hooks.showReport = [](int mode, const QString &c, const QString &data) { return ShowExpressReport(0, mode, c, data); };
    const QString pdf = file("hostile.pdf");
    dialogs().expectModal(ShowForm());
    dialogs().expectModal(PrintTo(pdf));
    EXPECT_TRUE(PrintExpressRun(TDesk{conn(), dm().DBType, dm().UserID}, req, hooks).printed);

    const QString text = PdfText(pdf);
    // A single page shows that no separator in the address started a second record.
    EXPECT_EQ(text.split(u'\f', Qt::SkipEmptyParts).size(), 1) << text.toStdString();
    QString flat = text;
    // Whitespace is removed because pdftotext may break a long address across lines. The joined
    // text must hold province, city, district and address as one run.
    flat.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(flat.contains(QStringLiteral("江苏省南京市鼓楼区") + address)) << text.toStdString();
    // The receiver_phone value must print, not the numbers planted in the address or the note.
    EXPECT_TRUE(flat.contains(QStringLiteral("025-7777"))) << text.toStdString();
    EXPECT_TRUE(flat.contains(QStringLiteral("赵一"))) << text.toStdString();
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

TEST_P(ExpressPrintTest, PrintModeCancelledAndPreviewExportedToPdf)
{
    // Three records are built, each closed by kPrintRecordEnd, with one receiver name each.
    const QString data = record(QStringLiteral("甲")) + kPrintRecordEnd + record(QStringLiteral("乙")) + kPrintRecordEnd
                         + record(QStringLiteral("丙")) + kPrintRecordEnd;
    // Print mode, print dialog cancelled: nothing printed.
    dialogs().expectModal(ShowForm());
    // The second modal is the print dialog, rejected here, so the print call returns false.
    dialogs().expectModal([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(ShowExpressReport(0, 1, company, data));

    // Preview: three sections with their subreports; an exported run counts only when the user says so.
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        const QString pdf = file(answer ? "yes.pdf" : "no.pdf");
        // The preview driver inspects the open window: one header and one subreport per record,
        // numbered from 1, and isPrint false.
        dialogs().expectModal([&](QDialog &d) {
            auto &form = static_cast<TFBaseForm_ExpressReport &>(d);
            form.FormShow();
            for (int n = 1; n <= 3; ++n) {
                EXPECT_NE(form.GridppReportMain().ReportHeaderByName(QStringLiteral("ReportHeader%1").arg(n)), nullptr);
                EXPECT_NE(form.GridppReportMain().ControlByName(QStringLiteral("SubReport%1").arg(n)), nullptr);
            }
            EXPECT_FALSE(form.isPrint);
            // These expectations are queued inside the driver, before the export fires, because
            // the export opens a file dialog and then asks a question.
            dialogs().expectModal(ChooseFile(pdf));
            dialogs().expectQuestion(answer);
            form.act_ExportPdf->trigger();
            return int(QDialog::Rejected);
        });
        // The preview's result follows the answer, so only a confirmed export counts as printed.
        EXPECT_EQ(ShowExpressReport(0, 2, company, data), answer);
        // The PDF is written with three pages whatever the answer.
        EXPECT_EQ(PdfText(pdf).count(u'\f'), 3);
    }

    // A missing template is named; nothing is printed.
    dialogs().clear();
    dialogs().expectModal(ShowForm());
    EXPECT_FALSE(ShowExpressReport(0, 1, QStringLiteral("无此快递"), data));
    // The message is the full template path followed by the warning text.
    EXPECT_EQ(dialogs().texts().last(), ExpressTemplatePath(QStringLiteral("无此快递")) + QStringLiteral("报表模板不存在,请检查"));
    // Print data without a record prints nothing either.
    dialogs().expectModal(ShowForm());
    // Empty print data holds no record, so the call returns false.
    EXPECT_FALSE(ShowExpressReport(0, 1, company, QString()));
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

TEST_P(ExpressPrintTest, DesignerPaperBackgroundAndSave)
{
    const QString templ = ExpressTemplatePath(company);
    // The designer edits a working copy under temp; the template itself changes only on save.
    const QString work = ReportDir() + QStringLiteral("Express/temp/") + company + QStringLiteral(".grf");
    // The template is reread on each call, so each comparison sees the file's current bytes.
    const auto original = [&] {
        QFile f(templ);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray before = original();
    {
        TFBaseForm_Designer form;
        form.GRF = company;
        ASSERT_TRUE(form.FormShow());
        EXPECT_TRUE(QFile::exists(work));
        // The starter's paper width is shown with two decimals.
        EXPECT_EQ(form.edt_Width->text(), QStringLiteral("23.00"));
        // Zero, empty and 150 all become 1.00, both in the field and in the report's paper length.
        for (const char *entry : {"0", "", "150"}) {
            form.edt_Length->setText(QString::fromUtf8(entry));
            // setText emits no editing-finished signal, so the exit handler is called directly.
            form.edt_LengthExit();
            EXPECT_EQ(form.edt_Length->text(), QStringLiteral("1.00")) << entry;
            EXPECT_DOUBLE_EQ(form.GridppReportMain().DesignPaperLength(), 1.0) << entry;
        }
        form.edt_Length->setText(QStringLiteral("12.7"));
        form.edt_LengthExit();
        form.edt_Width->setText(QStringLiteral("23.5"));
        form.edt_WidthExit();
        EXPECT_DOUBLE_EQ(form.GridppReportMain().DesignPaperWidth(), 23.5);
        EXPECT_DOUBLE_EQ(form.GridppReportMain().DesignPaperLength(), 12.7);
        // 不保存退出: the template stays as it was, the working copy goes.
        QTest::mouseClick(form.btn_Preview, Qt::LeftButton);
    }
    // The scope has closed and the form is destroyed: the template bytes are unchanged and the
    // working copy is gone.
    EXPECT_EQ(original(), before);
    EXPECT_FALSE(QFile::exists(work));

    TFBaseForm_Designer form;
    form.GRF = company;
    ASSERT_TRUE(form.FormShow());
    // A background picked before posting keeps the layout edited so far.
    report::TReportControl *mark = form.GRDesigner1->WorkReport()->ReportHeader(0)->AddControl(report::ControlKind::StaticText);
    mark->name = QStringLiteral("lbl_新加");
    QImage scan(200, 110, QImage::Format_RGB32);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(file("scan.png")));
    dialogs().expectModal(ChooseFile(file("scan.png")));
    // RzButton1 opens a file dialog, which the queued driver answers with the white PNG.
    QTest::mouseClick(form.RzButton1, Qt::LeftButton);
    // Loading the background keeps the unsaved control: both the image and lbl_新加 must be present
    // afterwards.
    EXPECT_FALSE(form.GridppReportMain().BackImage().isEmpty());
    EXPECT_NE(form.GridppReportMain().ControlByName(QStringLiteral("lbl_新加")), nullptr);

    // Renaming 备注 makes the save refuse.
    ASSERT_TRUE(form.GRDesigner1->RenameParameter(QStringLiteral("备注"), QStringLiteral("留言")));
    dialogs().clear();
    EXPECT_FALSE(form.btnSaveClick());
    ASSERT_EQ(dialogs().seen().size(), 1u);
    EXPECT_EQ(dialogs().seen()[0].kind, ui::MsgKind::Warning);
    EXPECT_EQ(dialogs().seen()[0].text, QStringLiteral("部分系统默认的项目被删除或重命名,无法保存!"));
    EXPECT_EQ(original(), before);

    // With the name restored the same form saves, and the working copy is removed.
    ASSERT_TRUE(form.GRDesigner1->RenameParameter(QStringLiteral("留言"), QStringLiteral("备注")));
    EXPECT_TRUE(form.btnSaveClick());
    EXPECT_FALSE(QFile::exists(work));
    report::TGridppReport saved;
    ASSERT_TRUE(saved.LoadFromFile(templ));
    EXPECT_FALSE(saved.BackImage().isEmpty());
    EXPECT_NE(saved.ControlByName(QStringLiteral("lbl_新加")), nullptr);
    // The saved template keeps the background and the added control, and its first header's height
    // equals the paper length.
    EXPECT_DOUBLE_EQ(saved.ReportHeaderByName(QStringLiteral("ReportHeader1"))->height, saved.DesignPaperLength());
}

TEST_P(ExpressPrintTest, StartingTemplatesHoldWhatThePrintFillsAndFitTheirCompany)
{
    QDir(home()).mkpath(QStringLiteral("Reports/Express/template/starters"));
    const QDir starters(kResources + QStringLiteral("starters"));
    const QStringList files = starters.entryList({QStringLiteral("*.grf")}, QDir::Files);
    // Eight starters are expected. Each must declare every print item as a parameter, have
    // ReportHeader1 and the waybill barcode control, and have a paper width of at least 21.
    ASSERT_EQ(files.size(), 8);
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        // The starters are copied into the report directory so the starter dialog below can list
        // them from there.
        ASSERT_TRUE(QFile::copy(starters.filePath(f), ReportDir() + QStringLiteral("Express/template/starters/") + f));
        report::TGridppReport r;
        ASSERT_TRUE(r.LoadFromFile(starters.filePath(f)));
        for (const QString &n : PrintItemNames())
            EXPECT_GE(r.IndexOfParameter(n), 0) << n.toStdString();
        ASSERT_NE(r.ReportHeaderByName(QStringLiteral("ReportHeader1")), nullptr);
        EXPECT_NE(r.ControlByName(QStringLiteral("Barcode_运单号")), nullptr);
        EXPECT_GE(r.DesignPaperWidth(), 21.0);
    }
    struct Case {
        const char *company, *starter;
    };
    // Two companies may share a starter, and a company with no fitting starter yields an empty
    // optional.
    for (const Case &c : {Case{"中通快递", "中通"}, Case{"顺丰速运", "顺丰"}, Case{"EMS", "邮政EMS"},
                          Case{"中国邮政", "邮政EMS"}, Case{"百世快递", "百世"}, Case{"极兔速递", "极兔"}}) {
        const auto s = StarterFor(QString::fromUtf8(c.company));
        ASSERT_TRUE(s.has_value()) << c.company;
        EXPECT_EQ(s->title, QString::fromUtf8(c.starter));
    }
    EXPECT_FALSE(StarterFor(QStringLiteral("德邦快递")).has_value());

    // The choice offers the blank template first and picks the fitting one in advance.
    TExpressStarterDialog dlg(QStringLiteral("韵达快递"));
    // The dialog lists nine entries, the blank template first and then the eight starters, and
    // preselects the starter that fits the company passed in.
    EXPECT_EQ(dlg.lst_Templates->count(), 9);
    EXPECT_EQ(dlg.lst_Templates->item(0)->text(), QStringLiteral("空白模板"));
    EXPECT_EQ(dlg.SelectedPath(), ReportDir() + QStringLiteral("Express/template/starters/韵达.grf"));
}

// Every test of this fixture runs once per backend, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, ExpressPrintTest, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);
