// The dataset on both databases: reading, writing by FID, filters, locate, bookmarks, refresh,
// after-scroll switching and failures.
#include "tests/support/TestDb.h"

#include "platform/db/UniQuery.h"

using namespace db;
using testing_support::HostFixture;

namespace {
class QueryTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // Seeding runs only after the base setup succeeded; if it skipped or failed fatally, the
        // test body skips or fails on its own.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Three areas with awkward texts: quotes, backslashes, Chinese.
        exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (901,'A1',%1,0)")
                 .arg(QuotedStr(QStringLiteral("浙江'省\\"))));
        // The lower-case 'b2' beside 'B3' lets the filter test tell case-sensitive matching from
        // case-insensitive: 'b%' finds one row, then two.
        exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (902,'b2','杭州市',901)"));
        // The null FName sits on the last row in FID order, which the read test reaches with
        // Last().
        exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (903,'B3',null,901)"));
    }
    void openAreas(TUniQuery &q)
    {
        // The FID range keeps other rows out, and the ordering fixes the record order 901, 902,
        // 903 that RecNo, First and Next are checked against.
        q.SetSQL(QStringLiteral("select FID, FNo, FName, FParentID from t_comarea where FID between 899 and 999 order by FID"));
        q.Open();
    }
};
} // namespace

TEST_P(QueryTest, ReadsRecordsAndFields)
{
    TUniQuery q(&conn());
    openAreas(q);
    ASSERT_EQ(q.RecordCount(), 3);
    // The lower-case name still finds FName, and the quote and backslash come back as stored, so
    // QuotedStr's escaping held through the insert.
    EXPECT_EQ(q.FieldByName(QStringLiteral("fname")).AsString(), QStringLiteral("浙江'省\\"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FID")).AsInteger(), 901);
    // An unknown name gives nullptr from FindField but raises DbError from FieldByName.
    EXPECT_EQ(q.FindField(QStringLiteral("nope")), nullptr);
    EXPECT_THROW(q.FieldByName(QStringLiteral("nope")), DbError);
    QStringList nos;
    for (q.First(); !q.Eof(); q.Next())
        nos << q.FieldByName(QStringLiteral("FNo")).AsString();
    EXPECT_EQ(nos, (QStringList{QStringLiteral("A1"), QStringLiteral("b2"), QStringLiteral("B3")}));
    q.Last();
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FName")).IsNull());
    // A null field reads as an empty string and as 0.
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsString(), QString());
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsInteger(), 0);
    q.Prior();
    // RecNo counts from one: Last is record 3, and Prior makes it 2.
    EXPECT_EQ(q.RecNo(), 2);
}

TEST_P(QueryTest, AppendEditPostCancelAndDelete)
{
    TUniQuery q(&conn());
    openAreas(q);
    q.Append();
    q.FieldByName(QStringLiteral("FID")).SetValue(904);
    q.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("西湖区 \"it's\""));
    q.Post();
    EXPECT_EQ(q.RecordCount(), 4);

    // Locate moves the current record to the match, so Edit and Post act on FID 902.
    q.Locate(QStringLiteral("FID"), 902);
    q.Edit();
    q.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("宁波市"));
    q.Post();
    q.Locate(QStringLiteral("FID"), 901);
    q.Edit();
    q.FieldByName(QStringLiteral("FName")).SetValue(QStringLiteral("discarded"));
    // Cancel drops the pending change, so the field reads the stored text again.
    q.Cancel();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("浙江'省\\"));

    // A database-numbered table gets its FID back after posting.
    TUniQuery log(&conn());
    // The false condition opens an empty dataset only to get the table's columns for Append.
    log.SetSQL(QStringLiteral("select * from t_syslog where 1=0"));
    log.Open();
    log.Append();
    log.FieldByName(QStringLiteral("FMsgCont")).SetValue(QStringLiteral("添加"));
    log.Post();
    // FID was never set, yet reads above 0 after Post: the key the database assigned is copied
    // back into the record.
    EXPECT_GT(log.FieldByName(QStringLiteral("FID")).AsInteger(), 0);

    // A fresh query reads the database again, so these checks see what Post and Delete wrote, not
    // q's own rows.
    TUniQuery check(&conn());
    openAreas(check);
    ASSERT_TRUE(check.Locate(QStringLiteral("FID"), 902));
    EXPECT_EQ(check.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("宁波市"));
    ASSERT_TRUE(check.Locate(QStringLiteral("FID"), 904));
    EXPECT_EQ(check.FieldByName(QStringLiteral("FName")).AsString(), QStringLiteral("西湖区 \"it's\""));
    check.Delete();
    TUniQuery again(&conn());
    openAreas(again);
    EXPECT_EQ(again.RecordCount(), 3);
}

TEST_P(QueryTest, FiltersLocateBookmarksAndRefresh)
{
    TUniQuery q(&conn());
    openAreas(q);
    q.SetFilter(QStringLiteral("FNo like 'b%'"));
    q.SetFiltered(true);
    EXPECT_EQ(q.RecordCount(), 1);
    q.SetFilterCaseInsensitive(true);
    EXPECT_EQ(q.RecordCount(), 2);
    // A blank filter expression filters nothing: all 3 rows show.
    q.SetFilter(QStringLiteral(" "));
    EXPECT_EQ(q.RecordCount(), 3);
    // 'A1' matches the first branch and 'B3' (parent 901, ending in 3) the second, so 2 rows.
    q.SetFilter(QStringLiteral("FNo = 'A1' or (FParentID = 901 and FNo like '%3')"));
    EXPECT_EQ(q.RecordCount(), 2);
    q.SetFiltered(false);
    EXPECT_EQ(q.RecordCount(), 3);

    // The third argument makes the match ignore case: 'B2' finds 'b2', FID 902.
    EXPECT_TRUE(q.Locate(QStringList{QStringLiteral("FNo"), QStringLiteral("FParentID")},
                         QVariantList{QStringLiteral("B2"), 901}, true));
    const auto mark = q.GetBookmark();
    q.First();
    q.GotoBookmark(mark);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FID")).AsInteger(), 902);
    EXPECT_FALSE(q.Locate(QStringLiteral("FNo"), QStringLiteral("b2x")));
    // With case kept and a partial match allowed, 'B' finds 'B3'.
    EXPECT_TRUE(q.Locate(QStringLiteral("FNo"), QStringLiteral("B"), false, true));

    // Refresh sees new rows and stays on the current record.
    q.Locate(QStringLiteral("FID"), 903);
    // Row 900 is inserted and renumbered to 899 before the reopen, so the set holds 899, 901, 902,
    // 903 with 903 as record 4; after 899 is deleted and Refresh runs, 3 rows remain and the query
    // is still on 903, now record 3.
    exec(QStringLiteral("insert into t_comarea(FID,FNo,FName,FParentID) values (900,'Z','first',0)"));
    exec(QStringLiteral("update t_comarea set FID=899 where FID=900"));
    q.SetSQL(QStringLiteral("select FID, FNo from t_comarea where FID between 899 and 999 order by FID"));
    q.Open();
    q.Locate(QStringLiteral("FID"), 903);
    exec(QStringLiteral("delete from t_comarea where FID=899"));
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FID")).AsInteger(), 903);
}

TEST_P(QueryTest, AfterScrollCanBeSwitchedOff)
{
    TUniQuery q(&conn());
    int calls = 0;
    // Open counts as a scroll, so calls is 1 before any move.
    q.SetAfterScroll([&](TUniQuery &) { ++calls; });
    openAreas(q);
    EXPECT_EQ(calls, 1);
    q.Next();
    EXPECT_EQ(calls, 2);
    {
        // Inside this scope First, Next and Refresh call nothing, and once the guard is gone the
        // callback is enabled again.
        AfterScrollOff off(q);
        q.First();
        q.Next();
        q.Refresh();
        EXPECT_EQ(calls, 2);
    }
    EXPECT_TRUE(q.AfterScrollEnabled());
    q.Last();
    EXPECT_EQ(calls, 3);
}

TEST_P(QueryTest, BrokenStatementsRaiseAndTransactionsRollBack)
{
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select * from no_such_table"));
    EXPECT_THROW(q.Open(), DbError);
    // A failed Open leaves the query inactive.
    EXPECT_FALSE(q.Active());
    q.SetSQL(QStringLiteral("update t_comarea set nonsense= where"));
    EXPECT_THROW(q.Execute(), DbError);
    q.SetSQL(QStringLiteral("   "));
    // SQL of only spaces raises on Open.
    EXPECT_THROW(q.Open(), DbError);

    conn().StartTransaction();
    exec(QStringLiteral("delete from t_comarea where FID between 899 and 999"));
    // The rollback brings back all three deleted rows.
    conn().Rollback();
    openAreas(q);
    EXPECT_EQ(q.RecordCount(), 3);
    conn().StartTransaction();
    exec(QStringLiteral("delete from t_comarea where FID=903"));
    conn().Commit();
    openAreas(q);
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST_P(QueryTest, QuotedTextsCannotChangeStatements)
{
    // With doubled quotes as the only escape, a trailing backslash cannot swallow the quote.
    const QString evil = QStringLiteral("x\\' or 1=1 -- ");
    TUniQuery q(&conn());
    q.SetSQL(QStringLiteral("select count(*) as n from t_comarea where FName=") + QuotedStr(evil));
    q.Open();
    // A count of 0 shows the whole text was compared as one value, and reading it back unchanged
    // shows the insert stored it whole.
    EXPECT_EQ(q.FieldByName(QStringLiteral("n")).AsInteger(), 0);
    exec(QStringLiteral("insert into t_comarea(FID,FName) values (950,%1)").arg(QuotedStr(evil)));
    q.SetSQL(QStringLiteral("select FName from t_comarea where FID=950"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("FName")).AsString(), evil);
}

// Each test runs once for every backend Backends() returns, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Db, QueryTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
