// Printing through the print dialog (answered by the scripted dialogs service), loop printing
// and page setup. The printer writes into a PDF file so that the job can be read back.
#include "TestSupport.h"

#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

namespace {

class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = std::make_shared<ui::ScriptedDialogs>();
        previous = ui::installDialogs(script);
    }
    void TearDown() override
    {
        EXPECT_TRUE(script->unexpected().isEmpty()) << script->unexpected().join(QLatin1Char(',')).toStdString();
        ui::installDialogs(previous);
    }
    QString file(const QString &name) const { return dir.filePath(name); }

    // A one-section report showing the field "FName" of its first record.
    void nameReport(TGridppReport &r)
    {
        r.SetDesignPaperWidth(10);
        r.SetDesignPaperLength(6);
        TReportControl *c = r.AddReportHeader()->AddControl(ControlKind::FieldBox);
        c->source = BindingSource::Field;
        c->binding = QStringLiteral("FName");
        c->width = 6;
    }

    QTemporaryDir dir;
    std::shared_ptr<ui::ScriptedDialogs> script;
    std::shared_ptr<ui::DialogService> previous;
};

} // namespace

TEST_F(Printing, PrintDialogAcceptedPrintsAndFiresPrintEndOnce)
{
    TGridppReport r;
    nameReport(r);
    TMemoryDataSet ds({QStringLiteral("FName")}, {{QStringLiteral("王五")}});
    r.SetDataSet(&ds);
    r.SetPrintToFile(file(QStringLiteral("job.pdf")));
    int ends = 0;
    r.OnPrintEnd = [&] { ++ends; };

    script->expectModal([](QDialog &d) {
        EXPECT_NE(qobject_cast<QPrintDialog *>(&d), nullptr);
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(r.Print(true));
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("job.pdf"))));

    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });
    EXPECT_TRUE(r.Print(true));
    EXPECT_EQ(ends, 1);
    const QStringList pages = rt::pdfPages(file(QStringLiteral("job.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("王五")));
    EXPECT_TRUE(script->allAnswersUsed());
}

TEST_F(Printing, LoopPrintPutsEveryPassIntoOneJob)
{
    TGridppReport r;
    nameReport(r);
    r.SetPrintToFile(file(QStringLiteral("loop.pdf")));
    int ends = 0, inits = 0;
    r.OnPrintEnd = [&] { ++ends; };
    r.OnInitialize = [&] { ++inits; };

    script->expectModal([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(r.LoopPrintBegin(true));

    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });
    ASSERT_TRUE(r.LoopPrintBegin(true));
    for (const char *name : {"甲单", "乙单", "丙单"}) {
        TMemoryDataSet ds({QStringLiteral("FName")}, {{QString::fromUtf8(name)}});
        r.SetDataSet(&ds);
        r.LoopPrintPass();
        r.SetDataSet(nullptr);
    }
    EXPECT_EQ(ends, 0);
    r.LoopPrintEnd();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(inits, 3);
    const QStringList pages = rt::pdfPages(file(QStringLiteral("loop.pdf")));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("甲单")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("乙单")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("丙单")));
}

TEST_F(Printing, PageSetupAnswersWhetherSomethingChanged)
{
    TGridppReport r;
    r.SetDesignPaperWidth(24.0);
    r.SetDesignPaperLength(13.9);
    r.SetDesignMargins(1, 1, 1, 1);

    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });   // OK without changes
    EXPECT_FALSE(r.PrinterSetup());
    script->expectModal([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(r.PrinterSetup());
    script->expectModal([](QDialog &d) {
        auto set = [&d](const char *name, double v) {
            auto *box = d.findChild<QDoubleSpinBox *>(QLatin1String(name));
            ASSERT_NE(box, nullptr) << name;
            box->setValue(v);
        };
        set("edt_PaperWidth", 21.0);
        set("edt_PaperLength", 29.7);
        set("edt_LeftMargin", 1.5);
        set("edt_RightMargin", 0.5);
        EXPECT_EQ(d.findChild<QComboBox *>(QStringLiteral("cb_Paper"))->currentText(), QStringLiteral("A4 (21.0 × 29.7)"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(r.PrinterSetup());
    EXPECT_NEAR(r.DesignPaperWidth(), 21.0, 0.01);
    EXPECT_NEAR(r.DesignPaperLength(), 29.7, 0.01);
    EXPECT_NEAR(r.DesignLeftMargin(), 1.5, 0.01);
    EXPECT_NEAR(r.DesignRightMargin(), 0.5, 0.01);
}
