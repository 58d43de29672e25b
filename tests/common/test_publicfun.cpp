// Operation log, record labels, help, settings and text splitting.
#include "tests/support/TestDb.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"
#include "help/HelpFile.h"
#include "help/cvFBaseForm_ImageHelp.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTabWidget>

using testing_support::HostFixture;

namespace {
// Backend-parameterized fixture; the same cases run on each database.
class PublicFunTest : public HostFixture {};
} // namespace

// WriteSysLog reports success on both backends, but only the server database gets a row. The user
// id, host name and address come from the session the fixture sets up.
TEST_P(PublicFunTest, SysLogIsWrittenOnlyOnTheServerDatabase)
{
    EXPECT_TRUE(WriteSysLog(QStringLiteral("修改操作-FID:3 it's"), QStringLiteral("淘宝订单快递单号修改")));
    db::TUniQuery q(&conn());
    // The table exists on both backends; only its row count differs.
    ASSERT_GE(OpenSQL(q, QStringLiteral("select * from t_syslog")), 0);
    if (isSQLite()) {
        EXPECT_EQ(q.RecordCount(), 0);
        return;
    }
    ASSERT_EQ(q.RecordCount(), 1);
    // The quote in the message is stored as it stands.
    EXPECT_EQ(q.FieldByName(QStringLiteral("FMsgCont")).AsString(), QStringLiteral("修改操作-FID:3 it's"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FUserId")).AsInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FHostName")).AsString(), QStringLiteral("till-1"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIpAddr")).AsString(), QStringLiteral("192.0.2.7"));
    EXPECT_FALSE(q.FieldByName(QStringLiteral("FDateTime")).IsNull());
}

// RecordLabel picks the first field present in the order FNO, FName, FID. The field is found
// whatever its case ("Fno"), but the label always says "FNO". With none of these fields the label
// is empty.
TEST_P(PublicFunTest, RecordLabels)
{
    db::TUniQuery q(&conn());
    struct Case {
        const char *sql;
        const char *label;
    } cases[] = {
        {"select 5 as FID, '店' as FName, 'N1' as Fno", "-FNO:N1"},
        {"select 5 as FID, '店' as FName", "-FName:店"},
        {"select 5 as FID", "-FID:5"},
        {"select 5 as other", ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(OpenSQL(q, QString::fromUtf8(c.sql)), 1) << c.sql;
        EXPECT_EQ(RecordLabel(q), QString::fromUtf8(c.label)) << c.sql;
    }
}

TEST_P(PublicFunTest, HelpPagesSettingsAndReportDir)
{
    // A missing page returns false and shows the not-found message each time. A name with a parent
    // step finds no page either.
    EXPECT_FALSE(ShowHelp(QStringLiteral("淘宝订单")));
    EXPECT_FALSE(ShowHelp(QStringLiteral("../corv")));
    EXPECT_EQ(dialogs().texts(), (QStringList{QStringLiteral("没有找到对应的帮助文档"), QStringLiteral("没有找到对应的帮助文档")}));
    QDir(home()).mkpath(QStringLiteral("Help"));
    QFile page(QDir(home()).filePath(QStringLiteral("Help/淘宝订单.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>help</body></html>");
    page.close();
    // The name is trimmed before Help/<name>.htm is looked up.
    EXPECT_TRUE(ShowHelp(QStringLiteral(" 淘宝订单 ")));

    {
        // The block ends this settings handle before the next one reads the value back. With no
        // file yet, the default is returned.
        auto ini = OpenSettings();
        EXPECT_EQ(ini->value(QStringLiteral("taobao/PrintStyle"), 1).toInt(), 1) << "a missing file reads defaults";
        ini->setValue(QStringLiteral("taobao/ExpName"), QStringLiteral("顺丰速运"));
    }
    EXPECT_EQ(OpenSettings()->value(QStringLiteral("taobao/ExpName")).toString(), QStringLiteral("顺丰速运"));
    // The settings live in corv.ini under the home directory.
    EXPECT_TRUE(QFile::exists(QDir(home()).filePath(QStringLiteral("corv.ini"))));
    // The report directory ends with a slash.
    EXPECT_EQ(ReportDir(), QDir(home()).filePath(QStringLiteral("Reports")) + QLatin1Char('/'));
}

// The workbench's picture help: its own tab and the custom field tab; a missing picture leaves
// its tab with the caption but empty.
TEST_P(PublicFunTest, PictureHelpShowsTheWorkflowAndTheFieldTab)
{
    QDir(home()).mkpath(QStringLiteral("Help"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(QDir(home()).filePath(QStringLiteral("Help/淘宝订单.png"))));
    ASSERT_TRUE(picture.save(QDir(home()).filePath(QStringLiteral("Help/自定义字段设置.png"))));
    struct Seen {
        QStringList tabs;
        bool workflowPicture = false, fieldPicture = false;
    };
    // Builds the handler for the modal dialog. It records the visible tab captions and whether
    // page 1 (workflow) and page 0 (fields) show a picture, then rejects the dialog.
    auto look = [](Seen &seen) {
        return [&seen](QDialog &d) {
            auto &w = dynamic_cast<TFBaseForm_ImageHelp &>(d);
            w.show();
            for (int i = 0; i < w.pageControl()->count(); ++i)
                if (w.pageControl()->isTabVisible(i))
                    seen.tabs << w.pageControl()->tabText(i);
            seen.workflowPicture = w.hasPicture(1);
            seen.fieldPicture = w.hasPicture(0);
            return int(QDialog::Rejected);
        };
    };
    Seen first, second;
    dialogs().expectModal(look(first));
    ShowTaobaoOrderImageHelp();
    EXPECT_EQ(first.tabs, (QStringList{QStringLiteral("  淘宝快递订单使用帮助  "), QStringLiteral("  自定义设置  ")}));
    EXPECT_TRUE(first.workflowPicture);
    EXPECT_TRUE(first.fieldPicture);

    // Without the workflow picture, both tabs stay with their captions, but that page shows no
    // picture.
    QFile::remove(QDir(home()).filePath(QStringLiteral("Help/淘宝订单.png")));
    dialogs().expectModal(look(second));
    ShowTaobaoOrderImageHelp();
    EXPECT_EQ(second.tabs, first.tabs);
    EXPECT_FALSE(second.workflowPicture);
}

// SplitText replaces the old contents of the output. It drops a trailing empty or whitespace-only
// piece but keeps empty pieces in the middle, and the separator may be several characters long.
TEST(PublicFun, SplitText)
{
    struct Case {
        const char *text;
        const char *sep;
        QStringList parts;
    } cases[] = {
        {"a,b,", ",", {QStringLiteral("a"), QStringLiteral("b")}},
        {"abc", ",", {QStringLiteral("abc")}},
        {"a,,b", ",", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"a@###@b@###@  ", "@###@", {QStringLiteral("a"), QStringLiteral("b")}},
        {"", ",", {}},
    };
    for (const Case &c : cases) {
        // "stale" must not survive, so the output is cleared, including for empty text.
        QStringList out{QStringLiteral("stale")};
        SplitText(QString::fromUtf8(c.text), out, QString::fromUtf8(c.sep));
        EXPECT_EQ(out, c.parts) << c.text;
    }
}

// Every case in the suite runs once on each backend.
INSTANTIATE_TEST_SUITE_P(Common, PublicFunTest, ::testing::ValuesIn(testing_support::Backends()), testing_support::BackendName);
