// The workbench's 电子面单 and 扫描发货 actions pressed on its toolbar with the mouse: the company
// profile checked first (the host asked for its editor), the rows picked with Ctrl and Shift handed
// to the waybill window in grid order, the scan window opened for the host's operator and marking
// what is typed into it, nothing opened while nobody logs in, and the list read again after.

#include "EWaybillTestSupport.h"
#include "../ui/InputEvents.h"

#include "platform/host/HostWindows.h"
#include "platform/ui/GridBinder.h"
#include "taobao/cvTaobaoFun.h"
#include "workbench/cvFBaseForm_EWaybill.h"
#include "workbench/cvFBaseForm_ScanShip.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "tests/support/HostWindow.h"

namespace {

using namespace testing_ewaybill;

using testing_support::HostWindow;

const QString kCompanyQuestion = QStringLiteral("公司信息中的名称或联系人,联系电话,地址填写不完整，不能打印!\n\r是否编辑公司信息?");

// The workbench on its 待发货 tab over orders 0..4 (order 0 the newest, at the top), logged in
// to the stand-in shop, its host window recording requests.
class WorkbenchActions : public EWaybillFixture {
protected:
    void SetUp() override
    {
        EWaybillFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        exec(QStringLiteral("delete from t_comCompany"));
        Json trades = Json::array();
        for (int i = 0; i < 5; ++i) {
            addOrder(i);
            exec(QStringLiteral("update t_taoorderform set created='2026-12-%1 10:00:00' where tid=").arg(20 - i) + db::QuotedStr(TidAt(i)));
            trades.push_back(MakeTrade(kTidBase + i, i, "2026-12-10 10:00:00"));
        }
        shop = std::make_unique<Shop>(WriteShop(dir, trades));
        GIsLogin = true;
        GTaoNick = QString::fromUtf8(kSeller);
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->FMainHandle = std::uint32_t(hostWindow.handle);
        w->topCall = [this](const QString &m, const QStringList &items) { return shop->call(m, items); };
        w->loginRunner = [this](TFBaseForm_TaobaoList &) { ++logins; };   // the user gives up
        w->resize(1280, 800);
        w->show();
        w->rzpg_top->setCurrentIndex(1);
        ASSERT_EQ(w->grdOrder->model()->rowCount(), 5);
        ASSERT_EQ(cell(0, "R1_tid"), TidAt(0));
    }
    void TearDown() override
    {
        w.reset();
        GIsLogin = false;
        GTaoNick.clear();
        EWaybillFixture::TearDown();
    }
    void completeCompany()
    {
        exec(QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone) values("
                            "1,'博士软件旗舰店','杭州市文三路478号','310012','王建国','0571-88123456','13905712345')"));
    }
    QAction *action(const char *name)
    {
        for (QAction *a : w->ToolBar1->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }
    // A click on the action's button in the toolbar.
    void press(const char *name)
    {
        QAction *action = this->action(name);
        ASSERT_TRUE(action) << name;
        auto *button = qobject_cast<QToolButton *>(w->ToolBar1->widgetForAction(action));
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << action->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    QString cell(int row, const char *column) { return ui::CellByName(w->grdOrder, row, QString::fromLatin1(column)).toString(); }
    int rowOf(const QString &tid)
    {
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            if (cell(r, "R1_tid") == tid)
                return r;
        return -1;
    }
    QStringList unexpected() { return dialogs().unexpected(); }

    HostWindow hostWindow;
    std::unique_ptr<Shop> shop;
    std::unique_ptr<TFBaseForm_TaobaoList> w;
    int logins = 0;
};

// With the profile missing or short of a telephone, 电子面单 says so and stops; Yes asks the host
// for the company editor. No window opens either way.
TEST_P(WorkbenchActions, EWaybillChecksTheCompanyProfileFirst)
{
    const struct {
        const char *what;
        QString profile;
        bool edit;
        QStringList requests;
    } cases[] = {
        {"no profile, Yes", QString(), true, {QStringLiteral("2010 10")}},
        {"no telephone, Yes",
         QStringLiteral("insert into t_comCompany(FID,FName,FAddress,FPostCode,FContactMan,FTel,FPhone) values("
                        "1,'博士软件旗舰店','杭州市文三路478号','310012','王建国','','')"),
         true,
         {QStringLiteral("2010 10")}},
        {"no profile, No", QString(), false, {}},
    };
    testing_input::ClickRow(w->grdOrder, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("delete from t_comCompany"));
        if (!c.profile.isEmpty())
            exec(c.profile);
        dialogs().clear();
        hostWindow.requests.clear();
        dialogs().expectQuestion(c.edit);
        press("act_EWaybill");
        EXPECT_EQ(dialogs().texts().join(u'|').toStdString(), kCompanyQuestion.toStdString());
        EXPECT_EQ(hostWindow.requests.join(u'|').toStdString(), c.requests.join(u'|').toStdString());
        EXPECT_TRUE(dialogs().allAnswersUsed());
        EXPECT_TRUE(unexpected().isEmpty()) << unexpected().join(u'|').toStdString();
        EXPECT_FALSE(w->Busy());
    }
}

// Rows picked with the mouse go to the waybill window, those and only those, top to bottom,
// whichever way they were clicked; an order numbered while the window is open shows in the list
// once it closes.
TEST_P(WorkbenchActions, EWaybillTakesThePickedRowsInGridOrderAndRefreshesAfter)
{
    completeCompany();
    struct Click {
        int row;
        Qt::KeyboardModifiers modifiers;
    };
    const struct {
        const char *what;
        std::vector<Click> clicks;
        QList<int> rows;
    } cases[] = {
        {"Ctrl, the lower row first", {{3, Qt::NoModifier}, {0, Qt::ControlModifier}}, {0, 3}},
        {"Shift, bottom up", {{3, Qt::NoModifier}, {1, Qt::ShiftModifier}}, {1, 2, 3}},
        {"Shift, then Ctrl adds one and drops one", {{0, Qt::NoModifier}, {2, Qt::ShiftModifier}, {4, Qt::ControlModifier}, {1, Qt::ControlModifier}}, {0, 2, 4}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const Click &k : c.clicks)
            testing_input::ClickRow(w->grdOrder, k.row, k.modifiers);
        ASSERT_EQ(testing_input::SelectedRows(w->grdOrder), c.rows);
        QStringList picked;
        for (int r : c.rows)
            picked << cell(r, "R1_tid");
        const QString numbered = picked.last();
        const QString number = QStringLiteral("SF200000000000%1").arg(++n);
        ASSERT_NE(cell(rowOf(numbered), "R1_FExpress_No"), number);

        QStringList handed;
        QString label;
        int subscriptions = 0;
        dialogs().clear();
        dialogs().expectModal([&](QDialog &d) {
            auto &form = dynamic_cast<TFBaseForm_EWaybill &>(d);
            form.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            handed = form.Tids();
            label = form.lbl_orders->text();
            subscriptions = form.cb_subscription->count();
            // Another desk numbers one of them meanwhile.
            exec(QStringLiteral("update t_taoorderform set FExpress_Name='顺丰速运',FExpress_No=") + db::QuotedStr(number)
                 + QStringLiteral(" where tid=") + db::QuotedStr(numbered));
            QTest::mouseClick(form.btn_close, Qt::LeftButton);
            EXPECT_FALSE(form.isVisible());
            return form.result();
        });
        press("act_EWaybill");
        EXPECT_TRUE(dialogs().allAnswersUsed()) << "the window did not open";
        EXPECT_EQ(handed.join(u' ').toStdString(), picked.join(u' ').toStdString());
        EXPECT_TRUE(label.startsWith(QStringLiteral("已选 %1 个订单").arg(picked.size()))) << label.toStdString();
        EXPECT_GT(subscriptions, 0) << "the subscriptions come through the workbench's calls";
        EXPECT_EQ(cell(rowOf(numbered), "R1_FExpress_No").toStdString(), number.toStdString()) << "the list is read again after the window";
        EXPECT_TRUE(unexpected().isEmpty()) << unexpected().join(u'|').toStdString();
        EXPECT_FALSE(w->Busy());
    }
}

// The scan window is the host operator's (a name with a quote and an emoji): a number typed into
// it marks that parcel under the operator, F9 ships it through the workbench's calls, and the
// shipped order leaves the 待发货 list when the window closes.
TEST_P(WorkbenchActions, ScanShipMarksForTheOperatorAndTheListFollows)
{
    const QString number = QStringLiteral("SF1000000000002");
    exec(QStringLiteral("update t_taoorderform set FExpress_Name='顺丰速运',FExpress_No=") + db::QuotedStr(number)
         + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(2)));
    dm().UserName = QStringLiteral("李'包装😀");
    QString operatorLine, state, markedBy;
    dialogs().expectModal([&](QDialog &d) {
        auto &scan = dynamic_cast<TFBaseForm_ScanShip &>(d);
        scan.sound = [](TScanOutcome::Kind) {};
        scan.show();
        scan.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&scan));
        operatorLine = scan.lbl_operator->text();
        testing_input::TypeText(QApplication::focusWidget(), number);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        state = scan.FeedbackState();
        markedBy = value(QStringLiteral("select FOperator from t_parcelscan where tid=") + db::QuotedStr(TidAt(2)));
        dialogs().expectQuestion(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QTest::mouseClick(scan.btn_close, Qt::LeftButton);
        return scan.result();
    });
    press("act_ScanShip");
    EXPECT_TRUE(dialogs().allAnswersUsed()) << "the window did not open";
    EXPECT_TRUE(operatorLine.endsWith(QStringLiteral("操作员：李'包装😀"))) << operatorLine.toStdString();
    EXPECT_EQ(state, QStringLiteral("found"));
    EXPECT_EQ(markedBy, QStringLiteral("李'包装😀"));
    EXPECT_EQ(RequestsOf(*shop, "taobao.logistics.offline.send").size(), 1u);
    EXPECT_EQ(value(QStringLiteral("select FIsSendGood from t_taoorderform where tid=") + db::QuotedStr(TidAt(2))), QStringLiteral("1"));
    EXPECT_EQ(w->grdOrder->model()->rowCount(), 4) << "the list is read again after the window";
    EXPECT_EQ(rowOf(TidAt(2)), -1);
    EXPECT_TRUE(unexpected().isEmpty()) << unexpected().join(u'|').toStdString();
    EXPECT_FALSE(w->Busy());
}

// Nobody logged in: the login is offered, and given up the action opens nothing.
TEST_P(WorkbenchActions, NothingOpensWhileNotLoggedIn)
{
    completeCompany();
    testing_input::ClickRow(w->grdOrder, 0);
    GIsLogin = false;
    for (const char *action : {"act_ScanShip", "act_EWaybill"}) {
        SCOPED_TRACE(action);
        logins = 0;
        dialogs().clear();
        press(action);
        EXPECT_EQ(logins, 1);
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
        EXPECT_TRUE(unexpected().isEmpty()) << unexpected().join(u'|').toStdString();
        EXPECT_FALSE(w->Busy());
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Backends, WorkbenchActions, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
