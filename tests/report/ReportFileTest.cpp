// Template files: what is saved comes back, and a bad file never replaces a good report.
#include "TestSupport.h"

#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace report;

namespace {

// A report that uses every kind of control and most properties.
void buildSample(TGridppReport &r)
{
    // The title, paper size, margins, background image and parameters are set so that the
    // round-trip test has a value to compare for each of them.
    r.SetTitle(QStringLiteral("样例"));
    r.SetDesignPaperWidth(23.0);
    r.SetDesignPaperLength(12.7);
    // The round-trip test reads the first argument back as the left margin and the third as the
    // right margin.
    r.SetDesignMargins(0.5, 0.6, 0.7, 0.8);
    const QByteArray bg = rt::pngBytes(20, 10, Qt::yellow);
    ASSERT_TRUE(r.LoadBackImageFromMemory(bg.constData(), bg.size()));
    r.SetBackImagePrint(true);
    r.AddParameter(QStringLiteral("收件人姓名"), QStringLiteral("李四"));
    // This parameter is added without a value, so the saved file must also keep a parameter that
    // was never given one.
    r.AddParameter(QStringLiteral("Title"));

    TReportSection *h = r.AddReportHeader();
    h->SetName(QStringLiteral("ReportHeader1"));
    h->SetHeight(12.7);
    h->canGrow = false;
    TReportControl *t = h->AddControl(ControlKind::StaticText);
    t->name = QStringLiteral("StaticBoxAddr");
    t->text = QStringLiteral("地址");
    t->font.size = 12;
    t->font.bold = true;
    t->textColor = QColor(200, 10, 10);
    t->alignment = Qt::AlignRight | Qt::AlignBottom;
    // Border sides are bit flags, so two sides combine with OR. The round-trip test compares the
    // combined value.
    t->borderSides = BorderLeft | BorderBottom;
    TReportControl *m = h->AddControl(ControlKind::MemoText);
    m->text = QStringLiteral("[#Title#] 第[#PageNumber#]页");
    TReportControl *f = h->AddControl(ControlKind::FieldBox);
    f->source = BindingSource::Field;
    f->binding = QStringLiteral("FAmount");
    f->format = QStringLiteral("#,##0.00");
    TReportControl *pic = h->AddControl(ControlKind::Picture);
    pic->image = rt::pngBytes(4, 4, Qt::blue);
    // AddControl returns the new control, so a single property can be set inline. These two
    // controls exist only so that each control kind appears in the file.
    h->AddControl(ControlKind::Line)->borderWidth = 0.05;
    h->AddControl(ControlKind::Box)->backColor = QColor(Qt::gray);
    TReportControl *bc = h->AddControl(ControlKind::Barcode);
    bc->barcodeType = BarcodeType::QRCode;
    // Taking the barcode's value from a parameter, rather than a field, adds a second binding
    // source to the file.
    bc->source = BindingSource::Parameter;
    bc->binding = QStringLiteral("收件人姓名");
    TReportControl *sub = h->AddControl(ControlKind::SubReport);
    sub->name = QStringLiteral("SubReport1");
    // The path is stored and never read, because this report is only saved and loaded, not
    // rendered.
    sub->reportFile = QStringLiteral("/tmp/x.grf");
    sub->dock = DockFill;
    sub->canGrow = true;
    // A second report header without a name gives ReportHeaderCount() a value of 2 after
    // reloading, and ReportHeaderByName must still find the named first header.
    TReportControl *g = r.AddReportHeader()->AddControl(ControlKind::DetailGrid);
    g->columns.append({QStringLiteral("数量"), QStringLiteral("FNumber"), 2.5, QStringLiteral("0.##"),
                       int(Qt::AlignRight | Qt::AlignVCenter), true});
    g->showTotals = true;
    TReportSection *foot = r.InsertPageFooter();
    // The text is enclosed in single square brackets, not [#...#] markers, so it must come back
    // unchanged as literal text.
    foot->AddControl(ControlKind::StaticText)->text = QStringLiteral("[Corvane软件]");
}

} // namespace

TEST(ReportFile, SaveLoadRoundTripKeepsEverything)
{
    QTemporaryDir dir;
    TGridppReport a;
    buildSample(a);
    const QString path = dir.filePath(QStringLiteral("样例.grf"));
    // The file name is in Chinese, so saving and loading must handle non-ASCII paths.
    ASSERT_TRUE(a.SaveToFile(path));

    TGridppReport b;
    ASSERT_TRUE(b.LoadFromFile(path)) << b.LastError().toStdString();
    // Saving the loaded report gives the same file: nothing was lost or altered.
    EXPECT_EQ(a.SaveToText(), b.SaveToText());

    EXPECT_EQ(b.Title(), QStringLiteral("样例"));
    EXPECT_DOUBLE_EQ(b.DesignPaperWidth(), 23.0);
    EXPECT_DOUBLE_EQ(b.DesignPaperLength(), 12.7);
    EXPECT_DOUBLE_EQ(b.DesignLeftMargin(), 0.5);
    EXPECT_DOUBLE_EQ(b.DesignRightMargin(), 0.7);
    EXPECT_EQ(b.BackImage(), a.BackImage());
    EXPECT_TRUE(b.BackImagePrint());
    EXPECT_EQ(b.ParameterCount(), 2);
    ASSERT_NE(b.ParameterByName(QStringLiteral("收件人姓名")), nullptr);
    EXPECT_EQ(b.ParameterByName(QStringLiteral("收件人姓名"))->AsString(), QStringLiteral("李四"));
    // A missing name gives -1 from IndexOfParameter, unlike the ByName lookups, which give
    // nullptr.
    EXPECT_EQ(b.IndexOfParameter(QStringLiteral("没有")), -1);
    EXPECT_EQ(b.ReportHeaderCount(), 2);
    ASSERT_NE(b.ReportHeaderByName(QStringLiteral("ReportHeader1")), nullptr);
    EXPECT_DOUBLE_EQ(b.ReportHeaderByName(QStringLiteral("ReportHeader1"))->height, 12.7);
    TReportControl *t = b.ControlByName(QStringLiteral("StaticBoxAddr"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->font.size, 12);
    EXPECT_TRUE(t->font.bold);
    EXPECT_EQ(t->textColor, QColor(200, 10, 10));
    EXPECT_EQ(t->alignment, int(Qt::AlignRight | Qt::AlignBottom));
    EXPECT_EQ(t->borderSides, BorderLeft | BorderBottom);
    TReportControl *sub = b.ControlByName(QStringLiteral("SubReport1"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->kind, ControlKind::SubReport);
    EXPECT_EQ(sub->dock, int(DockFill));
    ASSERT_NE(b.PageFooter(), nullptr);
    EXPECT_EQ(b.PageFooter()->Control(0)->text, QStringLiteral("[Corvane软件]"));

    // The file is UTF-8 JSON with the Chinese text readable as it is.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"收件人姓名\""));
}

TEST(ReportFile, MissingOrDamagedFilesAreRefusedAndLeaveTheReportAsItWas)
{
    QTemporaryDir dir;
    struct Case {
        const char *what;
        // An empty content stands for a missing file because no case needs an empty file. When
        // content is empty, the loop below writes nothing.
        QByteArray content;   // empty: the file does not exist
    };
    // Each case fails at a different stage: opening the file, JSON parsing, the format tag, the
    // version, section and control kinds, number types, zero size, and numbers too large to
    // convert. Each must give the same refusal.
    const Case cases[] = {
        {"missing file", QByteArray()},
        {"not JSON", "this is not a template"},
        {"cut short", R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader")"},
        {"JSON of something else", R"({"name":"x"})"},
        {"newer format version", R"({"format":"vuziv-report","version":99})"},
        {"unknown section kind", R"({"format":"vuziv-report","version":1,"sections":[{"kind":"middle"}]})"},
        {"unknown control", R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","controls":[{"type":"chart"}]}]})"},
        {"size that is not a number", R"({"format":"vuziv-report","version":1,"page":{"width":"wide"}})"},
        {"zero paper size", R"({"format":"vuziv-report","version":1,"page":{"width":0}})"},
        // Numbers no template holds: converting them to integers or pixels would be undefined.
        {"huge version", R"({"format":"vuziv-report","version":1e300})"},
        {"huge paper", R"({"format":"vuziv-report","version":1,"page":{"width":600}})"},
        {"huge dock", R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","controls":[{"type":"subReport","dock":1e300}]}]})"},
        {"huge position", R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","controls":[{"type":"box","left":-1e300}]}]})"},
        {"huge font", R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","controls":[{"type":"staticText","font":{"size":1e300}}]}]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case description becomes the file name, so each case gets its own file in the
        // temporary folder.
        const QString path = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".grf"));
        if (!c.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        TGridppReport r;
        // The report gets a parameter and a paper width before the load. The checks that follow
        // show that a failed load is all or nothing, with no partly read file left in the report.
        r.AddParameter(QStringLiteral("kept"));
        r.SetDesignPaperWidth(10);
        EXPECT_FALSE(r.LoadFromFile(path));
        EXPECT_FALSE(r.LastError().isEmpty());
        EXPECT_EQ(r.IndexOfParameter(QStringLiteral("kept")), 0);
        EXPECT_DOUBLE_EQ(r.DesignPaperWidth(), 10);
        // The throwing variant must refuse the same files, raising TReportError instead of
        // returning false.
        EXPECT_THROW(r.LoadFromFileOrThrow(path), TReportError);
    }
}

TEST(ReportFile, DefaultTemplatesLoadWithTheirRequiredItems)
{
    // These are the waybill template's parameters. Each one must be present, because looking a
    // name up in the template gives -1 when it is absent.
    const QStringList waybillParams = {
        QStringLiteral("寄件人姓名"), QStringLiteral("始发地"), QStringLiteral("寄件人单位名称"), QStringLiteral("寄件地址"),
        QStringLiteral("寄件邮编"), QStringLiteral("寄件人电话"), QStringLiteral("寄件人手机"), QStringLiteral("收件人姓名"),
        QStringLiteral("目的地"), QStringLiteral("收件人单位名称"), QStringLiteral("收件人地址"), QStringLiteral("收件人邮编"),
        QStringLiteral("收件人电话"), QStringLiteral("收件人手机"), QStringLiteral("备注")};
    TGridppReport w;
    ASSERT_TRUE(w.LoadFromFile(rt::defaultTemplate(QStringLiteral("Express/template/template.grf"))));
    for (const QString &p : waybillParams) EXPECT_GE(w.IndexOfParameter(p), 0) << p.toStdString();
    ASSERT_NE(w.ReportHeaderByName(QStringLiteral("ReportHeader1")), nullptr);
    EXPECT_DOUBLE_EQ(w.DesignPaperWidth(), 23.0);
    EXPECT_DOUBLE_EQ(w.DesignPaperLength(), 12.7);

    TGridppReport main;
    ASSERT_TRUE(main.LoadFromFile(rt::defaultTemplate(QStringLiteral("Express/template/ReportMain.grf"))));
    // The main template loads successfully even though it has no report header, so an empty
    // section list is valid.
    EXPECT_EQ(main.ReportHeaderCount(), 0);

    struct Bill {
        const char *file;
        double width, length;
    };
    // There are three paper sizes among the bill templates: 21.0 × 29.7 for the standard and plain
    // files, 24.0 × 13.9 for the medium ones and 24.0 × 9.3 for the small ones. Width and length
    // are in centimetres, as in SetDesignPaperWidth.
    const Bill bills[] = {
        {"出货单(标准).grf", 21.0, 29.7}, {"出货单(中).grf", 24.0, 13.9}, {"出货单(小).grf", 24.0, 9.3},
        {"出货单.grf", 21.0, 29.7}, {"出货单列表.grf", 21.0, 29.7}, {"销售退货单(标准).grf", 21.0, 29.7},
        {"销售退货单(中).grf", 24.0, 13.9}, {"销售退货单(小).grf", 24.0, 9.3}, {"销售退货单.grf", 21.0, 29.7},
    };
    for (const Bill &b : bills) {
        SCOPED_TRACE(b.file);
        TGridppReport r;
        // The file names contain Chinese characters and parentheses, so they are converted from
        // UTF-8 before being joined to the folder name.
        ASSERT_TRUE(r.LoadFromFile(rt::defaultTemplate(QStringLiteral("Bill/") + QString::fromUtf8(b.file))));
        EXPECT_DOUBLE_EQ(r.DesignPaperWidth(), b.width);
        EXPECT_DOUBLE_EQ(r.DesignPaperLength(), b.length);
        for (const char *p : {"Title", "CompanyName", "CompanyAddr"}) EXPECT_GE(r.IndexOfParameter(QLatin1String(p)), 0);
        ASSERT_NE(r.ControlByName(QStringLiteral("StaticBoxAddr")), nullptr);
        EXPECT_NE(r.ControlByName(QStringLiteral("DetailGrid1")), nullptr);
    }
}

// Only regular files are read: a device or FIFO as template, subreport or background would
// never end (or block the opening).
TEST(ReportFile, FilesThatAreNotRegularAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.grf"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // The three paths are a character device, a FIFO and a directory. Each must be refused by both
    // the template loader and the background-image loader, with the same "not a regular file"
    // message for the template.
    for (const QString &path : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        TGridppReport r;
        EXPECT_FALSE(r.LoadFromFile(path));
        EXPECT_TRUE(r.LastError().contains(QStringLiteral("not a regular file")));
        EXPECT_FALSE(r.LoadBackImageFromFile(path));
    }
    // As a subreport: the control stays empty and the rest renders.
    const QString main = dir.filePath(QStringLiteral("main.grf"));
    QFile f(main);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two subreports point at a device and at the FIFO, and a static text stands beside them.
    // Loading must succeed, and the refusal happens only when each subreport is opened.
    f.write(R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","height":2,"controls":[
        {"type":"subReport","name":"Zero","reportFile":"/dev/zero"},{"type":"subReport","name":"Fifo","reportFile":"fifo.grf"},
        {"type":"staticText","name":"T","text":"rendered"}]}]})");
    f.close();
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromFile(main)) << r.LastError().toStdString();
    // The render finishes on one page instead of hanging on either special file, so the subreports
    // are skipped and the static text is still laid out.
    EXPECT_EQ(r.Render()->PageCount(), 1);
}

// A report whose subreports hold the report itself (directly or round a loop) is refused with a
// message instead of multiplying until memory runs out; so is a tree of distinct files that
// expands past the bound.
TEST(ReportFile, SubreportCyclesAndExplosionsAreRefused)
{
    QTemporaryDir dir;
    // The lambda writes a template whose single header holds `controls` subreports that all name
    // `sub`. A count of zero writes an empty control list, which is how the leaf template is made.
    auto write = [&](const QString &name, const QString &sub, int controls) {
        QString list;
        for (int i = 0; i < controls; ++i)
            list += QStringLiteral(R"(%1{"type":"subReport","name":"Sub%2","reportFile":"%3","canGrow":true})")
                        .arg(i ? QStringLiteral(",") : QString()).arg(i).arg(sub);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"format":"vuziv-report","version":1,"sections":[{"kind":"reportHeader","height":1,"controls":[%1]}]})")
                    .arg(list).toUtf8());
    };
    write(QStringLiteral("self.grf"), QStringLiteral("self.grf"), 5);
    write(QStringLiteral("a.grf"), QStringLiteral("b.grf"), 2);
    // b.grf names "./a.grf", not "a.grf", so the loop a → b → a is only found if paths are
    // compared after normalisation.
    write(QStringLiteral("b.grf"), QStringLiteral("./a.grf"), 2);
    // wide1 → wide2 → wide3 → leaf with 30 subreports at each level expands to 30 + 900 + 27000
    // sections. That is past the 10000 bound even though no file repeats along any one path.
    write(QStringLiteral("wide1.grf"), QStringLiteral("wide2.grf"), 30);
    write(QStringLiteral("wide2.grf"), QStringLiteral("wide3.grf"), 30);
    write(QStringLiteral("wide3.grf"), QStringLiteral("leaf.grf"), 30);
    write(QStringLiteral("leaf.grf"), QString(), 0);
    // fine.grf holds 3 subreports of the empty leaf, which is well under the bound, so it must
    // render on one page.
    write(QStringLiteral("fine.grf"), QStringLiteral("leaf.grf"), 3);
    struct Case {
        const char *file;
        const char *message;   // empty: renders
    } cases[] = {
        {"self.grf", "cannot contain itself"},
        {"a.grf", "cannot contain itself"},
        {"wide1.grf", "more than 10000 subreport sections"},
        {"fine.grf", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TGridppReport r;
        // Loading succeeds even for the cyclic and oversized files, which shows that cycles and
        // expansion are only checked when the report is rendered.
        ASSERT_TRUE(r.LoadFromFile(dir.filePath(QString::fromLatin1(c.file))));
        // An empty message marks the case that must render, so the first character is tested
        // rather than comparing against a string.
        if (!*c.message) {
            EXPECT_EQ(r.Render()->PageCount(), 1);
            continue;
        }
        try {
            r.Render();
            ADD_FAILURE() << "rendered";
        } catch (const TReportError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
        // PDF export must refuse these reports too, and report the error through LastError instead
        // of throwing.
        EXPECT_FALSE(r.ExportPdf(dir.filePath(QStringLiteral("out.pdf"))));
        EXPECT_TRUE(r.LastError().contains(QLatin1String(c.message)));
    }
}

// A print run loads one template hundreds of times and is served from what was parsed before:
// each load is still a report of its own, and a file changed on disk is read as it is now.
TEST(ReportFileReload, EveryLoadIsItsOwnCopyOfTheFileAsItIsNow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.grf"));
    ASSERT_TRUE(QFile::copy(rt::defaultTemplate(QStringLiteral("Express/template/template.grf")), path));
    // The copy gets owner read and write permission so that the later SaveToFile can overwrite it
    // in place.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TGridppReport first, second, third;
    ASSERT_TRUE(first.LoadFromFile(path));
    // All three changes are made on the first report only. The checks on the second report show
    // that a load served from the earlier parse is a separate copy, still holding the template's
    // values of an empty remark, a 9.4 width and a 12.7 height.
    first.ParameterByName(QStringLiteral("备注"))->SetAsString(QStringLiteral("第一张"));
    first.ControlByName(QStringLiteral("fld_备注"))->width = 1.0;
    first.ReportHeader(0)->height = 3.0;
    ASSERT_TRUE(second.LoadFromFile(path));
    EXPECT_EQ(second.ParameterByName(QStringLiteral("备注"))->AsString(), QString());
    EXPECT_DOUBLE_EQ(second.ControlByName(QStringLiteral("fld_备注"))->width, 9.4);
    EXPECT_DOUBLE_EQ(second.ReportHeader(0)->height, 12.7);

    second.SetTitle(QStringLiteral("改过的"));
    // Saving changes the file on disk, so the third load must see the new title and not the copy
    // parsed before.
    ASSERT_TRUE(second.SaveToFile(path));
    ASSERT_TRUE(third.LoadFromFile(path));
    EXPECT_EQ(third.Title(), QStringLiteral("改过的"));
}

// Controls are found by name without letter case, whatever their last letter.
TEST(ReportFileReload, ControlsAreFoundByNameWithoutLetterCase)
{
    TGridppReport r;
    TReportSection *s = r.AddReportHeader();
    // The names include a letter outside the Basic Multilingual Plane, stored as a UTF-16
    // surrogate pair, and a German ß.
    for (const char *name : {"SubReport17", "SubReport18", "Memo_a", "图片𝐀", "Straße"}) s->AddControl(ControlKind::StaticText)->name = QString::fromUtf8(name);
    struct Case {
        const char *asked, *found;
    } cases[] = {{"subreport17", "SubReport17"}, {"SUBREPORT18", "SubReport18"}, {"memo_A", "Memo_a"},
                 {"图片𝐀", "图片𝐀"},            {"STRASSE", nullptr},           {"straße", "Straße"},
                 {"SubReport1", nullptr},       {"", nullptr}};
    for (const Case &c : cases) {
        const TReportControl *found = r.ControlByName(QString::fromUtf8(c.asked));
        EXPECT_EQ(found ? found->name : QString(), c.found ? QString::fromUtf8(c.found) : QString()) << c.asked;
    }
}
