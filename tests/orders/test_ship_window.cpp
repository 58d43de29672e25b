// The workbench's 淘宝发货, 删除订单 and receiver edit, driven through the window against the
// Taobao stand-in on both databases: what the buttons read from the selection and the panel,
// the progress panel, the refreshed list and the panel's edit mode.

#include "OrdersTestSupport.h"
#include "../ui/InputEvents.h"

#include "platform/ui/GridBinder.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QtTest/QTest>

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

QString tidAt(int i)
{
    return QString::number(kTidBase + i);
}

class ShipWindow : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        GIsLogin = true;
        GTaoNick = QString::fromUtf8(kSeller);
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('505','SF','顺丰速运','^SF[0-9]{13}$')"));
    }
    void TearDown() override
    {
        w.reset();
        GIsLogin = false;
        GTaoNick.clear();
        HostFixture::TearDown();
    }
    // n trades waiting here and at the stand-in; number(i) empty leaves an order without one.
    Json trades(int n, const std::function<QString(int)> &number)
    {
        Json list = Json::array();
        for (int i = 0; i < n; ++i) {
            list.push_back(MakeTrade(kTidBase + i, i, "2026-11-20 10:00:00"));
            exec(QStringLiteral("insert into t_taoorderform(tid,seller_nick,status,created,FExpress_BillNo,FExpress_Name,FExpress_No,"
                                "FIsSendGood,receiver_name) values(")
                 + db::QuotedStr(tidAt(i)) + u',' + db::QuotedStr(QString::fromUtf8(kSeller)) + QStringLiteral(",'WAIT_SELLER_SEND_GOODS',")
                 // the list is newest first: the first trade is the latest
                 + db::QuotedStr(QStringLiteral("2026-11-20 10:%1:00").arg(59 - i, 2, 10, QLatin1Char('0'))) + u',' + db::QuotedStr(tidAt(i))
                 + QStringLiteral(",'顺丰速运',") + db::QuotedStr(number(i)) + QStringLiteral(",0,") + db::QuotedStr(QStringLiteral("收货人%1").arg(i))
                 + u')');
        }
        return list;
    }
    static QString sfNumber(int i) { return QStringLiteral("SF14028573610%1").arg(i, 2, 10, QLatin1Char('0')); }
    void open(Shop &shop)
    {
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->resize(1280, 800);
        w->show();
        w->topCall = [&shop](const QString &m, const QStringList &items) { return shop.call(m, items); };
    }
    void select(const QStringList &tids)
    {
        QTableView *grid = w->grdOrder;
        grid->clearSelection();
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (tids.contains(ui::CellByName(grid, r, QStringLiteral("R1_tid")).toString()))
                grid->selectionModel()->select(grid->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void moveTo(const QString &tid)
    {
        ASSERT_TRUE(w->qryOrder.Locate(QStringLiteral("tid"), tid));
        QApplication::processEvents();
    }
    QStringList listed()
    {
        QStringList out;
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            out << ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString();
        out.sort();
        return out;
    }
    // The row of an order in the grid, -1 when it is not listed.
    int rowOf(const QString &tid)
    {
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            if (ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString() == tid)
                return r;
        return -1;
    }
    // The user's picks: a click on the first, Ctrl and a click on each further one.
    void pick(const QStringList &tids)
    {
        for (int i = 0; i < tids.size(); ++i) {
            const int row = rowOf(tids[i]);
            ASSERT_GE(row, 0) << tids[i].toStdString();
            testing_input::ClickRow(w->grdOrder, row, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        }
    }
    // The orders the grid shows selected, sorted.
    QStringList selectedTids()
    {
        QStringList out;
        for (int r : testing_input::SelectedRows(w->grdOrder))
            out << ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString();
        out.sort();
        return out;
    }
    std::unique_ptr<TFBaseForm_TaobaoList> w;
    QTemporaryDir dir;
};

TEST_P(ShipWindow, SendsTheSelectionWithProgressAndRefreshesTheList)
{
    Shop shop(WriteShop(dir, trades(3, sfNumber)));
    open(shop);
    QStringList progress;
    auto call = w->topCall;
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send")) {
            progress << w->lbl_progress->text();
            EXPECT_TRUE(w->Busy());
            EXPECT_TRUE(w->pnl_download->isVisible());
            EXPECT_FALSE(w->ToolBar1->isEnabled());
        }
        return call(m, items);
    };
    const QString downloadText = w->lbl_download->text();
    select({tidAt(0), tidAt(2)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);

    EXPECT_EQ(progress, (QStringList{QStringLiteral("发货 1 / 2"), QStringLiteral("发货 2 / 2")}));
    ASSERT_EQ(dialogs().texts().size(), 1);
    EXPECT_TRUE(dialogs().texts()[0].contains(tidAt(0) + QStringLiteral(" 发货成功!")));
    EXPECT_TRUE(dialogs().texts()[0].contains(tidAt(2) + QStringLiteral(" 发货成功!")));
    // The waiting tab no longer lists them; the panel and the window are back.
    EXPECT_EQ(listed(), QStringList{tidAt(1)});
    EXPECT_FALSE(w->Busy());
    EXPECT_FALSE(w->pnl_download->isVisible());
    EXPECT_EQ(w->lbl_download->text(), downloadText);
    int sends = 0;
    for (const auto &r : shop.server.requests())
        sends += r.value("method", "") == "taobao.logistics.offline.send";
    EXPECT_EQ(sends, 2);
}

// 取消 during a send: that send is answered and kept, the run stops before the next order.
TEST_P(ShipWindow, CancelStopsBeforeTheNextOrder)
{
    Shop shop(WriteShop(dir, trades(3, sfNumber)));
    open(shop);
    auto call = w->topCall;
    int sends = 0;
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send") && ++sends == 1)
            QTest::mouseClick(w->btn_cancelDownload, Qt::LeftButton);
        return call(m, items);
    };
    select({tidAt(0), tidAt(1), tidAt(2)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);

    EXPECT_EQ(sends, 1);
    ASSERT_EQ(dialogs().texts().size(), 1);
    const QString summary = dialogs().texts()[0];
    EXPECT_TRUE(summary.startsWith(QStringLiteral("已取消，其余订单未发货"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(tidAt(0) + QStringLiteral(" 发货成功!"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(tidAt(1) + QStringLiteral(" 未发货"))) << summary.toStdString();
    EXPECT_EQ(listed(), (QStringList{tidAt(1), tidAt(2)}));
    EXPECT_FALSE(w->Busy());

    // The next shipment is a run of its own: the cancel does not follow it.
    dialogs().clear();
    select({tidAt(1)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(listed(), QStringList{tidAt(2)});
}

TEST_P(ShipWindow, ALostConnectionEndsTheRunWithAnErrorNamingEveryOrder)
{
    Shop shop(WriteShop(dir, trades(3, sfNumber)));
    open(shop);
    auto call = w->topCall;
    int sends = 0;
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send") && ++sends == 2)
            throw net::HttpError(QStringLiteral("https://127.0.0.1/router/rest: connection reset"), net::HttpError::Kind::Transport);
        return call(m, items);
    };
    select({tidAt(0), tidAt(1), tidAt(2)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);

    const auto &seen = dialogs().seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(seen[0].text, QStringLiteral("发货中止,网络错误:https://127.0.0.1/router/rest: connection reset\n\r订单号:") + tidAt(0)
                                + QStringLiteral(" 发货成功!\n\r订单号:") + tidAt(1)
                                + QStringLiteral(" 发货结果未知,再次发货时先向淘宝核对状态\n\r订单号:") + tidAt(2)
                                + QStringLiteral(" 未发货\n\r"));
    // The first stays sent; the window is usable again and lists what is left.
    EXPECT_EQ(listed(), (QStringList{tidAt(1), tidAt(2)}));
    EXPECT_FALSE(w->Busy());
    EXPECT_FALSE(w->pnl_download->isVisible());
    EXPECT_TRUE(w->ToolBar1->isEnabled());
}

TEST_P(ShipWindow, AnOrderWithoutANumberStopsTheSelectionBeforeTaobao)
{
    Shop shop(WriteShop(dir, trades(2, [](int i) { return i == 1 ? QString() : sfNumber(i); })));
    open(shop);
    select({tidAt(0), tidAt(1)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("订单号:") + tidAt(1) + QStringLiteral(" 快递单号未填写,发货失败!")});
    EXPECT_TRUE(shop.server.requests().empty());
    EXPECT_EQ(listed().size(), 2);
}

TEST_P(ShipWindow, DeletesTheSelectionAfterTheQuestion)
{
    Shop shop(WriteShop(dir, trades(3, sfNumber)));
    open(shop);
    select({tidAt(0), tidAt(1)});
    dialogs().expectQuestion(true);
    QTest::mouseClick(w->btn_DelOrder, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("您确定删除选中的 2 个订单吗?\n\r订单号:") + tidAt(0) + QStringLiteral(", ") + tidAt(1)});
    EXPECT_EQ(listed(), QStringList{tidAt(2)});
}

// After 淘宝发货 and 删除订单 the list keeps the rows the user picked where they are still
// listed and picks no other: a second 删除订单 cannot hit a row nobody chose.
TEST_P(ShipWindow, TheSelectionAfterAnActionIsTheUsersOrNone)
{
    Shop shop(WriteShop(dir, trades(7, sfNumber)));
    open(shop);
    ASSERT_EQ(listed().size(), 7);

    // Shipped and gone: nothing is selected after.
    pick({tidAt(4), tidAt(1)});
    ASSERT_EQ(selectedTids(), (QStringList{tidAt(1), tidAt(4)}));
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);
    ASSERT_EQ(rowOf(tidAt(1)), -1);
    EXPECT_TRUE(selectedTids().isEmpty()) << selectedTids().join(u',').toStdString();

    // Stopped after the first order: the one still waiting stays selected, alone.
    auto call = w->topCall;
    w->topCall = [&](const QString &m, const QStringList &items) {
        if (m == QStringLiteral("taobao.logistics.offline.send"))
            QTest::mouseClick(w->btn_cancelDownload, Qt::LeftButton);
        return call(m, items);
    };
    dialogs().clear();
    pick({tidAt(5), tidAt(0)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);
    ASSERT_EQ(rowOf(tidAt(0)), -1);
    EXPECT_EQ(selectedTids(), QStringList{tidAt(5)});

    // Deleted: the question names them, nothing is selected after, and a second 删除订单 asks
    // for a selection.
    dialogs().clear();
    pick({tidAt(6), tidAt(2), tidAt(3)});
    dialogs().expectQuestion(true);
    QTest::mouseClick(w->btn_DelOrder, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("您确定删除选中的 3 个订单吗?\n\r订单号:") + tidAt(2) + QStringLiteral(", ")
                                             + tidAt(3) + QStringLiteral(", ") + tidAt(6)});
    EXPECT_EQ(listed(), QStringList{tidAt(5)});
    EXPECT_TRUE(selectedTids().isEmpty()) << selectedTids().join(u',').toStdString();
    dialogs().clear();
    QTest::mouseClick(w->btn_DelOrder, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("请选择记录!")});
    EXPECT_EQ(listed(), QStringList{tidAt(5)});
    EXPECT_TRUE(dialogs().unexpected().isEmpty()) << dialogs().unexpected().join(u'|').toStdString();
}

// Answers like the scripted dialogs, after letting another desk act while the question is open.
class DeskActsDuringTheQuestion : public ui::ScriptedDialogs {
public:
    std::function<void()> act;
    bool question(const QString &text, const QString &title) override
    {
        if (act)
            act();
        return ScriptedDialogs::question(text, title);
    }
};

TEST_P(ShipWindow, AnExpressRecordMadeWhileTheQuestionIsOpenKeepsTheTrade)
{
    Shop shop(WriteShop(dir, trades(3, sfNumber)));
    open(shop);
    select({tidAt(0), tidAt(1)});
    // A second desk prints the first trade's waybill while this one is asked.
    db::TUniConnection other;
    other.Open(m_db->params);
    auto asked = std::make_shared<DeskActsDuringTheQuestion>();
    asked->act = [&] {
        other.ExecDirect(QStringLiteral("insert into t_express(FFromType,FFromNo) values(2,") + db::QuotedStr(tidAt(0)) + u')');
    };
    asked->expectQuestion(true);
    const auto previous = ui::installDialogs(asked);
    QTest::mouseClick(w->btn_DelOrder, Qt::LeftButton);
    ui::installDialogs(previous);
    EXPECT_EQ(asked->texts(), (QStringList{QStringLiteral("您确定删除选中的 2 个订单吗?\n\r订单号:") + tidAt(0) + QStringLiteral(", ") + tidAt(1),
                                           QStringLiteral("订单号:") + tidAt(0) + QStringLiteral("已生成快递单,请先删除快递单!\n\r")}));
    EXPECT_EQ(listed(), (QStringList{tidAt(0), tidAt(1), tidAt(2)}));
}

TEST_P(ShipWindow, AnEmptyAddressBookGetsTheHostsCompanyAddress)
{
    // The stand-in's seller has no address yet; the shop's address is in the host's company
    // record, its province, city and district in the area table.
    const QString file = WriteShop(dir, trades(1, sfNumber));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        Json data = Json::parse(f.readAll().toStdString());
        f.close();
        data["sellers"][0]["addresses"] = Json::array();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(data.dump()));
    }
    exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values(9100001,'T1','浙江省',0),"
                        "(9100002,'T2','杭州市',9100001),(9100003,'T3','西湖区',9100002)"));
    exec(QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone,FProvinceID,FCityID,FDistrictID) "
                        "values(2,'杭州博士软件有限公司','文三路 478 号华星时代广场 A 座','310012','王建国','0571-88123456',"
                        "'13905712345',9100001,9100002,9100003)"));
    Shop shop(file);
    open(shop);
    select({tidAt(0)});
    QTest::mouseClick(w->btn_SendGood, Qt::LeftButton);

    std::vector<nlohmann::json> added, sent;
    for (const auto &r : shop.server.requests()) {
        if (r.value("method", "") == "taobao.logistics.address.add")
            added.push_back(r["params"]);
        if (r.value("method", "") == "taobao.logistics.offline.send")
            sent.push_back(r["params"]);
    }
    ASSERT_EQ(added.size(), 1u);
    const std::pair<const char *, const char *> expected[] = {
        {"contact_name", "王建国"}, {"province", "浙江省"},  {"city", "杭州市"},          {"country", "西湖区"},
        {"addr", "文三路 478 号华星时代广场 A 座"}, {"zip_code", "310012"}, {"phone", "0571-88123456"},
        {"mobile_phone", "13905712345"}, {"get_def", "true"},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(added[0].value(key, ""), value) << key;
    // The run that added the address names no contact: Taobao takes the new default.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("sender_id", "?"), "");
    EXPECT_EQ(sent[0].value("cancel_id", "?"), "");
    EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("订单号:") + tidAt(0) + QStringLiteral(" 发货成功!\n\r")});
}

TEST_P(ShipWindow, AMergedOrderIsDeletedWithItsParcel)
{
    // The second and third trades went in one parcel whose key trade is the second.
    Shop shop(WriteShop(dir, trades(3, sfNumber)));
    exec(QStringLiteral("update t_taoorderform set FIsMoreSend=1,FExpress_BillNo=") + db::QuotedStr(tidAt(1))
         + QStringLiteral(" where tid in(") + db::QuotedStr(tidAt(1)) + u',' + db::QuotedStr(tidAt(2)) + u')');
    open(shop);
    select({tidAt(2)});
    dialogs().expectQuestion(true);
    QTest::mouseClick(w->btn_DelOrder, Qt::LeftButton);
    EXPECT_EQ(dialogs().texts(),
              QStringList{QStringLiteral("选中记录含有合并出货，出库单号相同的订单将被一起删除\n\r您确定删除选中的 2 个订单吗?\n\r订单号:")
                          + tidAt(2) + QStringLiteral(", ") + tidAt(1)});
    EXPECT_EQ(listed(), QStringList{tidAt(0)});
}

TEST_P(ShipWindow, TheReceiverPanelIsEditedSavedAndLeftByScrolling)
{
    Shop shop(WriteShop(dir, trades(2, sfNumber)));
    open(shop);
    moveTo(tidAt(0));
    QTest::mouseClick(w->Btn_ExpEdit, Qt::LeftButton);
    EXPECT_EQ(w->Btn_ExpEdit->text(), QStringLiteral("保存"));
    EXPECT_FALSE(w->edt_receiver_name->isReadOnly());
    EXPECT_FALSE(w->edt_FExpress_Note->isReadOnly());
    w->edt_receiver_name->setText(QStringLiteral("O'Neil 🎁"));
    w->edt_FExpress_Note->setPlainText(QStringLiteral("放门卫'处 😀"));
    QTest::mouseClick(w->Btn_ExpEdit, Qt::LeftButton);
    EXPECT_EQ(w->Btn_ExpEdit->text(), QStringLiteral("修改"));
    EXPECT_TRUE(w->edt_receiver_name->isReadOnly());
    // Shown after the refresh as stored.
    EXPECT_EQ(w->edt_receiver_name->text(), QStringLiteral("O'Neil 🎁"));
    EXPECT_EQ(w->edt_FExpress_Note->toPlainText(), QStringLiteral("放门卫'处 😀"));

    // Moving on while editing leaves the edit unsaved and the next trade read-only.
    QTest::mouseClick(w->Btn_ExpEdit, Qt::LeftButton);
    w->edt_receiver_name->setText(QStringLiteral("不保存"));
    moveTo(tidAt(1));
    EXPECT_EQ(w->Btn_ExpEdit->text(), QStringLiteral("修改"));
    EXPECT_TRUE(w->edt_receiver_name->isReadOnly());
    EXPECT_EQ(w->edt_receiver_name->text(), QStringLiteral("收货人1"));
    moveTo(tidAt(0));
    EXPECT_EQ(w->edt_receiver_name->text(), QStringLiteral("O'Neil 🎁"));
    EXPECT_TRUE(dialogs().texts().isEmpty());
}

TEST_P(ShipWindow, AMergedOrderIsNotEditedInThePanel)
{
    Shop shop(WriteShop(dir, trades(2, sfNumber)));
    exec(QStringLiteral("update t_taoorderform set FIsMoreSend=1,FExpress_BillNo=") + db::QuotedStr(tidAt(0)));
    exec(QStringLiteral("insert into t_express(FID,FFromType,FFromNo) values(1,2,") + db::QuotedStr(tidAt(0)) + u')');
    open(shop);
    moveTo(tidAt(1));
    // Whether or not the user goes to the express record, the panel stays read-only.
    for (const bool answer : {false, true}) {
        dialogs().clear();
        dialogs().expectQuestion(answer);
        QTest::mouseClick(w->Btn_ExpEdit, Qt::LeftButton);
        EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("该订单是合并发货,只能在快递单修改\n\r是否链接到快递单?")});
        EXPECT_EQ(w->Btn_ExpEdit->text(), QStringLiteral("修改"));
        EXPECT_TRUE(w->edt_receiver_name->isReadOnly());
    }
}

INSTANTIATE_TEST_SUITE_P(Db, ShipWindow, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
