// Undo and redo in the designer through the mouse and the keyboard: a drag is one step (also one
// interrupted before its release), arrow moves of one control in a row are one step, property
// edits undo and redo with the panel showing them, undoing back to the posted template clears
// "modified", and undoing every edit gives back the template byte for byte.
#include "TestSupport.h"
#include "../ui/InputEvents.h"

#include "platform/report/GRDesigner.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace report;

namespace {

// The express template in a shown designer, and input on its canvas.
class DesignerUndo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(report.LoadFromFile(rt::defaultTemplate(QStringLiteral("Express/template/template.grf"))));
        report.SetParameterValue(QStringLiteral("寄件人姓名"), QStringLiteral("张三"));   // a removed parameter keeps it
        original = report.SaveToText();
        d.resize(1400, 800);
        d.SetReport(&report);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        canvas = d.findChild<QScrollArea *>()->widget();
        k = canvas->logicalDpiX() / 2.54;
    }

    // Canvas pixel of a point given in cm inside the first section.
    QPoint at(double xCm, double yCm) const { return QPoint(int(24 + xCm * k), int(26 + yCm * k)); }
    QPoint inside(const TReportControl *c) const { return at(c->left + 0.3, c->top + 0.3); }

    void drag(QPoint from, QPoint by)
    {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(canvas, from + by * i / 4);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + by);
    }
    void click(QPoint p) { QTest::mouseClick(canvas, Qt::LeftButton, {}, p); }

    // The shortcut of a toolbar action, pressed with the canvas focused (a click beside the bands).
    void shortcut(const QString &actionText)
    {
        QAction *action = nullptr;
        for (QAction *a : d.findChildren<QAction *>())
            if (a->text() == actionText) action = a;
        ASSERT_NE(action, nullptr) << actionText.toStdString();
        click(QPoint(5, 5));
        QTest::keySequence(canvas, action->shortcut());
    }
    void undo() { shortcut(QStringLiteral("撤销")); }
    void redo() { shortcut(QStringLiteral("重做")); }

    TReportControl *control(const char *name) const { return d.WorkReport()->ControlByName(QString::fromUtf8(name)); }

    ui::ScopedDialogs script;
    TGridppReport report;
    QByteArray original;
    TGRDesigner d;
    QWidget *canvas = nullptr;
    double k = 0;
};

} // namespace

TEST_F(DesignerUndo, ADragIsOneStepAndArrowMovesOfOneControlInARowAreOne)
{
    TReportControl *remark = control("fld_备注");
    click(inside(remark));
    EXPECT_FALSE(d.CanUndo()) << "a click selects, it edits nothing";

    drag(inside(remark), QPoint(int(2 * k), int(k)));
    const double draggedLeft = remark->left, draggedTop = remark->top;
    EXPECT_NEAR(draggedLeft, 1.6 + 2.0, 0.06);
    EXPECT_NEAR(draggedTop, 8.0 + 1.0, 0.06);

    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(remark->left, draggedLeft + 0.1, 1e-9);
    EXPECT_NEAR(remark->top, draggedTop + 0.5, 1e-9);
    const QByteArray nudged = d.WorkReport()->SaveToText();

    undo();   // the three arrow moves
    remark = control("fld_备注");
    EXPECT_DOUBLE_EQ(remark->left, draggedLeft);
    EXPECT_DOUBLE_EQ(remark->top, draggedTop);
    undo();   // the drag, with all its mouse moves
    EXPECT_EQ(d.WorkReport()->SaveToText(), original);
    EXPECT_FALSE(d.CanUndo());

    redo();
    redo();
    EXPECT_EQ(d.WorkReport()->SaveToText(), nudged);
    EXPECT_FALSE(d.CanRedo());

    // A move of another control is a step of its own, even right after the arrow moves.
    TReportControl *sender = control("fld_寄件人姓名");
    click(inside(sender));
    QTest::keyClick(canvas, Qt::Key_Left);
    undo();
    EXPECT_EQ(d.WorkReport()->SaveToText(), nudged);
}

// A drag whose release never reaches the canvas (another window took over while the button was
// down, a key came first) is still its one step, made before whatever came next.
TEST_F(DesignerUndo, ADragInterruptedBeforeItsReleaseIsStillOneStep)
{
    QWidget other;
    other.resize(200, 100);
    struct Case {
        const char *what;
        std::function<void()> interrupt;
        int steps;   // undo steps back to the template
    } cases[] = {
        {"another window",
         [&] {
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
             QTest::mouseRelease(&other, Qt::LeftButton);
             other.hide();
             d.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
         },
         1},
        {"the Delete key", [&] { QTest::keyClick(canvas, Qt::Key_Delete); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TReportControl *remark = control("fld_备注");
        const QPoint from = inside(remark);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(canvas, from + QPoint(int(k), int(k)) * i / 4);
        c.interrupt();
        EXPECT_TRUE(d.CanUndo());
        for (int i = 0; i < c.steps; ++i) undo();
        EXPECT_EQ(d.WorkReport()->SaveToText(), original);
        EXPECT_FALSE(d.CanUndo());
    }
}

TEST_F(DesignerUndo, PropertyEditsUndoAndRedoAndThePanelFollows)
{
    TReportControl *barcode = control("Barcode_运单号");
    const QString text0 = barcode->text;
    click(inside(barcode));
    auto *text = d.findChild<QLineEdit *>(QStringLiteral("edt_Text"));
    auto *bold = d.findChild<QCheckBox *>(QStringLiteral("chk_Bold"));
    ASSERT_TRUE(text && bold);
    ASSERT_TRUE(text->isVisible());

    QTest::mouseClick(text, Qt::LeftButton);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    testing_input::TypeText(text, QStringLiteral("SF1234"));
    QTest::mouseClick(bold, Qt::LeftButton);
    EXPECT_EQ(control("Barcode_运单号")->text, QStringLiteral("SF1234"));
    EXPECT_TRUE(control("Barcode_运单号")->font.bold);

    undo();
    EXPECT_FALSE(control("Barcode_运单号")->font.bold);
    EXPECT_FALSE(bold->isChecked());
    EXPECT_EQ(control("Barcode_运单号")->text, QStringLiteral("SF1234"));
    undo();   // the typing, key by key, is one step
    EXPECT_EQ(control("Barcode_运单号")->text, text0);
    EXPECT_EQ(text->text(), text0);
    EXPECT_FALSE(d.CanUndo());

    redo();
    EXPECT_EQ(control("Barcode_运单号")->text, QStringLiteral("SF1234"));
    EXPECT_EQ(text->text(), QStringLiteral("SF1234"));
    redo();
    EXPECT_TRUE(control("Barcode_运单号")->font.bold);
    EXPECT_TRUE(bold->isChecked());
}

TEST_F(DesignerUndo, UndoingBackToThePostedTemplateIsNotModified)
{
    click(inside(control("fld_备注")));
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_TRUE(d.Modified());
    d.Post();
    EXPECT_FALSE(d.Modified());
    const QByteArray posted = report.SaveToText();

    QTest::keyClick(canvas, Qt::Key_Right);   // would merge with the move before, but that was posted
    EXPECT_TRUE(d.Modified());
    undo();
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(d.WorkReport()->SaveToText(), posted);
    undo();   // past the posted state
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(d.WorkReport()->SaveToText(), original);
    redo();
    EXPECT_FALSE(d.Modified());

    d.Reload();
    EXPECT_FALSE(d.Modified());
    EXPECT_FALSE(d.CanUndo());
}

TEST_F(DesignerUndo, UndoingEveryEditGivesBackTheTemplateByteForByte)
{
    d.SetAllowSectionEdit(true);
    // The section made taller by its edge; controls: one of each kind added, one deleted from
    // the middle, one resized by its handle.
    const double height0 = d.WorkReport()->Section(0)->height;
    drag(at(0.2, height0) - QPoint(0, 1), QPoint(0, int(k)));   // the band's lower edge, left of every control
    EXPECT_NEAR(d.WorkReport()->Section(0)->height, height0 + 1.0, 0.06);
    for (ControlKind kind : {ControlKind::StaticText, ControlKind::MemoText, ControlKind::FieldBox, ControlKind::Picture,
                             ControlKind::Line, ControlKind::Box, ControlKind::Barcode, ControlKind::DetailGrid,
                             ControlKind::SubReport})
        ASSERT_NE(d.AddControl(kind), nullptr);
    auto *columns = d.findChild<QTableWidget *>(QStringLiteral("tbl_Columns"));
    d.Select(d.WorkReport()->ControlByName(QStringLiteral("DetailGrid1")));
    columns->item(0, 1)->setText(QStringLiteral("FQty"));
    click(inside(control("fld_寄件地址")));
    QTest::keyClick(canvas, Qt::Key_Delete);
    ASSERT_EQ(control("fld_寄件地址"), nullptr);
    TReportControl *sender = control("fld_寄件人电话");
    click(inside(sender));
    drag(at(sender->left + sender->width, sender->top + sender->height), QPoint(int(k), int(0.5 * k)));
    EXPECT_NEAR(control("fld_寄件人电话")->width, 4.4 + 1.0, 0.06);

    // Sections: two added, one moved up, its height typed; then the first deleted with its controls.
    d.AddSection(SectionKind::PageFooter);
    d.AddSection(SectionKind::ReportFooter);
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("上移")) QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(d.WorkReport()->Section(1)->kind, SectionKind::ReportFooter);
    auto *height = d.findChild<QDoubleSpinBox *>(QStringLiteral("edt_SectionHeight"));
    QTest::mouseClick(height, Qt::LeftButton);
    QTest::keyClick(height, Qt::Key_A, Qt::ControlModifier);
    testing_input::TypeText(height, QStringLiteral("4.5"));
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(d.WorkReport()->Section(1)->height, 4.5);

    // Parameters and page.
    EXPECT_TRUE(d.AddParameter(QStringLiteral("保价金额")));
    EXPECT_TRUE(d.RenameParameter(QStringLiteral("始发地"), QStringLiteral("发件城市")));
    d.RemoveParameter(QStringLiteral("寄件人姓名"));
    d.SetPaperSize(23.0, 12.7);
    EXPECT_TRUE(d.SetBackgroundImage(rt::pngBytes(30, 20, Qt::yellow)));
    for (QAction *a : d.findChildren<QAction *>())
        if (a->text() == QStringLiteral("打印背景")) a->trigger();

    d.SelectSection(d.WorkReport()->Section(0));
    d.DeleteSelected();
    const QByteArray edited = d.WorkReport()->SaveToText();
    ASSERT_NE(edited, original);

    for (int i = 0; i < 100 && d.CanUndo(); ++i) undo();
    EXPECT_FALSE(d.CanUndo());
    EXPECT_EQ(d.WorkReport()->SaveToText(), original);
    EXPECT_FALSE(d.Modified());

    for (int i = 0; i < 100 && d.CanRedo(); ++i) redo();
    EXPECT_EQ(d.WorkReport()->SaveToText(), edited);
    EXPECT_TRUE(script->unexpected().isEmpty());
}
