// The waybill print run with a scripted report window, on both databases.
#include "fulfilment/PrintRun.h"

#include "express/PrintData.h"
#include "express/WaybillNo.h"

#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The fixture prepares a home with template folders, two couriers, three single orders T1–T3 and
// parcel P9, made of T4 and T5. The hooks stand in for the report window and the designer and
// record what they are given.
class PrintRunTest : public testing_support::HostFixture {
protected:
    // Each run gets a fresh TDesk built from the shared connection, the backend type and the user
    // id.
    TDesk desk() { return TDesk{conn(), dm().DBType, dm().UserID}; }
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only 中通快递 gets a template. Any other courier hits the missing-template path unless a
        // test writes one, as RefusalsChangeNothing does.
        QDir(home()).mkpath(QStringLiteral("Reports/Express/template"));
        writeTemplate(QStringLiteral("中通快递"));
        // The base template holds the bytes "base". MissingTemplate checks for them to show that a
        // new template is copied from it.
        writeFile(BaseTemplatePath(), "base");
        // Both couriers start with an empty reg_mail_no, so no number pattern applies until a test
        // sets one. The code ZTO is what later appears in t_comitem.
        exec(QStringLiteral("insert into t_taologisticscompany(id,code,name,reg_mail_no) values"
                            "('500','ZTO','中通快递',''),('101','YTO','圆通速递','')"));
        // Three orders shipped alone, and the parcel P9 of two merged orders of one buyer.
        addOrder(1, "T1", "", "", "T1", "0", "李一");
        // T1–T3 use their own tid as bill number and FIsMoreSend 0, so each is a parcel of its
        // own.
        addOrder(2, "T2", "", "", "T2", "0", "李二");
        addOrder(3, "T3", "", "", "T3", "0", "李三");
        // T4 and T5 share bill number P9 with FIsMoreSend 1, which the run treats as one parcel
        // with one record and one waybill.
        addOrder(4, "T4", "", "", "P9", "1", "王合");
        addOrder(5, "T5", "", "", "P9", "1", "王合");
        // The report window: records what it was given and answers as scripted.
        hooks.showReport = [this](int mode, const QString &company, const QString &data) {
            shown << QStringLiteral("%1|%2").arg(mode).arg(company);
            printData = data;
            return printAnswer;
        };
        // The designer hook only records the courier it was opened for.
        hooks.openDesigner = [this](const QString &company) { designed << company; };
    }
    // Every order starts unprinted (FIsPrint 0) with the same address and mobile. Only the key
    // fields and the receiver vary, and each text goes through db::QuotedStr.
    void addOrder(int fid, const char *tid, const char *company, const char *no, const char *billNo,
                  const char *moreSend, const char *receiver)
    {
        exec(QStringLiteral("insert into t_taoorderform(FID,tid,FExpress_Name,FExpress_No,FExpress_BillNo,FIsMoreSend,"
                            "FIsPrint,receiver_state,receiver_city,receiver_district,receiver_address,receiver_name,"
                            "receiver_mobile) values(")
             + QString::number(fid) + u',' + db::QuotedStr(QString::fromUtf8(tid)) + u','
             + db::QuotedStr(QString::fromUtf8(company)) + u',' + db::QuotedStr(QString::fromUtf8(no)) + u','
             + db::QuotedStr(QString::fromUtf8(billNo)) + u',' + db::QuotedStr(QString::fromUtf8(moreSend))
             + QStringLiteral(",0,'浙江省','杭州市','西湖区','文三路1号',") + db::QuotedStr(QString::fromUtf8(receiver))
             + QStringLiteral(",'139')"));
    }
    // ASSERT_TRUE inside a void helper only returns from the helper; the calling test carries on.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writeTemplate(const QString &company) { writeFile(ExpressTemplatePath(company), "template"); }

    // The default request uses mode 1 and the picker on 中通快递, knows both couriers, and steps
    // numbers by 1. Its sender lacks postcode and mobile, which the company check accepts.
    TPrintRunRequest request(std::initializer_list<TPrintRunRow> rows, int mode = 1)
    {
        TPrintRunRequest r;
        r.mode = mode;
        r.rows = rows;
        r.pickerText = QStringLiteral("中通快递");
        r.companies = {QStringLiteral("中通快递"), QStringLiteral("圆通速递")};
        r.addNum = 1;
        r.sender = {QStringLiteral("张三"), QStringLiteral("小店"), QStringLiteral("杭州市某路"), QString(),
                    QStringLiteral("0571-2"), QString()};
        return r;
    }
    // "tid|FIsPrint|FExpress_Name|FExpress_BillNo|FExpress_No" of every order.
    QStringList orders()
    {
        // Rows come in FID order, so indexes 0–4 are T1–T5 and mid(0, 3) picks the three single
        // orders.
        db::TUniQuery q(&conn());
        QStringList out;
        OpenSQL(q, QStringLiteral("select tid,FIsPrint,FExpress_Name,FExpress_BillNo,FExpress_No from t_taoorderform order by FID"));
        for (q.First(); !q.Eof(); q.Next())
            out << QStringList{VarAsStr(q.Value(0)), VarAsStr(q.Value(1)), VarAsStr(q.Value(2)), VarAsStr(q.Value(3)),
                               VarAsStr(q.Value(4))}
                       .join(u'|');
        return out;
    }
    // "FFromNo|FExpressName|FExpressNo" of every express record.
    QStringList records()
    {
        db::TUniQuery q(&conn());
        QStringList out;
        OpenSQL(q, QStringLiteral("select FFromNo,FExpressName,FExpressNo from t_express order by FID"));
        // The Active check ends the loop at once when the query did not open, giving an empty
        // list.
        for (q.First(); q.Active() && !q.Eof(); q.Next())
            out << QStringList{VarAsStr(q.Value(0)), VarAsStr(q.Value(1)), VarAsStr(q.Value(2))}.join(u'|');
        return out;
    }
    int count(const QString &sql)
    {
        db::TUniQuery q(&conn());
        // -1 is returned when no row came back, so a failed count never equals an expected count.
        return OpenSQL(q, sql) > 0 ? VarAsInt(q.Value(0)) : -1;
    }
    // The receivers of the print data, one per parcel, in order.
    QStringList receivers() const
    {
        QStringList out;
        QStringList list;
        // Each record is split into items. mid(6) skips the five characters of the receiver-name
        // label plus its '='.
        SplitText(printData, list, kPrintRecordEnd);
        for (const QString &rec : list)
            for (const QString &item : rec.split(kPrintItemSeparator))
                if (item.startsWith(QStringLiteral("收件人姓名=")))
                    out << item.mid(6);
        return out;
    }
    static TPrintRunRow row(const char *tid, const char *company = "", const char *number = "")
    {
        return {QString::fromUtf8(tid), QString::fromUtf8(company), QString::fromUtf8(number)};
    }

    // State shared by the hooks and the checks. A test sets printAnswer before its run. shown,
    // designed and printData keep their values across runs until a test clears them.
    TPrintRunHooks hooks;
    bool printAnswer = true;
    QStringList shown, designed;
    QString printData;
};

} // namespace

TEST_P(PrintRunTest, ThreeOrdersNumberedAfterTheFirst)
{
    // T1 carries the first number both in the table and in its row, so the series goes on from it.
    // With addNum 1, T2 gets 7880002 and T3 gets 7880003.
    exec(QStringLiteral("update t_taoorderform set FExpress_No='7880001' where tid='T1'"));
    const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T2"), row("T3")}), hooks);
    EXPECT_TRUE(r.printed);
    EXPECT_TRUE(r.recorded);
    // One run opens the report window once for all three parcels, passing the request's mode and
    // courier.
    EXPECT_EQ(shown, QStringList{QStringLiteral("1|中通快递")});
    EXPECT_EQ(receivers(), (QStringList{QStringLiteral("李一"), QStringLiteral("李二"), QStringLiteral("李三")}));
    // Each waybill carries the number it is printed under.
    EXPECT_TRUE(printData.contains(QStringLiteral("运单号=7880003@@@@@"))) << printData.toStdString();
    EXPECT_EQ(orders().mid(0, 3), (QStringList{QStringLiteral("T1|1|中通快递|T1|7880001"), QStringLiteral("T2|1|中通快递|T2|7880002"),
                                               QStringLiteral("T3|1|中通快递|T3|7880003")}));
    EXPECT_EQ(records(), (QStringList{QStringLiteral("T1|中通快递|7880001"), QStringLiteral("T2|中通快递|7880002"),
                                      QStringLiteral("T3|中通快递|7880003")}));
    // The Taobao company went into the host's item list once; a second run adds nothing.
    EXPECT_TRUE(r.outcome.done());
    EXPECT_TRUE(r.outcome.text.isEmpty()) << r.outcome.text.toStdString();
    // The courier is registered as an item of type 4, carrying its code ZTO from
    // t_taologisticscompany.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_comitem where FTypeID=4 and FName='中通快递' and FTbNo='ZTO'")), 1);
    // A second run must not insert another t_comitem row: the whole table still counts one.
    PrintExpressRun(desk(), request({row("T1", "中通快递", "7880001")}), hooks);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_comitem")), 1);
}

TEST_P(PrintRunTest, WhenNoNumbersAreHandedOut)
{
    struct Case {
        const char *what;
        std::vector<TPrintRunRow> rows;
    };
    // In each case the run keeps no series, whether the last row already holds the first number, a
    // single row is printed, a row has its own number, the first row has none, or the next step
    // from X9 would carry into a letter.
    const Case cases[] = {
        {"the last already carries the first number", {row("T1", "", "9001"), row("T2"), row("T3", "", "9001")}},
        {"one order alone", {row("T1", "", "9001")}},
        {"a row with a number of its own", {row("T1", "", "9001"), row("T2", "", "5555"), row("T3")}},
        {"the first without a number", {row("T1"), row("T2"), row("T3")}},
        {"a carry into a letter at once", {row("T1", "", "X9"), row("T2"), row("T3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All numbers are cleared before each case, because an earlier case's run may have stored
        // some.
        exec(QStringLiteral("update t_taoorderform set FExpress_No=''"));
        TPrintRunRequest req = request({});
        req.rows = QList<TPrintRunRow>(c.rows.begin(), c.rows.end());
        const TPrintRunResult r = PrintExpressRun(desk(), req, hooks);
        EXPECT_TRUE(r.recorded);
        EXPECT_TRUE(r.numbering.isEmpty()) << r.numbering.join(u',').toStdString();
        // No order may end up with a stored number, not even the one the first row carried.
        EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FExpress_No<>''")), 0);
        // Only a series that could not go on is told of: it names the orders left without one.
        EXPECT_TRUE(r.outcome.done());
        EXPECT_EQ(r.outcome.kind, TOutcome::Kind::Information);
        // Only the carry case reports. No number can follow X9, so both T2 and T3 are named as
        // left without one.
        if (QByteArray(c.what).startsWith("a carry"))
            EXPECT_EQ(r.outcome.text, QStringLiteral("快递单号在X9之后无法继续递增,以下订单未分配快递单号:\n\rT2\n\rT3"));
        else
            EXPECT_TRUE(r.outcome.text.isEmpty()) << r.outcome.text.toStdString();
    }
}

TEST_P(PrintRunTest, ASeriesThatStopsKeepsTheNumbersAlreadyPrinted)
{
    // The second waybill still gets a number, the third none: the number on the second's paper
    // is saved, and the message names the third.
    struct Case {
        const char *what;
        const char *first, *pattern, *second;
    };
    // In the first case the pattern accepts 7880000009 but refuses 7880000010. In the second, A99
    // is the last number before the increment would reach the letter.
    const Case cases[] = {
        {"the courier's pattern refuses the next number", "7880000008", "^788000000[0-9]$", "7880000009"},
        {"the increment carries into a letter", "A98", "", "A99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no express records and no numbers. It then puts the first number
        // on T1 and the case's pattern on the courier.
        exec(QStringLiteral("delete from t_express"));
        exec(QStringLiteral("update t_taoorderform set FExpress_No=''"));
        exec(QStringLiteral("update t_taoorderform set FExpress_No=") + db::QuotedStr(QString::fromUtf8(c.first)) + QStringLiteral(" where tid='T1'"));
        exec(QStringLiteral("update t_taologisticscompany set reg_mail_no=") + db::QuotedStr(QString::fromUtf8(c.pattern))
             + QStringLiteral(" where name='中通快递'"));
        const QString first = QString::fromUtf8(c.first), second = QString::fromUtf8(c.second);
        const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1", "", c.first), row("T2"), row("T3")}), hooks);
        ASSERT_TRUE(r.recorded);
        // The second waybill was printed with its number. That is why the number is saved even
        // though the series stopped right after it.
        EXPECT_TRUE(printData.contains(QStringLiteral("运单号=") + second + QStringLiteral("@@@@@"))) << printData.toStdString();
        EXPECT_EQ(r.numbering, QStringList{QStringLiteral("T2=") + second});
        // T3 is listed as unnumbered and keeps an empty number in both its order row and its
        // express record.
        EXPECT_EQ(r.unnumbered, QStringList{QStringLiteral("T3")});
        EXPECT_EQ(orders().mid(0, 3), (QStringList{QStringLiteral("T1|1|中通快递|T1|") + first, QStringLiteral("T2|1|中通快递|T2|") + second,
                                                   QStringLiteral("T3|1|中通快递|T3|")}));
        EXPECT_EQ(records(), (QStringList{QStringLiteral("T1|中通快递|") + first, QStringLiteral("T2|中通快递|") + second,
                                          QStringLiteral("T3|中通快递|")}));
        EXPECT_TRUE(r.outcome.done());
        EXPECT_EQ(r.outcome.kind, TOutcome::Kind::Information);
        EXPECT_EQ(r.outcome.text, QStringLiteral("快递单号在") + second + QStringLiteral("之后无法继续递增,以下订单未分配快递单号:\n\rT3"));
    }
}

TEST_P(PrintRunTest, APatternThatDoesNotCompileEndsTheRunBeforePrinting)
{
    // The bracket is never closed, so the pattern cannot compile.
    exec(QStringLiteral("update t_taologisticscompany set reg_mail_no='^[0-9{12}$' where name='中通快递'"));
    try {
        PrintExpressRun(desk(), request({row("T1", "", "7880000008"), row("T2"), row("T3")}), hooks);
        ADD_FAILURE() << "a broken pattern must end the run";
    } catch (const std::runtime_error &e) {
        // The run ends with a runtime_error whose text names the courier. The empty hook list
        // shows nothing reached the report window.
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("中通快递"))) << e.what();
    }
    EXPECT_TRUE(shown.isEmpty());
}

TEST_P(PrintRunTest, AParcelKeyHoldingAnEqualsSignGetsItsNumber)
{
    // The parcel's key is free text: its number is saved under the whole key.
    exec(QStringLiteral("update t_taoorderform set FExpress_BillNo='P=9' where tid in('T4','T5')"));
    exec(QStringLiteral("update t_taoorderform set FExpress_No='7880001' where tid='T1'"));
    const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T4"), row("T2")}), hooks);
    ASSERT_TRUE(r.recorded);
    // Each numbering entry reads key '=' number, so key P=9 gives P=9=7880002. Rows take numbers
    // in request order: T4's parcel before T2.
    EXPECT_EQ(r.numbering, (QStringList{QStringLiteral("P=9=7880002"), QStringLiteral("T2=7880003")}));
    const QStringList o = orders();
    // Both orders of the parcel get its number, since they share the whole key.
    EXPECT_EQ(o[3], QStringLiteral("T4|1|中通快递|P=9|7880002"));
    EXPECT_EQ(o[4], QStringLiteral("T5|1|中通快递|P=9|7880002"));
    // The merged parcel's record is expected after the single orders' records, as in the
    // merged-parcel test below.
    EXPECT_EQ(records(), (QStringList{QStringLiteral("T1|中通快递|7880001"), QStringLiteral("T2|中通快递|7880003"),
                                      QStringLiteral("P=9|中通快递|7880002")}));
}

TEST_P(PrintRunTest, MergedParcelPrintedOnceAndMarkedWhole)
{
    // T4 and T5 form parcel P9; only T4 and T1 are selected, T4 twice through its partner.
    const TPrintRunResult r = PrintExpressRun(desk(), request({row("T4"), row("T5"), row("T1")}, 2), hooks);
    ASSERT_TRUE(r.recorded);
    EXPECT_EQ(shown, QStringList{QStringLiteral("2|中通快递")});
    // T4 and T5 give one record with one receiver, followed by T1.
    EXPECT_EQ(receivers(), (QStringList{QStringLiteral("王合"), QStringLiteral("李一")}));
    EXPECT_EQ(records(), (QStringList{QStringLiteral("T1|中通快递|"), QStringLiteral("P9|中通快递|")}));
    const QStringList o = orders();
    EXPECT_EQ(o[3], QStringLiteral("T4|1|中通快递|P9|"));
    EXPECT_EQ(o[4], QStringLiteral("T5|1|中通快递|P9|"));

    // Printed again: the parcel comes from its stored record and gets no second one.
    exec(QStringLiteral("update t_express set FReceiveName='王合(存档)' where FFromNo='P9'"));
    PrintExpressRun(desk(), request({row("T5", "中通快递")}), hooks);
    EXPECT_EQ(receivers(), QStringList{QStringLiteral("王合(存档)")});
    // The reprint adds no second record for P9.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_express where FFromNo='P9'")), 1);
}

TEST_P(PrintRunTest, RefusalsChangeNothing)
{
    // The number has 41 characters. The static_assert ties it to kMaxWaybillNoLength + 1, which
    // the expected message states as 40 and 41.
    static const char kTooLong[] = "78800000000000000000000000000000000000001";
    static_assert(sizeof kTooLong - 1 == kMaxWaybillNoLength + 1);
    struct Case {
        const char *what;
        std::vector<TPrintRunRow> rows;
        const char *picker;
        const char *message;
    };
    // Every refusal is an Information message with nothing printed. The picker text 快递公司 stands
    // for no courier chosen, and 顺风快递 is not in the request's list.
    const Case cases[] = {
        {"two different companies", {row("T1", "中通快递"), row("T2", "圆通速递")}, "中通快递",
         "选中的记录中含有不同的快递公司,不能打印!"},
        {"the first without, the second with a company", {row("T1"), row("T2", "圆通速递")}, "中通快递",
         "选中的记录中含有不同的快递公司,不能打印!"},
        {"no company chosen", {row("T1")}, "快递公司", "请选择快递公司!"},
        {"a company the list does not know", {row("T1")}, "顺风快递", "快递公司填写有误!"},
        {"a first number longer than any courier's", {row("T1", "", kTooLong), row("T2")}, "中通快递",
         "快递单号过长: 最多 40 个字符, 填写的有 41 个字符"},
    };
    const QStringList before = orders();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TPrintRunRequest req = request({});
        req.rows = QList<TPrintRunRow>(c.rows.begin(), c.rows.end());
        req.pickerText = QString::fromUtf8(c.picker);
        const TPrintRunResult r = PrintExpressRun(desk(), req, hooks);
        EXPECT_EQ(r.outcome.status, TOutcome::Status::Refused);
        EXPECT_EQ(r.outcome.kind, TOutcome::Kind::Information);
        EXPECT_EQ(r.outcome.text, QString::fromUtf8(c.message));
        EXPECT_FALSE(r.printed);
    }
    EXPECT_TRUE(shown.isEmpty());
    // The comparison comes after all cases, so none of them may have changed any order.
    EXPECT_EQ(orders(), before);

    // A first order with a company and a second without: the run takes the first's company.
    writeTemplate(QStringLiteral("圆通速递"));
    EXPECT_TRUE(PrintExpressRun(desk(), request({row("T1", "圆通速递"), row("T2")}), hooks).recorded);
    EXPECT_EQ(shown, QStringList{QStringLiteral("1|圆通速递")});
}

TEST_P(PrintRunTest, PreviewClosedWithoutPrintingChangesNothing)
{
    // The window answers that nothing was printed. No order changes and no record is made, even
    // though T1 carries a number.
    printAnswer = false;
    const QStringList before = orders();
    const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1", "", "9001"), row("T2")}, 2), hooks);
    EXPECT_FALSE(r.printed);
    EXPECT_EQ(orders(), before);
    EXPECT_TRUE(records().isEmpty());
}

TEST_P(PrintRunTest, MissingTemplate)
{
    // Only the courier's template is removed; the base template stays.
    QFile::remove(ExpressTemplatePath(QStringLiteral("中通快递")));
    // Asked before anything is printed or made (No runs nothing more).
    const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1")}), hooks);
    ASSERT_TRUE(r.outcome.asks());
    EXPECT_EQ(r.outcome.text, QStringLiteral("快递模板不存在,是否设计模板?"));
    EXPECT_TRUE(shown.isEmpty());
    // Asking alone creates no file.
    EXPECT_FALSE(QFile::exists(ExpressTemplatePath(QStringLiteral("中通快递"))));

    // Yes: the template starts from the chosen one, the designer opens, the run still stops.
    ASSERT_TRUE(r.outcome.onYes);
    // Yes copies the base template, opens the designer for the courier and returns an outcome that
    // is not done, so nothing is printed yet.
    EXPECT_FALSE(r.outcome.onYes().done());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(designed, QStringList{QStringLiteral("中通快递")});
    QFile made(ExpressTemplatePath(QStringLiteral("中通快递")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), QByteArray("base"));

    // The designer from the workbench for a company that has its template.
    designed.clear();
    // With its template present, the designer opens directly and the outcome is done.
    EXPECT_TRUE(OpenExpressDesigner(QString(), QStringLiteral("中通快递"), request({}).companies, hooks).done());
    EXPECT_EQ(designed, QStringList{QStringLiteral("中通快递")});
    // Without a company: a confirmation box (a single Yes button), and no designer.
    designed.clear();
    // The placeholder picker text gives a Refused outcome of kind Question, and the designer stays
    // closed.
    const TOutcome none = OpenExpressDesigner(QString(), QStringLiteral("快递公司"), {}, hooks);
    EXPECT_EQ(none.status, TOutcome::Status::Refused);
    EXPECT_EQ(none.kind, TOutcome::Kind::Question);
    EXPECT_EQ(none.text, QStringLiteral("请选择快递公司"));
    EXPECT_TRUE(designed.isEmpty());
}

// A trigger makes every insert into t_comitem fail, written in each backend's own syntax.
TEST_P(PrintRunTest, AFailureWhileRecordingLeavesEveryOrderAsBefore)
{
    // The server refuses the company's registration, the last write before the numbers.
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_item before insert on t_comitem begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_item before insert on t_comitem for each row "
                            "signal sqlstate '45000' set message_text='refused'"));
    const QStringList before = orders();
    const TPrintRunResult r =
        PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T4"), row("T2")}), hooks);
    EXPECT_TRUE(r.printed);
    // The paper was printed, but nothing is recorded. Every order is as before and no record
    // exists, so the writes made before the failing one are undone as well.
    EXPECT_FALSE(r.recorded);
    EXPECT_EQ(orders(), before);
    EXPECT_TRUE(records().isEmpty());
    EXPECT_EQ(r.outcome.status, TOutcome::Status::Failed);
    EXPECT_EQ(r.outcome.kind, TOutcome::Kind::Error);
    EXPECT_EQ(r.outcome.text, QStringLiteral("快递单已打印，但打印结果未能保存，订单保持原样，请重新打印！"));

    // Once the fault is gone the same run goes through.
    exec(QStringLiteral("drop trigger refuse_item"));
    EXPECT_TRUE(PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T4"), row("T2")}), hooks).recorded);
    // T1, T2 and both orders of parcel P9 are now marked printed: four rows.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_taoorderform where FIsPrint=1")), 4);
}

// A parcel claimed by another desk's run: a live claim refuses the run before the paper with the
// order and the computer named, and leaves everything as it was; a claim whose desk is gone is
// taken over and given back when the run ends.
TEST_P(PrintRunTest, AnotherDesksClaimRefusesTheRunWhileThatDeskLives)
{
    // The other desk: on MariaDB a connection holding its named lock, on SQLite a process that
    // runs (this test's parent).
    db::TUniConnection other;
    // On SQLite a desk is named pid:host:process-id, and the test's parent process serves as a
    // live one. On MariaDB it is conn:connection-id, kept alive by a second connection holding a
    // named lock keyed by its id.
    QString liveDesk;
    if (isSQLite()) {
        liveDesk = QStringLiteral("pid:%1:%2").arg(QSysInfo::machineHostName()).arg(qint64(::getppid()));
    } else {
        other.Open(m_db->params);
        db::TUniQuery q(&other);
        q.SetSQL(QStringLiteral("select CONNECTION_ID()"));
        q.Open();
        const QString id = q.Fields(0).AsString();
        q.SetSQL(QStringLiteral("select GET_LOCK('vuziv-print-desk-") + id + QStringLiteral("',0)"));
        q.Open();
        liveDesk = QStringLiteral("conn:") + id;
    }
    // Claim times use this format; a claim stamped now counts as recent.
    const QString recent = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    struct Case {
        const char *what;
        QString desk;
        QString at;
        bool refused;
    };
    // A claim from another host is judged only by its age, so the recent one refuses the run and
    // the old one is taken over. A claim naming a desk on this host or server is judged by whether
    // that desk lives.
    const Case cases[] = {
        {"a desk that runs", liveDesk, recent, true},
        {"another computer's recent claim", QStringLiteral("pid:elsewhere:1"), recent, true},
        {"a desk whose process or connection is gone",
         isSQLite() ? QStringLiteral("pid:%1:2147483646").arg(QSysInfo::machineHostName()) : QStringLiteral("conn:2147483646"), recent, false},
        {"another computer's claim of long ago", QStringLiteral("pid:elsewhere:1"), QStringLiteral("2020-01-02 09:00:00"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Claims, records, print flags and numbers are reset for each case, and T1 gets its first
        // number again.
        exec(QStringLiteral("delete from t_printclaim"));
        exec(QStringLiteral("delete from t_express"));
        exec(QStringLiteral("update t_taoorderform set FIsPrint=0,FExpress_No=''"));
        exec(QStringLiteral("update t_taoorderform set FExpress_No='7880001' where tid='T1'"));
        // The claim sits on T3 with host till-2, which the refusal message names next to the
        // order.
        exec(QStringLiteral("insert into t_printclaim(tid,FDesk,FHostName,FClaimTime) values('T3',") + db::QuotedStr(c.desk)
             + QStringLiteral(",'till-2',") + db::QuotedStr(c.at) + u')');
        shown.clear();
        const QStringList before = orders();
        const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T2"), row("T3")}), hooks);
        if (c.refused) {
            EXPECT_EQ(r.outcome.status, TOutcome::Status::Refused);
            EXPECT_EQ(r.outcome.text, QStringLiteral("以下订单正在其他电脑上打印，请等其打印完成后再试：\nT3（till-2）"));
            EXPECT_TRUE(shown.isEmpty()) << "nothing is printed";
            EXPECT_EQ(orders(), before);
            // A refused run leaves the other desk's claim in place.
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_printclaim")), 1) << "the other desk keeps its claim";
        } else {
            EXPECT_TRUE(r.recorded);
            EXPECT_EQ(orders()[2], QStringLiteral("T3|1|中通快递|T3|7880003"));
            // After taking over, the run gives its claims back, so the table ends empty.
            EXPECT_EQ(count(QStringLiteral("select count(*) from t_printclaim")), 0) << "taken over, then given back";
        }
    }
}

// A number recorded on an order after the list was read (another desk printed it meanwhile) is
// never overwritten by the series: the run is refused with the order named.
TEST_P(PrintRunTest, ANumberRecordedSinceTheListWasReadIsNotOverwritten)
{
    // T2 is marked printed with a number that the request's row does not carry, as if another desk
    // saved it after the list was read.
    exec(QStringLiteral("update t_taoorderform set FIsPrint=1,FExpress_No='5550007' where tid='T2'"));
    const QStringList before = orders();
    const TPrintRunResult r = PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T2"), row("T3")}), hooks);
    EXPECT_EQ(r.outcome.status, TOutcome::Status::Refused);
    EXPECT_EQ(r.outcome.text, QStringLiteral("以下订单的快递单号刚由其他电脑打印保存，请刷新列表后重新选择：\nT2"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(orders(), before);
    // The refused run leaves no claim behind.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_printclaim")), 0);
    // The list read again shows the number: printed again under it, nothing refused.
    EXPECT_TRUE(PrintExpressRun(desk(), request({row("T1", "", "7880001"), row("T2", "", "5550007"), row("T3")}), hooks).recorded);
    EXPECT_EQ(orders()[1], QStringLiteral("T2|1|中通快递|T2|5550007"));
}

TEST(StarterTemplates, PaperValueOfTheDesigner)
{
    struct Case {
        const char *text;
        double value;
    };
    // DesignerPaperValue keeps 23.5, -2 and 100, and gives 1 for 0, an empty text, 150 and text
    // that is not a number.
    for (const Case &c : {Case{"0", 1}, Case{"", 1}, Case{"150", 1}, Case{"23.5", 23.5}, Case{"-2", -2},
                          Case{"100", 100}, Case{"abc", 1}})
        EXPECT_DOUBLE_EQ(DesignerPaperValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

// PrintRunTest also runs once per backend; PaperValueOfTheDesigner above is a plain TEST and runs
// once.
INSTANTIATE_TEST_SUITE_P(Backends, PrintRunTest, ::testing::ValuesIn(testing_support::Backends()),
                         testing_support::BackendName);
