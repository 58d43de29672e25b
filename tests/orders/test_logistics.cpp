// The logistics company cache: when it is refreshed, and what a refresh writes.

#include "OrdersTestSupport.h"

#include "common/DBFun.h"
#include "orders/LogisticsCache.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_orders;

// Tests the logistics company cache. LogisticsRefreshDue decides from the FLogisticsLastDate stamp
// in t_comparameters and from whether t_taologisticscompany is empty. SaveLogisticsCompanies
// merges an answer by company code and moves the stamp, and RefreshLogisticsCompanies joins both
// to a fetch call. The fixture reads "today" from the database's own clock, so the stamps it
// writes are counted from the same day the code compares against. Each test runs once per backend.
class Logistics : public testing_support::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Fills fun with the backend's SQL pieces, chosen by DBType; the same fun is handed to the
        // code under test.
        InitDBFun(dm().DBType, fun);
        // "Today" as the database counts it.
        db::TUniQuery q(&conn());
        q.SetSQL(QStringLiteral("select ") + fun.DateNow);
        q.Open();
        // The first ten characters are the yyyy-MM-dd date; any time part is cut off.
        today = QDate::fromString(q.Fields(0).AsString().left(10), QStringLiteral("yyyy-MM-dd"));
        ASSERT_TRUE(today.isValid());
    }
    void stamp(const QString &value)
    {
        // Deleting first keeps exactly one stamp row. The value is an SQL literal, either a quoted
        // date or NULL.
        exec(QStringLiteral("delete from t_comparameters where FName='FLogisticsLastDate'"));
        exec(QStringLiteral("insert into t_comparameters(FName,FDatetimeValue) values('FLogisticsLastDate',") + value + QLatin1Char(')'));
    }
    // Noon of the day that lies the given number of days before today, quoted as an SQL string.
    QString daysAgo(int days) { return db::QuotedStr(today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd 12:00:00"))); }
    int companies()
    {
        db::TUniQuery q(&conn());
        return OpenSQL(q, QStringLiteral("select * from t_taologisticscompany"));
    }
    TDBFun fun;
    QDate today;
};

TEST_P(Logistics, RefreshRuleOfTheStampAndTheCache)
{
    exec(QStringLiteral("delete from t_comparameters where FName='FLogisticsLastDate'"));
    // No stamp row: only an empty cache is filled.
    EXPECT_TRUE(LogisticsRefreshDue(conn(), fun));
    exec(QStringLiteral("insert into t_taologisticscompany(code,name) values('SF','顺丰速运')"));
    EXPECT_FALSE(LogisticsRefreshDue(conn(), fun));

    struct Case { QString stamp; bool due; };
    // A stamp 15 days old is not due and one 16 days old is. A NULL stamp is due even with a
    // filled cache.
    for (const Case &c : {Case{daysAgo(15), false}, Case{daysAgo(16), true}, Case{QStringLiteral("NULL"), true}, Case{daysAgo(0), false}}) {
        stamp(c.stamp);
        EXPECT_EQ(LogisticsRefreshDue(conn(), fun), c.due) << c.stamp.toStdString();
    }
    // A fresh stamp with an empty cache still fills it.
    exec(QStringLiteral("delete from t_taologisticscompany"));
    EXPECT_TRUE(LogisticsRefreshDue(conn(), fun));
}

TEST_P(Logistics, SaveMergesByCodeAndStampsTheRefresh)
{
    stamp(daysAgo(30));
    const TSuperObject answer = ParseString(QStringLiteral(
        R"({"logistics_companies_get_response":{"logistics_companies":{"logistics_company":[
            {"id":1,"code":"SF","name":"顺丰速运","reg_mail_no":"^[0-9]{12}$"},
            {"id":2,"code":"O'X--","name":"It's 快递","reg_mail_no":"\\d+"},
            {"id":3,"code":"SF","name":"顺丰","reg_mail_no":""}]}}})"));
    SaveLogisticsCompanies(conn(), answer, fun);
    db::TUniQuery q(&conn());
    // The three entries give two rows because two share SF. Ordering by code puts "O'X--" first.
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select id,code,name,Fcode,reg_mail_no from t_taologisticscompany order by code")), 2);
    // Quotes and double hyphens are stored just as sent.
    EXPECT_EQ(q.FieldByName(QStringLiteral("code")).AsString(), QStringLiteral("O'X--"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Fcode")).AsString(), QStringLiteral("It's 快递"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("reg_mail_no")).AsString(), QStringLiteral("\\d+"));
    q.Next();
    // The second SF of the answer updated the first one's row.
    EXPECT_EQ(q.FieldByName(QStringLiteral("id")).AsString(), QStringLiteral("3"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("顺丰"));
    // The save moved the stamp to now.
    EXPECT_FALSE(LogisticsRefreshDue(conn(), fun));
}

TEST_P(Logistics, ACompanyThatCannotBeWrittenLeavesCacheAndStampAsTheyWere)
{
    stamp(daysAgo(30));
    exec(QStringLiteral("insert into t_taologisticscompany(id,code,name) values('1','SF','顺丰(旧)')"));
    // The trigger refuses only BAD, which comes after SF and ZTO in the answer, so a rollback of
    // their writes shows. SQLite and MariaDB need different trigger syntax.
    if (isSQLite())
        exec(QStringLiteral("create trigger refuse_company before insert on t_taologisticscompany when new.code='BAD' "
                            "begin select raise(abort, 'refused'); end"));
    else
        exec(QStringLiteral("create trigger refuse_company before insert on t_taologisticscompany for each row "
                            "if new.code='BAD' then signal sqlstate '45000' set message_text='refused'; end if"));
    const TSuperObject answer = ParseString(QStringLiteral(
        R"({"logistics_companies_get_response":{"logistics_companies":{"logistics_company":[
            {"id":1,"code":"SF","name":"顺丰速运","reg_mail_no":""},
            {"id":2,"code":"ZTO","name":"中通快递","reg_mail_no":""},
            {"id":3,"code":"BAD","name":"坏","reg_mail_no":""}]}}})"));
    EXPECT_THROW(SaveLogisticsCompanies(conn(), answer, fun), db::DbError);
    db::TUniQuery q(&conn());
    // Only the old SF row is left, with its old name: the SF update and the ZTO insert were both
    // undone.
    ASSERT_EQ(OpenSQL(q, QStringLiteral("select name from t_taologisticscompany")), 1);
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("顺丰(旧)"));
    // The stamp did not move: the next download tries again.
    EXPECT_TRUE(LogisticsRefreshDue(conn(), fun));
    // Given the same answer, Refresh turns the DbError into a message with this prefix instead of
    // throwing.
    EXPECT_TRUE(RefreshLogisticsCompanies(conn(), fun, [&](const QString &, const QStringList &) {
                    TTopAnswer a;
                    a.json = answer;
                    return a;
                }).startsWith(QStringLiteral("保存物流公司失败,已全部撤销:")));
    EXPECT_TRUE(LogisticsRefreshDue(conn(), fun));
}

TEST_P(Logistics, RefreshFromTheStandIn)
{
    QTemporaryDir dir;
    Shop shop(WriteShop(dir, Json::array()));
    auto fetch = [&](const QString &m, const QStringList &items) { return shop.call(m, items); };
    stamp(QStringLiteral("NULL"));
    EXPECT_EQ(RefreshLogisticsCompanies(conn(), fun, fetch), QString());
    const int n = companies();
    EXPECT_GT(n, 3);
    // Not due now: no second call.
    EXPECT_EQ(RefreshLogisticsCompanies(conn(), fun, fetch), QString());
    int calls = 0;
    for (const auto &r : shop.server.requests())
        calls += r.value("method", "") == "taobao.logistics.companies.get";
    EXPECT_EQ(calls, 1);

    // The picker's list: a cached company named like a host express company shows once.
    exec(QStringLiteral("insert into t_comitem(FID,FTypeID,FNO,FName,FCode) values(1,4,'001','顺丰速运','SF')"));
    db::TUniQuery q(&conn());
    ASSERT_GT(OpenSQL(q, ExpressListSQL()), 0);
    int sf = 0;
    for (q.First(); !q.Eof(); q.Next())
        sf += q.FieldByName(QStringLiteral("FName")).AsString() == QStringLiteral("顺丰速运");
    EXPECT_EQ(sf, 1);

    Shop failing(WriteShop(dir, Json::array()), {QStringLiteral("--fail-method"), QStringLiteral("taobao.logistics.companies.get")});
    // A stamp 20 days old, so a refresh is due.
    stamp(daysAgo(20));
    EXPECT_EQ(RefreshLogisticsCompanies(conn(), fun, [&](const QString &m, const QStringList &i) { return failing.call(m, i); }),
              QStringLiteral("获取物流信息失败,错误代码:15"));
    // The failed fetch left the stamp alone, so the next download tries again.
    EXPECT_TRUE(LogisticsRefreshDue(conn(), fun));
}

// Runs every Logistics test once for each backend.
INSTANTIATE_TEST_SUITE_P(Db, Logistics, testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);

} // namespace
