// The workbench's waybill actions end to end: 查看快递 asking the host for the record, 预览 of
// selected orders printed from the preview, marked and numbered in the list, rows picked with
// the mouse (Ctrl, Shift, Ctrl+A) printed in grid order, and direct 打印 with no window of its own.
#include "expressprint/cvFBaseForm_ExpressReport.h"
#include "ReportDrivers.h"
#include "../ui/InputEvents.h"

#include "fulfilment/PrintRun.h"
#include "expressprint/cvFBaseForm_Designer.h"
#include "platform/report/GridppReport.h"

#include "tests/support/HostWindow.h"
#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/GridBinder.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include "tests/support/CupsQueue.h"

#include <gtest/gtest.h>

namespace {

using testing_support::HostWindow;

class WorkbenchExpress : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The copy result is not checked, so a missing resource only shows up later when a test
        // needs it.
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        const QString src = QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/template/");
        QDir(home()).mkpath(QStringLiteral("Reports/Express/template"));
        QFile::copy(src + QStringLiteral("ReportMain.grf"), home() + QStringLiteral("/Reports/Express/template/ReportMain.grf"));
        // The 中通 starter template goes to the path ExpressTemplatePath gives for 中通快递, the company
        // every test below picks before printing or designing.
        QFile::copy(src + QStringLiteral("starters/中通.grf"), ExpressTemplatePath(QStringLiteral("中通快递")));
        // Emptying t_comCompany first leaves the single shop row inserted next as the only
        // company.
        exec(QStringLiteral("delete from t_comCompany"));
        exec(QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone) values("
                            "1,'西子茶铺','杭州市文三路90号','310012','张店主','0571-8888','138')"));
        // This is the only logistics company the fixture adds, and every test looks up 中通快递 by its
        // text in the express picker.
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
        // The list comes newest first: T1 at the top, then T2, T3.
        for (int i = 1; i <= 3; ++i)
            addOrder(i);
        // The form is built only after the three orders exist, so its first load already shows
        // them. The tests that add T4 call actrefresh to see it.
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        // Tying the form to hostWindow's handle is what lets the tests read what the form asked
        // the host for in hostWindow.requests.
        w->FMainHandle = std::uint32_t(hostWindow.handle);
        w->resize(1280, 800);
        w->show();
        w->rzpg_top->setCurrentIndex(1);
    }
    void TearDown() override
    {
        // The form is destroyed before the base TearDown, while the database and host window it
        // uses still exist.
        w.reset();
        HostFixture::TearDown();
    }
    // Order i gets FID i, tid Ti and day 20-i, so T1 is on day 19 and T4 on day 16, and the
    // newest-first list puts T1 on top. Only T1 has an express number (788000000101). The others
    // get an empty quoted string, because %3 is spliced in unquoted.
    void addOrder(int i)
    {
        exec(QStringLiteral("insert into t_taoorderform(FID,tid,created,status,receiver_name,receiver_state,"
                            "receiver_city,receiver_district,receiver_address,FExpress_No,FExpress_Name,"
                            "FExpress_BillNo,FIsMoreSend,FIsPrint,FIsSendGood) values(%1,'T%1','2026-12-%2 10:00:00',"
                            "'WAIT_SELLER_SEND_GOODS','收件人%1','浙江省','杭州市','西湖区','文三路%1号',%3,'','',0,0,0)")
                 .arg(i)
                 .arg(20 - i)
                 .arg(i == 1 ? QStringLiteral("'788000000101'") : QStringLiteral("''")));
    }
    // Replaces the grid's selection with whole rows. With an empty list it only clears the
    // selection and leaves the current row as it was.
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelectionModel *sel = w->grdOrder->selectionModel();
        sel->clearSelection();
        bool first = true;
        for (int r : rows) {
            // The first row is made current before anything is selected, so the selection command
            // of setCurrentIndex cannot drop rows added after it.
            if (first)
                w->grdOrder->setCurrentIndex(w->grdOrder->model()->index(r, 0));
            sel->select(w->grdOrder->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }
    QString cell(int row, const char *column)
    {
        // Looks the column up by its field name rather than its position, so a reordered grid does
        // not break the checks. The cell's value is compared as text.
        return ui::CellByName(w->grdOrder, row, QString::fromLatin1(column)).toString();
    }

    HostWindow hostWindow;
    std::unique_ptr<TFBaseForm_TaobaoList> w;
};

} // namespace

// With no linked express record the form only says 没有快递单记录! and sends nothing to the host. Once
// the order's bill number points at a t_express row, the host is asked to open that row by its
// FID.
TEST_P(WorkbenchExpress, ViewExpressAsksTheHostForTheRecord)
{
    selectRows({0});
    dialogs().expectQuestion(true);
    w->act_ExpView->trigger();
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("没有快递单记录!")});
    EXPECT_TRUE(hostWindow.requests.isEmpty());

    // The order's FExpress_BillNo is what matches the record's FFromNo (with FFromType 2); the
    // merged-parcel test links P7 the same way.
    exec(QStringLiteral("update t_taoorderform set FExpress_BillNo='T1' where tid='T1'"));
    exec(QStringLiteral("insert into t_express(FID,FFromType,FFromNo) values(42,2,'T1')"));
    w->act_ExpView->trigger();
    EXPECT_EQ(hostWindow.requests, QStringList{QStringLiteral("3080 10FFormID=42")});
}

TEST_P(WorkbenchExpress, PreviewPrintedMarksAndNumbersTheSelectedOrders)
{
    ASSERT_EQ(w->grdOrder->model()->rowCount(), 3);
    w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("中通快递")));
    // With an add step of 1 and T1 already holding 788000000101, the selected rows are numbered
    // 101, 102 and 103 in turn, as checked after the preview.
    w->edt_expAddNum->setValue(1);
    selectRows({0, 1, 2});
    const QString pdf = QDir(home()).filePath(QStringLiteral("preview.pdf"));
    // The preview: the user presses 打印 and prints to a file.
    dialogs().expectModal([&](QDialog &d) {
        auto &form = dynamic_cast<TFBaseForm_ExpressReport &>(d);
        form.FormShow();
        // The preview button is expected to open the report with FPrintOrPreview set to 2.
        EXPECT_EQ(form.FPrintOrPreview, 2);
        dialogs().expectModal([&](QDialog &pd) {
            auto &print = dynamic_cast<QPrintDialog &>(pd);
            print.printer()->setOutputFormat(QPrinter::PdfFormat);
            print.printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        });
        form.act_Print->trigger();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->btn_preview, Qt::LeftButton);
    // The PDF on disk shows the print went through the dialog's printer and was not only
    // previewed.
    EXPECT_TRUE(QFile::exists(pdf));
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, "R1_FExpress_Name"), QStringLiteral("中通快递"));
        EXPECT_EQ(cell(r, "R1_FExpress_No"), QStringLiteral("78800000010%1").arg(r + 1));
    }
    // Any modal that opened without a queued answer is listed here, so a stray warning fails the
    // test.
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

// A merged order cannot take a number directly. Answering Yes creates its parcel's express record
// and opens it in the host. An order shipped alone is saved directly, with one log entry.
TEST_P(WorkbenchExpress, SaveNumberLogsOnceAndAMergedOrderLinksToItsParcelRecord)
{
    // T4 belongs to the merged parcel P7, has no company yet and no express record.
    exec(QStringLiteral("insert into t_taoorderform(FID,tid,created,status,receiver_name,receiver_state,receiver_city,"
                        "receiver_district,receiver_address,FExpress_No,FExpress_Name,FExpress_BillNo,FIsMoreSend,"
                        "FIsPrint,FIsSendGood) values(4,'T4','2026-12-01 10:00:00','WAIT_SELLER_SEND_GOODS','合并收件人',"
                        "'浙江省','杭州市','西湖区','文三路4号','','','P7','1',0,0)"));
    w->actrefresh();
    // rowOf returns -1 when the tid is not in the grid, which is why T4's row is asserted before
    // it is picked.
    const auto rowOf = [&](const char *tid) {
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            if (cell(r, "R1_tid") == QLatin1String(tid))
                return r;
        return -1;
    };
    const auto pick = [&](const char *tid, const QString &number) {
        selectRows({rowOf(tid)});
        w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("中通快递")));
        w->edt_expno->setText(number);
    };
    ASSERT_GE(rowOf("T4"), 0);

    // The merged order is refused, and on Yes its parcel's record is made with the picked company.
    pick("T4", QStringLiteral("788000000999"));
    // The queued Yes answers the link question, so the record for P7 is created with the picked
    // company and typed number.
    dialogs().expectQuestion(true);
    QTest::mouseClick(w->btn_save, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("该订单是合并发货,只能在快递单修改\n\r是否链接到快递单?")});
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FID,FExpressName,FExpressNo from t_express where FFromType=2 and FFromNo='P7'")), 1);
    EXPECT_EQ(VarAsStr(q.Value(1)), QStringLiteral("中通快递"));
    EXPECT_EQ(VarAsStr(q.Value(2)), QStringLiteral("788000000999"));
    // The host request carries the FID of the row that was just created, read back from t_express
    // rather than assumed.
    EXPECT_EQ(hostWindow.requests, QStringList{QStringLiteral("3080 10FFormID=") + VarAsStr(q.Value(0))});
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FExpress_No from t_taoorderform where tid='T4'")), 1);
    EXPECT_EQ(VarAsStr(q.Value(0)), QString()) << "the order itself is not changed";

    // An order shipped alone: saved, and the change logged once.
    dialogs().clear();
    pick("T2", QStringLiteral("788000000555"));
    QTest::mouseClick(w->btn_save, Qt::LeftButton);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'\n').toStdString();
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FExpress_No,FExpress_Name from t_taoorderform where tid='T2'")), 1);
    EXPECT_EQ(VarAsStr(q.Value(0)), QStringLiteral("788000000555"));
    EXPECT_EQ(VarAsStr(q.Value(1)), QStringLiteral("中通快递"));
    if (!isSQLite()) {   // the log table is kept on the shared database only
        // FID:2 is T2's FID, and a count of exactly one shows the save wrote its log entry once.
        ASSERT_EQ(OpenSQL(q, QStringLiteral("select count(*) from t_syslog where FMsgCont='修改操作-FID:2'")), 1);
        EXPECT_EQ(VarAsInt(q.Value(0)), 1);
    }
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

// Rows picked with the mouse: Ctrl toggles, Shift extends, Ctrl+A takes all, in either direction,
// and the current row follows the click without dropping the others. A run of rows picked from
// the bottom up prints and numbers them in the order of the grid.
TEST_P(WorkbenchExpress, MouseSelectionPrintsInGridOrder)
{
    using namespace testing_input;
    // T4 is the oldest order, so it lands at the bottom as row 3.
    addOrder(4);
    w->actrefresh();
    QTableView *grid = w->grdOrder;
    ASSERT_EQ(grid->model()->rowCount(), 4);
    ASSERT_EQ(cell(0, "R1_tid"), QStringLiteral("T1"));
    // Reads the tid from the form's query, i.e. the record the form treats as current, which can
    // differ from the grid's selection.
    const auto current = [&] { return w->qryOrder.FieldByName(QStringLiteral("tid")).AsString(); };

    ClickRow(grid, 0);
    ClickRow(grid, 2, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{0, 2}));
    EXPECT_EQ(current(), QStringLiteral("T3"));
    EXPECT_EQ(w->edt_receiver_name->text(), QStringLiteral("收件人3")) << "the panel follows the current row";
    // A Ctrl-click on an already selected row deselects it, leaving only row 2.
    ClickRow(grid, 0, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(grid), QList<int>{2});
    ClickRow(grid, 3, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{2, 3}));

    // Shift from the top down and from the bottom up.
    ClickRow(grid, 0);
    // Shift extends from the anchor set by the plain click on row 0, so rows 0 to 3 are selected
    // and T4 becomes current.
    ClickRow(grid, 3, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(current(), QStringLiteral("T4"));
    ClickRow(grid, 2);
    // The anchor moves to row 2, and the Shift-click replaces the earlier range with rows 1 and 2.
    ClickRow(grid, 1, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{1, 2}));
    ClickRow(grid, 3);
    EXPECT_EQ(SelectedRows(grid), QList<int>{3});
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{0, 1, 2, 3}));
    // The same run as before, picked bottom up: all four rows are selected and the current row is
    // T1.
    ClickRow(grid, 3);
    ClickRow(grid, 0, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(grid), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(current(), QStringLiteral("T1"));
    // The binder's count agrees with the grid's selection.
    EXPECT_EQ(w->orderBinder->selectedCount(), 4);

    // 预览, then 打印 into a file: the waybills in grid order, numbered from the first row's.
    PickWithMouse(w->edt_FExpressName, QStringLiteral("中通快递"));
    ASSERT_EQ(w->edt_FExpressName->currentText(), QStringLiteral("中通快递"));
    const QString pdf = QDir(home()).filePath(QStringLiteral("run.pdf"));
    dialogs().expectModal([&](QDialog &d) {
        auto &form = dynamic_cast<TFBaseForm_ExpressReport &>(d);
        form.FormShow();
        dialogs().expectModal(testing_express::PrintTo(pdf));
        form.act_Print->trigger();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->btn_preview, Qt::LeftButton);
    // Both queued answers (the report form and its print dialog) were consumed, so the preview and
    // the print both opened.
    EXPECT_TRUE(dialogs().allAnswersUsed());
    // No warning about different express companies appears, since every selected row uses the one
    // picked company.
    EXPECT_TRUE(dialogs().texts().filter(QStringLiteral("不同的快递公司")).isEmpty()) << dialogs().texts().join(u'|').toStdString();
    // Although the rows were picked bottom up, numbering follows grid order: T1 to T4 get 101 to
    // 104.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, "R1_tid"), QStringLiteral("T%1").arg(r + 1));
        EXPECT_EQ(cell(r, "R1_FExpress_No"), QStringLiteral("78800000010%1").arg(r + 1));
    }
    const QString text = testing_express::PdfText(pdf);
    // The PDF text is searched for receivers 1 and 4; receiver 4 appearing later means the first
    // grid row was printed first.
    const qsizetype at1 = text.indexOf(QStringLiteral("收件人1")), at4 = text.indexOf(QStringLiteral("收件人4"));
    EXPECT_GE(at1, 0);
    EXPECT_GT(at4, at1) << "the first row prints first";
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

// Direct 打印 keeps the report window off the screen: only the print dialog shows.
TEST_P(WorkbenchExpress, DirectPrintShowsOnlyThePrintDialog)
{
    using namespace testing_input;
    w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("中通快递")));
    ClickRow(w->grdOrder, 0);
    // Both flags start at the failing value, so the test also fails if the handler never runs.
    bool onScreen = true, dialogSeen = false;
    dialogs().expectModal([&](QDialog &d) {
        auto &form = dynamic_cast<TFBaseForm_ExpressReport &>(d);
        form.show();   // what ExecModal does on screen
        // The check is made right after show. It passes only if the form's window has no native
        // handle or is not visible, so whatever keeps the report off screen must already be in
        // place before FormShow runs.
        onScreen = form.windowHandle() && form.windowHandle()->isVisible();
        dialogs().expectModal([&](QDialog &pd) {
            dialogSeen = qobject_cast<QPrintDialog *>(&pd) != nullptr;
            return int(QDialog::Rejected);
        });
        // FormShow performs the direct print and so opens the print dialog queued just above. It
        // is declined, which makes this run print nothing.
        form.FormShow();
        form.hide();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->btn_print, Qt::LeftButton);
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(onScreen);
}

// The template designer by keyboard: a paper size that is no size is named with what the box
// takes; leaving with Esc while edits are unsaved asks whether to save them.
TEST_P(WorkbenchExpress, DesignerNamesWrongSizesAndAsksBeforeDroppingEdits)
{
    const QString company = QStringLiteral("中通快递");
    // selectAll makes the typed text replace the old value. Return commits it, and processEvents
    // lets the resulting warning appear before the caller checks it.
    const auto typeInto = [](QLineEdit *box, const QString &text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    };
    // Loads the template from disk each time, so the width reflects what was saved, not what the
    // form shows. A failed load gives -1.
    const auto savedWidth = [&] {
        report::TGridppReport r;
        return r.LoadFromFile(ExpressTemplatePath(company)) ? r.DesignPaperWidth() : -1.0;
    };
    // The question as the user sees it: its text and buttons noted, one pressed with the mouse.
    QStringList asked;
    // Builds a handler that checks the question's text, records every button's text sorted so the
    // order of buttons does not matter, and presses the named one with the mouse. The box's result
    // then becomes the modal's answer. asked is captured by reference and must outlive the
    // handler.
    const auto pressInQuestion = [&asked](const QString &button) {
        return [&asked, button](QDialog &d) {
            auto *box = qobject_cast<QMessageBox *>(&d);
            EXPECT_NE(box, nullptr);
            if (!box)
                return int(QDialog::Rejected);
            EXPECT_EQ(box->text(), QStringLiteral("模板已修改，是否保存后退出?"));
            asked.clear();
            QPushButton *target = nullptr;
            for (QAbstractButton *b : box->buttons()) {
                asked << b->text();
                if (b->text() == button)
                    target = qobject_cast<QPushButton *>(b);
            }
            asked.sort();
            EXPECT_NE(target, nullptr) << button.toStdString();
            if (!target)
                return int(QDialog::Rejected);
            box->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            QTest::mouseClick(target, Qt::LeftButton);
            return box->result();
        };
    };
    const double before = savedWidth();
    {
        TFBaseForm_Designer form;
        form.GRF = company;
        form.show();
        QTest::qWait(50);
        ASSERT_FALSE(form.edt_Width->text().isEmpty());
        // A non-number and a width over 100 cm are both replaced with 1.00, and the message names
        // the entry as typed.
        for (const char *entry : {"abc", "500"}) {
            dialogs().clear();
            typeInto(form.edt_Width, QString::fromUtf8(entry));
            EXPECT_EQ(dialogs().texts(),
                      QStringList{QStringLiteral("宽度只能填写大于 0、不超过 100 的数字（单位：厘米），“%1”已改为 1.00。").arg(QString::fromUtf8(entry))});
            EXPECT_EQ(form.edt_Width->text(), QStringLiteral("1.00"));
        }
        dialogs().clear();
        // 20.5 is in range, so no message appears; the box later shows it with two decimals as
        // 20.50.
        typeInto(form.edt_Width, QStringLiteral("20.5"));
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
        // Esc with the edits unsaved: 取消 stays in the designer with the edit; then 不保存
        // leaves the template as it was.
        dialogs().expectModal(pressInQuestion(QStringLiteral("取消")));
        // The first Esc is answered with 取消: the designer stays open and keeps the edited width.
        QTest::keyClick(&form, Qt::Key_Escape);
        QStringList offered{QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")};
        offered.sort();
        EXPECT_EQ(asked, offered);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.edt_Width->text(), QStringLiteral("20.50"));
        dialogs().expectModal(pressInQuestion(QStringLiteral("不保存")));
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
    // Leaving with 不保存 wrote nothing, so the width on disk is still the one read before the edits.
    EXPECT_DOUBLE_EQ(savedWidth(), before);
    {
        TFBaseForm_Designer form;
        form.GRF = company;
        form.show();
        QTest::qWait(50);
        typeInto(form.edt_Width, QStringLiteral("20.5"));
        // The texts are cleared after typing, so only the question raised by Esc is checked.
        dialogs().clear();
        dialogs().expectModal(pressInQuestion(QStringLiteral("保存")));
        QTest::keyClick(&form, Qt::Key_Escape);
        // Leaving with 保存 closes the designer as Accepted, and the new width is then on disk as
        // 20.5.
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
    }
    EXPECT_DOUBLE_EQ(savedWidth(), 20.5);
    // Unchanged: Esc closes without a question.
    TFBaseForm_Designer form;
    form.GRF = company;
    form.show();
    QTest::qWait(50);
    dialogs().clear();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(dialogs().texts().isEmpty());
    EXPECT_FALSE(form.isVisible());
}

// Each test in the suite runs once per backend that testing_support::Backends lists, named by
// BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, WorkbenchExpress, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);

// 打印 to a printer queue (CUPS' PDF printer): the waybill comes out on the template's paper
// (23 × 12.7 cm, landscape), not the queue's default. One database is enough.
class WaybillsOnAPrinter : public WorkbenchExpress {};

TEST_P(WaybillsOnAPrinter, ComeOutOnTheTemplatesPaper)
{
    VUZ_REQUIRE_CUPS();
    using namespace testing_input;
    // The queue object provides the printer the print dialog accepts and is read afterwards for
    // the job it wrote.
    testing_support::CupsQueue queue;
    w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("中通快递")));
    ClickRow(w->grdOrder, 0);
    dialogs().expectModal([&](QDialog &d) {
        auto &form = dynamic_cast<TFBaseForm_ExpressReport &>(d);
        // The print dialog is shown and accepted by clicking its Ok button, as a user would. If it
        // has no button box, the answer is Rejected.
        dialogs().expectModal([](QDialog &pd) {
            EXPECT_NE(qobject_cast<QPrintDialog *>(&pd), nullptr);
            pd.show();
            auto *box = pd.findChild<QDialogButtonBox *>();
            if (!box)
                return int(QDialog::Rejected);
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return pd.result();
        });
        form.FormShow();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->btn_print, Qt::LeftButton);
    // The job is looked up by the name 快递打印; an empty path means no PDF was written, and the
    // message lists the files the queue has.
    const QString pdf = queue.NextJob(QStringLiteral("快递打印"));
    ASSERT_FALSE(pdf.isEmpty()) << "the queue wrote no PDF: " << queue.files().values().join(u',').toStdString();
    const QSizeF page = queue.PageSizeMm(pdf);
    // 23 × 12.7 cm is 230 × 127 mm. Taking the smaller and the larger side lets the check pass in
    // either orientation, within 1 mm.
    EXPECT_NEAR(std::min(page.width(), page.height()), 127.0, 1.0) << pdf.toStdString();
    EXPECT_NEAR(std::max(page.width(), page.height()), 230.0, 1.0) << pdf.toStdString();
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

// The printer test runs only with the sqlite backend.
INSTANTIATE_TEST_SUITE_P(Printer, WaybillsOnAPrinter, ::testing::Values(std::string("sqlite")), testing_support::BackendName);
