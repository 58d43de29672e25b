// vuziv-host's command-line mode against the Taobao stand-in: a download and a list, and a
// download killed in the middle that the next one completes.

#include "../orders/OrdersTestSupport.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include "platform/db/Schema.h"
#include "platform/host/HostSettings.h"

#include <QSqlError>

#include <map>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

struct Outcome {
    int code;
    QString out, err;
};

class CommandLine : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Each home gets a database of the backend; MariaDB through the home's settings file.
        // On MariaDB home A starts with the host schema already in place (making it there from
        // nothing takes the host seconds); home B's is made by the host's first run.
        for (QTemporaryDir *home : {&homeA, &homeB}) {
            QString why;
            bool schemaApplied = false;
            auto fresh = GetParam() == "mariadb" && home == &homeA
                             ? testing_support::MakeSchemaDatabase(GetParam(), home->path(), &why, &schemaApplied)
                             : testing_support::MakeDatabase(GetParam(), home->path(), &why);
            if (!fresh) {
                if (qEnvironmentVariable("VUZIV_TEST_MARIADB") == QStringLiteral("required"))
                    FAIL() << why.toStdString();
                GTEST_SKIP() << why.toStdString();
            }
            if (GetParam() == "mariadb") {
                host::HostSettings s;
                s.database.kind = QStringLiteral("MariaDB");
                s.database.host = fresh->params.host;
                s.database.port = fresh->params.port;
                s.database.name = fresh->params.database;
                s.database.user = fresh->params.user;
                s.database.password = fresh->params.password;
                ASSERT_TRUE(s.save(home->filePath(QStringLiteral("corv.ini"))));
            } else {
                fresh->params.database = home->filePath(QStringLiteral("vuziv.db"));
            }
            params[home] = fresh->params;
            databases.push_back(std::move(fresh));
        }
        // The trades are recent, so that the range asked for stays within what the download
        // accepts (at most 15 months back) whenever the test runs.
        Json list = Json::array();
        for (int i = 0; i < 250; ++i)
            list.push_back(MakeTrade(kTidBase + i, i, QDateTime(tradesDay, QTime(8, 0)).addSecs(i * 600)
                                                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
        shopFile = WriteShop(dir, list);
        tokenFile = dir.filePath(QStringLiteral("token"));
        QFile f(tokenFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kToken);
    }
    QStringList downloadArgs(const QString &home, Shop &shop)
    {
        const QString fmt = QStringLiteral("yyyy-MM-dd");
        return {QStringLiteral("--home"), home, QStringLiteral("download"), QStringLiteral("--from"),
                tradesDay.addDays(-31).toString(fmt) + QStringLiteral(" 00:00:00"), QStringLiteral("--to"),
                tradesDay.addDays(29).toString(fmt) + QStringLiteral(" 23:59:59"), QStringLiteral("--token-file"), tokenFile,
                QStringLiteral("--rest-endpoint"), shop.server.restEndpoint(), QStringLiteral("--ca-bundle"), SharedCA().caFile()};
    }
    static Outcome run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), args);
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Every stored trade and line, without the row ids and storing times.
    QStringList dump(QTemporaryDir &home)
    {
        QStringList rows;
        db::TUniConnection conn;
        conn.Open(params[&home]);
        for (const char *sql : {"select * from t_taoOrderForm order by tid", "select * from t_taoOrderList order by tid, oid"}) {
            QSqlQuery q(conn.Database());
            q.exec(QLatin1String(sql));
            while (q.next()) {
                QStringList v;
                for (int c = 0; c < q.record().count(); ++c)
                    if (q.record().fieldName(c).compare(QStringLiteral("FID"), Qt::CaseInsensitive) != 0
                        && q.record().fieldName(c).compare(QStringLiteral("Fdate"), Qt::CaseInsensitive) != 0)
                        v << q.value(c).toString();
                rows << v.join(QLatin1Char('|'));
            }
        }
        return rows;
    }
    int count(QTemporaryDir &home, const QString &sql)
    {
        try {
            db::TUniConnection conn;
            conn.Open(params[&home]);
            QSqlQuery q(conn.Database());
            return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
        } catch (const std::exception &) {
            return -1;   // not made yet by the process under test
        }
    }
    std::map<QTemporaryDir *, db::ConnectionParams> params;
    std::vector<std::unique_ptr<testing_support::FreshDatabase>> databases;
    QTemporaryDir dir, homeA, homeB;
    QString shopFile, tokenFile;
    // The first trade's day; the range asked for ends a day before today.
    const QDate tradesDay = QDate::currentDate().addDays(-30);
};

TEST_P(CommandLine, DownloadsEveryPageThenLists)
{
    Shop shop(shopFile);
    const Outcome d = run(downloadArgs(homeA.path(), shop));
    ASSERT_EQ(d.code, 0) << d.err.toStdString();
    EXPECT_EQ(d.out, QStringLiteral("下载订单250条\n新增订单250条\n更新订单0条\n"));
    EXPECT_TRUE(d.err.contains(QStringLiteral("第 3 / 3 页"))) << d.err.toStdString();

    const Outcome l = run({QStringLiteral("--home"), homeA.path(), QStringLiteral("list"), QStringLiteral("--tab"), QStringLiteral("待发货"),
                       QStringLiteral("--text"), QStringLiteral("收货人12"), QStringLiteral("--csv")});
    ASSERT_EQ(l.code, 0) << l.err.toStdString();
    const QStringList lines = l.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 12);   // the header, 收货人12 and 收货人120..129
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("tid,buyer_nick,status,created")));

    // No token: a clear message and a failure code.
    QStringList noToken = downloadArgs(homeA.path(), shop);
    noToken.removeAt(noToken.indexOf(QStringLiteral("--token-file")) + 1);
    noToken.removeAll(QStringLiteral("--token-file"));
    const Outcome n = run(noToken);
    EXPECT_EQ(n.code, 2);
    EXPECT_TRUE(n.err.contains(QStringLiteral("没有淘宝授权：请用 --token-file 指定授权文件"))) << n.err.toStdString();
}

TEST_P(CommandLine, AKilledDownloadKeepsWholePagesAndTheNextConverges)
{
    Shop slow(shopFile, {QStringLiteral("--delay-ms"), QStringLiteral("700")});
    QProcess p;
    p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), downloadArgs(homeA.path(), slow));
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (count(homeA, QStringLiteral("select count(*) from t_taoOrderForm")) < 100 && t.elapsed() < 60000)
        QThread::msleep(20);
    p.kill();   // SIGKILL, in the middle of the next page
    p.waitForFinished();
    const int trades = count(homeA, QStringLiteral("select count(*) from t_taoOrderForm"));
    // Whole pages: the second asks again from the first page's oldest trade on, which is not
    // stored twice, so it adds 99.
    EXPECT_TRUE(trades == 100 || trades == 199) << trades;
    // Every stored trade has all of its lines.
    EXPECT_EQ(count(homeA, QStringLiteral("select count(*) from t_taoOrderForm f where (select count(*) from t_taoOrderList l "
                                                 "where l.tid=f.tid) <> 1 + (cast(f.tid as decimal(20,0)) - ") + QString::number(kTidBase) + QStringLiteral(") % 3")),
              0);

    Shop shop(shopFile);
    ASSERT_EQ(run(downloadArgs(homeA.path(), shop)).code, 0);
    ASSERT_EQ(run(downloadArgs(homeB.path(), shop)).code, 0);
    const QStringList a = dump(homeA), b = dump(homeB);
    EXPECT_EQ(a.size(), 250 + 499);   // trades, then 1 + i % 3 lines each
    EXPECT_EQ(a, b);
}

// A token Taobao no longer accepts ends the download at its first call, with the expired
// authorisation's words, what to do about it, and an exit code of its own.
TEST_P(CommandLine, ATokenTaobaoRefusesAsksForANewLogin)
{
    Shop shop(shopFile);
    QFile f(tokenFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("6201no0such0token");
    f.close();
    const Outcome d = run(downloadArgs(homeA.path(), shop));
    EXPECT_EQ(d.code, 3) << d.err.toStdString();
    EXPECT_TRUE(d.err.contains(QStringLiteral("淘宝授权已过期或已失效，请重新登陆淘宝。"))) << d.err.toStdString();
    EXPECT_TRUE(d.err.contains(QStringLiteral("错误代码:27"))) << d.err.toStdString();
    EXPECT_TRUE(d.err.contains(QStringLiteral("\"记住登陆\"")) && d.err.contains(QStringLiteral("--token-file")))
        << d.err.toStdString();
    EXPECT_TRUE(d.out.isEmpty()) << d.out.toStdString();
    EXPECT_EQ(shop.server.requests().size(), 1u);   // no page after it, no logistics refresh
    EXPECT_LE(count(homeA, QStringLiteral("select count(*) from t_taoOrderForm")), 0);
}

// Token files that are no small regular file, and creation ranges Taobao does not keep, are
// refused at once with what is allowed; nothing reaches Taobao.
TEST_P(CommandLine, HostileTokenFilesAndRangesAreRefused)
{
    Shop shop(shopFile);
    const QString fifo = dir.filePath(QStringLiteral("token-fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = dir.filePath(QStringLiteral("token-big"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    auto with = [&](const QString &option, const QString &value) {
        QStringList args = downloadArgs(homeA.path(), shop);
        args[args.indexOf(option) + 1] = value;
        return args;
    };
    struct Case {
        QStringList args;
        QString says;
    } cases[] = {
        {with(QStringLiteral("--token-file"), QStringLiteral("/dev/zero")), QStringLiteral("is not a regular file")},
        {with(QStringLiteral("--token-file"), fifo), QStringLiteral("is not a regular file")},
        {with(QStringLiteral("--token-file"), big), QStringLiteral("longer than 4096 bytes")},
        {with(QStringLiteral("--token-file"), dir.filePath(QStringLiteral("none"))), QStringLiteral("cannot read the token file")},
        {with(QStringLiteral("--from"), QStringLiteral("0001-01-01 00:00:00")), QStringLiteral("开始时间不能早于")},
        {with(QStringLiteral("--to"), QStringLiteral("9999-12-31 23:59:59")), QStringLiteral("结束时间不能晚于")},
    };
    for (const Case &c : cases) {
        QProcess p;
        p.start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), c.args);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "still reading: " << c.says.toStdString();
            continue;
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    }
    EXPECT_TRUE(shop.server.requests().empty());
    // A remembered token that is no regular file is refused the same way.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), homeA.filePath(QStringLiteral("taobao-token"))));
    QStringList remembered = downloadArgs(homeA.path(), shop);
    remembered.removeAt(remembered.indexOf(QStringLiteral("--token-file")) + 1);
    remembered.removeAll(QStringLiteral("--token-file"));
    const Outcome r = run(remembered);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is not a regular file"))) << r.err.toStdString();
}

// list streams its rows: every row once, in the order they were stored, past the ends of the
// client's blocks; CSV quotes what needs quoting and gives a formula-like buyer text a leading '.
TEST_P(CommandLine, ListStreamsEveryRowAndDisarmsFormulasInCsv)
{
    const int filler = 10003;   // several output blocks and a short last one
    {
        db::TUniConnection conn;
        conn.Open(params[&homeA]);
        db::ApplySchema(conn);
        QSqlQuery q(conn.Database());
        const QString cat = GetParam() == "mariadb" ? QStringLiteral("concat('F', i)") : QStringLiteral("'F' || i");
        if (GetParam() == "mariadb") {
            ASSERT_TRUE(q.exec(QStringLiteral("set max_recursive_iterations=1000000")));
        }
        ASSERT_TRUE(q.exec(QStringLiteral("insert into t_taoOrderForm(tid,status,buyer_nick,created,payment,seller_nick,FExpress_No) "
                                          "select %2, 'WAIT_SELLER_SEND_GOODS', %2, '2026-11-02 10:00:00', '1.00', 'shop', '' from "
                                          "(with recursive n(i) as (select 1 union all select i+1 from n where i < %1) select i from n) n")
                               .arg(filler).arg(cat)))
            << q.lastError().text().toStdString();
        const std::vector<std::pair<QString, QString>> buyers = {
            {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("-5.00")}, {QStringLiteral("+1+2"), QStringLiteral("+3")},
            {QStringLiteral("-2+3"), QStringLiteral("0")}, {QStringLiteral("@SUM(A1)"), QStringLiteral("1")},
            {QStringLiteral("买家, \"小王\""), QStringLiteral("2")}, {QStringLiteral("\u3000 小王 😀 "), QStringLiteral(" 4 ")}};
        for (size_t i = 0; i < buyers.size(); ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("insert into t_taoOrderForm(tid,status,buyer_nick,created,payment,seller_nick,FExpress_No) "
                                              "values('X%1','TRADE_FINISHED',%2,'2026-11-03 10:00:00',%3,'shop','')")
                                   .arg(i)
                                   .arg(db::QuotedStr(buyers[i].first), db::QuotedStr(buyers[i].second))));
    }
    const Outcome csv = run({QStringLiteral("--home"), homeA.path(), QStringLiteral("list"), QStringLiteral("--csv")});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + filler + 6);
    EXPECT_EQ(lines[0], QStringLiteral("tid,buyer_nick,status,created,payment,receiver_name,receiver_state,receiver_city,"
                                       "FExpress_Name,FExpress_No,seller_nick"));
    for (int i : {1, 4999, 5000, 5001, 10000, 10001, filler})
        EXPECT_EQ(lines[i], QStringLiteral("F%1,F%1,待发货,2026-11-02 10:00:00,1.00,,,,,,shop").arg(i));
    const QStringList tail = lines.mid(1 + filler);
    EXPECT_EQ(tail, QStringList({QStringLiteral("X0,\"'=HYPERLINK(\"\"http://x\"\")\",交易成功,2026-11-03 10:00:00,-5.00,,,,,,shop"),
                                 QStringLiteral("X1,'+1+2,交易成功,2026-11-03 10:00:00,+3,,,,,,shop"),
                                 QStringLiteral("X2,'-2+3,交易成功,2026-11-03 10:00:00,0,,,,,,shop"),
                                 QStringLiteral("X3,'@SUM(A1),交易成功,2026-11-03 10:00:00,1,,,,,,shop"),
                                 QStringLiteral("X4,\"买家, \"\"小王\"\"\",交易成功,2026-11-03 10:00:00,2,,,,,,shop"),
                                 QStringLiteral("X5,小王 😀,交易成功,2026-11-03 10:00:00,4,,,,,,shop")}));
    EXPECT_TRUE(csv.err.contains(QStringLiteral("%1 条订单").arg(filler + 6))) << csv.err.toStdString();

    // Tab-separated output is for scripts: values as stored.
    const Outcome tsv = run({QStringLiteral("--home"), homeA.path(), QStringLiteral("list"), QStringLiteral("--tab"), QStringLiteral("交易成功")});
    ASSERT_EQ(tsv.code, 0) << tsv.err.toStdString();
    const QStringList rows = tsv.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[1], QStringLiteral("X0\t=HYPERLINK(\"http://x\")\t交易成功\t2026-11-03 10:00:00\t-5.00\t\t\t\t\t\tshop"));
}

// Desks starting at the same moment on one database not made yet: one prepares it while the
// others wait, so every start works and the seeded rows are there once, as after a start alone.
// Two of the starts share one fresh home, which both seed at once.
TEST_P(CommandLine, StartsAtOnceMakeTheDatabaseOnce)
{
    host::HostSettings shared = host::HostSettings::load(homeA.filePath(QStringLiteral("corv.ini")));
    shared.database.sqliteFile = params[&homeA].database;   // SQLite: the file of home A
    std::vector<std::unique_ptr<QTemporaryDir>> desks;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 3; ++i) {
        desks.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(shared.save(desks.back()->filePath(QStringLiteral("corv.ini"))));
    }
    for (QTemporaryDir *desk : {desks[0].get(), desks[0].get(), desks[1].get(), desks[2].get()}) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), {QStringLiteral("--home"), desk->path(), QStringLiteral("list")});
    }
    for (auto &p : starts) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    ASSERT_EQ(run({QStringLiteral("--home"), homeB.path(), QStringLiteral("list")}).code, 0);
    for (const char *table : {"T_BillType", "t_comparameters", "t_comstorehouse", "t_comUser", "t_comCompany", "t_comarea", "t_schemamark"}) {
        const QString sql = QStringLiteral("select count(*) from ") + QLatin1String(table);
        EXPECT_EQ(count(homeA, sql), count(homeB, sql)) << table;
        EXPECT_GT(count(homeB, sql), 0) << table;
    }
}

// Cron reads the exit code alone: a download that failed after its first page never exits 0,
// whether Taobao refused the page or the database could not store it; the pages stored stay.
TEST_P(CommandLine, AFailureOnALaterPageExitsNonZeroAndKeepsTheFirstPage)
{
    struct Case {
        const char *what;
        Json failures;
        bool trigger;   // the database refuses a line of page 2
        const char *says;
    };
    const Json taobaoRefusal = Json::array({{{"method", "taobao.trades.sold.get"}, {"call", 2},
                                             {"error", {{"code", 15}, {"msg", "Remote service error"},
                                                        {"sub_code", "isp.remote-service-error"}, {"sub_msg", "淘宝服务暂时不可用"}}}}});
    const Case cases[] = {
        {"Taobao refuses page 2", taobaoRefusal, false, "第 2 页下载订单失败"},
        {"the database cannot store page 2", Json::array(), true, "第 2 页保存订单失败"},
    };
    // Newest first: page 2 holds trades 149..50; one of its lines cannot be written.
    const QString badOid = QString::number(kTidBase + 140) + QLatin1Char('0');
    ASSERT_EQ(run({QStringLiteral("--home"), homeA.path(), QStringLiteral("--init-db")}).code, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir shopDir;
        Json list = Json::array();
        for (int i = 0; i < 250; ++i)
            list.push_back(MakeTrade(kTidBase + i, i, QDateTime(tradesDay, QTime(8, 0)).addSecs(i * 600)
                                                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
        Shop shop(WriteShop(shopDir, list, c.failures));
        db::TUniConnection conn;
        conn.Open(params[&homeA]);
        conn.ExecDirect(QStringLiteral("delete from t_taoOrderList"));
        conn.ExecDirect(QStringLiteral("delete from t_taoOrderForm"));
        if (c.trigger)
            conn.ExecDirect(GetParam() == "sqlite"
                                ? QStringLiteral("create trigger t_fail before insert on t_taoOrderList when new.oid=") + db::QuotedStr(badOid)
                                      + QStringLiteral(" begin select raise(abort,'disk full'); end")
                                : QStringLiteral("create trigger t_fail before insert on t_taoOrderList for each row if new.oid=")
                                      + db::QuotedStr(badOid) + QStringLiteral(" then signal sqlstate '45000' set message_text='disk full'; end if"));
        const Outcome d = run(downloadArgs(homeA.path(), shop));
        if (c.trigger)
            conn.ExecDirect(QStringLiteral("drop trigger t_fail"));
        EXPECT_EQ(d.code, 1) << d.err.toStdString();
        EXPECT_TRUE(d.err.contains(QString::fromUtf8(c.says))) << d.err.toStdString();
        EXPECT_FALSE(d.out.contains(QStringLiteral("下载订单"))) << "a partial download reads as a result: " << d.out.toStdString();
        EXPECT_EQ(count(homeA, QStringLiteral("select count(*) from t_taoOrderForm")), 100);
    }
}

// The trades of a good download stay and are reported, but a logistics refresh that failed
// afterwards is no success either.
TEST_P(CommandLine, ALogisticsRefreshFailingAfterAGoodDownloadExitsNonZero)
{
    QTemporaryDir shopDir;
    Json list = Json::array();
    for (int i = 0; i < 5; ++i)
        list.push_back(MakeTrade(kTidBase + i, i, QDateTime(tradesDay, QTime(8, 0)).addSecs(i * 600)
                                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
    const Json failures = Json::array({{{"method", "taobao.logistics.companies.get"},
                                        {"error", {{"code", 15}, {"msg", "Remote service error"}}}}});
    Shop shop(WriteShop(shopDir, list, failures));
    const Outcome d = run(downloadArgs(homeA.path(), shop));
    EXPECT_EQ(d.code, 1) << d.err.toStdString();
    EXPECT_EQ(d.out, QStringLiteral("下载订单5条\n新增订单5条\n更新订单0条\n"));
    EXPECT_TRUE(d.err.contains(QStringLiteral("获取物流信息失败,错误代码:15"))) << d.err.toStdString();
    EXPECT_EQ(count(homeA, QStringLiteral("select count(*) from t_taoOrderForm")), 5);
}

// --seller lists one seller's trades, as the workbench's seller box does.
TEST_P(CommandLine, ListBySeller)
{
    Shop shop(shopFile);
    ASSERT_EQ(run(downloadArgs(homeA.path(), shop)).code, 0);
    {
        db::TUniConnection conn;
        conn.Open(params[&homeA]);
        conn.ExecDirect(QStringLiteral("update t_taoOrderForm set seller_nick='另一家店 & \"引号\"' where tid in(")
                        + db::QuotedStr(QString::number(kTidBase + 1)) + u',' + db::QuotedStr(QString::number(kTidBase + 7)) + u')');
    }
    const Outcome other = run({QStringLiteral("--home"), homeA.path(), QStringLiteral("list"), QStringLiteral("--seller"),
                               QStringLiteral("另一家店 & \"引号\""), QStringLiteral("--csv")});
    ASSERT_EQ(other.code, 0) << other.err.toStdString();
    const QStringList lines = other.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << other.out.toStdString();   // the header and the two trades
    EXPECT_TRUE(lines[1].startsWith(QString::number(kTidBase + 1)) || lines[1].startsWith(QString::number(kTidBase + 7)));
    const Outcome main = run({QStringLiteral("--home"), homeA.path(), QStringLiteral("list"), QStringLiteral("--seller"),
                              QString::fromUtf8(kSeller)});
    ASSERT_EQ(main.code, 0) << main.err.toStdString();
    EXPECT_EQ(main.out.count(QLatin1Char('\n')), 248 + 1);
}

// download --changes: a first run downloads every trade and sets the sync point, the next one
// stores what changed at Taobao since, with progress lines; the window options do not mix in.
TEST_P(CommandLine, ChangesSyncFromTheSyncPoint)
{
    Shop shop(shopFile);
    QStringList args = {QStringLiteral("--home"), homeA.path(), QStringLiteral("download"), QStringLiteral("--changes"),
                        QStringLiteral("--token-file"), tokenFile, QStringLiteral("--rest-endpoint"), shop.server.restEndpoint(),
                        QStringLiteral("--ca-bundle"), SharedCA().caFile()};
    const Outcome first = run(args);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith(QStringLiteral("同步订单250条\n新增订单250条\n"))) << first.out.toStdString();
    EXPECT_TRUE(first.err.contains(QStringLiteral("首次同步"))) << first.err.toStdString();
    EXPECT_EQ(count(homeA, QStringLiteral("select count(*) from t_taoSyncPoint")), 1);

    shop.http->Post(shop.server.baseUrl() + QStringLiteral("/change"),
                    {{QStringLiteral("tid"), QString::number(kTidBase + 5)}, {QStringLiteral("kind"), QStringLiteral("refund_asked")}});
    QThread::msleep(1100);   // a change of this second belongs to a sync that starts after it
    const Outcome second = run(args);
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.startsWith(QStringLiteral("同步订单1条\n新增订单0条\n更新订单1条\n"))) << second.out.toStdString();
    EXPECT_TRUE(second.err.contains(QStringLiteral("时段 1 / 1 ("))) << second.err.toStdString();
    EXPECT_EQ(count(homeA, QStringLiteral("select count(*) from t_taoOrderList where refund_status='WAIT_SELLER_AGREE' and tid='")
                               + QString::number(kTidBase + 5) + QLatin1Char('\'')),
              3);

    const Outcome mixed = run(args + QStringList{QStringLiteral("--from"), QStringLiteral("2026-01-01 00:00:00")});
    EXPECT_EQ(mixed.code, 2);
    EXPECT_TRUE(mixed.err.contains(QStringLiteral("--from"))) << mixed.err.toStdString();

    // A token Taobao no longer accepts: download's exit code and what to do.
    QFile f(tokenFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("6201no0such0token");
    f.close();
    const Outcome expired = run(args);
    EXPECT_EQ(expired.code, 3) << expired.err.toStdString();
    EXPECT_TRUE(expired.err.contains(QStringLiteral("--token-file"))) << expired.err.toStdString();
}

// Cron's sync and a second one at once (two processes): one runs, the other waits a moment,
// then stops saying why, while the first is still at work.
TEST_P(CommandLine, ASecondSyncAtOnceIsToldAndSkips)
{
    Shop slow(shopFile, {QStringLiteral("--delay-ms"), QStringLiteral("1200")});
    const QStringList args = {QStringLiteral("--home"), homeA.path(), QStringLiteral("download"), QStringLiteral("--changes"),
                              QStringLiteral("--token-file"), tokenFile, QStringLiteral("--rest-endpoint"), slow.server.restEndpoint(),
                              QStringLiteral("--ca-bundle"), SharedCA().caFile()};
    // The database is made before, so that both runs start on it at once.
    ASSERT_EQ(run({QStringLiteral("--home"), homeA.path(), QStringLiteral("list")}).code, 0);
    QProcess a, b;
    QElapsedTimer clock;
    clock.start();
    for (QProcess *p : {&a, &b})
        p->start(QStringLiteral(VUZIV_BIN_DIR "/vuziv-host"), args);
    qint64 ended[2] = {0, 0};
    while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
        for (QProcess *p : {&a, &b})
            if (p->state() != QProcess::NotRunning && p->waitForFinished(20))
                ended[p == &b] = clock.elapsed();
        ASSERT_LT(clock.elapsed(), 120000);
    }
    Outcome out[2];
    for (QProcess *p : {&a, &b})
        out[p == &b] = {p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()), QString::fromUtf8(p->readAllStandardError())};
    const int skipped = out[0].err.contains(QStringLiteral("本次同步已跳过")) ? 0 : 1;
    const int ran = 1 - skipped;
    ASSERT_TRUE(out[skipped].err.contains(QStringLiteral("另一处正在同步这个卖家的订单,本次同步已跳过")))
        << out[0].err.toStdString() << "\n" << out[1].err.toStdString();
    EXPECT_EQ(out[skipped].code, 0);
    EXPECT_TRUE(out[skipped].out.isEmpty()) << out[skipped].out.toStdString();
    EXPECT_EQ(out[ran].code, 0) << out[ran].err.toStdString();
    EXPECT_TRUE(out[ran].out.startsWith(QStringLiteral("同步订单250条"))) << out[ran].out.toStdString();
    // The second was told while the first was still at work.
    EXPECT_LT(ended[skipped], ended[ran]);
    // The trades were read once: three pages, by one run.
    int pages = 0;
    for (const auto &r : slow.server.requests())
        pages += r.value("method", "") == "taobao.trades.sold.get";
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(count(homeA, QStringLiteral("select count(*) from t_taoOrderForm")), 250);
}

INSTANTIATE_TEST_SUITE_P(Db, CommandLine, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
