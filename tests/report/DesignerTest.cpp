// The designer: edits made with the mouse, the property panel and the toolbar operations live
// in the designer's copy until Post, survive saving, and can be undone and redone.
// Set REPORT_SHOTS_DIR to keep a screenshot of the designer.
#include "TestSupport.h"

#include "platform/report/GRDesigner.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QAction>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace report;

namespace {

// Looks up a child widget by object name; when it is absent the test gets a non-fatal failure
// naming the widget, goes on, and gets null back.
template <class W>
W *field(QWidget &d, const char *name)
{
    W *w = d.findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace

// Edits one template through the property panel, a mouse drag, delete with undo and redo, page
// settings and parameters. It checks that the bound report stays unchanged until Post, that every
// edit comes back from a saved file, and that Reload drops a later edit.
TEST(Designer, EditsSurvivePostAndSaveAndCanBeUndone)
{
    // Records the dialogs the designer shows, so that texts() can be compared with the expected
    // messages and unexpected() checked for being empty at the end.
    ui::ScopedDialogs script;
    QTemporaryDir dir;

    TGridppReport report;
    ASSERT_TRUE(report.LoadFromFile(rt::defaultTemplate(QStringLiteral("Express/template/template.grf"))));
    // A byte snapshot of the bound report; comparing it again before Post shows that edits stay in
    // the designer's working copy.
    const QByteArray original = report.SaveToText();

    TGRDesigner d;
    d.resize(1400, 800);
    d.SetReport(&report);
    d.show();
    ASSERT_EQ(d.WorkReport()->ReportHeaderCount(), 1);

    // Add a static text into the selected section and edit it through the property panel.
    d.SelectSection(d.WorkReport()->ReportHeaderByName(QStringLiteral("ReportHeader1")));
    TReportControl *t = d.AddControl(ControlKind::StaticText);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(d.SelectedControl(), t);
    // QLineEdit::setText does not emit textEdited, so the signal a user's typing would send is
    // emitted by hand.
    auto *text = field<QLineEdit>(d, "edt_Text");
    text->setText(QStringLiteral("易碎品 小心轻放"));
    emit text->textEdited(text->text());
    auto *name = field<QLineEdit>(d, "edt_Name");
    name->setText(QStringLiteral("StaticFragile"));
    // Like textEdited, editingFinished is not sent by setText, so the rename is committed by
    // emitting it directly.
    emit name->editingFinished();
    field<QDoubleSpinBox>(d, "edt_FontSize")->setValue(14);
    field<QCheckBox>(d, "chk_Bold")->setChecked(true);
    // Border checkbox 3 is the bottom side, as the saved borderSides == BorderBottom check
    // confirms.
    field<QCheckBox>(d, "chk_Border3")->setChecked(true);   // bottom border
    auto *align = field<QComboBox>(d, "cb_Align");
    // setCurrentIndex emits only currentIndexChanged, not activated, so activated is emitted to
    // apply the choice; index 2 is checked later as right alignment.
    align->setCurrentIndex(2);
    emit align->activated(2);
    field<QDoubleSpinBox>(d, "edt_Width")->setValue(6.0);

    // Move it with the mouse: press on the control, drag 2 cm right and 1 cm down.
    auto *canvas = d.findChild<QScrollArea *>()->widget();
    // Pixels per centimetre on the canvas; at 96 dpi this is about 37.8.
    const double k = canvas->logicalDpiX() / 2.54;
    const double left0 = t->left, top0 = t->top;
    // 24 and 26 are the pixel offsets of the first section's origin on the canvas. Adding 0.3 cm
    // puts the press inside the control, away from its edges.
    const QPoint start(int(24 + (t->left + 0.3) * k), int(26 + (t->top + 0.3) * k));
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    // An intermediate move halfway lets the drag see motion before the final position.
    QTest::mouseMove(canvas, start + QPoint(int(k), int(0.5 * k)));
    QTest::mouseMove(canvas, start + QPoint(int(2 * k), int(k)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(int(2 * k), int(k)));
    // The 0.06 cm tolerance absorbs the truncation of cm positions to whole pixels.
    EXPECT_NEAR(t->left, left0 + 2.0, 0.06);
    EXPECT_NEAR(t->top, top0 + 1.0, 0.06);
    // Kept so that the reloaded file can be checked against the exact moved position.
    const double movedLeft = t->left;

    // Delete the remark box, then undo and redo the deletion.
    d.Select(d.WorkReport()->ControlByName(QStringLiteral("fld_备注")));
    d.DeleteSelected();
    EXPECT_EQ(d.WorkReport()->ControlByName(QStringLiteral("fld_备注")), nullptr);
    d.Undo();
    EXPECT_NE(d.WorkReport()->ControlByName(QStringLiteral("fld_备注")), nullptr);
    d.Redo();
    EXPECT_EQ(d.WorkReport()->ControlByName(QStringLiteral("fld_备注")), nullptr);

    // Paper, background, parameters.
    d.SetPaperSize(23.5, 12.0);
    // Bytes that are not an image are refused and leave the background as it was.
    EXPECT_FALSE(d.SetBackgroundImage("not a picture"));
    EXPECT_TRUE(d.SetBackgroundImage(rt::pngBytes(46, 25, Qt::cyan)));
    EXPECT_TRUE(d.AddParameter(QStringLiteral("保价金额")));
    // A parameter name can be added only once; renaming onto an existing name fails and shows the
    // one message checked next.
    EXPECT_FALSE(d.AddParameter(QStringLiteral("保价金额")));
    EXPECT_FALSE(d.RenameParameter(QStringLiteral("保价金额"), QStringLiteral("备注")));   // taken
    EXPECT_EQ(script->texts(), QStringList{QStringLiteral("参数“备注”已存在")});

    // Screenshots are taken only when the variable is set. Each control is selected first so the
    // property panel shows its fields.
    if (!qEnvironmentVariableIsEmpty("REPORT_SHOTS_DIR")) {
        d.Select(d.WorkReport()->ControlByName(QStringLiteral("StaticFragile")));
        d.grab().save(QDir(qEnvironmentVariable("REPORT_SHOTS_DIR")).filePath(QStringLiteral("designer.png")));
        d.Select(d.WorkReport()->ControlByName(QStringLiteral("Barcode_运单号")));
        d.grab().save(QDir(qEnvironmentVariable("REPORT_SHOTS_DIR")).filePath(QStringLiteral("designer-barcode.png")));
    }

    // Nothing reached the bound report yet.
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(report.SaveToText(), original);

    // Post copies the working copy into the bound report and clears Modified. Saving and then
    // loading into a fresh report proves that each edit survives the file format.
    d.Post();
    EXPECT_FALSE(d.Modified());
    const QString path = dir.filePath(QStringLiteral("圆通速递.grf"));
    ASSERT_TRUE(report.SaveToFile(path));

    TGridppReport back;
    ASSERT_TRUE(back.LoadFromFile(path));
    TReportControl *f = back.ControlByName(QStringLiteral("StaticFragile"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->text, QStringLiteral("易碎品 小心轻放"));
    EXPECT_DOUBLE_EQ(f->font.size, 14);
    EXPECT_TRUE(f->font.bold);
    EXPECT_EQ(f->borderSides, int(BorderBottom));
    EXPECT_TRUE(f->alignment & Qt::AlignRight);
    EXPECT_DOUBLE_EQ(f->width, 6.0);
    EXPECT_DOUBLE_EQ(f->left, movedLeft);
    EXPECT_EQ(back.ControlByName(QStringLiteral("fld_备注")), nullptr);
    EXPECT_DOUBLE_EQ(back.DesignPaperWidth(), 23.5);
    EXPECT_DOUBLE_EQ(back.DesignPaperLength(), 12.0);
    // Compares against freshly generated bytes, which relies on pngBytes giving the same bytes for
    // the same arguments.
    EXPECT_EQ(back.BackImage(), rt::pngBytes(46, 25, Qt::cyan));
    EXPECT_GE(back.IndexOfParameter(QStringLiteral("保价金额")), 0);

    // An edit after the post is dropped by Reload.
    d.AddControl(ControlKind::Line);
    // Reload replaces the working copy with the bound report, so the unposted line is gone and the
    // undo history is empty.
    d.Reload();
    EXPECT_FALSE(d.Modified());
    EXPECT_FALSE(d.CanUndo());
    EXPECT_EQ(d.WorkReport()->SaveToText(), report.SaveToText());

    EXPECT_TRUE(script->unexpected().isEmpty());
}

// Starts from an empty report, so the first added control also creates a section to hold it.
TEST(Designer, EveryControlKindCanBeAddedAndDeleted)
{
    TGridppReport report;
    TGRDesigner d;
    d.SetReport(&report);
    const ControlKind kinds[] = {ControlKind::StaticText, ControlKind::MemoText, ControlKind::FieldBox,
                                 ControlKind::Picture,    ControlKind::Line,     ControlKind::Box,
                                 ControlKind::Barcode,    ControlKind::DetailGrid, ControlKind::SubReport};
    for (ControlKind k : kinds) ASSERT_NE(d.AddControl(k), nullptr);
    ASSERT_EQ(d.WorkReport()->SectionCount(), 1);   // a report without sections got one
    TReportSection *s = d.WorkReport()->Section(0);
    EXPECT_EQ(s->ControlCount(), 9);
    QStringList names;
    for (int i = 0; i < s->ControlCount(); ++i) names << s->Control(i)->name;
    // Removing duplicates leaves nine entries only if every generated name differs.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 9) << "names are unique";
    d.resize(1300, 700);
    // grab paints the widget without showing it, which exercises the drawing code of every kind.
    const QPixmap shot = d.grab();   // paints every kind
    if (!qEnvironmentVariableIsEmpty("REPORT_SHOTS_DIR")) {
        shot.save(QDir(qEnvironmentVariable("REPORT_SHOTS_DIR")).filePath(QStringLiteral("designer-kinds.png")));
        for (int i = 0; i < s->ControlCount(); ++i)
            if (s->Control(i)->kind == ControlKind::DetailGrid) d.Select(s->Control(i));
        d.grab().save(QDir(qEnvironmentVariable("REPORT_SHOTS_DIR")).filePath(QStringLiteral("designer-grid.png")));
    }
    // Grid columns are edited in the column table.
    TReportControl *grid = nullptr;
    for (int i = 0; i < s->ControlCount(); ++i)
        if (s->Control(i)->kind == ControlKind::DetailGrid) grid = s->Control(i);
    ASSERT_NE(grid, nullptr);
    d.Select(grid);
    // Selecting a grid shows its column table: cell 1 holds the field and cell 2 the width in cm.
    auto *table = field<QTableWidget>(d, "tbl_Columns");
    ASSERT_EQ(table->rowCount(), grid->columns.size());
    table->item(0, 1)->setText(QStringLiteral("FProductName"));
    table->item(0, 2)->setText(QStringLiteral("5.5"));
    EXPECT_EQ(grid->columns[0].field, QStringLiteral("FProductName"));
    EXPECT_DOUBLE_EQ(grid->columns[0].width, 5.5);
    // The grid's width follows its column widths; this sum assumes the new grid has two columns.
    EXPECT_DOUBLE_EQ(grid->width, 5.5 + grid->columns[1].width);

    // Deleting index 0 shifts the rest down, so the loop ends when the section is empty.
    while (s->ControlCount()) {
        d.Select(s->Control(0));
        d.DeleteSelected();
    }
    EXPECT_EQ(s->ControlCount(), 0);
    // With a section selected, DeleteSelected removes the section itself.
    d.SelectSection(s);
    d.DeleteSelected();
    EXPECT_EQ(d.WorkReport()->SectionCount(), 0);
    TReportSection *footer = d.AddSection(SectionKind::PageFooter);
    EXPECT_EQ(footer->name, QStringLiteral("PageFooter1"));
    // Adding the footer changed only the working copy; the bound report gets it at Post.
    EXPECT_EQ(report.SectionCount(), 0);   // not posted
    d.Post();
    EXPECT_NE(report.PageFooter(), nullptr);
}

TEST(Designer, PicturesComeThroughTheFileDialog)
{
    ui::ScopedDialogs script;
    QTemporaryDir dir;
    const QString scan = dir.filePath(QStringLiteral("面单扫描.png"));
    {
        QFile f(scan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rt::pngBytes(46, 25, Qt::magenta));
    }
    // Builds a scripted answer for a modal dialog: it selects the given path in a QFileDialog and
    // accepts it, or rejects any other dialog.
    auto choose = [](const QString &path) {
        return [path](QDialog &d) {
            auto *fd = qobject_cast<QFileDialog *>(&d);
            EXPECT_NE(fd, nullptr);
            if (!fd) return int(QDialog::Rejected);
            fd->selectFile(path);
            return int(QDialog::Accepted);
        };
    };
    TGridppReport report;
    report.AddReportHeader()->height = 5;
    TGRDesigner d;
    d.SetReport(&report);
    d.show();
    // Waits until the window is on screen, so that the actions and button clicks reach a shown
    // designer.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

    // The answer is queued before the action fires, because the file dialog runs modally and must
    // find its answer already waiting.
    script->expectModal(choose(scan));
    for (QAction *a : d.findChildren<QAction *>())
        if (a->text() == QStringLiteral("背景图")) a->trigger();
    EXPECT_EQ(d.WorkReport()->BackImage(), rt::pngBytes(46, 25, Qt::magenta));

    d.AddControl(ControlKind::Picture);
    // A path that cannot be read leaves the picture empty and shows an error message naming the
    // path.
    script->expectModal(choose(dir.filePath(QStringLiteral("missing.png"))));
    QTest::mouseClick(field<QPushButton>(d, "btn_Picture"), Qt::LeftButton);
    EXPECT_TRUE(d.SelectedControl()->image.isEmpty());
    // Each modal dialog is recorded by its title with a "[modal] " prefix, in the order shown,
    // followed by the error message.
    EXPECT_EQ(script->texts(), (QStringList{QStringLiteral("[modal] 选择背景图"), QStringLiteral("[modal] 选择图片"),
                                            QStringLiteral("无法读取图片：") + dir.filePath(QStringLiteral("missing.png"))}));
    script->expectModal(choose(scan));
    QTest::mouseClick(field<QPushButton>(d, "btn_Picture"), Qt::LeftButton);
    EXPECT_EQ(d.SelectedControl()->image, rt::pngBytes(46, 25, Qt::magenta));

    // Undo reverts only the last step, the picture load, back to an empty image.
    d.Undo();
    EXPECT_TRUE(d.SelectedControl()->image.isEmpty());
    // Each queued answer was taken by a dialog, so none of the scripted choices went unused.
    EXPECT_TRUE(script->allAnswersUsed());
    EXPECT_TRUE(script->unexpected().isEmpty());
}
