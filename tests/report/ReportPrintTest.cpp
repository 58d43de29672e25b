// Printing through the print dialog (answered by the scripted dialogs service), loop printing
// and page setup. The printer writes into a PDF file so that the job can be read back.
#include "TestSupport.h"
#include "tests/support/CupsQueue.h"

#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace report;

namespace {

// For every test, SetUp installs a scripted dialog service in place of the current one, and
// TearDown puts the old one back. TearDown first fails the test if any dialog appeared that no
// expectModal call had answered.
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
    // The temporary folder lives as long as the fixture, so output files stay readable until
    // TearDown.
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
    // TMemoryDataSet takes a list of field names and a list of rows. Here that is one row with a
    // single FName value.
    TMemoryDataSet ds({QStringLiteral("FName")}, {{QStringLiteral("王五")}});
    r.SetDataSet(&ds);
    // Printing to a file makes the printer write a PDF, so the job's pages can be read back.
    r.SetPrintToFile(file(QStringLiteral("job.pdf")));
    int ends = 0;
    r.OnPrintEnd = [&] { ++ends; };

    script->expectModal([](QDialog &d) {
        EXPECT_NE(qobject_cast<QPrintDialog *>(&d), nullptr);
        return int(QDialog::Rejected);
    });
    // When the dialog is cancelled, Print returns false, OnPrintEnd does not fire and no file is
    // created.
    EXPECT_FALSE(r.Print(true));
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("job.pdf"))));

    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });
    EXPECT_TRUE(r.Print(true));
    EXPECT_EQ(ends, 1);
    const QStringList pages = rt::pdfPages(file(QStringLiteral("job.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("王五")));
    // Both scripted answers must have been consumed, which shows the dialog appeared once for each
    // Print call.
    EXPECT_TRUE(script->allAnswersUsed());
}

// Printed to a real printer queue (CUPS, a PDF printer): the printer takes the template's paper
// and orientation before the print dialog shows, the dialog shows them, and the page that
// comes out of the queue is that paper, custom sizes included, loop printing as well.
TEST_F(Printing, TheQueueGetsTheTemplatesPaper)
{
    VUZ_REQUIRE_CUPS();
    struct Case {
        const char *title;
        double widthCm, lengthCm;
        bool loop;
        bool openSettings;   // the user looks at the page settings (属性) first
    } cases[] = {
        {"vuztest-label-76x130", 7.6, 13.0, false, false},
        {"vuztest-label-100x180", 10.0, 18.0, true, true},
        {"vuztest-waybill-216x140", 21.6, 14.0, false, true},
        {"vuztest-waybill-230x127", 23.0, 12.7, true, false},
        {"vuztest-a4", 21.0, 29.7, false, true},
    };
    testing_support::CupsQueue queue;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TGridppReport r;
        nameReport(r);
        r.SetDesignPaperWidth(c.widthCm);
        r.SetDesignPaperLength(c.lengthCm);
        r.SetTitle(QLatin1String(c.title));
        TMemoryDataSet ds({QStringLiteral("FName")}, {{QStringLiteral("王五")}});
        r.SetDataSet(&ds);
        // A template wider than it is long is expected to put the printer into landscape
        // orientation before the dialog opens.
        const bool landscape = c.widthCm > c.lengthCm;
        // The user sees the dialog and presses its print button.
        script->expectModal([&](QDialog &d) {
            auto *pd = qobject_cast<QPrintDialog *>(&d);
            EXPECT_NE(pd, nullptr);
            if (!pd)
                return int(QDialog::Rejected);
            QPrinter *printer = pd->printer();
            EXPECT_EQ(printer->outputFormat(), QPrinter::NativeFormat);
            EXPECT_FALSE(printer->printerName().isEmpty());
            const QPageLayout layout = printer->pageLayout();
            // The full page rectangle in millimetres must be within 0.5 mm of the template's
            // centimetre size times 10, for example 7.6 cm giving 76 mm.
            const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
            EXPECT_NEAR(mm.width(), c.widthCm * 10, 0.5);
            EXPECT_NEAR(mm.height(), c.lengthCm * 10, 0.5);
            EXPECT_EQ(layout.orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            pd->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(pd));
            if (c.openSettings) {
                // The page settings show the template's paper; the user closes them with OK.
                QString shownSize;
                double shownWidth = 0, shownHeight = 0;
                // Clicking the properties button opens the page settings as a modal dialog and
                // blocks until it closes. A timer set beforehand is therefore what reads and
                // closes those settings from inside that modal loop, after 300 ms.
                QTimer::singleShot(300, [&] {
                    QWidget *settings = QApplication::activeModalWidget();
                    if (!settings || settings == pd)
                        return;
                    auto *sizes = settings->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
                    auto *units = settings->findChild<QComboBox *>(QStringLiteral("unitCombo"));
                    // The page width and height are only read when the settings show millimetres,
                    // so the comparison with c.widthCm * 10 is in the same unit.
                    if (sizes && units && units->currentData().value<QPageLayout::Unit>() == QPageLayout::Millimeter) {
                        shownSize = sizes->currentText();
                        shownWidth = settings->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"))->value();
                        shownHeight = settings->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"))->value();
                    }
                    if (auto *ok = settings->findChild<QDialogButtonBox *>())
                        QTest::mouseClick(ok->button(QDialogButtonBox::Ok), Qt::LeftButton);
                });
                auto *props = pd->findChild<QPushButton *>(QStringLiteral("properties"));
                EXPECT_NE(props, nullptr);
                if (props)
                    QTest::mouseClick(props, Qt::LeftButton);
                EXPECT_FALSE(shownSize.isEmpty()) << "the page settings did not show";
                EXPECT_NEAR(shownWidth, c.widthCm * 10, 0.5) << shownSize.toStdString();
                EXPECT_NEAR(shownHeight, c.lengthCm * 10, 0.5) << shownSize.toStdString();
            }
            auto *box = pd->findChild<QDialogButtonBox *>();
            EXPECT_NE(box, nullptr);
            if (!box)
                return int(QDialog::Rejected);
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            // The dialog's own result after the OK click is returned instead of a fixed Accepted,
            // so a dialog that ignored the click would fail the print.
            return pd->result();
        });
        if (c.loop) {
            ASSERT_TRUE(r.LoopPrintBegin(true)) << r.LastError().toStdString();
            r.LoopPrintPass();
            r.LoopPrintPass();
            r.LoopPrintEnd();
        } else {
            ASSERT_TRUE(r.Print(true)) << r.LastError().toStdString();
        }
        const QString pdf = queue.NextJob(QLatin1String(c.title));
        ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote no PDF";
        // Two loop passes must come out as one queued job of two pages. A plain print gives one
        // page.
        EXPECT_EQ(queue.PageCount(pdf), c.loop ? 2 : 1);
        // The paper: CUPS puts a landscape job turned onto the paper's upright side.
        const QSizeF page = queue.PageSizeMm(pdf);
        // Comparing the shorter and longer sides separately accepts a landscape job that the queue
        // has turned upright, for example 230 × 127 coming back as 127 × 230.
        EXPECT_NEAR(std::min(page.width(), page.height()), std::min(c.widthCm, c.lengthCm) * 10, 1.0) << pdf.toStdString();
        EXPECT_NEAR(std::max(page.width(), page.height()), std::max(c.widthCm, c.lengthCm) * 10, 1.0) << pdf.toStdString();
    }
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
    // When the dialog is cancelled, LoopPrintBegin fails and the loop never starts.
    EXPECT_FALSE(r.LoopPrintBegin(true));

    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });
    ASSERT_TRUE(r.LoopPrintBegin(true));
    for (const char *name : {"甲单", "乙单", "丙单"}) {
        TMemoryDataSet ds({QStringLiteral("FName")}, {{QString::fromUtf8(name)}});
        // Each pass uses its own dataset, which is destroyed at the end of the loop body. The
        // report is pointed back to nullptr before that happens, so it never holds a dataset that
        // no longer exists.
        r.SetDataSet(&ds);
        r.LoopPrintPass();
        r.SetDataSet(nullptr);
    }
    // Passes do not end the job. OnPrintEnd fires once, in LoopPrintEnd, while OnInitialize fires
    // once for each pass, making 3.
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

    // Pressing OK without changing any value still counts as no change, so PrinterSetup returns
    // false just as it does for Cancel.
    script->expectModal([](QDialog &) { return int(QDialog::Accepted); });   // OK without changes
    EXPECT_FALSE(r.PrinterSetup());
    script->expectModal([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(r.PrinterSetup());
    script->expectModal([](QDialog &d) {
        // The helper stops the test if a named spin box is not found, so a renamed field fails
        // here and not at the setValue call.
        auto set = [&d](const char *name, double v) {
            auto *box = d.findChild<QDoubleSpinBox *>(QLatin1String(name));
            ASSERT_NE(box, nullptr) << name;
            box->setValue(v);
        };
        set("edt_PaperWidth", 21.0);
        set("edt_PaperLength", 29.7);
        set("edt_LeftMargin", 1.5);
        set("edt_RightMargin", 0.5);
        // Setting the width and length to 21.0 × 29.7 must select the matching named paper in the
        // combo box.
        EXPECT_EQ(d.findChild<QComboBox *>(QStringLiteral("cb_Paper"))->currentText(), QStringLiteral("A4 (21.0 × 29.7)"));
        return int(QDialog::Accepted);
    });
    // Only the changed values make PrinterSetup return true, and they are then copied into the
    // report's design size and margins.
    EXPECT_TRUE(r.PrinterSetup());
    EXPECT_NEAR(r.DesignPaperWidth(), 21.0, 0.01);
    EXPECT_NEAR(r.DesignPaperLength(), 29.7, 0.01);
    EXPECT_NEAR(r.DesignLeftMargin(), 1.5, 0.01);
    EXPECT_NEAR(r.DesignRightMargin(), 0.5, 0.01);
}
