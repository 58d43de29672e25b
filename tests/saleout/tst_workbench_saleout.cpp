// The workbench's sale-out actions through its grid: the selection and the focused trade go to
// the generation, the host is asked to open the new bill, the list shows the bill number, the
// view and the preview find the bill; on the embedded database the actions are not offered.
#include "tests/support/TestDb.h"

#include "billprint/cvFBaseForm_BillReport_Multi.h"
#include "bills/BillNo.h"
#include "platform/host/HostWindows.h"
#include "platform/ui/GridBinder.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

// Stands in for the host's main window and keeps the requests it is sent.
class HostCatcher : public QWidget {
public:
    QStringList requests;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != host::HostMessageEvent::eventType())
            return QWidget::event(e);
        auto *m = static_cast<host::HostMessageEvent *>(e);
        if (m->msg == host::WM_COPYDATA_)
            requests << QStringLiteral("%1:%2").arg(m->wParam).arg(m->text().mid(2));
        return true;
    }
};

class WorkbenchSaleOut : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        exec(QStringLiteral("insert into t_taoOrderForm(tid,status,buyer_nick,seller_nick,FExpress_Name,FExpress_No,total_fee,payment) values"
                            "('T1','WAIT_SELLER_SEND_GOODS','张三','茶香小铺','中通快递','ZT001','100.00','90.00'),"
                            "('T2','WAIT_SELLER_SEND_GOODS','张三','茶香小铺','中通快递','ZT001','50.00','40.00'),"
                            "('T3','WAIT_SELLER_SEND_GOODS','李四','茶香小铺','中通快递','','10.00','10.00')"));
        exec(QStringLiteral("insert into t_taoOrderList(tid,oid,outer_iid,title,num,price,total_fee,payment) values"
                            "('T1','O11','CB-1','青花茶杯','4','25.00','100.00','90.00'),('T2','O21','CJ-01','青瓷茶具套装','2','25.00','50.00','40.00')"));
        handle = host::RegisterWindow(&hostWindow);
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->FMainHandle = std::uint32_t(handle);
        w->resize(1280, 800);
        w->show();
    }
    void TearDown() override
    {
        w.reset();
        if (handle)
            host::UnregisterWindow(handle);
        HostFixture::TearDown();
    }
    int rowOf(const char *tid)
    {
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            if (ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString() == QLatin1String(tid))
                return r;
        return -1;
    }
    // Selects the trades in the order given; the last one has the focus.
    void select(std::initializer_list<const char *> tids)
    {
        QItemSelectionModel *sel = w->grdOrder->selectionModel();
        sel->clearSelection();
        for (const char *tid : tids) {
            const QModelIndex at = w->grdOrder->model()->index(rowOf(tid), 0);
            sel->setCurrentIndex(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QString cell(const char *tid, const char *column)
    {
        return ui::CellByName(w->grdOrder, rowOf(tid), QLatin1String(column)).toString();
    }
    HostCatcher hostWindow;
    int handle = 0;
    std::unique_ptr<TFBaseForm_TaobaoList> w;
};

TEST_P(WorkbenchSaleOut, GenerateViewAndPreviewFromTheGrid)
{
    if (isSQLite()) {
        // The embedded database keeps no sale-out bills: neither the actions nor their columns show.
        EXPECT_FALSE(w->act_CreateSaleOut->isVisible());
        EXPECT_FALSE(w->act_SaleOutView->isVisible());
        EXPECT_TRUE(w->grdOrder->isColumnHidden(ui::ColumnByName(w->grdOrder, QStringLiteral("R1_FSaleOut_No"))));
        return;
    }
    select({"T1", "T2"});
    w->act_CreateSaleOut->trigger();
    ASSERT_EQ(hostWindow.requests.size(), 1) << dialogs().texts().join(QLatin1Char('|')).toStdString();
    db::TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select max(T1.FID) as FFormID, max(T2.FID) as FLineID from t_saleoutform T1 join t_saleoutlist T2 on T2.FFormID=T1.FID"));
    q.Open();
    const QString bill = q.FieldByName(QStringLiteral("FFormID")).AsString();
    EXPECT_EQ(hostWindow.requests[0], QStringLiteral("3004:FFormID=%1;FListID=%2").arg(bill, q.FieldByName(QStringLiteral("FLineID")).AsString()));
    // The list shows the bill on both trades, the focused one as their parcel, and follows
    // the current trade again.
    QDate serverDate;
    QString serverMonth;
    ASSERT_TRUE(GetServerDate(TDesk{conn(), dm().DBType, dm().UserID}, serverDate, serverMonth));
    EXPECT_EQ(cell("T1", "R1_FSaleOut_No"), QStringLiteral("CHD") + serverMonth + QStringLiteral("00001"));
    EXPECT_EQ(cell("T2", "R1_FSaleOut_No"), cell("T1", "R1_FSaleOut_No"));
    EXPECT_EQ(cell("T1", "R1_FExpress_BillNo"), QStringLiteral("T2"));
    EXPECT_TRUE(w->qryOrder.AfterScrollEnabled());

    // A second generation of the same trades is refused by name.
    dialogs().clear();
    select({"T1", "T2"});
    w->act_CreateSaleOut->trigger();
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("订单号:T1已生成出货单\n\r若要重新生成，请先删除已存在的出货单!")});

    select({"T1"});
    w->act_SaleOutView->trigger();
    EXPECT_EQ(hostWindow.requests.value(1), QStringLiteral("3004:FFormID=") + bill);

    // The preview opens the print window once for the one bill of both trades.
    int previews = 0;
    dialogs().expectModal([&](QDialog &d) {
        auto &report = dynamic_cast<TFBaseForm_BillReport_Mulit &>(d);
        ++previews;
        EXPECT_EQ(report.FBillID, bill.toInt());
        EXPECT_FALSE(report.FMultiPrint);
        EXPECT_EQ(report.FPrintOrPreview, 2);
        EXPECT_EQ(report.FPrintStyle, w->GPrintStyle);
        return int(QDialog::Rejected);
    });
    select({"T1", "T2"});
    w->act_billPreview->trigger();
    EXPECT_EQ(previews, 1);

    // Once the host deleted the bill, viewing says so.
    exec(QStringLiteral("delete from t_saleoutform"));
    dialogs().clear();
    select({"T1"});
    w->act_SaleOutView->trigger();
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("出货单已被删除！")});
    EXPECT_EQ(hostWindow.requests.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(SaleOut, WorkbenchSaleOut, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
