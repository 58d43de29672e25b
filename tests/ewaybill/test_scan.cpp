// Scan-to-ship rules on both databases: a scan by typed or electronic number, the outcomes a
// packing table is told, the undo, the scanned orders of an operator; and two packing tables on
// one MariaDB scanning the same parcels at once (two processes).

#include "EWaybillTestSupport.h"
#include "tests/support/Desks.h"

#include "express/WaybillNo.h"
#include "platform/ui/Clock.h"
#include "taobao/ParcelScan.h"

#include <QDateTime>
#include <QProcess>
#include <QSet>

namespace {

using namespace testing_ewaybill;
using K = TScanOutcome::Kind;

class Scan : public EWaybillFixture {
protected:
    // Order i with a typed number "75100000000<i>" of 中通快递 (merged orders share their parcel's).
    void typed(int i, int mergedInto = -1)
    {
        addOrder(i, mergedInto);
        exec(QStringLiteral("update t_taoorderform set FExpress_Name='中通快递',FExpress_No=") + db::QuotedStr(number(mergedInto >= 0 ? mergedInto : i))
             + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(i)));
    }
    static QString number(int i) { return QStringLiteral("7510000000%1").arg(i, 2, 10, QLatin1Char('0')); }
};

TEST_P(Scan, OutcomesOfAScan)
{
    typed(0);
    typed(1);
    typed(2, 1);   // packed with order 1
    typed(3);
    exec(QStringLiteral("update t_taoorderform set status='TRADE_CLOSED' where tid=") + db::QuotedStr(TidAt(3)));
    typed(4);
    exec(QStringLiteral("update t_taoOrderList set refund_status='WAIT_SELLER_AGREE' where tid=") + db::QuotedStr(TidAt(4)));
    typed(5);
    exec(QStringLiteral("update t_taoorderform set FIsSendGood=1,status='WAIT_BUYER_CONFIRM_GOODS' where tid=") + db::QuotedStr(TidAt(5)));
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5)));

    const TScanOutcome found = ScanParcel(conn(), QStringLiteral(" ") + number(0) + u' ', QStringLiteral("包装台1"));
    EXPECT_EQ(found.kind, K::Found);
    EXPECT_EQ(found.Text(), QStringLiteral("已扫描 ") + number(0) + QStringLiteral("  收货人0"));
    EXPECT_EQ(value(QStringLiteral("select FOperator from t_parcelscan where tid=") + db::QuotedStr(TidAt(0))), QStringLiteral("包装台1"));

    const TScanOutcome merged = ScanParcel(conn(), number(1), QStringLiteral("包装台1"));
    EXPECT_EQ(merged.kind, K::Found);
    EXPECT_EQ(merged.tids, (QStringList{TidAt(1), TidAt(2)}));
    EXPECT_EQ(merged.parcel, TidAt(1));
    EXPECT_TRUE(merged.Text().endsWith(QStringLiteral("（合并 2 单）")));

    const TScanOutcome again = ScanParcel(conn(), number(0), QStringLiteral("包装台2"));
    EXPECT_EQ(again.kind, K::AlreadyScanned);
    EXPECT_EQ(again.Text(), QStringLiteral("重复扫描 ") + number(0) + QStringLiteral("：包装台1 已于 09:30:05 扫描"));

    const struct {
        QString number;
        K kind;
        QString text;
    } cases[] = {
        {QStringLiteral("9999"), K::Unknown, QStringLiteral("未知单号 9999")},
        {number(3), K::Closed, QStringLiteral("不能发货 ") + number(3) + QStringLiteral("：交易已关闭")},
        {number(4), K::Closed, QStringLiteral("不能发货 ") + number(4) + QStringLiteral("：退款中")},
        {number(5), K::Shipped, QStringLiteral("已发货 ") + number(5)},
    };
    for (const auto &c : cases) {
        const TScanOutcome o = ScanParcel(conn(), c.number, QStringLiteral("包装台1"));
        EXPECT_EQ(o.kind, c.kind) << c.number.toStdString();
        EXPECT_EQ(o.Text(), c.text);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 2);

    // The operator's scanned orders, each trade of the merged parcel under its number.
    QStringList orders;
    for (const TShipOrder &o : ScannedOrders(conn(), QStringLiteral("包装台1")))
        orders << o.tid + u'=' + o.waybillNo + u'/' + o.company;
    EXPECT_EQ(orders, (QStringList{TidAt(0) + u'=' + number(0) + QStringLiteral("/中通快递"), TidAt(1) + u'=' + number(1) + QStringLiteral("/中通快递"),
                                   TidAt(2) + u'=' + number(1) + QStringLiteral("/中通快递")}));
    EXPECT_EQ(ScannedParcelCount(conn(), QStringLiteral("包装台1")), 2);
    EXPECT_EQ(ScannedParcelCount(conn(), QStringLiteral("包装台2")), 0);

    // Undo frees the parcel for a new scan; a shipped parcel's scan stays.
    EXPECT_TRUE(UndoScan(conn(), merged.scanId));
    EXPECT_FALSE(UndoScan(conn(), merged.scanId));
    EXPECT_EQ(ScanParcel(conn(), number(1), QStringLiteral("包装台2")).kind, K::Found);
    exec(QStringLiteral("update t_taoorderform set FIsSendGood=1 where tid=") + db::QuotedStr(TidAt(0)));
    EXPECT_FALSE(UndoScan(conn(), found.scanId));
    EXPECT_EQ(ScannedParcelCount(conn(), QStringLiteral("包装台1")), 0);
}

TEST_P(Scan, AnElectronicNumberIsFoundLikeATypedOne)
{
    Json trades = Json::array({addOrder(0)});
    Shop shop(WriteShop(dir, trades));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("SF")), {0}));
    ASSERT_EQ(r.numbersTaken, 1);
    const TScanOutcome o = ScanParcel(conn(), r.lines[0].waybillCode, QStringLiteral("包装台1"));
    EXPECT_EQ(o.kind, K::Found);
    EXPECT_EQ(o.company, QStringLiteral("顺丰速运"));
    // Shipment takes it like a typed number: the courier's pattern accepts it.
    const TOutcomeWith<QList<TShipOrder>> passed =
        CheckShipOrders(ScannedOrders(conn(), QStringLiteral("包装台1")), QString::fromUtf8(kSeller), [this](const QString &t, const QString &c, const QString &n) { return GetValidExpNO(conn(), t, c, n); });
    ASSERT_TRUE(passed.done()) << passed.outcome.text.toStdString();
    const QList<TShipOrder> &checked = passed.value;
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked[0].waybillNo, r.lines[0].waybillCode);
    EXPECT_EQ(checked[0].companyCode, QStringLiteral("SF"));
}

// The cases that run on MariaDB alone (several packing tables share a MariaDB server).
class ScanOnMariaDb : public Scan {};

TEST_P(ScanOnMariaDb, TwoPackingTablesNeverScanOneParcelTwice)
{
    QStringList numbers;
    for (int i = 0; i < 30; ++i) {
        typed(i);
        numbers << number(i);
    }
    const QString start = QStringLiteral("stdin");
    QProcess a, b;
    const QString worker = QStringLiteral(VUZIV_BIN_DIR "/ewaybill_worker");
    auto args = [&](const QString &who) {
        return QStringList{QString::number(m_db->params.port), qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                           m_db->params.database, who, start}
               + numbers;
    };
    a.start(worker, args(QStringLiteral("包装台1")));
    b.start(worker, args(QStringLiteral("包装台2")));
    ASSERT_TRUE(testing_support::StartTogether({&a, &b}));
    QMap<QString, QStringList> found;   // number -> tables that were told "found"
    int duplicates = 0;
    for (QProcess *p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        for (const QString &line : QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u' ');
            if (parts[0] == QLatin1String("found"))
                found[parts[1]] << (p == &a ? QStringLiteral("a") : QStringLiteral("b"));
            else if (parts[0] == QLatin1String("duplicate"))
                ++duplicates;
            else
                ADD_FAILURE() << line.toStdString();
        }
    }
    // Every parcel was found by exactly one table, the other one was told it was scanned.
    EXPECT_EQ(found.size(), 30);
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString();
    EXPECT_EQ(duplicates, 30);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 30);
    EXPECT_EQ(count(QStringLiteral("select count(distinct tid) from t_parcelscan")), 30);
}

INSTANTIATE_TEST_SUITE_P(Db, Scan, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, ScanOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
