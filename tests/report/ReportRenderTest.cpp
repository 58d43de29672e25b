// Rendering: what reaches the PDF, page flow of the detail grid, composite reports, barcodes,
// and the command-line renderer.
#include "TestSupport.h"

#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Each test gets its own temporary directory, and file() maps a bare name into it, so every PDF,
// PNG and copied template a test writes is removed together with the fixture.
class Render : public ::testing::Test {
protected:
    QString file(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Builds a composite report the way the express report window does: one report-header
// section per record, each holding a subreport of the company template with its own values.
void buildComposite(TGridppReport &main, std::vector<std::unique_ptr<TGridppReport>> &records,
                    const QString &companyTemplate, const QString &workFile, const QStringList &data)
{
    // The shipped main template is copied to workFile before loading because the helper later
    // saves the changed report to workFile, which would otherwise overwrite the shipped file.
    // ASSERT_* here returns only from this helper, not from the calling test.
    ASSERT_TRUE(QFile::copy(rt::defaultTemplate(QStringLiteral("Express/template/ReportMain.grf")), workFile));
    ASSERT_TRUE(main.LoadFromFile(workFile));
    // Counting starts at 1, so record n gets section ReportHeader n and control SubReport n and
    // takes its values from data[n - 1]; OnInitialize later finds the controls by exactly these
    // names.
    for (int n = 1; n <= data.size(); ++n) {
        TReportSection *s = main.AddSection(SectionKind::ReportHeader);
        s->SetName(QStringLiteral("ReportHeader%1").arg(n));
        s->canGrow = true;
        s->canShrink = false;
        TReportControl *c = s->AddControl(ControlKind::SubReport);
        c->name = QStringLiteral("SubReport%1").arg(n);
        c->dock = DockFill;
        c->canGrow = true;
        c->canShrink = false;
        // The control only names the company template file here; the loaded record object is
        // attached to it later, in OnInitialize.
        c->reportFile = companyTemplate;
        auto rec = std::make_unique<TGridppReport>();
        ASSERT_TRUE(rec->LoadFromFile(companyTemplate));
        // Each data entry is "name=value" pairs joined by "@###@". For "始发地=", eq is the last
        // index, so mid(eq + 1) gives an empty value. For an item without '=', indexOf gives -1,
        // and both left(-1) and mid(0) return the whole item, which is then passed as both name
        // and value.
        for (const QString &item : data[n - 1].split(QStringLiteral("@###@"))) {
            const int eq = item.indexOf(QLatin1Char('='));
            rec->SetParameterValue(item.left(eq), item.mid(eq + 1));   // unknown names change nothing
        }
        records.push_back(std::move(rec));
    }
    // The main report takes its background and paper size from the first record only, so data must
    // hold at least one entry, and every record is printed on the first one's page layout.
    main.SetBackImage(records.front()->BackImage());
    main.SetDesignPaperLength(records.front()->DesignPaperLength());
    main.SetDesignPaperWidth(records.front()->DesignPaperWidth());
    // Saving and reloading makes the main report work from the file that holds the added sections.
    // The handler is assigned only after this reload.
    ASSERT_TRUE(main.SaveToFile(workFile));
    ASSERT_TRUE(main.LoadFromFile(workFile));
    // The lambda captures main and records by reference, so both must outlive every render of
    // main. On each initialisation it attaches record n to SubReport n and skips any name that is
    // not found.
    main.OnInitialize = [&main, &records] {
        for (size_t n = 1; n <= records.size(); ++n)
            if (TReportControl *c = main.ControlByName(QStringLiteral("SubReport%1").arg(n)))
                c->SetReport(records[n - 1].get());
    };
}

} // namespace

// The shipped waybill template is filled through ParameterByName, exported to PDF, and read back
// with pdftotext, so the Chinese text must survive as real characters.
TEST_F(Render, WaybillWithChineseParametersReachesThePdf)
{
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromFile(rt::defaultTemplate(QStringLiteral("Express/template/template.grf"))));
    r.ParameterByName(QStringLiteral("寄件人姓名"))->SetAsString(QStringLiteral("张小三"));
    r.ParameterByName(QStringLiteral("收件人地址"))->SetAsString(QStringLiteral("北京市朝阳区建国路88号"));
    r.ParameterByName(QStringLiteral("目的地"))->SetAsString(QString());   // "目的地=" gives an empty value
    // A name the template does not define is no error.
    EXPECT_FALSE(r.SetParameterValue(QStringLiteral("不存在的参数"), QStringLiteral("x")));
    // The failed set did not add the unknown name as a new parameter.
    EXPECT_EQ(r.ParameterByName(QStringLiteral("不存在的参数")), nullptr);
    ASSERT_TRUE(r.ExportPdf(file(QStringLiteral("waybill.pdf"))));
    const QStringList pages = rt::pdfPages(file(QStringLiteral("waybill.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("张小三")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("北京市朝阳区建国路88号")));
    // The unknown parameter's name must not reach the page either.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("不存在")));
    QString info;
    // The exit code of pdfinfo is ignored here. If pdfinfo fails, info stays empty and the next
    // check fails with that empty output as its message.
    rt::run(QStringLiteral("pdfinfo"), {file(QStringLiteral("waybill.pdf"))}, &info);
    // Points are mm / 25.4 × 72: 230 mm gives 651.97, shown as 652, and 127 mm gives exactly 360.
    EXPECT_TRUE(info.contains(QStringLiteral("652 x 360 pts"))) << info.toStdString();   // 230 mm x 127 mm
}

TEST_F(Render, CompositeOfThreeRecordsShowsThreeFilledSections)
{
    // The company template is a copy with a non-ASCII file name, so that path goes through both
    // LoadFromFile and the subreport's reportFile.
    const QString company = file(QStringLiteral("圆通速递.grf"));
    ASSERT_TRUE(QFile::copy(rt::defaultTemplate(QStringLiteral("Express/template/template.grf")), company));
    QStringList data;
    // Every record carries the same sender and note, one empty value (始发地=) and one name the
    // template lacks (未知项). Only the recipient differs between records.
    for (const char *who : {"收件甲", "收件乙", "收件丙"})
        data << QStringLiteral("寄件人姓名=店主@###@始发地=@###@收件人姓名=%1@###@备注=轻放@###@未知项=忽略")
                    .arg(QString::fromUtf8(who));
    TGridppReport main;
    std::vector<std::unique_ptr<TGridppReport>> records;
    buildComposite(main, records, company, file(QStringLiteral("ReportMain.grf")), data);
    // Exactly three report headers means the main template brings none of its own, and the save
    // and reload kept all the added ones.
    ASSERT_EQ(main.ReportHeaderCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(main.ReportHeaderByName(QStringLiteral("ReportHeader%1").arg(n)), nullptr);
        EXPECT_NE(main.ControlByName(QStringLiteral("SubReport%1").arg(n)), nullptr);
    }
    ASSERT_TRUE(main.ExportPdf(file(QStringLiteral("run.pdf"))));
    const QStringList pages = rt::pdfPages(file(QStringLiteral("run.pdf")));
    ASSERT_EQ(pages.size(), 3);
    const QStringList who = {QStringLiteral("收件甲"), QStringLiteral("收件乙"), QStringLiteral("收件丙")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(who[i]));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("店主")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("轻放")));
        // A page must hold its own recipient and neither of the other two. This proves that each
        // subreport printed its own record object and that no values leaked between records.
        for (int j = 0; j < 3; ++j)
            if (j != i) {
                EXPECT_FALSE(pages[i].contains(who[j]));
            }
    }
}

TEST_F(Render, DetailGridFlowsOverPagesWithTitlesRepeatedAndTotals)
{
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromFile(rt::defaultTemplate(QStringLiteral("Bill/出货单(中).grf"))));
    r.SetParameterValue(QStringLiteral("Title"), QStringLiteral("出货单"));
    r.SetParameterValue(QStringLiteral("CompanyName"), QStringLiteral("杭州小店"));
    TMemoryDataSet ds({QStringLiteral("FBillNo"), QStringLiteral("FProductName"), QStringLiteral("FNumber"),
                       QStringLiteral("FPrice"), QStringLiteral("FAmount")},
                      {});
    // The arg(i, 3, 10, '0') call pads the product number to three digits, so 7 becomes 商品007号.
    // The regex 商品\d{3}号 then matches each row exactly once.
    for (int i = 1; i <= 120; ++i)
        ds.AddRow({QStringLiteral("XS20261200007"), QStringLiteral("商品%1号").arg(i, 3, 10, QLatin1Char('0')),
                   QStringLiteral("2"), QStringLiteral("1.5"), QStringLiteral("3")});
    r.SetDataSet(&ds);
    TReportSection *foot = r.InsertPageFooter();
    TReportControl *mark = foot->AddControl(ControlKind::StaticText);
    mark->text = QStringLiteral("[Corvane软件]");
    mark->width = 2.0;
    mark->height = 0.4;
    // The mark's right edge is placed at the right edge of the printable width: paper width minus
    // both margins minus the mark's own width, all in the design units.
    mark->left = r.DesignPaperWidth() - r.DesignLeftMargin() - r.DesignRightMargin() - mark->width;
    mark->font.size = 9;
    ASSERT_TRUE(r.ExportPdf(file(QStringLiteral("grid.pdf"))));

    const QStringList pages = rt::pdfPages(file(QStringLiteral("grid.pdf")));
    // 120 rows need at least three pages, so both the repeated titles and the page numbering are
    // exercised across page breaks.
    ASSERT_GE(pages.size(), 3);
    int rows = 0;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("商品名称"))) << "titles repeated";
        EXPECT_TRUE(pages[p].contains(QStringLiteral("[Corvane软件]"))) << "footer mark on every page";
        // The page text "第p页/共N页" must use the real final page count N on every page, including
        // the early ones.
        EXPECT_TRUE(pages[p].contains(QStringLiteral("第%1页/共%2页").arg(p + 1).arg(pages.size())));
        // Summing the matches over all pages and comparing with 120 shows that no row was lost or
        // printed twice at a page break.
        rows += pages[p].count(QRegularExpression(QStringLiteral("商品\\d{3}号")));
    }
    EXPECT_EQ(rows, 120);
    EXPECT_TRUE(pages.first().contains(QStringLiteral("商品001号")));
    // The totals checked next are the column sums over all rows: 120 × 2 = 240 pieces and 120 × 3
    // = 360.00. The \s+ lets any spacing between the columns pass.
    EXPECT_TRUE(pages.last().contains(QStringLiteral("商品120号")));
    // Totals row on the last page: 240 pieces, 360.00 in amount.
    EXPECT_TRUE(pages.last().contains(QRegularExpression(QStringLiteral("合计\\s+240\\s+360\\.00"))))
        << pages.last().toStdString();
    // The header block (title, company) is printed once, not on every page.
    EXPECT_TRUE(pages.first().contains(QStringLiteral("杭州小店")));
    // The last page is at least the third, so a header block repeated on every page would fail
    // here.
    EXPECT_FALSE(pages.last().contains(QStringLiteral("杭州小店")));
}

TEST_F(Render, BarcodesDecodeToTheirText)
{
    // An empty expected string means zbarimg must find no symbol at all.
    struct Case {
        BarcodeType type;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {BarcodeType::Code128, QStringLiteral("YT1234567890"), QStringLiteral("CODE-128:YT1234567890")},
        {BarcodeType::Code128, QStringLiteral("SF-0001/A"), QStringLiteral("CODE-128:SF-0001/A")},
        {BarcodeType::QRCode, QStringLiteral("https://example.com/t?id=42"), QStringLiteral("QR-Code:https://example.com/t?id=42")},
        {BarcodeType::QRCode, QStringLiteral("收件人:张三 北京"), QStringLiteral("QR-Code:收件人:张三 北京")},
        // Code 128 cannot carry Chinese: no symbol, and no failure either.
        {BarcodeType::Code128, QStringLiteral("中文单号"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TGridppReport r;
        r.SetDesignPaperWidth(10);
        r.SetDesignPaperLength(5);
        // The barcode text comes through a parameter binding, not static text, so the rendered
        // value is the parameter's value.
        r.AddParameter(QStringLiteral("运单号"), c.text);
        TReportSection *s = r.AddReportHeader();
        s->height = 4;
        TReportControl *b = r.ReportHeader(0)->AddControl(ControlKind::Barcode);
        b->barcodeType = c.type;
        b->source = BindingSource::Parameter;
        b->binding = QStringLiteral("运单号");
        b->left = 0.5;
        b->top = 0.5;
        // The QR code is square and fits 2.5 × 2.5. The Code 128 symbol gets 7.0 of width, so that
        // its longest test text still has room for its bars.
        b->width = c.type == BarcodeType::QRCode ? 2.5 : 7.0;
        b->height = 2.5;
        // Render builds the document in memory. pageImage(0, 300) rasterises the first page at 300
        // dpi, a resolution at which zbarimg can resolve the bars.
        auto doc = r.Render();
        ASSERT_EQ(doc->PageCount(), 1);
        // zbarimg prints one "TYPE:text" line per symbol, so each expected value is the symbology
        // prefix followed by the exact text.
        EXPECT_EQ(rt::decodeBarcodes(doc->pageImage(0, 300)), c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    }
}

TEST_F(Render, BarcodeOfTheDefaultWaybillSurvivesThePdf)
{
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromFile(rt::defaultTemplate(QStringLiteral("Express/template/template.grf"))));
    r.SetParameterValue(QStringLiteral("运单号"), QStringLiteral("ZT7700112233"));
    ASSERT_TRUE(r.ExportPdf(file(QStringLiteral("wb.pdf"))));
    // pdftoppm writes page 1 as "<prefix>-1.png", which is the file read on the next line. A
    // nonzero exit stops the test before a missing image is decoded.
    ASSERT_EQ(rt::run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                                   file(QStringLiteral("wb.pdf")), file(QStringLiteral("wb"))}),
              0);
    // The waybill must carry exactly one barcode, and the PDF export must keep it readable.
    EXPECT_EQ(rt::decodeBarcodes(QImage(file(QStringLiteral("wb-1.png")))), QStringList{QStringLiteral("CODE-128:ZT7700112233")});
}

TEST_F(Render, BackgroundFollowsItsPrintSetting)
{
    TGridppReport r;
    r.SetDesignPaperWidth(4);
    r.SetDesignPaperLength(4);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        red.save(&buf, "PNG");
    }
    ASSERT_TRUE(r.SetBackImage(png));
    // The rejected bytes must not replace the earlier picture: the pixel check below still expects
    // red.
    EXPECT_FALSE(r.SetBackImage("not an image"));
    auto doc = r.Render();
    // The page is 4 × 4 design units rasterised at 50 dpi, and pixel (20, 20) is expected to be
    // covered by the background.
    EXPECT_EQ(doc->pageImage(0, 50, true).pixelColor(20, 20), QColor(Qt::red));   // preview shows it
    EXPECT_FALSE(doc->printBackground);                                           // paper does not
    r.SetBackImagePrint(true);
    EXPECT_TRUE(r.Render()->printBackground);
}

// The cases show that "#,##0.00" groups thousands and rounds 1234567.891 to 1,234,567.89. "0.##"
// drops trailing zeros, so 2.50 gives 2.5 and 3 gives 3. -0.001 at two places becomes "0.00" with
// no sign. A value that is not a number, or an empty format, returns the value unchanged. Date
// formats accept both the "T" and the space separated forms.
TEST(DisplayFormat, NumbersAndDates)
{
    struct Case {
        const char *value, *format, *expected;
    };
    const Case cases[] = {
        {"1234.5", "0.00", "1234.50"},       {"1234567.891", "#,##0.00", "1,234,567.89"},
        {"-1234.5", "#,##0.00", "-1,234.50"}, {"2.50", "0.##", "2.5"},
        {"3", "0.##", "3"},                  {"-0.001", "0.00", "0.00"},
        {"abc", "0.00", "abc"},              {"2026-12-12T08:30:00", "yyyy-MM-dd", "2026-12-12"},
        {"2026-12-12 08:30:00", "yyyy年M月d日", "2026年12月12日"}, {"", "0.00", ""},
        {"12", "", "12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatValue(QString::fromUtf8(c.value), QString::fromUtf8(c.format)), QString::fromUtf8(c.expected))
            << c.value << " / " << c.format;
}

TEST_F(Render, CommandLineRendersParametersAndDataRows)
{
    // The tool path comes from the build's binary directory, fixed at compile time.
    const QString tool = QStringLiteral(VUZIV_BIN_DIR "/report-render");
    QFile data(file(QStringLiteral("rows.json")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // The numbers are JSON numbers, not strings. The totals expected later are FNumber 3 + 1 = 4
    // and FAmount 37.5 + 20 = 57.50.
    data.write(R"([{"FProductName":"红茶","FNumber":3,"FPrice":12.5,"FAmount":37.5},
                   {"FProductName":"绿茶","FNumber":1,"FPrice":20,"FAmount":20}])");
    data.close();
    const QString pdf = file(QStringLiteral("out.pdf"));
    QString err;
    // QProcess passes each argument whole, so the address with its spaces and colon arrives as a
    // single --param. The unknown name 没有这个 must not stop the run: exit code 0 is expected.
    ASSERT_EQ(rt::run(tool, {rt::defaultTemplate(QStringLiteral("Bill/出货单(标准).grf")), QStringLiteral("--param"),
                             QStringLiteral("Title=出货单"), QStringLiteral("--param"),
                             QStringLiteral("CompanyAddr=地址:杭州   电话:0571"), QStringLiteral("--param"),
                             QStringLiteral("没有这个=1"), QStringLiteral("--data"), data.fileName(),
                             QStringLiteral("--pdf"), pdf},
                      nullptr, &err),
              0)
        << err.toStdString();
    const QString text = rt::pdfPages(pdf).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("红茶")));
    EXPECT_TRUE(text.contains(QStringLiteral("绿茶")));
    EXPECT_TRUE(text.contains(QStringLiteral("地址:杭州")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("合计\\s+4\\s+57\\.50"))));
    // Pages as the preview paints them: 21 cm at 50 dpi.
    ASSERT_EQ(rt::run(tool, {rt::defaultTemplate(QStringLiteral("Bill/出货单(标准).grf")), QStringLiteral("--pdf"), pdf,
                             QStringLiteral("--png"), file(QStringLiteral("page")), QStringLiteral("--dpi"), QStringLiteral("50")}),
              0);
    // 21 cm at 50 dpi is 21 / 2.54 × 50 ≈ 413.4 pixels, so the image is 413 wide. The --png prefix
    // "page" gives the file page-1.png.
    EXPECT_EQ(QImage(file(QStringLiteral("page-1.png"))).width(), 413);

    struct Bad {
        QStringList args;
        int code;
    };
    // The expected exit codes in this table are: 1 for bad usage (no arguments, no --pdf, a
    // --param without '=', a non-numeric --dpi), 2 for an unreadable template, 3 for an unreadable
    // data file, and 4 for a PDF that cannot be written.
    const Bad bad[] = {
        {{}, 1},
        {{rt::defaultTemplate(QStringLiteral("Bill/出货单.grf"))}, 1},   // no --pdf
        {{file(QStringLiteral("none.grf")), QStringLiteral("--pdf"), pdf}, 2},
        {{rt::defaultTemplate(QStringLiteral("Bill/出货单.grf")), QStringLiteral("--data"), file(QStringLiteral("none.json")),
          QStringLiteral("--pdf"), pdf},
         3},
        {{rt::defaultTemplate(QStringLiteral("Bill/出货单.grf")), QStringLiteral("--param"), QStringLiteral("novalue"),
          QStringLiteral("--pdf"), pdf},
         1},
        {{rt::defaultTemplate(QStringLiteral("Bill/出货单.grf")), QStringLiteral("--pdf"), file(QStringLiteral("no/such/dir/x.pdf"))}, 4},
        {{rt::defaultTemplate(QStringLiteral("Bill/出货单.grf")), QStringLiteral("--pdf"), pdf, QStringLiteral("--dpi"), QStringLiteral("x")}, 1},
    };
    // rt::run returns -1 when the tool does not start or does not finish, so a missing binary
    // fails every case instead of matching one of the codes.
    for (const Bad &b : bad) EXPECT_EQ(rt::run(tool, b.args), b.code) << b.args.join(QLatin1Char(' ')).toStdString();
}
