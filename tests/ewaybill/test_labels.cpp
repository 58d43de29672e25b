// Electronic waybill labels rendered to PDF and read back: every barcode decoded (zbarimg on the
// pages as pictures), the texts found (pdftotext), one page per parcel of the paper's size.

#include "EWaybillTestSupport.h"
#include "tests/support/CupsQueue.h"

#include "workbench/EWaybillLabels.h"

#include "platform/ui/Clock.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

#include <tuple>

namespace {

using namespace testing_ewaybill;

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The Code 128 barcodes of every page, in page order.
QStringList decodedBarcodes(const QString &pdf, const QString &workDir)
{
    // pdftoppm writes one PNG per page at 300 dpi, each file named from the "page" prefix and the
    // page number; the name sort below gives page order because pdftoppm pads the numbers to one
    // width.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                     workDir + QStringLiteral("/page")});
    QStringList codes;
    const QStringList pages = QDir(workDir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &page : pages)
        for (const QString &line : run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), workDir + u'/' + page}).split(u'\n', Qt::SkipEmptyParts))
            codes << line.trimmed();
    return codes;
}

class Labels : public EWaybillFixture {
protected:
    // Puts each label size's .grf template into Reports/Express/labels under the fixture's home.
    // It returns early if the base fixture skipped or failed. QFile::copy never overwrites, so a
    // template already there is kept.
    void SetUp() override
    {
        EWaybillFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString to = home() + QStringLiteral("/Reports/Express/labels");
        QDir().mkpath(to);
        for (const QString &size : EWaybillLabelSizes())
            QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/labels/") + size + QStringLiteral(".grf"),
                        to + u'/' + size + QStringLiteral(".grf"));
    }
};

TEST_P(Labels, EveryParcelGetsAPageWithItsBarcodeRoutingAndAddresses)
{
    // Order 1 is merged into order 0's parcel and order 3 is not requested, so three requested
    // orders give two numbers: one for the parcel of orders 0 and 1, one for order 2.
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1, 0));
    trades.push_back(addOrder(2));
    trades.push_back(addOrder(3));   // no number: no label
    Shop shop(WriteShop(dir, trades));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("YTO")), {0, 1, 2}));
    ASSERT_EQ(r.numbersTaken, 2);
    // The line of each parcel's first order holds that parcel's number; the merged order 1 adds
    // none.
    const QString first = r.lines[0].waybillCode, second = r.lines[2].waybillCode;
    EXPECT_TRUE(first.startsWith(QStringLiteral("YT")));

    // The points follow from millimetres times 72 / 25.4, rounded. For example, 76 mm gives 215.4
    // → 215 and 130 mm gives 368.5 → 369; 100 and 180 mm give 283 and 510.
    const struct {
        QString size;
        QString pageSize;   // pdfinfo, whole points
    } sizes[] = {{QStringLiteral("76x130"), QStringLiteral("Page size:\\s+215 x 369 pts")},
                 {QStringLiteral("100x180"), QStringLiteral("Page size:\\s+283 x 510 pts")}};
    for (const auto &s : sizes) {
        QTemporaryDir work;
        const QString pdf = work.filePath(QStringLiteral("labels.pdf"));
        QString why;
        // The ids are passed out of order and include the numberless order 3. The checks below
        // expect two pages in parcel order: order 0's number first, order 3 left out.
        ASSERT_TRUE(ExportEWaybillLabelsPdf(conn(), {TidAt(1), TidAt(0), TidAt(2), TidAt(3)}, ShopSender(), s.size, pdf, &why))
            << why.toStdString();
        EXPECT_EQ(decodedBarcodes(pdf, work.path()), (QStringList{QStringLiteral("CODE-128:") + first, QStringLiteral("CODE-128:") + second}))
            << s.size.toStdString();

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        // Exactly two pages: the merged order 1 shares order 0's page and order 3 gets none.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(s.pageSize))) << info.toStdString();

        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        // The routing code is read back from the print data stored with the first number, so the
        // label must show what the platform returned.
        const QString routing = ParseWaybillRouting(
            value(QStringLiteral("select print_data from t_ewaybill where waybill_code=") + db::QuotedStr(first))).routeCode;
        // Both trade ids of the merged parcel must appear, along with the receiver's and the
        // sender's names, phones and addresses.
        for (const QString &expected :
             {QStringLiteral("运单号 ") + first, QStringLiteral("运单号 ") + second, QStringLiteral("圆通速递"), QStringLiteral("武汉 武昌"),
              routing, QStringLiteral("湖北集包中心"), QStringLiteral("收货人0"), QStringLiteral("13800000000"),
              QStringLiteral("湖北省武汉市武昌区建设北路0号"), QStringLiteral("王建国"), QStringLiteral("13905712345"),
              QStringLiteral("博士软件旗舰店"), QStringLiteral("进销存 标准版×1"), TidAt(0), TidAt(1)})
            EXPECT_TRUE(text.contains(expected)) << s.size.toStdString() << ": " << expected.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("收货人3")));
    }

    // Nothing to print is said, not printed.
    QString why;
    // With only a numberless order the export fails, and the reason is returned through why for
    // the user.
    EXPECT_FALSE(ExportEWaybillLabelsPdf(conn(), {TidAt(3)}, ShopSender(), QStringLiteral("76x130"),
                                         dir.filePath(QStringLiteral("none.pdf")), &why));
    EXPECT_EQ(why, QStringLiteral("选中的订单没有电子面单"));
}

// The label's sender is the address the number was taken with, in full: here the 中通 branch
// that collects at the warehouse, not the company's own address.
TEST_P(Labels, TheSenderIsTheAddressTheNumberWasTakenWith)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0)})));
    // The shop has two ZTO subscriptions; the second one's sending address is the one the label
    // must show.
    const QList<TWaybillSubscription> zto = SearchWaybillSubscriptions(conn(), caller(shop), QStringLiteral("ZTO"));
    ASSERT_EQ(zto.size(), 2);
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(zto[1], {0}));
    ASSERT_EQ(r.numbersTaken, 1) << r.Summary().toStdString();
    const QList<QMap<QString, QString>> labels = EWaybillLabelValues(conn(), {TidAt(0)}, ShopSender());
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].value(QStringLiteral("寄件地址")), QStringLiteral("浙江省杭州市余杭区仓前街道良睦路 1399 号 3 号仓"));
    EXPECT_EQ(labels[0].value(QStringLiteral("寄件人")), QStringLiteral("王建国"));
}

// 导出PDF of the label preview: a new file named by the day and the time in the documents
// folder, then the question whether the labels were printed; only Yes marks the orders printed.
TEST_P(Labels, ExportedLabelsAskWhetherTheyWerePrinted)
{
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1));
    Shop shop(WriteShop(dir, trades));
    ASSERT_EQ(TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("YTO")), {0, 1})).numbersTaken, 2);
    // Test mode sends the standard locations to test-only folders, so the real Documents folder is
    // not touched.
    QStandardPaths::setTestModeEnabled(true);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The fixed clock makes the suggested file name predictable: the day and then the time as
    // digits, as checked below.
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 1), QTime(10, 30, 15)));
    const QString printed = QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1");

    // No runs before Yes, so the count of printed orders goes from 0 to 2. In the other order the
    // No pass would already see 2.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "printed" : "not printed");
        QString startDir, startName;
        const QString pdf = dir.filePath(answer ? QStringLiteral("yes.pdf") : QStringLiteral("no.pdf"));
        dialogs().clear();
        // Nested expectations: the preview's handler registers the file dialog and the question,
        // then clicks 导出PDF. Those dialogs open while the preview is still modal.
        dialogs().expectModal([&](QDialog &window) {
            EXPECT_EQ(window.objectName(), QStringLiteral("TFBaseForm_EWaybillPreview"));
            window.show();
            dialogs().expectModal([&](QDialog &d) {
                auto &fd = dynamic_cast<QFileDialog &>(d);
                // Records the folder and file name the dialog offers before a temporary path
                // replaces them.
                startDir = fd.directory().absolutePath();
                startName = QFileInfo(fd.selectedFiles().value(0)).fileName();
                fd.selectFile(pdf);
                return int(QDialog::Accepted);
            });
            dialogs().expectQuestion(answer);
            auto *bar = window.findChild<QToolBar *>();
            QAction *exportPdf = window.findChild<QAction *>(QStringLiteral("act_ExportPdf"));
            EXPECT_TRUE(bar && exportPdf);
            if (bar && exportPdf)
                QTest::mouseClick(bar->widgetForAction(exportPdf), Qt::LeftButton);
            // Rejected closes the preview once the export and the question are done.
            return int(QDialog::Rejected);
        });
        // With true the preview window opens (the handler above checks its object name); the
        // printer test passes false and gets the print dialog instead.
        PrintEWaybillLabels(nullptr, conn(), {TidAt(0), TidAt(1)}, ShopSender(), QStringLiteral("76x130"), true);
        EXPECT_EQ(startDir, QDir(documents).absolutePath());
        EXPECT_EQ(startName, QStringLiteral("电子面单-20261201-103015.pdf"));
        EXPECT_TRUE(QFile::exists(pdf));
        // The question comes last, after the export succeeded; its answer alone decides FIsPrint.
        EXPECT_EQ(dialogs().texts().last(), QStringLiteral("已导出PDF文件。\n这些电子面单是否已打印？选择“是”将订单标记为已打印。"));
        EXPECT_EQ(value(printed), answer ? QStringLiteral("2") : QStringLiteral("0"));
        EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'|').toStdString();
    }
}

// The report text of several labels: each label's copy of the template with its own names and
// values, every label after the first on a page of its own; values that JSON or the placeholders
// treat specially come through as they were typed.
TEST(LabelReport, EachLabelCarriesItsOwnNamesAndValuesAsTyped)
{
    // The template is JSON with "page" and "sections", and each section has "controls". The report
    // repeats every section once per label.
    const QString tpl = QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/labels/76x130.grf");
    // The text contains quotes, a backslash, URL-like signs, a placeholder, an emoji, a newline, a
    // tab and a control character, all of which must survive the JSON round trip.
    const QString awkward = QStringLiteral("王\"五\\ + % & = # ; ' [#店铺#] 😀\n\t\x01末");
    QMap<QString, QString> one{{QStringLiteral("快递公司"), QStringLiteral("圆通速递")}, {QStringLiteral("店铺"), QStringLiteral("茶铺")}};
    QMap<QString, QString> two{{QStringLiteral("快递公司"), awkward}, {QStringLiteral("店铺"), QStringLiteral("茶铺")}};
    const QByteArray text = EWaybillLabelReport(tpl, {one, two, one});
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(text, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();

    QFile f(tpl);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject model = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonArray modelSections = model.value(QStringLiteral("sections")).toArray();
    const QJsonArray sections = doc.value(QStringLiteral("sections")).toArray();
    // Three labels, so three copies; a template of 2 sections would give 6.
    ASSERT_EQ(sections.size(), 3 * modelSections.size());
    EXPECT_EQ(doc.value(QStringLiteral("page")), model.value(QStringLiteral("page")));
    for (qsizetype n = 0; n < 3; ++n)
        for (qsizetype s = 0; s < modelSections.size(); ++s) {
            const QJsonObject got = sections[n * modelSections.size() + s].toObject();
            const QJsonObject want = modelSections[s].toObject();
            const QString number = QString::number(n + 1);
            // A section's name gets the 1-based label number, so section "S" of the second label
            // becomes "S2". Control "c" there becomes "c_2", which keeps the names unique across
            // copies.
            EXPECT_EQ(got.value(QStringLiteral("name")).toString(), want.value(QStringLiteral("name")).toString() + number);
            // The first section of labels 2 and 3 is forced onto a new page; the other sections
            // keep the template's flag.
            EXPECT_EQ(got.value(QStringLiteral("newPageBefore")).toBool(),
                      (s == 0 && n > 0) || want.value(QStringLiteral("newPageBefore")).toBool());
            const QJsonArray gotControls = got.value(QStringLiteral("controls")).toArray();
            const QJsonArray wantControls = want.value(QStringLiteral("controls")).toArray();
            ASSERT_EQ(gotControls.size(), wantControls.size());
            for (qsizetype c = 0; c < wantControls.size(); ++c) {
                QJsonObject g = gotControls[c].toObject(), w = wantControls[c].toObject();
                EXPECT_EQ(g.value(QStringLiteral("name")).toString(), w.value(QStringLiteral("name")).toString() + u'_' + number);
                if (w.value(QStringLiteral("text")).toString() == QStringLiteral("[#快递公司#]")) {
                    EXPECT_EQ(g.value(QStringLiteral("text")).toString(),
                              n == 1 ? QString(awkward).replace(QStringLiteral("[#"), QStringLiteral("[ #")) : QStringLiteral("圆通速递"));
                }
                // Once name and text are removed, every other field of a control must equal the
                // template's.
                g.remove(QStringLiteral("name"));
                w.remove(QStringLiteral("name"));
                g.remove(QStringLiteral("text"));
                w.remove(QStringLiteral("text"));
                EXPECT_EQ(g, w);
            }
        }
}

// Runs the Labels tests once per database backend.
INSTANTIATE_TEST_SUITE_P(Db, Labels, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

// Labels printed to a printer queue (CUPS' PDF printer) come out on the label's paper, one page
// per parcel. One database is enough: the printing does not depend on it.
class LabelsOnAPrinter : public Labels {};

TEST_P(LabelsOnAPrinter, ComeOutOnTheLabelsPaper)
{
    VUZ_REQUIRE_CUPS();
    Json trades = Json::array();
    trades.push_back(addOrder(0));
    trades.push_back(addOrder(1));
    Shop shop(WriteShop(dir, trades));
    ASSERT_EQ(TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("YTO")), {0, 1})).numbersTaken, 2);
    testing_support::CupsQueue queue;
    // The expected paper size is in millimetres and is checked to within 1 mm.
    for (const auto &[size, w, h] : {std::tuple{"76x130", 76.0, 130.0}, std::tuple{"100x180", 100.0, 180.0}}) {
        SCOPED_TRACE(size);
        // The print dialog, accepted with its print button as the user does.
        dialogs().expectModal([](QDialog &d) {
            EXPECT_TRUE(d.inherits("QPrintDialog")) << d.metaObject()->className();
            d.show();
            auto *box = d.findChild<QDialogButtonBox *>();
            if (!box)
                return int(QDialog::Rejected);
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return d.result();
        });
        PrintEWaybillLabels(nullptr, conn(), {TidAt(0), TidAt(1)}, ShopSender(), QLatin1String(size), false);
        // The job is found by its title, 电子面单 followed by the size.
        const QString pdf = queue.NextJob(QStringLiteral("电子面单 ") + QLatin1String(size));
        ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote no PDF";
        EXPECT_EQ(queue.PageCount(pdf), 2);
        const QSizeF page = queue.PageSizeMm(pdf);
        EXPECT_NEAR(page.width(), w, 1.0) << pdf.toStdString();
        EXPECT_NEAR(page.height(), h, 1.0) << pdf.toStdString();
    }
    // Printing to a printer marks both orders printed without asking, unlike the PDF export.
    EXPECT_EQ(value(QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1")), QStringLiteral("2"));
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'|').toStdString();
}

// Printing does not depend on the database, so only the sqlite backend runs it.
INSTANTIATE_TEST_SUITE_P(Printer, LabelsOnAPrinter, testing::Values(std::string("sqlite")), testing_support::BackendName);

} // namespace
