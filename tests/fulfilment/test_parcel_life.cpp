// A parcel's life on both databases: each row of the transition table (docs/ARCHITECTURE.md,
// "A parcel's life") brings one order's parcel into its state through the real transitions,
// acts on it, and checks what the user is told and the state the parcel is in afterwards. Then
// a refund asked after numbering, stopping the parcel at the print run, at the packing table
// and at shipment (the refund made at the Taobao stand-in between numbering and sending).

#include "../ewaybill/EWaybillTestSupport.h"

#include "fulfilment/EWaybills.h"
#include "fulfilment/ParcelScan.h"
#include "fulfilment/PrintRun.h"
#include "fulfilment/Shipment.h"

#include <QDir>
#include <QFile>

namespace {

using namespace testing_ewaybill;

enum class Base { Waiting, Typed, Electronic, Scanned, Shipped, GivenBack };
enum class Hold { None, Refund, Closed, Address, OtherSeller, RefundAtTaobao };
enum class Action { Print, Number, GiveBack, Scan, ScanOldNumber, Undo, Ship };

const QString kTable = QStringLiteral("包装台1");

class ParcelLife : public EWaybillFixture {
protected:
    void SetUp() override
    {
        EWaybillFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The print run prints with the courier's template; the report window says it printed.
        QDir(home()).mkpath(QStringLiteral("Reports/Express/template"));
        for (const QString &path : {ExpressTemplatePath(QStringLiteral("中通快递")), BaseTemplatePath()}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("template");
        }
        hooks.showReport = [](int, const QString &, const QString &) { return true; };
    }

    static QString typedNo(int i) { return QStringLiteral("751000000%1").arg(i, 3, 10, QLatin1Char('0')); }
    QString tid(int i) const { return TidAt(i); }
    QString number(int i) { return value(QStringLiteral("select FExpress_No from t_taoorderform where tid=") + db::QuotedStr(tid(i))); }

    // The parcel's state as the table names it.
    QString stateOf(int i)
    {
        const QString t = db::QuotedStr(tid(i));
        if (value(QStringLiteral("select FIsSendGood from t_taoorderform where tid=") + t) == QLatin1String("1"))
            return QStringLiteral("已发货");
        if (count(QStringLiteral("select count(*) from t_parcelscan where tid=") + t) > 0)
            return QStringLiteral("已扫描");
        if (count(QStringLiteral("select count(*) from t_ewaybill where state=1 and tid=") + t) > 0)
            return QStringLiteral("有电子面单");
        const QString no = number(i);
        return no.isEmpty() || no == QLatin1String("<none>") ? QStringLiteral("待发货") : QStringLiteral("有单号");
    }

    TShipOrder shipOrder(int i)
    {
        return TShipOrder{tid(i), QStringLiteral("中通快递"), number(i), QString::fromUtf8(kSeller), QStringLiteral("ZTO")};
    }

    // Each action as the windows call it, answering the text the user reads.
    QString act(Shop &shop, int i, Action action)
    {
        switch (action) {
        case Action::Print: {
            TPrintRunRequest r;
            r.rows = {TPrintRunRow{tid(i), QStringLiteral("中通快递"), number(i)}};
            r.pickerText = QStringLiteral("中通快递");
            r.companies = {QStringLiteral("中通快递")};
            r.sender = ShopSender();
            const TPrintRunResult result = PrintExpressRun(desk(), r, hooks);
            return result.outcome.text + (result.recorded ? QStringLiteral("已打印") : QString());
        }
        case Action::Number:
            return TakeEWaybills(desk(), caller(shop), request(subscription(shop, QStringLiteral("ZTO")), {i})).Summary();
        case Action::GiveBack: {
            const QString refusal = CancelEWaybill(conn(), caller(shop), tid(i));
            return refusal.isEmpty() ? QStringLiteral("已取消") : refusal;
        }
        case Action::Scan: {
            const QString no = number(i);
            return ScanParcel(conn(), no.isEmpty() ? tid(i) : no, kTable, QString::fromUtf8(kSeller)).Text();
        }
        case Action::ScanOldNumber:
            return ScanParcel(conn(), oldNumber, kTable, QString::fromUtf8(kSeller)).Text();
        case Action::Undo: {
            const qlonglong scan = value(QStringLiteral("select FID from t_parcelscan where tid=") + db::QuotedStr(tid(i))).toLongLong();
            return UndoScan(conn(), scan) ? QStringLiteral("已撤销") : QStringLiteral("未撤销");
        }
        case Action::Ship: {
            const TOutcomeWith<TShipOrder> checked = CheckShipOrder(shipOrder(i), QString::fromUtf8(kSeller), [](auto, auto, auto) {
                return TOutcomeWith<QString>{QStringLiteral("ZTO"), TOutcome::Ok()};
            });
            if (!checked.done())
                return checked.outcome.text;
            return SendGoods(conn(), fun, {checked.value}, QStringLiteral("50011"), caller(shop)).Summary();
        }
        }
        return QString();
    }

    // Brings order i's parcel into the state through the transitions themselves.
    void bringTo(Shop &shop, int i, Base base)
    {
        switch (base) {
        case Base::Waiting:
            return;
        case Base::Typed:
            exec(QStringLiteral("update t_taoorderform set FExpress_Name='中通快递',FExpress_No=") + db::QuotedStr(typedNo(i))
                 + QStringLiteral(" where tid=") + db::QuotedStr(tid(i)));
            return;
        case Base::Electronic:
            ASSERT_TRUE(act(shop, i, Action::Number).contains(QStringLiteral("取号成功")));
            return;
        case Base::Scanned:
            bringTo(shop, i, Base::Electronic);
            ASSERT_TRUE(act(shop, i, Action::Scan).startsWith(QStringLiteral("已扫描")));
            return;
        case Base::Shipped:
            bringTo(shop, i, Base::Scanned);
            ASSERT_TRUE(act(shop, i, Action::Ship).contains(QStringLiteral("发货成功")));
            return;
        case Base::GivenBack:
            bringTo(shop, i, Base::Electronic);
            oldNumber = number(i);
            ASSERT_EQ(act(shop, i, Action::GiveBack), QStringLiteral("已取消"));
            return;
        }
    }

    // What a sync stores when the buyer or Taobao acted, or what Taobao alone knows yet.
    void hold(Shop &shop, int i, Hold h)
    {
        const QString t = db::QuotedStr(tid(i));
        switch (h) {
        case Hold::None:
            return;
        case Hold::Refund:
            exec(QStringLiteral("update t_taoOrderList set refund_status='WAIT_SELLER_AGREE' where tid=") + t);
            return;
        case Hold::Closed:
            exec(QStringLiteral("update t_taoorderform set status='TRADE_CLOSED' where tid=") + t);
            return;
        case Hold::Address:
            exec(QStringLiteral("update t_taoorderform set FAddrChanged=1 where tid=") + t);
            return;
        case Hold::OtherSeller:
            exec(QStringLiteral("update t_taoorderform set seller_nick='云上小铺' where tid=") + t);
            return;
        case Hold::RefundAtTaobao:
            changeAtTaobao(shop, i, QStringLiteral("refund_asked"));
            return;
        }
    }

    // Taobao's side of a change (a buyer asking for a refund), made at the stand-in.
    void changeAtTaobao(Shop &shop, int i, const QString &kind)
    {
        shop.http->Post(shop.server.baseUrl() + QStringLiteral("/change"),
                        net::FormFields{qMakePair(QStringLiteral("tid"), tid(i)), qMakePair(QStringLiteral("kind"), kind)});
    }

    TPrintRunHooks hooks;
    QString oldNumber;
};

struct Row {
    const char *name;
    Base base;
    Hold hold;
    Action action;
    const char *told;    // part of what the user is told
    const char *after;   // the parcel's state afterwards
};

const Row kRows[] = {
    {"waiting, numbered", Base::Waiting, Hold::None, Action::Number, "取号成功", "有电子面单"},
    {"waiting, scanned by order number", Base::Waiting, Hold::None, Action::Scan, "订单没有快递单号", "待发货"},
    {"waiting, shipped", Base::Waiting, Hold::None, Action::Ship, "快递单号未填写,发货失败!", "待发货"},
    {"typed, printed", Base::Typed, Hold::None, Action::Print, "已打印", "有单号"},
    {"typed, numbered", Base::Typed, Hold::None, Action::Number, "已有快递单号", "有单号"},
    {"typed, scanned", Base::Typed, Hold::None, Action::Scan, "已扫描", "已扫描"},
    {"electronic, numbered again", Base::Electronic, Hold::None, Action::Number, "已有电子面单", "有电子面单"},
    {"electronic, given back", Base::Electronic, Hold::None, Action::GiveBack, "已取消", "待发货"},
    {"electronic, scanned", Base::Electronic, Hold::None, Action::Scan, "已扫描", "已扫描"},
    {"another seller's, scanned", Base::Electronic, Hold::OtherSeller, Action::Scan, "非本店包裹", "有电子面单"},
    {"scanned, scanned again", Base::Scanned, Hold::None, Action::Scan, "重复扫描", "已扫描"},
    {"scanned, undone", Base::Scanned, Hold::None, Action::Undo, "已撤销", "有电子面单"},
    {"scanned, shipped", Base::Scanned, Hold::None, Action::Ship, "发货成功", "已发货"},
    {"scanned, given back", Base::Scanned, Hold::None, Action::GiveBack, "已取消", "待发货"},
    {"shipped, scanned", Base::Shipped, Hold::None, Action::Scan, "已发货", "已发货"},
    {"shipped, given back", Base::Shipped, Hold::None, Action::GiveBack, "已发货,电子面单不能取消", "已发货"},
    {"shipped, undone", Base::Shipped, Hold::None, Action::Undo, "未撤销", "已发货"},
    {"given back, old number scanned", Base::GivenBack, Hold::None, Action::ScanOldNumber, "已取消", "待发货"},
    {"refund, printed", Base::Typed, Hold::Refund, Action::Print, "以下订单不能打印", "有单号"},
    {"refund, numbered", Base::Electronic, Hold::Refund, Action::Number, "退款中,未取号", "有电子面单"},
    {"refund, scanned", Base::Electronic, Hold::Refund, Action::Scan, "不能发货", "有电子面单"},
    {"refund, shipped", Base::Scanned, Hold::Refund, Action::Ship, "退款中,未发货", "已扫描"},
    {"closed, printed", Base::Typed, Hold::Closed, Action::Print, "交易已关闭", "有单号"},
    {"closed, scanned", Base::Typed, Hold::Closed, Action::Scan, "交易已关闭", "有单号"},
    {"closed, shipped", Base::Scanned, Hold::Closed, Action::Ship, "交易已关闭,未发货", "已扫描"},
    {"address, numbered parcel scanned", Base::Electronic, Hold::Address, Action::Scan, "买家已修改收货地址,请取消面单号后重新取号", "有电子面单"},
    {"address, waiting numbered", Base::Waiting, Hold::Address, Action::Number, "买家已修改收货地址,请核对收货地址并保存", "待发货"},
    {"address, printed", Base::Typed, Hold::Address, Action::Print, "买家已修改收货地址", "有单号"},
    {"address, shipped", Base::Scanned, Hold::Address, Action::Ship, "买家已修改收货地址,请取消面单号后重新取号,未发货", "已扫描"},
    {"refund at Taobao only, shipped", Base::Scanned, Hold::RefundAtTaobao, Action::Ship, "淘宝上退款中,未发货", "已扫描"},
};

TEST_P(ParcelLife, EveryRowOfTheTransitionTable)
{
    Json trades = Json::array();
    for (int i = 0; i < int(std::size(kRows)); ++i)
        trades.push_back(addOrder(i));
    Shop shop(WriteShop(dir, trades));
    for (int i = 0; i < int(std::size(kRows)); ++i) {
        const Row &row = kRows[i];
        SCOPED_TRACE(row.name);
        bringTo(shop, i, row.base);
        if (HasFatalFailure())
            return;
        hold(shop, i, row.hold);
        const QString told = act(shop, i, row.action);
        EXPECT_TRUE(told.contains(QString::fromUtf8(row.told))) << told.toStdString();
        EXPECT_EQ(stateOf(i), QString::fromUtf8(row.after));
    }
}

// The buyer asks for a refund after the parcel was numbered; the sync stores it. The print run
// refuses the parcel before any paper comes out and records nothing.
TEST_P(ParcelLife, ARefundAfterNumberingStopsThePrintRun)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1)})));
    bringTo(shop, 0, Base::Typed);
    bringTo(shop, 1, Base::Typed);
    hold(shop, 1, Hold::Refund);
    bool printed = false;
    hooks.showReport = [&](int, const QString &, const QString &) { return printed = true; };
    TPrintRunRequest r;
    r.rows = {TPrintRunRow{tid(0), QStringLiteral("中通快递"), typedNo(0)}, TPrintRunRow{tid(1), QStringLiteral("中通快递"), typedNo(1)}};
    r.pickerText = QStringLiteral("中通快递");
    r.companies = {QStringLiteral("中通快递")};
    r.sender = ShopSender();
    const TPrintRunResult result = PrintExpressRun(desk(), r, hooks);
    EXPECT_FALSE(printed);
    EXPECT_FALSE(result.recorded);
    EXPECT_EQ(result.outcome.text, QStringLiteral("以下订单不能打印：\n订单号:") + tid(1) + QStringLiteral(" 退款中"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_printclaim")), 0);
}

// At the packing table: the refund stops the numbered parcel at the scan, nothing is marked,
// and the parcel of the same batch without one is scanned.
TEST_P(ParcelLife, ARefundAfterNumberingStopsTheScan)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1, 1), addOrder(2, 1)})));
    bringTo(shop, 0, Base::Electronic);
    bringTo(shop, 1, Base::Electronic);   // a merged parcel of orders 1 and 2
    hold(shop, 2, Hold::Refund);
    const TScanOutcome stopped = ScanParcel(conn(), number(1), kTable, QString::fromUtf8(kSeller));
    EXPECT_EQ(stopped.kind, TScanOutcome::Kind::Closed);
    EXPECT_EQ(stopped.Text(), QStringLiteral("不能发货 ") + number(1) + QStringLiteral("：退款中"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_parcelscan")), 0);
    EXPECT_EQ(ScanParcel(conn(), number(0), kTable, QString::fromUtf8(kSeller)).kind, TScanOutcome::Kind::Found);
}

// Scanned, then the buyer asks for a refund at Taobao before anyone downloads it: F9 (the
// operator's scanned orders) and 淘宝发货 (the list's selection) ask Taobao right before each
// send, skip the refunded parcel by name, store the refund, and send the rest.
TEST_P(ParcelLife, ARefundAtTaobaoBetweenNumberingAndSendingStopsTheShipment)
{
    Shop shop(WriteShop(dir, Json::array({addOrder(0), addOrder(1), addOrder(2), addOrder(3)})));
    for (int i : {0, 1})
        bringTo(shop, i, Base::Scanned);
    for (int i : {2, 3})
        bringTo(shop, i, Base::Electronic);
    changeAtTaobao(shop, 1, QStringLiteral("refund_asked"));
    changeAtTaobao(shop, 3, QStringLiteral("refund_asked"));

    // F9 at the packing table.
    QList<TShipOrder> scanned = ScannedOrders(conn(), kTable);
    ASSERT_EQ(scanned.size(), 2);
    for (TShipOrder &o : scanned)
        o.companyCode = QStringLiteral("ZTO");
    const TShipResult f9 = SendGoods(conn(), fun, scanned, QStringLiteral("50011"), caller(shop));
    EXPECT_EQ(f9.count(TShipLine::Outcome::Sent), 1);
    EXPECT_EQ(f9.count(TShipLine::Outcome::HeldBack), 1);
    EXPECT_TRUE(f9.Summary().contains(QStringLiteral("订单号:") + tid(1) + QStringLiteral(" 淘宝上退款中,未发货"))) << f9.Summary().toStdString();
    // 淘宝发货 from the list.
    const TShipResult list = SendGoods(conn(), fun, {shipOrder(2), shipOrder(3)}, QStringLiteral("50011"), caller(shop));
    EXPECT_EQ(list.count(TShipLine::Outcome::Sent), 1);
    EXPECT_EQ(list.lines[1].outcome, TShipLine::Outcome::HeldBack);

    EXPECT_EQ(stateOf(0), QStringLiteral("已发货"));
    EXPECT_EQ(stateOf(1), QStringLiteral("已扫描"));
    EXPECT_EQ(stateOf(2), QStringLiteral("已发货"));
    EXPECT_EQ(stateOf(3), QStringLiteral("有电子面单"));
    // Nothing was sent for the refunded trades, and the refund is kept: the scan now stops them.
    for (const auto &r : RequestsOf(shop, "taobao.logistics.offline.send"))
        EXPECT_TRUE(r["params"].value("tid", "") != tid(1).toStdString() && r["params"].value("tid", "") != tid(3).toStdString());
    EXPECT_EQ(value(QStringLiteral("select refund_status from t_taoOrderList where tid=") + db::QuotedStr(tid(3))),
              QStringLiteral("WAIT_SELLER_AGREE"));
    EXPECT_EQ(ScanParcel(conn(), number(3), kTable, QString::fromUtf8(kSeller)).kind, TScanOutcome::Kind::Closed);
}

INSTANTIATE_TEST_SUITE_P(Db, ParcelLife, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
