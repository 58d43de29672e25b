// The workbench's waybill actions end to end: 查看快递 asking the host for the record, and 预览
// of three selected orders printed from the preview, marked and numbered in the list.
#include "expressprint/cvFBaseForm_ExpressReport.h"

#include "express/PrintRun.h"

#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/GridBinder.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Stands for the host's main window: records the requests it receives.
class HostWindow : public QWidget {
public:
    HostWindow() { handle = host::RegisterWindow(this); }
    ~HostWindow() override { host::UnregisterWindow(handle); }
    bool event(QEvent *e) override
    {
        if (e->type() == host::HostMessageEvent::eventType()) {
            auto *m = static_cast<host::HostMessageEvent *>(e);
            if (m->msg == host::WM_COPYDATA_)   // the text is "10" and the argument
                requests << QStringLiteral("%1 %2").arg(m->wParam).arg(m->text());
            return true;
        }
        return QWidget::event(e);
    }
    int handle = 0;
    QStringList requests;
};

class WorkbenchExpress : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        const QString src = QStringLiteral(VUZIV_SOURCE_DIR "/resources/Reports/Express/template/");
        QDir(home()).mkpath(QStringLiteral("Reports/Express/template"));
        QFile::copy(src + QStringLiteral("ReportMain.grf"), home() + QStringLiteral("/Reports/Express/template/ReportMain.grf"));
        QFile::copy(src + QStringLiteral("starters/中通.grf"), ExpressTemplatePath(QStringLiteral("中通快递")));
        exec(QStringLiteral("delete from t_comCompany"));
        exec(QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone) values("
                            "1,'西子茶铺','杭州市文三路90号','310012','张店主','0571-8888','138')"));
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('500','ZTO','中通快递','')"));
        for (int i = 1; i <= 3; ++i)
            exec(QStringLiteral("insert into t_taoorderform(FID,tid,created,status,receiver_name,receiver_state,"
                                "receiver_city,receiver_district,receiver_address,FExpress_No,FExpress_Name,"
                                "FExpress_BillNo,FIsMoreSend,FIsPrint,FIsSendGood) values(%1,'T%1','2026-12-01 10:00:00',"
                                "'WAIT_SELLER_SEND_GOODS','收件人%1','浙江省','杭州市','西湖区','文三路%1号',%2,'','',0,0,0)")
                     .arg(i)
                     .arg(i == 1 ? QStringLiteral("'788000000101'") : QStringLiteral("''")));
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->FMainHandle = std::uint32_t(hostWindow.handle);
        w->resize(1280, 800);
        w->show();
        w->rzpg_top->setCurrentIndex(1);
    }
    void TearDown() override
    {
        w.reset();
        HostFixture::TearDown();
    }
    void selectRows(std::initializer_list<int> rows)
    {
        QItemSelectionModel *sel = w->grdOrder->selectionModel();
        sel->clearSelection();
        bool first = true;
        for (int r : rows) {
            if (first)
                w->grdOrder->setCurrentIndex(w->grdOrder->model()->index(r, 0));
            sel->select(w->grdOrder->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            first = false;
        }
    }
    QString cell(int row, const char *column)
    {
        return ui::CellByName(w->grdOrder, row, QString::fromLatin1(column)).toString();
    }

    HostWindow hostWindow;
    std::unique_ptr<TFBaseForm_TaobaoList> w;
};

} // namespace

TEST_P(WorkbenchExpress, ViewExpressAsksTheHostForTheRecord)
{
    selectRows({0});
    dialogs().expectQuestion(true);
    w->act_ExpView->trigger();
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("没有快递单记录!")});
    EXPECT_TRUE(hostWindow.requests.isEmpty());

    exec(QStringLiteral("update t_taoorderform set FExpress_BillNo='T1' where tid='T1'"));
    exec(QStringLiteral("insert into t_express(FID,FFromType,FFromNo) values(42,2,'T1')"));
    w->act_ExpView->trigger();
    EXPECT_EQ(hostWindow.requests, QStringList{QStringLiteral("3080 10FFormID=42")});
}

TEST_P(WorkbenchExpress, PreviewPrintedMarksAndNumbersTheSelectedOrders)
{
    ASSERT_EQ(w->grdOrder->model()->rowCount(), 3);
    w->edt_FExpressName->setCurrentIndex(w->edt_FExpressName->findText(QStringLiteral("中通快递")));
    w->edt_expAddNum->setValue(1);
    selectRows({0, 1, 2});
    const QString pdf = QDir(home()).filePath(QStringLiteral("preview.pdf"));
    // The preview: the user presses 打印 and prints to a file.
    dialogs().expectModal([&](QDialog &d) {
        auto &form = dynamic_cast<TFBaseForm_ExpressReport &>(d);
        form.FormShow();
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
    w->btn_preview->click();
    EXPECT_TRUE(QFile::exists(pdf));
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, "R1_FExpress_Name"), QStringLiteral("中通快递"));
        EXPECT_EQ(cell(r, "R1_FExpress_No"), QStringLiteral("78800000010%1").arg(r + 1));
    }
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

TEST_P(WorkbenchExpress, SaveNumberLogsOnceAndAMergedOrderLinksToItsParcelRecord)
{
    // T4 belongs to the merged parcel P7, has no company yet and no express record.
    exec(QStringLiteral("insert into t_taoorderform(FID,tid,created,status,receiver_name,receiver_state,receiver_city,"
                        "receiver_district,receiver_address,FExpress_No,FExpress_Name,FExpress_BillNo,FIsMoreSend,"
                        "FIsPrint,FIsSendGood) values(4,'T4','2026-12-01 10:00:00','WAIT_SELLER_SEND_GOODS','合并收件人',"
                        "'浙江省','杭州市','西湖区','文三路4号','','','P7','1',0,0)"));
    w->actrefresh();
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
    dialogs().expectQuestion(true);
    w->btn_save->click();
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("该订单是合并发货,只能在快递单修改\n\r是否链接到快递单?")});
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FID,FExpressName,FExpressNo from t_express where FFromType=2 and FFromNo='P7'")), 1);
    EXPECT_EQ(VarAsStr(q.Value(1)), QStringLiteral("中通快递"));
    EXPECT_EQ(VarAsStr(q.Value(2)), QStringLiteral("788000000999"));
    EXPECT_EQ(hostWindow.requests, QStringList{QStringLiteral("3080 10FFormID=") + VarAsStr(q.Value(0))});
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FExpress_No from t_taoorderform where tid='T4'")), 1);
    EXPECT_EQ(VarAsStr(q.Value(0)), QString()) << "the order itself is not changed";

    // An order shipped alone: saved, and the change logged once.
    dialogs().clear();
    pick("T2", QStringLiteral("788000000555"));
    w->btn_save->click();
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'\n').toStdString();
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select FExpress_No,FExpress_Name from t_taoorderform where tid='T2'")), 1);
    EXPECT_EQ(VarAsStr(q.Value(0)), QStringLiteral("788000000555"));
    EXPECT_EQ(VarAsStr(q.Value(1)), QStringLiteral("中通快递"));
    if (!isSQLite()) {   // the log table is kept on the shared database only
        ASSERT_EQ(OpenSQL(q, QStringLiteral("select count(*) from t_syslog where FMsgCont='修改操作-FID:2'")), 1);
        EXPECT_EQ(VarAsInt(q.Value(0)), 1);
    }
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkbenchExpress, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);
