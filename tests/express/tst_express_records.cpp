// Express records made from order rows, on both databases.
#include "express/ExpressRecords.h"
#include "express/WaybillNo.h"

#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Action.h"
#include "platform/ui/Clock.h"

#include <QDateTime>
#include <gtest/gtest.h>

// Each of the four addresses (already full, street only, city only, province first with the
// district after) must come out as the same full address, so province, city and district are
// expected once each, in that order, before the rest.
TEST(ComposeReceiveAddr, ProvinceCityDistrictNeverDoubledNeverMissing)
{
    const QString s = QStringLiteral("浙江省"), c = QStringLiteral("杭州市"), d = QStringLiteral("西湖区");
    const QString full = QStringLiteral("浙江省杭州市西湖区文三路1号");
    for (const char *address : {"浙江省杭州市西湖区文三路1号", "文三路1号", "杭州市文三路1号", "浙江省文三路1号西湖区"})
        EXPECT_EQ(ComposeReceiveAddr(s, c, d, QString::fromUtf8(address)), full) << address;
    // Only the first occurrence goes; the match is exact.
    EXPECT_EQ(ComposeReceiveAddr(s, c, d, QStringLiteral("杭州市杭州市路")), QStringLiteral("浙江省杭州市西湖区杭州市路"));
    // The match is case-sensitive: "Ab" is not found in "ab street", so nothing is removed and
    // "Ab" is put in front, giving "Abab street"; the empty city and district add nothing.
    EXPECT_EQ(ComposeReceiveAddr(QStringLiteral("Ab"), QString(), QString(), QStringLiteral("ab street")),
              QStringLiteral("Abab street"));
}

namespace {

// Each test starts from the four orders inserted in SetUp; records() reads t_express back so whole
// records can be compared as strings.
class ExpressRecordsTest : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // A skipped backend or a failed base setup has no usable database, so no orders are
        // inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two orders shipped alone (one without a company) and a parcel P9 of two merged orders.
        addOrder(1, "T1", "中通快递", "NO-1", "T1", "文三路1号", "12.5");
        addOrder(2, "T2", "", "NO-2", "T2", "浙江省杭州市西湖区文三路2号", "0");
        // T3 and T4 share the bill number P9, which makes them one parcel when records are made
        // per parcel (mode 2); T2 has no company, so it takes the one passed in.
        addOrder(3, "T3", "圆通速递", "NO-3", "P9", "杭州市文三路3号", "8");
        addOrder(4, "T4", "圆通速递", "NO-4", "P9", "文三路4号", "8");
    }
    // The receiver name is written as 王''五 by hand in the SQL, so the stored value holds a single
    // quote, which FReceiveName is later checked against.
    void addOrder(int fid, const char *tid, const char *company, const char *no, const char *billNo,
                  const char *address, const char *fee)
    {
        exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_Name,FExpress_No,FExpress_BillNo,"
                            "receiver_state,receiver_city,receiver_district,receiver_address,receiver_name,"
                            "receiver_phone,receiver_mobile,receiver_zip,post_fee,FExpress_Note) values(")
             + QString::number(fid) + u',' + db::QuotedStr(QString::fromUtf8(tid)) + u','
             + db::QuotedStr(QString::fromUtf8(company)) + u',' + db::QuotedStr(QString::fromUtf8(no)) + u','
             + db::QuotedStr(QString::fromUtf8(billNo))
             + QStringLiteral(",'浙江省','杭州市','西湖区',") + db::QuotedStr(QString::fromUtf8(address))
             + QStringLiteral(",'王''五','0571-1','139','310000',") + db::QuotedStr(QString::fromUtf8(fee))
             + QStringLiteral(",'易碎')"));
    }
    // The desk of user 7, who keys the records.
    TDesk desk() { return TDesk{conn(), dm().DBType, 7}; }
    // The quote in the company name checks that the sender's fields are quoted when the record is
    // inserted.
    static TExpressSender sender()
    {
        return {QStringLiteral("张三"), QStringLiteral("小店's"), QStringLiteral("杭州市某路"),
                QStringLiteral("310012"), QStringLiteral("0571-2"), QStringLiteral("138")};
    }
    // The records as "FID|FFromNo|FExpressName|FExpressNo" in FID order.
    QStringList records()
    {
        db::TUniQuery q(&conn());
        QStringList out;
        // OpenSQL's row count is checked, so an empty table gives an empty list rather than a list
        // of empty fields.
        if (OpenSQL(q, QStringLiteral("select FID,FFromNo,FExpressName,FExpressNo from t_express order by FID")) <= 0)
            return out;
        for (q.First(); !q.Eof(); q.Next())
            out << QStringList{VarAsStr(q.Value(0)), VarAsStr(q.Value(1)), VarAsStr(q.Value(2)), VarAsStr(q.Value(3))}
                       .join(u'|');
        return out;
    }
};

} // namespace

// The returned string is the last FID written, not a count: mode 1 makes FIDs 1 and 2 ("2"), one
// parcel row makes FID 3 ("3"), and two parcel rows make FIDs 4 and 5 ("5").
TEST_P(ExpressRecordsTest, OneRecordPerOrderOrPerParcel)
{
    // The clock is pinned so that FDate can be checked by its day.
    ui::ScopedNow now(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    // Mode 1: one record per order; an order without a company takes the company given.
    EXPECT_EQ(CreateExpressRecords(desk(), QStringLiteral("select * from t_taoorderform where FID in (1,2) order by FID"),
                                   QStringLiteral("1"), QStringLiteral("韵达快递"), sender(), QStringLiteral("BOX")),
              QStringLiteral("2"));
    // Mode 2 with one row: the parcel number, and the number from the box.
    EXPECT_EQ(CreateExpressRecords(desk(), QStringLiteral("select * from t_taoorderform where FID=3"), QStringLiteral("2"),
                                   QString(), sender(), QStringLiteral("BOX-9")),
              QStringLiteral("3"));
    // Mode 2 with two rows: each takes its own order's number.
    EXPECT_EQ(CreateExpressRecords(desk(), QStringLiteral("select * from t_taoorderform where FID in (3,4) order by FID"),
                                   QStringLiteral("2"), QString(), sender(), QStringLiteral("BOX-9")),
              QStringLiteral("5"));
    // T2's empty company became 韵达快递; the one-row parcel record took the number BOX-9 under P9,
    // while the two-row run gave records 4 and 5 the numbers NO-3 and NO-4.
    EXPECT_EQ(records(), (QStringList{QStringLiteral("1|T1|中通快递|NO-1"), QStringLiteral("2|T2|韵达快递|NO-2"),
                                      QStringLiteral("3|P9|圆通速递|BOX-9"), QStringLiteral("4|P9|圆通速递|NO-3"),
                                      QStringLiteral("5|P9|圆通速递|NO-4")}));

    // Every copied column of one record, quotes included.
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select * from t_express where FID=1")), 1);
    const auto f = [&](const char *name) { return VarAsStr(q.FieldByName(QString::fromUtf8(name)).Value()); };
    EXPECT_EQ(f("FFromType"), QStringLiteral("2"));
    EXPECT_EQ(f("FSendName"), QStringLiteral("张三"));
    EXPECT_EQ(f("FSendCompany"), QStringLiteral("小店's"));
    EXPECT_EQ(f("FSendAddr"), QStringLiteral("杭州市某路"));
    EXPECT_EQ(f("FSendCode"), QStringLiteral("310012"));
    EXPECT_EQ(f("FSendTel"), QStringLiteral("0571-2"));
    EXPECT_EQ(f("FSendPhone"), QStringLiteral("138"));
    // The doubled quote from the insert comes back as one quote.
    EXPECT_EQ(f("FReceiveName"), QStringLiteral("王'五"));
    EXPECT_EQ(f("FReceiveTel"), QStringLiteral("0571-1"));
    EXPECT_EQ(f("FReceivePhone"), QStringLiteral("139"));
    // FReceiveCity is state, city and district joined with nothing between them.
    EXPECT_EQ(f("FReceiveCity"), QStringLiteral("浙江省杭州市西湖区"));
    // FReceiveAddr is ComposeReceiveAddr applied to T1's bare street.
    EXPECT_EQ(f("FReceiveAddr"), QStringLiteral("浙江省杭州市西湖区文三路1号"));
    EXPECT_EQ(f("FReceiveCode"), QStringLiteral("310000"));
    // FBiller is the desk's user, 7.
    EXPECT_EQ(VarAsInt(q.FieldByName(QStringLiteral("FBiller")).Value()), 7);
    EXPECT_TRUE(f("FDate").startsWith(QStringLiteral("2026-03-05"))) << f("FDate").toStdString();
    // FAmount is T1's post_fee, 12.5.
    EXPECT_DOUBLE_EQ(VarAsFloat(q.FieldByName(QStringLiteral("FAmount")).Value()), 12.5);
    EXPECT_EQ(f("FNote"), QStringLiteral("易碎"));

    // The lookup goes through the parcel number, so merged orders find their parcel's record.
    db::TUniQuery tool(&conn());
    // HasExpressRecord leaves the matched row in tool: T4 finds FID 3, the first P9 record, not
    // FID 5, which was made for T4 itself.
    EXPECT_TRUE(HasExpressRecord(tool, QStringLiteral("T4")));
    EXPECT_EQ(VarAsInt(tool.Value(0)), 3);
    EXPECT_TRUE(HasExpressRecord(tool, QStringLiteral("T1")));
    EXPECT_FALSE(HasExpressRecord(tool, QStringLiteral("T-none")));
}

// Two cases: a source with no rows, and a run whose second insert fails.
TEST_P(ExpressRecordsTest, EmptySourceMakesNothingAndAFailureLeavesNothing)
{
    EXPECT_EQ(CreateExpressRecords(desk(), QStringLiteral("select * from t_taoorderform where FID=99"), QStringLiteral("1"),
                                   QString(), sender(), QString()),
              QStringLiteral("0"));
    // The empty source returns "0" and writes nothing.
    EXPECT_TRUE(records().isEmpty());

    // The server refuses the record of T2, the second of the run.
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_t2 before insert on t_express when new.FFromNo='T2' "
                            "begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_t2 before insert on t_express for each row begin "
                            "if new.FFromNo='T2' then signal sqlstate '45000' set message_text='refused'; end if; end"));
    // T1 comes before T2, so T1's insert has already gone through when T2's insert is refused.
    const QString source = QStringLiteral("select * from t_taoorderform where FID in (1,2) order by FID");

    // Alone: the record of T1 does not stay behind.
    EXPECT_THROW(CreateExpressRecords(desk(), source, QStringLiteral("1"), QString(), sender(), QString()), db::DbError);
    // T1's record was taken back together with the refused T2.
    EXPECT_TRUE(records().isEmpty());

    // Inside the caller's transaction: the caller's own writes go back with it.
    EXPECT_THROW(
        {
            db::TransactionGuard outer(conn());
            exec(QStringLiteral("update t_taoorderform set FIsPrint=1 where FID=1"));
            CreateExpressRecords(desk(), source, QStringLiteral("1"), QString(), sender(), QString());
            outer.Commit();
        },
        db::DbError);
    // The guard is left without Commit when the exception is thrown, so the caller's whole
    // transaction is rolled back.
    EXPECT_TRUE(records().isEmpty());
    db::TUniQuery q(&conn());
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1")), 1);
    // The FIsPrint update made inside the caller's transaction is gone as well.
    EXPECT_EQ(VarAsInt(q.Value(0)), 0);
}

TEST_P(ExpressRecordsTest, SaveWaybillNoOnOrderAndRecord)
{
    // YUNDA's twelve-digit pattern is what makes "12345" refused below.
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values('1','YUNDA','韵达快递','^[0-9]{12}$')"));
    ASSERT_EQ(CreateExpressRecords(desk(), QStringLiteral("select * from t_taoorderform where FID in (1,2) order by FID"),
                                   QStringLiteral("1"), QString(), sender(), QString()),
              QStringLiteral("2"));
    // Blanking the company on T2's record lets the save show that the picker's company is written
    // to both tables.
    exec(QStringLiteral("update t_express set FExpressName='' where FFromNo='T2'"));
    // "number|company" of the order and of its record.
    const auto state = [&](const char *tid) {
        db::TUniQuery q(&conn());
        OpenSQL(q, QStringLiteral("select o.FExpress_No,o.FExpress_Name,e.FExpressNo,e.FExpressName from t_taoorderform o "
                                  "join t_express e on e.FFromNo=o.tid where o.tid=")
                       + db::QuotedStr(QString::fromUtf8(tid)));
        return QStringList{VarAsStr(q.Value(0)), VarAsStr(q.Value(1)), VarAsStr(q.Value(2)), VarAsStr(q.Value(3))}.join(u'|');
    };
    const QString yunda = QStringLiteral("韵达快递");

    // The order's own number again: no duplicate question.
    const auto saved = [](const TOutcome &o) { return o.done() && o.text.isEmpty(); };
    // NO-1 is found only on T1 itself, so the save goes through without a duplicate question and
    // with no text.
    EXPECT_TRUE(saved(SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QStringLiteral("中通快递"), yunda, QStringLiteral("NO-1"))));
    // Without a company the order takes the picker's, in both tables; with one it keeps it.
    EXPECT_TRUE(saved(SaveOrderWaybillNo(conn(), 2, QStringLiteral("T2"), QString(), yunda, QStringLiteral("123456789012"))));
    EXPECT_EQ(state("T2"), QStringLiteral("123456789012|韵达快递|123456789012|韵达快递"));
    // T1 already has 中通快递, so the picker's 韵达快递 is not applied; only the number changes.
    EXPECT_TRUE(saved(SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QStringLiteral("中通快递"), yunda, QStringLiteral("Z-1"))));
    EXPECT_EQ(state("T1"), QStringLiteral("Z-1|中通快递|Z-1|中通快递"));

    // Another order's number: asked before anything is written (No is not running the second
    // step); Yes saves.
    const TOutcome asked = SaveOrderWaybillNo(conn(), 1, QStringLiteral("T1"), QStringLiteral("中通快递"), yunda, QStringLiteral("123456789012"));
    // 123456789012 is now on T2, so saving it on T1 asks first.
    ASSERT_TRUE(asked.asks());
    EXPECT_EQ(asked.text, QStringLiteral("快递单号已存在，是否继续?"));
    // Nothing was written while the question waits for an answer.
    EXPECT_EQ(state("T1"), QStringLiteral("Z-1|中通快递|Z-1|中通快递"));
    ASSERT_TRUE(asked.onYes);
    // onYes runs the second step, which writes the number to both T1 and its record.
    EXPECT_TRUE(saved(asked.onYes()));
    EXPECT_EQ(state("T1"), QStringLiteral("123456789012|中通快递|123456789012|中通快递"));

    // The company's pattern refuses: stopped, nothing written.
    const TOutcome refused = SaveOrderWaybillNo(conn(), 2, QStringLiteral("T2"), yunda, yunda, QStringLiteral("12345"));
    // "12345" fails the twelve-digit pattern, so the save stops with Refused.
    EXPECT_EQ(refused.status, TOutcome::Status::Refused);
    EXPECT_EQ(refused.text, QStringLiteral("订单号:T2 快递单号填写有误,发货失败!"));
    EXPECT_EQ(state("T2"), QStringLiteral("123456789012|韵达快递|123456789012|韵达快递"));

    // The record's update fails: the order's update goes back too, and the user is told.
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_update before update on t_express begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_update before update on t_express for each row "
                            "signal sqlstate '45000' set message_text='refused'"));
    // The trigger refuses the update of t_express, after the order's update in the same save.
    const TOutcome failed = SaveOrderWaybillNo(conn(), 2, QStringLiteral("T2"), yunda, yunda, QStringLiteral("999999999999"));
    // The order still holds its old number, so both updates were undone together.
    EXPECT_EQ(state("T2"), QStringLiteral("123456789012|韵达快递|123456789012|韵达快递"));
    EXPECT_EQ(failed.status, TOutcome::Status::Failed);
    EXPECT_EQ(failed.kind, TOutcome::Kind::Warning);
    EXPECT_EQ(failed.text, QStringLiteral("修改失败"));
    EXPECT_EQ(failed.title, QStringLiteral("错误"));
    // The failure comes back as the outcome's text and title; no dialog is shown.
    EXPECT_TRUE(dialogs().seen().empty());
}

// Runs the fixture once for each backend in Backends().
INSTANTIATE_TEST_SUITE_P(Backends, ExpressRecordsTest, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);
