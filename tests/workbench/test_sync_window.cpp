// The open workbench keeping its list fresh: the scheduled sync (the clock moved, never waited
// for), 立即同步, a failing turn said once in the status and tried again, an expired
// authorisation asking for the login once, the marks of refunded, closed and re-addressed
// trades, and cron's sync and the window's at once.

#include "../orders/OrdersTestSupport.h"
#include "../ui/InputEvents.h"

#include "platform/host/HostSettings.h"
#include "platform/ui/Clock.h"
#include "platform/ui/GridBinder.h"
#include "orders/TradeSync.h"
#include "taobao/cvTaobaoLogin.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace testing_orders;

const QString kIncrement = QStringLiteral("taobao.trades.sold.increment.get");
QString at(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString tidOf(int i) { return QString::number(kTidBase + i); }

class SyncWindow : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        GIsLogin = true;
        GTopSession = QString::fromUtf8(kToken);
        GTaoNick = QString::fromUtf8(kSeller);
    }
    void TearDown() override
    {
        w.reset();
        ui::SetFixedNow(QDateTime());
        GIsLogin = false;
        GTopSession.clear();
        HostFixture::TearDown();
    }
    // Six waiting trades at the stand-in, stored here with the seller's sync point set.
    void startShop(const QStringList &options = {})
    {
        const QDateTime now = QDateTime::currentDateTime();
        Json list = Json::array();
        for (int i = 0; i < 6; ++i)
            list.push_back(MakeTrade(kTidBase + i, i, at(now.addSecs(-3600 * (i + 2))).toStdString()));
        shop = std::make_unique<Shop>(WriteShop(dir, list), options);
        net::HttpOptions o;
        o.caBundle = SharedCA().caFile();
        changes = std::make_unique<net::THttpClient>(o);
        const TSyncResult first = SyncTrades(conn(), isSQLite(), [this](const QString &m, const QStringList &items) { return shop->call(m, items); },
                                             QString::fromUtf8(kSeller), 2000);
        ASSERT_EQ(first.stored, 6);
    }
    void change(int trade, const QString &kind, net::FormFields more = {})
    {
        more << qMakePair(QStringLiteral("tid"), tidOf(trade)) << qMakePair(QStringLiteral("kind"), kind);
        changes->Post(shop->server.baseUrl() + QStringLiteral("/change"), more);
    }
    // The window on the list of every trade, its clock fixed now; Taobao through `transport`
    // (the stand-in when none).
    void open(std::function<TTopAnswer(const QString &, const QStringList &)> transport = {})
    {
        m_now = QDateTime::currentDateTime();
        ui::SetFixedNow(m_now);
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->topCall = transport ? transport : [this](const QString &m, const QStringList &items) { return shop->call(m, items); };
        w->resize(1280, 800);
        w->show();
        QApplication::processEvents();
        ASSERT_NE(w->syncTimer, nullptr);
        w->syncTimer->setInterval(20);
        QTest::mouseClick(w->rzpg_top, Qt::LeftButton, {}, w->rzpg_top->tabRect(0).center());   // 所有订单
    }
    void advance(int secs)
    {
        m_now = m_now.addSecs(secs);
        ui::SetFixedNow(m_now);
    }
    // Waits for the turn after the ones counted so far to end.
    bool turnEnds(int before, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return w->syncSchedule().Turns() > before && !w->SyncRunning(); }, ms);
    }
    // A scheduled turn: the clock moved past the interval, the turn run and ended.
    bool scheduledTurn()
    {
        const int before = w->syncSchedule().Turns();
        advance(5 * 60 + 1);
        return turnEnds(before);
    }
    int rowOf(const QString &tid)
    {
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            if (ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString() == tid)
                return r;
        return -1;
    }
    QString markOf(int trade) { return ui::CellByName(w->grdOrder, rowOf(tidOf(trade)), QStringLiteral("R1_FMark")).toString(); }
    QStringList selectedTids()
    {
        QStringList out;
        for (int r : testing_input::SelectedRows(w->grdOrder))
            out << ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString();
        out.sort();
        return out;
    }
    QString currentTid() { return ui::CellByName(w->grdOrder, w->grdOrder->currentIndex().row(), QStringLiteral("R1_tid")).toString(); }
    // The colour the grid paints in the middle of a row's tid cell.
    QColor rowColour(int trade)
    {
        const QModelIndex i = w->grdOrder->model()->index(rowOf(tidOf(trade)), ui::ColumnByName(w->grdOrder, QStringLiteral("R1_tid")));
        const QRect r = w->grdOrder->visualRect(i);
        return w->grdOrder->viewport()->grab().toImage().pixelColor(r.right() - 3, r.center().y());
    }
    int incrementCalls()
    {
        int n = 0;
        for (const auto &r : shop->server.requests())
            n += r.value("method", "") == kIncrement.toStdString();
        return n;
    }

    std::unique_ptr<Shop> shop;
    std::unique_ptr<net::THttpClient> changes;
    std::unique_ptr<TFBaseForm_TaobaoList> w;
    QDateTime m_now;
    QTemporaryDir dir;
};

// Changes made at Taobao reach the open list after one scheduled turn, marked in text and colour,
// with the user's selection and current trade kept.
TEST_P(SyncWindow, AChangeAtTaobaoShowsAfterOneTurnMarkedAndTheSelectionStays)
{
    startShop();
    open();
    ASSERT_EQ(w->grdOrder->model()->rowCount(), 6);
    EXPECT_EQ(w->lbl_sync->text(), QStringLiteral("每5分钟自动同步"));
    testing_input::ClickRow(w->grdOrder, rowOf(tidOf(1)));
    testing_input::ClickRow(w->grdOrder, rowOf(tidOf(4)), Qt::ControlModifier);
    const QStringList selected = selectedTids();
    ASSERT_EQ(selected, (QStringList{tidOf(1), tidOf(4)}));
    const QColor plain = rowColour(5);

    change(1, QStringLiteral("refund_asked"));
    change(2, QStringLiteral("close"));
    change(3, QStringLiteral("address"), {{QStringLiteral("receiver_address"), QStringLiteral("新地址 +%&=#;'\" 路 😀 1号")}});
    change(5, QStringLiteral("refund_agreed"));
    // Four minutes on, nothing is due yet.
    advance(4 * 60);
    QTest::qWait(200);
    EXPECT_EQ(w->syncSchedule().Turns(), 0);
    EXPECT_EQ(incrementCalls(), 0);

    ASSERT_TRUE(scheduledTurn());
    EXPECT_EQ(incrementCalls(), 1);
    EXPECT_TRUE(w->lbl_sync->text().startsWith(QStringLiteral("上次同步 "))) << w->lbl_sync->text().toStdString();
    EXPECT_TRUE(w->lbl_sync->text().contains(QStringLiteral("同步订单4条"))) << w->lbl_sync->text().toStdString();
    const struct {
        int trade;
        const char *mark;
    } marks[] = {{0, ""}, {1, "退款中"}, {2, "已关闭"}, {3, "地址已改"}, {4, ""}, {5, "已关闭"}};
    for (const auto &m : marks)
        EXPECT_EQ(markOf(m.trade), QString::fromUtf8(m.mark)) << m.trade;
    EXPECT_EQ(rowColour(2), TradeMarkColour(QStringLiteral("已关闭")));
    EXPECT_EQ(rowColour(3), TradeMarkColour(QStringLiteral("地址已改")));
    EXPECT_NE(TradeMarkColour(QStringLiteral("已关闭")), plain);
    EXPECT_EQ(selectedTids(), selected);
    EXPECT_EQ(currentTid(), tidOf(4));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
}

// 立即同步 runs a turn at once; a failing turn is said once in the status (no message box) and
// the next scheduled turn tries again; while a turn runs, neither the button nor the schedule
// starts a second.
TEST_P(SyncWindow, SyncNowAFailureSaidOnceAndRetriedOneTurnAtATime)
{
    startShop();
    std::atomic<int> calls{0}, inFlight{0}, most{0};
    std::atomic<bool> fail{true}, hold{false};
    open([&](const QString &m, const QStringList &items) {
        if (m != kIncrement)
            return shop->call(m, items);
        const int now = ++inFlight;
        most = std::max(most.load(), now);
        ++calls;
        while (hold)
            QThread::msleep(5);
        --inFlight;
        if (fail)
            return answerOf(
                R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isp.unavailable","sub_msg":"服务暂时不可用"}})");
        return shop->call(m, items);
    });
    change(1, QStringLiteral("refund_asked"));
    advance(5);   // the change is before the end of the turn's window

    int before = w->syncSchedule().Turns();
    QTest::mouseClick(w->btn_syncNow, Qt::LeftButton);
    ASSERT_TRUE(turnEnds(before));
    EXPECT_EQ(calls, 1);
    const QString failed = w->lbl_sync->text();
    EXPECT_TRUE(failed.contains(QStringLiteral("同步失败")) && failed.contains(QStringLiteral("服务暂时不可用"))
                && failed.contains(QStringLiteral("下次同步时重试")))
        << failed.toStdString();
    EXPECT_EQ(markOf(1), QString());
    // The status only: no message box, at this turn or the next failing one.
    fail = true;
    ASSERT_TRUE(scheduledTurn());
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();

    // The next turn tries again and stores the change; the button and the schedule wait for it.
    fail = false;
    hold = true;
    before = w->syncSchedule().Turns();
    advance(5 * 60 + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 3; }, 10000));
    EXPECT_TRUE(w->SyncRunning());
    EXPECT_EQ(w->lbl_sync->text(), QStringLiteral("正在同步淘宝订单……"));
    QTest::mouseClick(w->btn_syncNow, Qt::LeftButton);
    QTest::mouseClick(w->btn_syncNow, Qt::LeftButton);
    advance(5 * 60 + 1);
    QTest::qWait(200);
    hold = false;
    ASSERT_TRUE(turnEnds(before));
    QTest::qWait(200);
    EXPECT_EQ(w->syncSchedule().Turns(), before + 1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(w->lbl_sync->text().contains(QStringLiteral("同步订单1条"))) << w->lbl_sync->text().toStdString();
    EXPECT_EQ(markOf(1), QStringLiteral("退款中"));
}

// Taobao refusing the token: the login window once, not at every turn; the remembered token
// stays for the command line until a new login replaces it.
TEST_P(SyncWindow, AnExpiredTokenShowsTheLoginOnce)
{
    startShop();
    ASSERT_TRUE(SaveRememberedLogin(home(), QString::fromUtf8(kToken), QStringLiteral("9")));
    int logins = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> expired{true};
    open([&](const QString &m, const QStringList &items) {
        ++calls;
        if (!expired)
            return shop->call(m, items);
        return answerOf(R"({"error_response":{"code":27,"msg":"Invalid session","sub_msg":"SessionKey非法或已过期"}})");
    });
    w->loginRunner = [&](TFBaseForm_TaobaoList &) { ++logins; };   // closed without a login
    ASSERT_TRUE(scheduledTurn());
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(GIsLogin);
    EXPECT_TRUE(w->lbl_sync->text().contains(QStringLiteral("淘宝授权已过期"))) << w->lbl_sync->text().toStdString();
    for (int i = 0; i < 3; ++i) {
        advance(5 * 60 + 1);
        QTest::qWait(100);
    }
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(LoadRememberedToken(home()), QString::fromUtf8(kToken));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();

    // 立即同步 asks for the login (the user's own step); one that works lets the turn run.
    w->loginRunner = [&](TFBaseForm_TaobaoList &) {
        ++logins;
        GIsLogin = true;
        expired = false;
    };
    const int before = w->syncSchedule().Turns();
    QTest::mouseClick(w->btn_syncNow, Qt::LeftButton);
    ASSERT_TRUE(turnEnds(before));
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(w->lbl_sync->text().startsWith(QStringLiteral("上次同步 "))) << w->lbl_sync->text().toStdString();
}

// Cron's sync (`download --changes`, a second process) and the window's at once, both ways:
// whichever holds the seller's sync runs, the other is told; and the open list shows what cron
// stored once the cheap look at the stored trades sees it.
TEST_P(SyncWindow, CronAndTheWindowAtOnceOneRunsTheOtherIsTold)
{
    startShop({QStringLiteral("--delay-ms"), QStringLiteral("1500")});
    QTemporaryDir cronHome;
    {
        host::HostSettings s;
        if (isSQLite()) {
            s.database.sqliteFile = m_db->params.database;
        } else {
            s.database.kind = QStringLiteral("MariaDB");
            s.database.host = m_db->params.host;
            s.database.port = m_db->params.port;
            s.database.name = m_db->params.database;
            s.database.user = m_db->params.user;
            s.database.password = m_db->params.password;
        }
        ASSERT_TRUE(s.save(cronHome.filePath(QStringLiteral("corv.ini"))));
        QFile token(cronHome.filePath(QStringLiteral("token")));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write(kToken);
    }
    const QStringList args = {QStringLiteral("--home"), cronHome.path(), QStringLiteral("download"), QStringLiteral("--changes"),
                              QStringLiteral("--token-file"), cronHome.filePath(QStringLiteral("token")), QStringLiteral("--rest-endpoint"),
                              shop->server.restEndpoint(), QStringLiteral("--ca-bundle"), SharedCA().caFile()};
    std::atomic<bool> hold{false}, holding{false};
    open([&](const QString &m, const QStringList &items) {
        if (m == kIncrement && hold) {
            holding = true;
            while (hold)
                QThread::msleep(5);
        }
        return shop->call(m, items);
    });
    QElapsedTimer clock;
    clock.start();

    // Cron first: it holds the seller's sync while its calls are slow; the window's turn, started
    // then, is skipped and says so.
    change(1, QStringLiteral("refund_asked"));
    QThread::msleep(1100);   // cron reads up to the second before it starts
    QProcess cron;
    QString cronErr;
    cron.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), args);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            cronErr += QString::fromUtf8(cron.readAllStandardError());
            return cronErr.contains(QStringLiteral("正在同步淘宝订单的变化")) || cron.state() == QProcess::NotRunning;
        },
        60000));
    const qint64 cronSyncing = clock.elapsed();
    int before = w->syncSchedule().Turns();
    QTest::mouseClick(w->btn_syncNow, Qt::LeftButton);
    ASSERT_TRUE(turnEnds(before));
    const qint64 windowTold = clock.elapsed();
    ASSERT_TRUE(cron.waitForFinished(60000));
    const qint64 cronEnded = clock.elapsed();
    cronErr += QString::fromUtf8(cron.readAllStandardError());
    const QString cronOut = QString::fromUtf8(cron.readAllStandardOutput());
    EXPECT_EQ(cron.exitCode(), 0) << cronErr.toStdString();
    EXPECT_TRUE(cronOut.startsWith(QStringLiteral("同步订单1条"))) << cronOut.toStdString() << cronErr.toStdString();
    EXPECT_TRUE(w->lbl_sync->text().contains(QStringLiteral("另一处正在同步这个卖家的订单,本次同步已跳过")))
        << w->lbl_sync->text().toStdString();
    EXPECT_LT(cronSyncing, windowTold);
    EXPECT_LT(windowTold, cronEnded);   // told while cron was still at work
    // What cron stored shows in the open list at the next look at the stored trades.
    advance(TFBaseForm_TaobaoList::kStampCheckSecs + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return markOf(1) == QStringLiteral("退款中"); }, 5000));

    // Then the window first: its turn holds the seller's sync; cron, started meanwhile, waits its
    // moment and is told, and the window's turn ends after it.
    change(2, QStringLiteral("close"));
    hold = true;
    before = w->syncSchedule().Turns();
    advance(5 * 60 + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(holding); }, 30000));
    QProcess second;
    second.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), args);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_TRUE(w->SyncRunning());
    hold = false;
    ASSERT_TRUE(turnEnds(before));
    const QString secondErr = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 0) << secondErr.toStdString();
    EXPECT_TRUE(secondErr.contains(QStringLiteral("另一处正在同步这个卖家的订单,本次同步已跳过"))) << secondErr.toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(w->lbl_sync->text().contains(QStringLiteral("同步订单1条"))) << w->lbl_sync->text().toStdString();
    EXPECT_EQ(markOf(2), QStringLiteral("已关闭"));
}

INSTANTIATE_TEST_SUITE_P(Db, SyncWindow, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
