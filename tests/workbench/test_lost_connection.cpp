// A workbench left open while the database server dropped its connection (killed from another
// session, closed for being idle, the server gone and back): 查询 shows the trades, a waybill
// number is saved once and a sync stores the changes, all on a connection opened again; while the
// server cannot be reached, 查询 says so and keeps the orders it shows. On SQLite the same walk
// runs with nothing to drop.

#include "tests/support/TestDb.h"
#include "../orders/OrdersTestSupport.h"
#include "../ui/InputEvents.h"

#include "platform/ui/GridBinder.h"
#include "orders/TradeSync.h"
#include "workbench/cvFBaseForm_TaobaoList.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace testing_input;
using namespace testing_orders;

// A TCP relay between the desk and the database server. Cut, it closes every connection and
// refuses new ones, as a server that stopped; mended, it listens on the same port again, as the
// server back after its restart. The shared test server itself stays up for the other tests.
class Relay {
public:
    explicit Relay(int target) : m_target(target) { mend(); }
    ~Relay() { cut(); }
    int port() const { return m_port; }

    void cut()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        ::close(m_listener);
    }

    void mend()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_port));
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listener, 16) != 0)
            throw std::runtime_error("the relay cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }

private:
    int connectTarget() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(m_target));
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }

    static bool pass(int from, int to)
    {
        char buf[16384];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buf + done, size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }

    void run()
    {
        std::vector<std::pair<int, int>> pairs;   // desk side, server side
        while (!m_stop) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const auto &p : pairs) {
                fds.push_back({p.first, POLLIN, 0});
                fds.push_back({p.second, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                break;
            std::vector<std::pair<int, int>> alive;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const auto &p = pairs[i];
                const short fromDesk = fds[2 + 2 * i].revents, fromServer = fds[3 + 2 * i].revents;
                const bool ok = (!fromDesk || pass(p.first, p.second)) && (!fromServer || pass(p.second, p.first));
                if (ok) {
                    alive.push_back(p);
                } else {
                    ::close(p.first);
                    ::close(p.second);
                }
            }
            pairs.swap(alive);
            if (fds[1].revents) {
                const int c = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int s = c >= 0 ? connectTarget() : -1;
                if (s >= 0)
                    pairs.emplace_back(c, s);
                else if (c >= 0)
                    ::close(c);
            }
        }
        for (const auto &p : pairs) {
            ::close(p.first);
            ::close(p.second);
        }
    }

    int m_target;
    int m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class LostConnection : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QFile::copy(QStringLiteral(VUZIV_SOURCE_DIR "/resources/loading.gif"), home() + QStringLiteral("/loading.gif"));
        exec(QStringLiteral("insert into t_comitem(FID,FTypeID,FNo,FName,FCode) values(1,4,'001','顺丰速运','SF')"));
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,Fcode,reg_mail_no) values('1','SF','顺丰速运','顺丰速运','')"));
        for (int i = 1; i <= 3; ++i)
            exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,receiver_name,FExpress_No,"
                                "FExpress_Name,FIsPrint,FIsSendGood,FIsMoreSend) values('900%1','WAIT_SELLER_SEND_GOODS','店',"
                                "'买家 +%&=#;''\"😀%1','2026-11-0%1 10:00:00','收货人','','',0,0,0)")
                     .arg(i));
    }
    void TearDown() override
    {
        w.reset();
        HostFixture::TearDown();
    }
    void open()
    {
        w = std::make_unique<TFBaseForm_TaobaoList>(nullptr, 0);
        w->resize(1280, 800);
        w->show();
        QApplication::processEvents();
    }
    void search()
    {
        QTest::mouseClick(w->RzBitBtn1, Qt::LeftButton);
        QApplication::processEvents();
    }
    QStringList tids()
    {
        QStringList out;
        for (int r = 0; r < w->grdOrder->model()->rowCount(); ++r)
            out << ui::CellByName(w->grdOrder, r, QStringLiteral("R1_tid")).toString();
        return out;
    }
    QString footer() { return w->orderBinder->footerText(QStringLiteral("R1_tid")); }
    QString value(const QString &sql)
    {
        db::TUniQuery q(&conn());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QStringLiteral("<none>") : q.Fields(0).AsString();
    }

    // The server drops the desk's connection: KILL from another session, or closed once idle
    // longer than its wait_timeout. SQLite has nothing to drop.
    enum class Drop { Kill, Idle };
    void drop(Drop how)
    {
        if (isSQLite())
            return;
        if (how == Drop::Idle) {
            conn().ExecDirect(QStringLiteral("SET SESSION wait_timeout=1"));
            QThread::msleep(2300);
            return;
        }
        const QString id = value(QStringLiteral("select connection_id()"));
        db::TUniConnection other;
        other.Open(conn().Params());
        other.ExecDirect(QStringLiteral("KILL ") + id);
        db::TUniQuery q(&other);
        for (int i = 0; i < 100; ++i) {
            q.SetSQL(QStringLiteral("select count(*) from information_schema.processlist where id=") + id);
            q.Open();
            if (q.Fields(0).AsInteger() == 0)
                break;
            QThread::msleep(20);
        }
        QThread::msleep(50);
    }

    std::unique_ptr<TFBaseForm_TaobaoList> w;
};

const QStringList kAll = {QStringLiteral("9003"), QStringLiteral("9002"), QStringLiteral("9001")};

// 查询 after the connection was killed and after it timed out: the trades, not an empty list;
// then a waybill number saved by 保存 lands once and the list shows it.
TEST_P(LostConnection, SearchAndWaybillSaveAfterTheServerDroppedTheConnection)
{
    open();
    ASSERT_EQ(tids(), kAll);
    const long long before = db::TUniConnection::Reconnects();
    int number = 0;
    for (const Drop how : {Drop::Kill, Drop::Idle}) {
        SCOPED_TRACE(how == Drop::Kill ? "KILL" : "wait_timeout");
        exec(QStringLiteral("insert into t_taoOrderForm(tid,status,seller_nick,buyer_nick,created,receiver_name,FExpress_No,FExpress_Name,"
                            "FIsPrint,FIsSendGood,FIsMoreSend) values('800%1','WAIT_SELLER_SEND_GOODS','店','后来的','2026-10-01 10:00:00',"
                            "'收货人','','',0,0,0)")
                 .arg(++number));
        drop(how);
        search();
        EXPECT_EQ(tids().size(), 3 + number) << tids().join(u' ').toStdString();
        EXPECT_EQ(footer(), QStringLiteral("合计: %1 单").arg(3 + number));

        drop(how);
        ClickRow(w->grdOrder, 0);
        PickWithMouse(w->edt_FExpressName, QStringLiteral("顺丰速运"));
        const QString waybill = QStringLiteral("SF10%1").arg(number);
        w->edt_expno->setText(waybill);
        QTest::mouseClick(w->btn_save, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(value(QStringLiteral("select FExpress_No from t_taoOrderForm where tid='9003'")), waybill);
        EXPECT_EQ(ui::CellByName(w->grdOrder, 0, QStringLiteral("R1_FExpress_No")).toString(), waybill);
    }
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
    EXPECT_EQ(db::TUniConnection::Reconnects() - before, isSQLite() ? 0 : 4);
}

// The server gone (every connection closed, none taken): 查询 says so in Chinese and the list
// keeps the orders it showed; back again, the next 查询 reads on a new connection.
TEST_P(LostConnection, SearchWhileTheServerIsGoneKeepsTheListAndSaysSo)
{
    if (isSQLite())
        GTEST_SKIP() << "SQLite has no server to lose";
    db::ConnectionParams params = conn().Params();
    Relay relay(params.port);
    params.port = relay.port();
    params.socket.clear();
    conn().Open(params);
    open();
    ASSERT_EQ(tids(), kAll);

    relay.cut();
    search();
    ASSERT_EQ(dialogs().seen().size(), 1u);
    EXPECT_EQ(dialogs().seen()[0].kind, ui::MsgKind::Error);
    const QString text = dialogs().seen()[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("查询订单失败，列表中仍是上次查询到的订单。\n与数据库的连接已断开，重新连接没有成功，请稍后再试。")))
        << text.toStdString();
    EXPECT_EQ(tids(), kAll);
    EXPECT_EQ(footer(), QStringLiteral("合计: 3 单"));

    relay.mend();
    dialogs().clear();
    exec(QStringLiteral("update t_taoOrderForm set buyer_nick='新买家' where tid='9002'"));
    search();
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(u'|').toStdString();
    EXPECT_EQ(tids(), kAll);
    EXPECT_EQ(ui::CellByName(w->grdOrder, 1, QStringLiteral("R1_buyer_nick")).toString(), QStringLiteral("新买家"));
}

// A sync after the connection was killed, and one whose connection is killed between two of its
// pages: every change at the stand-in is stored, each trade once.
TEST_P(LostConnection, SyncStoresEveryChangeOnAConnectionOpenedAgain)
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    Json list = Json::array();
    for (int i = 0; i < 120; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, (now.addSecs(-3600 - 60 * i)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
    Shop shop(WriteShop(dir, list));
    const QString seller = QString::fromUtf8(kSeller);
    const auto sync = [&](const TSyncProgressHook &progress = {}) {
        return SyncTrades(conn(), isSQLite(), [&](const QString &method, const QStringList &items) { return shop.call(method, items); }, seller,
                          2000, progress);
    };
    const auto countOf = [&](const QString &where) {
        return value(QStringLiteral("select count(*) from t_taoOrderForm where seller_nick=") + db::QuotedStr(seller) + where).toInt();
    };
    ASSERT_EQ(sync().stored, 120);

    const auto change = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            shop.http->Post(shop.server.baseUrl() + QStringLiteral("/change"),
                            {qMakePair(QStringLiteral("tid"), QString::number(kTidBase + i)), qMakePair(QStringLiteral("kind"), QStringLiteral("close"))});
        QThread::msleep(1100);   // changes of this second belong to a later sync
    };
    change(0, 10);
    drop(Drop::Kill);
    TSyncResult r = sync();
    EXPECT_EQ(r.stored, 10) << r.Message().toStdString();
    EXPECT_EQ(countOf(QStringLiteral(" and status='TRADE_CLOSED'")), 10);

    // Killed after the first page is stored: the next pages are stored on a new connection.
    change(10, 120);
    int pages = 0;
    r = sync([&](const TSyncProgress &) {
        if (++pages == 1)
            drop(Drop::Kill);
        return true;
    });
    EXPECT_GE(pages, 2) << "the sync read one page only: nothing was stored after the drop";
    EXPECT_EQ(countOf(QString()), 120);
    EXPECT_EQ(countOf(QStringLiteral(" and status='TRADE_CLOSED'")), 120);
    EXPECT_EQ(ReadSyncPoint(conn(), seller), r.syncedTo);

    if (isSQLite())
        return;   // the claim is a file lock there, which no connection can lose
    // Killed after the first page while another desk takes the seller's claim (the lock ended with
    // the killed session): this sync stores no further page beside that desk; it stops and says so.
    const auto changeKind = [&](int from, int to, const QString &kind) {
        for (int i = from; i < to; ++i)
            shop.http->Post(shop.server.baseUrl() + QStringLiteral("/change"),
                            {qMakePair(QStringLiteral("tid"), QString::number(kTidBase + i)), qMakePair(QStringLiteral("kind"), kind)});
        QThread::msleep(1100);
    };
    changeKind(0, 120, QStringLiteral("refund_asked"));
    const QString point = ReadSyncPoint(conn(), seller);
    db::TUniConnection otherDesk;
    otherDesk.Open(conn().Params());
    std::unique_ptr<TSyncLock> held;
    pages = 0;
    QString failure;
    try {
        sync([&](const TSyncProgress &) {
            if (++pages == 1) {
                drop(Drop::Kill);
                held = std::make_unique<TSyncLock>(otherDesk, false, seller, 2000);
                EXPECT_TRUE(held->Held()) << "the killed session still held the claim";
            }
            return true;
        });
    } catch (const TDownloadError &e) {
        failure = e.message();
    }
    EXPECT_TRUE(failure.contains(QStringLiteral("另一处开始了同步"))) << failure.toStdString();
    EXPECT_EQ(pages, 1) << "a page was stored beside the desk that holds the claim";
    EXPECT_EQ(ReadSyncPoint(conn(), seller), point);
    held.reset();
    r = sync();   // with the claim free again the sync carries on from its point
    EXPECT_GE(r.stored, 120) << r.Message().toStdString();
    EXPECT_EQ(ReadSyncPoint(conn(), seller), r.syncedTo);
}

INSTANTIATE_TEST_SUITE_P(Db, LostConnection, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
