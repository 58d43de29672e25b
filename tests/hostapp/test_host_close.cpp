// Closing the host's main window while the workbench downloads: it asks, stops the call on its
// way, and then the workbench and the window close.

#include "../orders/OrdersTestSupport.h"

#include "hostapp/HostMainWindow.h"
#include "hostapp/PluginLoader.h"
#include "platform/host/HostSettings.h"
#include "taobao/cvTaobaoLogin.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

// Like HostTest, but loading.gif is copied into the home before the plug-in loads, and dir holds
// the shop's files for the whole test.
class HostClose : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        ASSERT_TRUE(plugin.load(QStringLiteral(VUZIV_PLUGIN_FILE))) << plugin.error().toStdString();
        win = std::make_unique<hostapp::HostMainWindow>(dm(), plugin);
    }
    void TearDown() override
    {
        if (win)
            win->closeWorkbench();
        QApplication::processEvents();
        win.reset();
        plugin.release();
        HostFixture::TearDown();
    }
    hostapp::PluginLoader plugin;
    std::unique_ptr<hostapp::HostMainWindow> win;
    QTemporaryDir dir;
};

TEST_P(HostClose, ClosingDuringADownloadAsksStopsTheCallAndThenCloses)
{
    // The stand-in takes 20 s to answer: only a stop in flight ends the call sooner.
    Shop shop(WriteShop(dir, Json::array()), {QStringLiteral("--delay-ms"), QStringLiteral("20000")});
    // The workbench's connection settings point at the shop server and its CA before the workbench
    // is opened.
    host::TaobaoAppSettings &s = dm().Settings.taobao;
    s.restEndpoint = shop.server.restEndpoint();
    s.caBundle = SharedCA().caFile();
    // A remembered login: the workbench is logged in from its start.
    ASSERT_TRUE(SaveRememberedLogin(home(), QString::fromUtf8(kToken), QString()));

    win->show();
    win->openWorkbench();
    QWidget *bench = win->workArea()->findChild<QWidget *>(QStringLiteral("FBaseForm_TaobaoList"));
    ASSERT_NE(bench, nullptr);
    auto *bar = bench->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    auto *download = bench->findChild<QAction *>(QStringLiteral("act_OtherDownOrder"));
    ASSERT_TRUE(bar && download);

    // The first modal dialog that comes up is saved through its btnSave button; the question that
    // follows, the close confirmation, is answered yes.
    dialogs().expectModal([](QDialog &d) {
        d.show();
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
        return d.result();
    });
    dialogs().expectQuestion(true);
    // The window is closed 800 ms after the download click, while the slow call is in flight.
    QTimer::singleShot(800, win.get(), [this] { win->close(); });
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(bar->widgetForAction(download), Qt::LeftButton);
    // 15 s is well short of the 20 s answer, so the window can only close in time if the call was
    // stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !win->isVisible(); }, 15000));
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_FALSE(win->workbenchOpen());
    EXPECT_TRUE(dialogs().allAnswersUsed());
    // Exactly one question was asked: the one about cancelling the download and closing.
    EXPECT_EQ(dialogs().texts().filter(QStringLiteral("是否")), QStringList{QStringLiteral("正在下载淘宝订单，是否取消并关闭？")})
        << dialogs().texts().join(QLatin1Char('|')).toStdString();
}

// Each backend from Backends() runs this test once.
INSTANTIATE_TEST_SUITE_P(Host, HostClose, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
