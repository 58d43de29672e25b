// Deleting local orders and saving the receiver panel, on both databases.

#include "OrdersTestSupport.h"
#include "tests/support/Overlap.h"

#include "common/DBFun.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Action.h"
#include "fulfilment/OrderEdit.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class OrderEdit : public testing_support::HostFixture {
protected:
    // An order with one line; parcel is its FExpress_BillNo (its own tid when empty).
    void order(const QString &tid, const QString &parcel = QString(), bool merged = false, const QString &billNo = QString())
    {
        exec(QStringLiteral("insert into t_taoorderform(tid,FExpress_BillNo,FIsMoreSend,FSaleOut_No,receiver_name) values(")
             + db::QuotedStr(tid) + u',' + db::QuotedStr(parcel.isEmpty() ? tid : parcel) + u',' + (merged ? u'1' : u'0') + u','
             + db::QuotedStr(billNo) + QStringLiteral(",'张三')"));
        exec(QStringLiteral("insert into t_taoorderlist(tid,oid,title) values(") + db::QuotedStr(tid) + u',' + db::QuotedStr(tid + u'1')
             + QStringLiteral(",'商品')"));
    }
    TDeleteRow row(const QString &tid, const QString &parcel = QString(), bool merged = false)
    {
        return TDeleteRow{tid, merged ? QStringLiteral("1") : QStringLiteral("0"), parcel.isEmpty() ? tid : parcel};
    }
    // The trades left, and how many lines are left.
    QString left()
    {
        db::TUniQuery q(&conn());
        QStringList tids;
        OpenSQL(q, QStringLiteral("select tid from t_taoorderform order by tid"));
        for (q.First(); !q.Eof(); q.Next())
            tids << q.FieldByName(QStringLiteral("tid")).AsString();
        OpenSQL(q, QStringLiteral("select count(*) from t_taoorderlist"));
        return tids.join(u' ') + QStringLiteral(" / ") + q.Fields(0).AsString();
    }
};

TEST_P(OrderEdit, AnExpressRecordOrASaleOutBillRefusesTheWholeDeletion)
{
    for (const char *t : {"T1", "T2", "T3", "T4", "T5"})
        order(QLatin1String(t), QString(), false, QString::fromLatin1(t) == QLatin1String("T4") ? QStringLiteral("XS202611-00001") : QString());
    exec(QStringLiteral("insert into t_express(FFromType,FFromNo) values(2,'T2')"));
    exec(QStringLiteral("insert into t_saleoutform(FBillNo) values('XS202611-00001')"));
    struct Case {
        QList<TDeleteRow> rows;
        QString message;
    };
    const Case cases[] = {
        {{row(QStringLiteral("T1")), row(QStringLiteral("T2")), row(QStringLiteral("T3"))},
         QStringLiteral("订单号:T2已生成快递单,请先删除快递单!\n\r")},
        {{row(QStringLiteral("T1")), row(QStringLiteral("T4"))}, QStringLiteral("订单号:T4已生成出货单,请先删除出货单!\n\r")},
    };
    for (const Case &c : cases) {
        const TDeletePlan plan = PlanOrderDeletion(conn(), c.rows);
        EXPECT_EQ(plan.refusal, c.message);
        EXPECT_TRUE(plan.question.isEmpty());
        // Even when asked to, the deletion checks again and refuses the same way.
        const TDeleteResult r = DeleteOrders(conn(), plan);
        EXPECT_FALSE(r.deleted);
        EXPECT_EQ(r.refusal, c.message);
        EXPECT_EQ(left(), QStringLiteral("T1 T2 T3 T4 T5 / 5"));
    }
    EXPECT_TRUE(OrderHasExpressRecord(*dm().SharedQuery, QStringLiteral("T2")));
    EXPECT_TRUE(OrderHasSaleOut(*dm().SharedQuery, QStringLiteral("T4")));
    EXPECT_FALSE(OrderHasSaleOut(*dm().SharedQuery, QStringLiteral("T2")));
}

TEST_P(OrderEdit, ABillNumberWithoutABillDoesNotStandInTheWay)
{
    // The embedded database keeps no sale-out bills: an order that carries a number anyway goes.
    order(QStringLiteral("T1"), QString(), false, QStringLiteral("XS202611-00009"));
    order(QStringLiteral("T2"));
    const TDeletePlan plan = PlanOrderDeletion(conn(), {row(QStringLiteral("T1"))});
    EXPECT_EQ(plan.question, QStringLiteral("您确定删除选中的 1 个订单吗?\n\r订单号:T1"));
    EXPECT_TRUE(DeleteOrders(conn(), plan).deleted);
    EXPECT_EQ(left(), QStringLiteral("T2 / 1"));
    EXPECT_TRUE(dialogs().texts().isEmpty());
}

TEST_P(OrderEdit, AMergedParcelIsWarnedOfAndGoesWhole)
{
    // P1 is the parcel's key trade; P2 and P3 were shipped with it. T9 is alone; T'8 a quote.
    order(QStringLiteral("P1"), QStringLiteral("P1"), true);
    order(QStringLiteral("P2"), QStringLiteral("P1"), true);
    order(QStringLiteral("P3"), QStringLiteral("P1"), true);
    order(QStringLiteral("T'8"));
    order(QStringLiteral("T9"));

    const TDeletePlan plan = PlanOrderDeletion(conn(), {row(QStringLiteral("T'8")), row(QStringLiteral("P2"), QStringLiteral("P1"), true)});
    EXPECT_EQ(plan.question, QStringLiteral("选中记录含有合并出货，出库单号相同的订单将被一起删除\n\r您确定删除选中的 4 个订单吗?\n\r"
                                            "订单号:T'8, P2, P1, P3"));
    EXPECT_TRUE(plan.mergedParcels);
    EXPECT_EQ(plan.tids, (QStringList{QStringLiteral("T'8"), QStringLiteral("P2"), QStringLiteral("P1"), QStringLiteral("P3")}));
    EXPECT_EQ(left(), QStringLiteral("P1 P2 P3 T'8 T9 / 5"));
    EXPECT_TRUE(DeleteOrders(conn(), plan).deleted);
    EXPECT_EQ(left(), QStringLiteral("T9 / 1"));

    // A parcel with a sale-out bill on an order that was not selected stays whole.
    order(QStringLiteral("Q1"), QStringLiteral("Q1"), true);
    order(QStringLiteral("Q2"), QStringLiteral("Q1"), true, QStringLiteral("XS202611-00002"));
    exec(QStringLiteral("insert into t_saleoutform(FBillNo) values('XS202611-00002')"));
    EXPECT_EQ(PlanOrderDeletion(conn(), {row(QStringLiteral("Q1"), QStringLiteral("Q1"), true)}).refusal,
              QStringLiteral("订单号:Q2已生成出货单,请先删除出货单!\n\r"));
    EXPECT_EQ(left(), QStringLiteral("Q1 Q2 T9 / 3"));
}

TEST_P(OrderEdit, ABillOrARecordMadeWhileTheQuestionWasOpenKeepsTheTrade)
{
    // Another desk, on a connection of its own, acts between the question and the answer.
    struct Case {
        const char *what;
        QStringList statements;
        QString refusal;
    };
    const Case cases[] = {
        {"a sale-out bill", {QStringLiteral("insert into t_saleoutform(FBillNo) values('XS202611-00005')"),
                             QStringLiteral("update t_taoorderform set FSaleOut_No='XS202611-00005' where tid='T1'")},
         QStringLiteral("订单号:T1已生成出货单,请先删除出货单!\n\r")},
        {"an express record", {QStringLiteral("insert into t_express(FFromType,FFromNo) values(2,'T1')")},
         QStringLiteral("订单号:T1已生成快递单,请先删除快递单!\n\r")},
    };
    db::TUniConnection other;
    other.Open(m_db->params);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("delete from t_taoorderform"));
        exec(QStringLiteral("delete from t_taoorderlist"));
        exec(QStringLiteral("delete from t_express"));
        exec(QStringLiteral("delete from t_saleoutform"));
        order(QStringLiteral("T1"));
        order(QStringLiteral("T2"));
        const TDeletePlan plan = PlanOrderDeletion(conn(), {row(QStringLiteral("T1")), row(QStringLiteral("T2"))});
        ASSERT_TRUE(plan.refusal.isEmpty());
        for (const QString &sql : c.statements)
            other.ExecDirect(sql);
        const TDeleteResult r = DeleteOrders(conn(), plan);
        EXPECT_FALSE(r.deleted);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(left(), QStringLiteral("T1 T2 / 2"));
    }
}

// The cases that run on MariaDB alone (several desks share a MariaDB server): the deletion
// against the real sale-out generation of another desk, a process of its own, in both orders.
class OrderEditOnMariaDb : public OrderEdit {
protected:
    // A trade the sale-out can bill: buyer 张三, one line of a product.
    void billableOrder(const QString &tid)
    {
        order(tid);
        exec(QStringLiteral("update t_taoorderform set buyer_nick='张三',seller_nick='茶香小铺',total_fee='10',payment='10' where tid=")
             + db::QuotedStr(tid));
        exec(QStringLiteral("update t_taoorderlist set outer_iid='CB-1',num='1',price='10',total_fee='10',payment='10' where tid=")
             + db::QuotedStr(tid));
    }
    void startDesk(QProcess &desk, const QString &mode, const QString &tid)
    {
        desk.start(QStringLiteral(VUZIV_BIN_DIR "/orders_worker"),
                   {mode, QString::number(m_db->params.port), qEnvironmentVariable("VUZIV_TEST_MARIADB_PASSWORD_FILE"),
                    m_db->params.database, tid, QStringLiteral("0")});
    }
    // Reads the desk's output until a line starts with `word`; answers everything read so far.
    static QString readUntil(QProcess &desk, const char *word)
    {
        QByteArray said;
        while (!said.contains(word) && desk.waitForReadyRead(30000))
            said += desk.readAllStandardOutput();
        return QString::fromUtf8(said);
    }
    int count(const QString &sql)
    {
        db::TUniQuery q(&conn());
        OpenSQL(q, sql);
        return q.Fields(0).AsString().toInt();
    }
    static QStringList finish(QProcess &desk, QString said)
    {
        EXPECT_TRUE(desk.waitForFinished(30000));
        EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
        said += QString::fromUtf8(desk.readAllStandardOutput());
        return said.split(u'\n', Qt::SkipEmptyParts);
    }
};

// The other desk's bill holds the trade: the deletion waits for it inside its unit, then finds
// the bill and keeps both trades.
TEST_P(OrderEditOnMariaDb, ADeletionMeetingASaleOutBeingMadeWaitsAndKeepsTheTrade)
{
    billableOrder(QStringLiteral("T1"));
    billableOrder(QStringLiteral("T2"));
    const TDeletePlan plan = PlanOrderDeletion(conn(), {row(QStringLiteral("T1")), row(QStringLiteral("T2"))});
    ASSERT_TRUE(plan.refusal.isEmpty());
    QProcess desk;
    startDesk(desk, QStringLiteral("saleout-hold"), QStringLiteral("T1"));
    const QString held = readUntil(desk, "held");
    ASSERT_TRUE(held.contains(QStringLiteral("made CHD"))) << held.toStdString() << desk.readAllStandardError().toStdString();

    const qint64 from = testing_support::SharedClockMicros();
    const TDeleteResult r = DeleteOrders(conn(), plan);
    const qint64 to = testing_support::SharedClockMicros();
    const QList<testing_support::Span> bill = testing_support::SpansOf(finish(desk, held));
    ASSERT_EQ(bill.size(), 1);
    // The bill was committed while the deletion was inside its unit (waiting on the lock).
    EXPECT_TRUE(from < bill[0].to && bill[0].to < to) << from << " " << bill[0].to << " " << to;
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(r.refusal, QStringLiteral("订单号:T1已生成出货单,请先删除出货单!\n\r"));
    EXPECT_EQ(left(), QStringLiteral("T1 T2 / 2"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_saleoutform")), 1);
}

// The deletion holds the trade: the other desk's generation waits for it inside its unit, then
// finds the trade gone and makes no bill, saying so.
TEST_P(OrderEditOnMariaDb, ASaleOutMeetingADeletionWaitsAndMakesNoBill)
{
    billableOrder(QStringLiteral("T1"));
    const TDeletePlan plan = PlanOrderDeletion(conn(), {row(QStringLiteral("T1"))});
    ASSERT_TRUE(plan.refusal.isEmpty());
    QProcess desk;
    qint64 committed = 0;
    QString said;
    {
        db::TransactionGuard tx(conn());
        ASSERT_TRUE(DeleteOrders(conn(), plan).deleted);
        startDesk(desk, QStringLiteral("saleout"), QStringLiteral("T1"));
        ASSERT_TRUE(desk.waitForStarted());
        // The desk checks the selection (nothing stands in its way yet) and waits on the lock.
        QThread::msleep(1500);
        committed = testing_support::SharedClockMicros();
        tx.Commit();
    }
    const QStringList out = finish(desk, said);
    QStringList rest;
    const QList<testing_support::Span> bill = testing_support::SpansOf(out, &rest);
    ASSERT_EQ(bill.size(), 1) << out.join(u'\n').toStdString();
    EXPECT_TRUE(bill[0].from < committed && committed < bill[0].to) << bill[0].from << " " << committed << " " << bill[0].to;
    EXPECT_EQ(rest.value(0), QStringLiteral("refused 订单号:T1已被删除,出货单生成失败! 请刷新订单列表后重新选择。"));
    EXPECT_EQ(left(), QStringLiteral(" / 0"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_saleoutform")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_saleoutlist")), 0);
}

TEST_P(OrderEdit, AFailedDeletionKeepsTradesAndLines)
{
    order(QStringLiteral("T1"));
    order(QStringLiteral("T2"));
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_lines before delete on t_taoorderlist begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_lines before delete on t_taoorderlist for each row "
                            "signal sqlstate '45000' set message_text='refused'"));
    const TDeleteResult r = DeleteOrders(conn(), PlanOrderDeletion(conn(), {row(QStringLiteral("T1")), row(QStringLiteral("T2"))}));
    EXPECT_FALSE(r.deleted);
    EXPECT_TRUE(r.failure.contains(QStringLiteral("refused"))) << r.failure.toStdString();
    EXPECT_EQ(left(), QStringLiteral("T1 T2 / 2"));
}

TEST_P(OrderEdit, TheReceiverPanelIsSavedAsTyped)
{
    order(QStringLiteral("T1"));
    order(QStringLiteral("T2"));
    db::TUniQuery q(&conn());
    OpenSQL(q, QStringLiteral("select FID from t_taoorderform where tid='T1'"));
    const QString fid = q.FieldByName(QStringLiteral("FID")).AsString();
    const TPanelValues values = {
        {QStringLiteral("receiver_name"), QStringLiteral("O'Neil 🎁")},
        {QStringLiteral("receiver_address"), QStringLiteral("文三路 478 号 ''A'' 座\\n 😀")},
        {QStringLiteral("receiver_zip"), QString()},
        {QStringLiteral("FExpress_Note"), QStringLiteral("下午送, 勿放门卫;--")},
    };
    ASSERT_TRUE(SaveReceiverPanel(conn(), fid, values).done());
    OpenSQL(q, QStringLiteral("select receiver_name,receiver_address,receiver_zip,FExpress_Note from t_taoorderform where tid='T1'"));
    for (const auto &[column, text] : values)
        EXPECT_EQ(q.FieldByName(column).AsString(), text) << column.toStdString();
    OpenSQL(q, QStringLiteral("select receiver_name from t_taoorderform where tid='T2'"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("receiver_name")).AsString(), QStringLiteral("张三"));

    // A column name that is none is a bug of the caller, not SQL.
    EXPECT_THROW(SaveReceiverPanel(conn(), fid, {{QStringLiteral("receiver_name='x' --"), QStringLiteral("y")}}), std::invalid_argument);
    if (!isSQLite()) {
        // Too long for its column: refused whole, the stored value stays, and the user hears of it.
        const TOutcome failed = SaveReceiverPanel(conn(), fid, {{QStringLiteral("receiver_name"), QString(101, u'名')}});
        EXPECT_EQ(failed.status, TOutcome::Status::Failed);
        EXPECT_EQ(failed.kind, TOutcome::Kind::Warning);
        EXPECT_EQ(failed.text, QStringLiteral("修改失败"));
        EXPECT_EQ(failed.title, QStringLiteral("错误"));
        OpenSQL(q, QStringLiteral("select receiver_name from t_taoorderform where tid='T1'"));
        EXPECT_EQ(q.FieldByName(QStringLiteral("receiver_name")).AsString(), QStringLiteral("O'Neil 🎁"));
    }
}

INSTANTIATE_TEST_SUITE_P(Db, OrderEdit, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
INSTANTIATE_TEST_SUITE_P(Db, OrderEditOnMariaDb, ::testing::Values(std::string("mariadb")), testing_support::BackendName);

} // namespace
