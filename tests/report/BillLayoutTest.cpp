// How bills lay out on their three paper sizes: long texts wrap into taller rows at a readable
// size, continuation pages say whose bill they carry on, and the small forms keep room for goods.
#include "TestSupport.h"

#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace report;

namespace {

const QString kBillNo = QStringLiteral("XS20261213001");
const QString kClient = QStringLiteral("杭州西湖区龙井路茶叶专营店");
const QString kLongName = QStringLiteral("福鼎白茶白毫银针2024年头采明前特级散装礼盒装500克送礼佳品");
const QString kLongNote = QStringLiteral("请务必轻拿轻放，外包装加固防压，周末也可以送货");

// A bill as the bill window hands it over: header fields repeated in every record.
std::unique_ptr<TMemoryDataSet> billRows(const QList<QPair<QString, QString>> &goods)
{
    auto ds = std::make_unique<TMemoryDataSet>(
        QStringList{QStringLiteral("FBillNo"), QStringLiteral("FClientName"), QStringLiteral("FProductNo"),
                    QStringLiteral("FProductName"), QStringLiteral("FNumber"), QStringLiteral("FPrice"),
                    QStringLiteral("FAmount"), QStringLiteral("FNote")},
        QVector<QStringList>{});
    int n = 0;
    for (const auto &[name, note] : goods) {
        ++n;
        ds->AddRow({kBillNo, kClient, QStringLiteral("P%1").arg(n, 4, 10, QLatin1Char('0')), name, QString::number(n),
                    QStringLiteral("12.5"), QString::number(12.5 * n), note});
    }
    return ds;
}

void loadBill(TGridppReport &r, const QString &style)
{
    ASSERT_TRUE(r.LoadFromFile(rt::defaultTemplate(QStringLiteral("Bill/出货单(%1).grf").arg(style)))) << r.LastError().toStdString();
    r.SetParameterValue(QStringLiteral("Title"), QStringLiteral("出货单"));
    r.SetParameterValue(QStringLiteral("CompanyName"), QStringLiteral("杭州小店"));
}

QString joined(const QVector<rt::Word> &words)
{
    QString s;
    for (const rt::Word &w : words) s += w.text;
    return s;
}

// The words that spell a text in reading order (the text may be split over several lines).
QVector<rt::Word> wordsOf(const QVector<rt::Word> &page, const QString &text)
{
    for (int i = 0; i < page.size(); ++i) {
        if (!text.startsWith(page[i].text)) continue;
        QVector<rt::Word> found;
        QString so;
        for (int j = i; j < page.size() && so.size() < text.size(); ++j) {
            found.append(page[j]);
            so += page[j].text;
        }
        if (so == text) return found;
    }
    return {};
}

const rt::Word *wordNamed(const QVector<rt::Word> &page, const QString &text)
{
    for (const rt::Word &w : page)
        if (w.text == text) return &w;
    return nullptr;
}

constexpr double kReadablePt = 7.0;
constexpr double kBoxPerPt = 1.1;   // a word's box is this much taller than its font size, at least

} // namespace

// A long product name and a long note wrap within their columns onto more lines of a taller row,
// at the size of the other rows; nothing of them is lost.
TEST(BillLayout, LongTextsWrapIntoTallerRowsAtTheirOwnSize)
{
    for (const QString &style : {QStringLiteral("标准"), QStringLiteral("中"), QStringLiteral("小")}) {
        SCOPED_TRACE(style.toStdString());
        QTemporaryDir dir;
        TGridppReport r;
        loadBill(r, style);
        r.SetOwnedDataSet(billRows({{kLongName, kLongNote}, {QStringLiteral("奶粉"), QString()}}));
        const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
        ASSERT_TRUE(r.ExportPdf(pdf));
        const auto pages = rt::pdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        const auto &page = pages[0];

        const auto name = wordsOf(page, kLongName), note = wordsOf(page, kLongNote);
        ASSERT_FALSE(name.isEmpty()) << joined(page).toStdString();
        ASSERT_FALSE(note.isEmpty()) << joined(page).toStdString();
        const rt::Word *shortName = wordNamed(page, QStringLiteral("奶粉"));
        const rt::Word *unitTitle = wordNamed(page, QStringLiteral("单位"));
        ASSERT_TRUE(shortName && unitTitle);
        EXPECT_GE(name.size(), 2) << "wrapped";
        EXPECT_GE(note.size(), 2) << "wrapped";
        for (const rt::Word &w : name) {
            EXPECT_NEAR(w.box.height(), shortName->box.height(), 0.5) << "same size as a short name";
            EXPECT_LT(w.box.right(), unitTitle->box.left()) << "inside its column";
        }
        // The row grew: the next record starts below the last line of the name.
        const rt::Word *next = wordNamed(page, QStringLiteral("P0002"));
        ASSERT_TRUE(next);
        EXPECT_GT(next->box.top(), name.last().box.bottom());
    }
}

// A text too long for a box that cannot grow is set smaller, but not below 7 pt; what does not
// fit then ends in "…" with whole characters inside the box, never a glyph cut at its edge.
TEST(BillLayout, TextThatCannotFitEndsInAnEllipsisInsideItsBox)
{
    struct Case {
        bool wordWrap;
        double height, size;
    } cases[] = {{false, 0.5, 9}, {true, 0.5, 9}, {true, 1.0, 9}, {false, 0.8, 18}};
    const QString text = kLongName + kLongNote + kLongName;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wordWrap << ", height " << c.height << ", size " << c.size);
        QTemporaryDir dir;
        TGridppReport r;
        r.SetDesignPaperWidth(10);
        r.SetDesignPaperLength(4);
        r.SetDesignMargins(1, 1, 1, 1);
        TReportSection *s = r.AddReportHeader();
        s->height = 2;
        TReportControl *box = s->AddControl(ControlKind::StaticText);
        box->text = text;
        box->left = 1;
        box->width = 4;
        box->height = c.height;
        box->wordWrap = c.wordWrap;
        box->font.size = c.size;
        const QString pdf = dir.filePath(QStringLiteral("box.pdf"));
        ASSERT_TRUE(r.ExportPdf(pdf));
        const auto pages = rt::pdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        const QString shown = joined(pages[0]);
        ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
        const double ptPerCm = 72 / 2.54;
        const QRectF area((1 + 1) * ptPerCm, 1 * ptPerCm, 4 * ptPerCm, c.height * ptPerCm);
        for (const rt::Word &w : pages[0]) {
            EXPECT_GE(w.box.height(), kReadablePt * kBoxPerPt) << w.text.toStdString();
            EXPECT_GE(w.box.left(), area.left() - 0.5) << w.text.toStdString();
            EXPECT_LE(w.box.right(), area.right() + 0.5) << w.text.toStdString();
        }
    }
}

// However many records a bill has, its last page holds at least one of them with the totals, and
// every page after the first names the bill and the client above the repeated titles.
TEST(BillLayout, ContinuationPagesNameTheBillAndNoPageHoldsOnlyTotals)
{
    std::set<int> pageCounts;
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE(n);
        TGridppReport r;
        loadBill(r, QStringLiteral("小"));
        QList<QPair<QString, QString>> goods;
        for (int i = 1; i <= n; ++i)
            goods.append({i % 4 == 0 ? kLongName : QStringLiteral("商品%1号").arg(i), QString()});
        r.SetOwnedDataSet(billRows(goods));
        const auto doc = r.Render();
        pageCounts.insert(doc->PageCount());
        for (int p = 0; p < doc->PageCount(); ++p) {
            int records = 0;
            bool continued = false, totals = false;
            for (const TDrawItem &it : doc->pages[p].items) {
                records += it.text.startsWith(QLatin1Char('P')) && it.text.size() == 5;   // product numbers
                continued |= it.text.contains(QStringLiteral("（续）"));
                totals |= it.text == QStringLiteral("合计");
            }
            EXPECT_GT(records, 0) << "page " << p + 1 << " of " << doc->PageCount();
            EXPECT_EQ(continued, p > 0) << "page " << p + 1;
            if (p == doc->PageCount() - 1) {
                EXPECT_TRUE(totals);
            }
        }
    }
    EXPECT_GE(pageCounts.size(), 3u) << "the runs cover bills of one, two and more pages";

    // In the PDF: bill number and client stand above the repeated titles.
    QTemporaryDir dir;
    TGridppReport r;
    loadBill(r, QStringLiteral("小"));
    QList<QPair<QString, QString>> goods;
    for (int i = 1; i <= 20; ++i) goods.append({QStringLiteral("商品%1号").arg(i), QString()});
    r.SetOwnedDataSet(billRows(goods));
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    ASSERT_TRUE(r.ExportPdf(pdf));
    const auto pages = rt::pdfWords(pdf);
    ASSERT_GE(pages.size(), 2);
    for (int p = 1; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const QString all = joined(pages[p]);
        EXPECT_TRUE(all.contains(QStringLiteral("单据编号：") + kBillNo)) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("客户：") + kClient)) << all.toStdString();
        const rt::Word *billNo = nullptr;
        for (const rt::Word &w : pages[p])
            if (w.text.contains(kBillNo)) billNo = &w;
        const rt::Word *titles = wordNamed(pages[p], QStringLiteral("商品名称"));
        ASSERT_TRUE(billNo && titles);
        EXPECT_LT(billNo->box.bottom(), titles->box.top());
    }
}

// The half and third sheets keep the bill's header compact, so that the first page has room for
// goods: at least four records even when every name wraps onto a second line.
TEST(BillLayout, FirstPageOfEveryFormHoldsFourWrappedRecords)
{
    for (const QString &style : {QStringLiteral("标准"), QStringLiteral("中"), QStringLiteral("小")}) {
        SCOPED_TRACE(style.toStdString());
        TGridppReport r;
        loadBill(r, style);
        QList<QPair<QString, QString>> goods;
        for (int i = 1; i <= 8; ++i) goods.append({kLongName, QStringLiteral("轻放")});
        r.SetOwnedDataSet(billRows(goods));
        const auto doc = r.Render();
        ASSERT_GE(doc->PageCount(), 1);
        int records = 0;
        QString texts;
        for (const TDrawItem &it : doc->pages[0].items) {
            records += it.text == kLongName;
            texts += it.text + QLatin1Char('|');
        }
        EXPECT_GE(records, 4);
        for (const QString &v : {kBillNo, kClient, QStringLiteral("出货单"), QStringLiteral("杭州小店")})
            EXPECT_TRUE(texts.contains(v)) << v.toStdString();
    }
}

// A note longer than a page fits would run off the paper: its row takes at most a page, and the
// text ends in "…" there.
TEST(BillLayout, ARecordTallerThanAPageStaysOnThePaper)
{
    QTemporaryDir dir;
    TGridppReport r;
    loadBill(r, QStringLiteral("小"));
    r.SetOwnedDataSet(billRows({{QStringLiteral("奶粉"), QString()}, {kLongName, kLongNote.repeated(40)}}));
    const auto doc = r.Render();
    for (int p = 0; p < doc->PageCount(); ++p)
        for (const TDrawItem &it : doc->pages[p].items)
            EXPECT_LE(it.rect.bottom(), r.DesignPaperLength() - r.DesignBottomMargin() + 1e-6) << it.text.left(20).toStdString();
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    ASSERT_TRUE(r.ExportPdf(pdf));
    EXPECT_TRUE(rt::pdfPages(pdf).join(QString()).contains(QStringLiteral("…")));
}
