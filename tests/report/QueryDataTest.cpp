// A host database query as the report's dataset: its records fill the detail grid and the
// [#field#] texts.
#include "TestSupport.h"

#include "platform/db/UniQuery.h"
#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

// A three-row query feeds both the detail grid and the header text. The "0.00" format on FNumber
// turns 1.5 into "1.50". Because that column has its total flag set and showTotals is on, the
// totals row sums 2 + 1.5 + 3 = 6.5 and prints it as "6.50" after the "合计" caption.
TEST(QueryData, HostQueryFeedsTheDetailGrid)
{
    QTemporaryDir dir;
    db::TUniConnection conn;
    db::ConnectionParams params;
    params.database = dir.filePath(QStringLiteral("bill.db"));
    conn.Open(params);
    // The table is made in a temporary SQLite-style file, so each run starts from an empty
    // database that disappears with the QTemporaryDir.
    conn.ExecDirect(QStringLiteral("create table t_line(FID integer primary key, FProductName text, FNumber real, FBillNo text)"));
    conn.ExecDirect(QStringLiteral("insert into t_line values (1,'乌龙茶',2,'XS2026120001'),(2,'普洱',1.5,'XS2026120001'),"
                                   "(3,'龙井',3,'XS2026120001')"));
    db::TUniQuery q(&conn);
    q.SetSQL(QStringLiteral("select FProductName, FNumber, FBillNo from t_line order by FID"));
    q.Open();

    TGridppReport r;
    r.SetDesignPaperWidth(15);
    r.SetDesignPaperLength(10);
    TReportSection *s = r.AddReportHeader();
    TReportControl *head = s->AddControl(ControlKind::MemoText);
    // The placeholder is written in lower case while the column is FBillNo, so the expected "单号
    // XS2026120001" only appears if field lookup ignores letter case. Every row carries the same
    // bill number, so whichever record fills the header gives that text.
    head->text = QStringLiteral("单号 [#fbillno#]");   // field names compare without letter case
    head->width = 8;
    TReportControl *g = s->AddControl(ControlKind::DetailGrid);
    g->top = 1;
    g->columns = {{QStringLiteral("商品"), QStringLiteral("FProductName"), 5, QString(), int(Qt::AlignLeft | Qt::AlignVCenter), false},
                  {QStringLiteral("数量"), QStringLiteral("FNumber"), 3, QStringLiteral("0.00"), int(Qt::AlignRight | Qt::AlignVCenter), true}};
    g->showTotals = true;
    r.SetQuery(&q);
    ASSERT_TRUE(r.ExportPdf(dir.filePath(QStringLiteral("q.pdf"))));
    const QString text = rt::pdfPages(dir.filePath(QStringLiteral("q.pdf"))).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("单号 XS2026120001")));
    for (const char *name : {"乌龙茶", "普洱", "龙井"}) EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(text.contains(QStringLiteral("1.50")));
    // The pattern allows any whitespace between the caption and the sum, because the PDF text
    // extraction may split the cells with spaces or line breaks.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("合计\\s+6\\.50"))));
}

// A report over the query a window shows must leave that window alone: no after-scroll calls
// (they reload detail panes and button states) and the same current record afterwards.
TEST(QueryData, RenderingLeavesTheQueryWhereItWas)
{
    QTemporaryDir dir;
    db::TUniConnection conn;
    db::ConnectionParams params;
    params.database = dir.filePath(QStringLiteral("bill.db"));
    conn.Open(params);
    conn.ExecDirect(QStringLiteral("create table t_bill(FID integer primary key, FBillNo text)"));
    QStringList billNos;
    for (int i = 1; i <= 9; ++i) {
        // With a width of 2 and '0' padding, i = 1 yields "01", so the numbers run from
        // "XS2026120001" to "XS2026120009" and every one is distinct.
        billNos << QStringLiteral("XS20261200%1").arg(i, 2, 10, QLatin1Char('0'));
        conn.ExecDirect(QStringLiteral("insert into t_bill values (%1, '%2')").arg(i).arg(billNos.back()));
    }
    db::TUniQuery q(&conn);
    q.SetSQL(QStringLiteral("select FID, FBillNo from t_bill order by FID"));
    q.Open();
    // RecNo counts from 1, as the later check of billNos[4] shows: record 5 is the fifth bill
    // number.
    q.SetRecNo(5);
    int scrolls = 0;
    // The handler is installed after SetRecNo, so moving to record 5 is not counted. Any scroll
    // counted from here on comes from the report walking the rows.
    q.SetAfterScroll([&](db::TUniQuery &) { ++scrolls; });

    TGridppReport r;
    r.SetDesignPaperWidth(15);
    r.SetDesignPaperLength(20);
    TReportControl *g = r.AddReportHeader()->AddControl(ControlKind::DetailGrid);
    g->columns = {{QStringLiteral("单号"), QStringLiteral("FBillNo"), 8, QString(), int(Qt::AlignLeft | Qt::AlignVCenter), false}};
    r.SetQuery(&q);
    ASSERT_TRUE(r.ExportPdf(dir.filePath(QStringLiteral("q.pdf"))));

    // All nine bill numbers reach the PDF, yet the query reports no scroll and still sits on
    // record 5 with that record's field value. Rendering must therefore read the rows without
    // moving the query's visible cursor.
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(q.RecNo(), 5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FBillNo")).AsString().toStdString(), billNos[4].toStdString());
    const QString text = rt::pdfPages(dir.filePath(QStringLiteral("q.pdf"))).join(QLatin1Char('\n'));
    for (const QString &no : billNos) EXPECT_TRUE(text.contains(no)) << no.toStdString();
}
