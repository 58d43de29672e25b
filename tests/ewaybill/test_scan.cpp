// Scan-to-ship rules on both databases: a scan by typed or electronic number, the outcomes a
// packing table is told, the undo, the scanned orders of an operator; and two packing tables on
// one MariaDB scanning the same parcels at once (two processes).

#include "EWaybillTestSupport.h"
#include "tests/support/Desks.h"

#include "express/WaybillNo.h"
#include "platform/ui/Clock.h"
#include "fulfilment/ParcelScan.h"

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
    // A scan at a packing table of the shop's seller.
    TScanOutcome scan(const QString &code, const QString &table = QStringLiteral("包装台1"))
    {
        return ScanParcel(conn(), code, table, QString::fromUtf8(kSeller));
    }
    void setOrder(int i, const QString &assignments) { exec(QStringLiteral("update t_taoorderform set ") + assignments + QStringLiteral(" where tid=") + db::QuotedStr(TidAt(i))); }
};

TEST_P(Scan, OutcomesOfAScan)
{
    typed(0);
    typed(1);
    typed(2, 1);   // packed with order 1
    typed(3);
    setOrder(3, QStringLiteral("status='TRADE_CLOSED'"));
    typed(4);
    exec(QStringLiteral("update t_taoOrderList set refund_status='WAIT_SELLER_AGREE' where tid=") + db::QuotedStr(TidAt(4)));
    typed(5);
    setOrder(5, QStringLiteral("FIsSendGood=1,status='WAIT_BUYER_CONFIRM_GOODS'"));
    typed(6);   // its one line paid back already
    exec(QStringLiteral("update t_taoOrderList set refund_status='SUCCESS' where tid=") + db::QuotedStr(TidAt(6)));
    typed(7);   // another shop's parcel on the same database
    setOrder(7, QStringLiteral("seller_nick='云上小铺'"));
    typed(8);
    typed(9);   // two parcels carrying one number
    setOrder(9, QStringLiteral("FExpress_No=") + db::QuotedStr(number(8)));
    typed(10);
    addOrder(11);   // no number yet
    // A number given back: its row stays with state 0, no order holds it.
    exec(QStringLiteral("insert into t_ewaybill(tid,cp_code,waybill_code,state) values(") + db::QuotedStr(TidAt(11))
         + QStringLiteral(",'YTO','YT7000000000011',0)"));
    ui::ScopedNow now(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5)));

    const TScanOutcome found = scan(QStringLiteral(" ") + number(0) + u' ');
    EXPECT_EQ(found.kind, K::Found);
    EXPECT_EQ(found.Text(), QStringLiteral("已扫描 ") + number(0) + QStringLiteral("  收货人0"));
    EXPECT_EQ(value(QStringLiteral("select FOperator from t_parcelscan where tid=") + db::QuotedStr(TidAt(0))), QStringLiteral("包装台1"));

    const TScanOutcome merged = scan(number(1));
    EXPECT_EQ(merged.kind, K::Found);
    EXPECT_EQ(merged.tids, (QStringList{TidAt(1), TidAt(2)}));
    EXPECT_EQ(merged.parcel, TidAt(1));
    EXPECT_TRUE(merged.Text().endsWith(QStringLiteral("（合并 2 单）")));

    const TScanOutcome again = scan(number(0), QStringLiteral("包装台2"));
    EXPECT_EQ(again.kind, K::AlreadyScanned);
    EXPECT_EQ(again.Text(), QStringLiteral("重复扫描 ") + number(0) + QStringLiteral("：包装台1 已于 09:30:05 扫描"));

    // The order number of a packing slip finds its parcel like the waybill number; the mark
    // carries the waybill number. The operator's name keeps its quotes, signs and emoji.
    const QString oddTable = QStringLiteral("包装台#3 'A'+\"B\"%&=; 😀");
    const TScanOutcome byTid = scan(TidAt(10), oddTable);
    EXPECT_EQ(byTid.kind, K::Found);
    EXPECT_EQ(byTid.Text(), QStringLiteral("已扫描 ") + number(10) + QStringLiteral("  收货人10（订单号 ") + TidAt(10) + QStringLiteral("）"));
    EXPECT_EQ(value(QStringLiteral("select FOperator from t_parcelscan where FExpress_No=") + db::QuotedStr(number(10))), oddTable);
    EXPECT_EQ(scan(TidAt(10)).Text(), QStringLiteral("重复扫描 ") + number(10) + QStringLiteral("（订单号 ") + TidAt(10) + QStringLiteral("）：") + oddTable + QStringLiteral(" 已于 09:30:05 扫描"));

    const QString odd = QStringLiteral("SF1'\"+%&=#;😀");
    const struct {
        QString code;
        K kind;
        QString text;
    } cases[] = {
        {QStringLiteral("9999"), K::Unknown, QStringLiteral("未知单号 9999")},
        {odd, K::Unknown, QStringLiteral("未知单号 ") + odd},
        {number(3), K::Closed, QStringLiteral("不能发货 ") + number(3) + QStringLiteral("：交易已关闭")},
        {number(4), K::Closed, QStringLiteral("不能发货 ") + number(4) + QStringLiteral("：退款中")},
        {number(6), K::Closed, QStringLiteral("不能发货 ") + number(6) + QStringLiteral("：已退款")},
        {number(5), K::Shipped, QStringLiteral("已发货 ") + number(5)},
        {number(7), K::OtherSeller, QStringLiteral("非本店包裹 ") + number(7) + QStringLiteral("：卖家 云上小铺，当前登陆 ") + QString::fromUtf8(kSeller)},
        {TidAt(7), K::OtherSeller, QStringLiteral("非本店包裹 ") + number(7) + QStringLiteral("（订单号 ") + TidAt(7) + QStringLiteral("）：卖家 云上小铺，当前登陆 ") + QString::fromUtf8(kSeller)},
        {number(8), K::Unknown, QStringLiteral("单号对应多个包裹 ") + number(8) + QStringLiteral("：订单号 ") + TidAt(8) + QStringLiteral("、") + TidAt(9)},
        {QStringLiteral("YT7000000000011"), K::Cancelled, QStringLiteral("已取消 YT7000000000011：面单号已回收，请重新取号打印")},
        {TidAt(11), K::Unknown, QStringLiteral("订单没有快递单号 ") + TidAt(11)},
    };
    for (const auto &c : cases) {
        const TScanOutcome o = scan(c.code);
        EXPECT_EQ(o.kind, c.kind) << c.code.toStdString();
        EXPECT_EQ(o.Text(), c.text);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 3);

    // The operator's scanned orders, each trade of the merged parcel under its number; the
    // parcels as the packing table lists them, newest first.
    QStringList orders;
    for (const TShipOrder &o : ScannedOrders(conn(), QStringLiteral("包装台1")))
        orders << o.tid + u'=' + o.waybillNo + u'/' + o.company;
    EXPECT_EQ(orders, (QStringList{TidAt(0) + u'=' + number(0) + QStringLiteral("/中通快递"), TidAt(1) + u'=' + number(1) + QStringLiteral("/中通快递"),
                                   TidAt(2) + u'=' + number(1) + QStringLiteral("/中通快递")}));
    const QList<TScannedParcel> listed = ScannedParcels(conn(), QStringLiteral("包装台1"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].number, number(1));
    EXPECT_EQ(listed[0].tids, (QStringList{TidAt(1), TidAt(2)}));
    EXPECT_EQ(listed[0].receiver, QStringLiteral("收货人1"));
    EXPECT_EQ(listed[0].scanId, merged.scanId);
    EXPECT_EQ(listed[0].scannedAt, QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5)));
    EXPECT_EQ(listed[1].scanId, found.scanId);
    EXPECT_EQ(ScannedParcelCount(conn(), QStringLiteral("包装台1")), 2);
    EXPECT_EQ(ScannedParcelCount(conn(), QStringLiteral("包装台2")), 0);
    EXPECT_EQ(ScannedParcelCount(conn(), oddTable), 1);

    // Undo frees the parcel for a new scan; a shipped parcel's scan stays, and the parcel
    // scanned once more is said to be shipped, not scanned.
    EXPECT_TRUE(UndoScan(conn(), merged.scanId));
    EXPECT_FALSE(UndoScan(conn(), merged.scanId));
    EXPECT_EQ(scan(number(1), QStringLiteral("包装台2")).kind, K::Found);
    setOrder(0, QStringLiteral("FIsSendGood=1,status='WAIT_BUYER_CONFIRM_GOODS'"));
    EXPECT_FALSE(UndoScan(conn(), found.scanId));
    EXPECT_EQ(scan(number(0), QStringLiteral("包装台2")).Text(), QStringLiteral("已发货 ") + number(0));
    EXPECT_EQ(ScannedParcelCount(conn(), QStringLiteral("包装台1")), 0);
}

TEST_P(Scan, AnElectronicNumberIsFoundLikeATypedOne)
{
    Json trades = Json::array({addOrder(0)});
    Shop shop(WriteShop(dir, trades));
    const TEWaybillResult r = TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("SF")), {0}));
    ASSERT_EQ(r.numbersTaken, 1);
    const TScanOutcome o = scan(r.lines[0].waybillCode);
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
    auto args = [&](const QString &who) {
        return QStringList{QString::number(m_db->params.port), qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                           m_db->params.database, who, QString::fromUtf8(kSeller), QStringLiteral("stdin")}
               + numbers;
    };
    const QList<testing_support::DeskRun> tables = testing_support::RunDesks(
        QStringLiteral(VUZIV_BIN_DIR "/ewaybill_worker"), {args(QStringLiteral("包装台1")), args(QStringLiteral("包装台2"))}, 120000);
    struct Seen {
        QString table;
        QString what;
        qint64 in = 0, out = 0;   // inside the table's transaction
    };
    QMap<QString, QList<Seen>> seen;   // number -> what each table was told
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(tables[t].exitCode, 0) << tables[t].err.toStdString();
        for (const QString &line : tables[t].out) {
            const QStringList parts = line.split(u' ');
            if (parts.size() != 4 || (parts[0] != QLatin1String("found") && parts[0] != QLatin1String("duplicate"))) {
                ADD_FAILURE() << line.toStdString();
                continue;
            }
            seen[parts[1]] << Seen{t == 0 ? QStringLiteral("a") : QStringLiteral("b"), parts[0], parts[2].toLongLong(), parts[3].toLongLong()};
        }
    }
    // Every parcel was found by exactly one table, the other one was told it was scanned.
    EXPECT_EQ(seen.size(), 30);
    int together = 0;   // parcels both tables were inside their units for at one moment
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const QList<Seen> &s = it.value();
        ASSERT_EQ(s.size(), 2) << it.key().toStdString();
        EXPECT_NE(s[0].table, s[1].table);
        EXPECT_EQ(QSet<QString>({s[0].what, s[1].what}), QSet<QString>({QStringLiteral("found"), QStringLiteral("duplicate")})) << it.key().toStdString();
        together += s[0].in < s[1].out && s[1].in < s[0].out;
    }
    // The race was run: on some parcel one table was inside while the other held it.
    EXPECT_GT(together, 0) << "the two tables never were on one parcel at the same time";
    std::printf("parcels both tables were on at once: %d of 30\n", together);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 30);
    EXPECT_EQ(count(QStringLiteral("select count(distinct tid) from t_parcelscan")), 30);
}

INSTANTIATE_TEST_SUITE_P(Db, Scan, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, ScanOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
