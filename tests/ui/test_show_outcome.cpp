// How a window shows a rule's outcome: each message in its own kind of box, a question asked
// with its second step run after Yes only, and the stop of the action.
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"
#include "widgets/ShowOutcome.h"

#include <gtest/gtest.h>

namespace {

using K = TOutcome::Kind;

TEST(ShowOutcome, EachMessageInItsBox)
{
    struct Case {
        TOutcome outcome;
        ui::MsgKind box;
    };
    const Case cases[] = {
        {TOutcome::Ok(QStringLiteral("以下订单未分配快递单号")), ui::MsgKind::Information},
        {TOutcome::Refuse(QStringLiteral("请选择记录!")), ui::MsgKind::Information},
        {TOutcome::Fail(QStringLiteral("修改失败"), K::Warning, QStringLiteral("错误")), ui::MsgKind::Warning},
        {TOutcome::Fail(QStringLiteral("快递单已打印"), K::Error), ui::MsgKind::Error},
        // A confirmation box: its answer changes nothing.
        {TOutcome::Refuse(QStringLiteral("请选择快递公司"), K::Question), ui::MsgKind::Question},
    };
    for (const Case &c : cases) {
        ui::ScopedDialogs dialogs;
        dialogs->expectQuestion(true);
        const TOutcome shown = ui::ShowOutcome(c.outcome);
        EXPECT_EQ(shown.status, c.outcome.status) << c.outcome.text.toStdString();
        ASSERT_EQ(dialogs->seen().size(), 1u);
        EXPECT_EQ(dialogs->seen()[0].kind, c.box);
        EXPECT_EQ(dialogs->seen()[0].text, c.outcome.text);
    }
    // Nothing to say shows nothing.
    ui::ScopedDialogs dialogs;
    EXPECT_TRUE(ui::ShowOutcome(TOutcome::Ok()).done());
    EXPECT_TRUE(dialogs->seen().empty());
}

TEST(ShowOutcome, TheSecondStepRunsOnlyAfterYes)
{
    int ran = 0;
    const TOutcome asked = TOutcome::Question(QStringLiteral("快递单号已存在，是否继续?"), [&] {
        ++ran;
        return TOutcome::Fail(QStringLiteral("修改失败"), K::Warning, QStringLiteral("错误"));
    });
    {
        ui::ScopedDialogs dialogs;
        dialogs->expectQuestion(false);
        EXPECT_THROW(ui::ShowOutcomeOrStop(asked), ui::Abort);
        EXPECT_EQ(ran, 0);
        EXPECT_EQ(dialogs->texts(), QStringList{asked.text});
    }
    {
        ui::ScopedDialogs dialogs;
        dialogs->expectQuestion(true);
        EXPECT_EQ(ui::ShowOutcome(asked).status, TOutcome::Status::Failed);
        EXPECT_EQ(ran, 1);
        ASSERT_EQ(dialogs->seen().size(), 2u);
        EXPECT_EQ(dialogs->seen()[0].kind, ui::MsgKind::Question);
        EXPECT_EQ(dialogs->seen()[1].kind, ui::MsgKind::Warning);
        EXPECT_EQ(dialogs->seen()[1].text, QStringLiteral("修改失败"));
    }
    // A second step that asks again is asked in turn; a done outcome lets the action go on.
    {
        ui::ScopedDialogs dialogs;
        dialogs->expectQuestion(true);
        dialogs->expectQuestion(true);
        const TOutcome twice = TOutcome::Question(QStringLiteral("一"), [] {
            return TOutcome::Question(QStringLiteral("二"), [] { return TOutcome::Ok(); });
        });
        EXPECT_NO_THROW(ui::ShowOutcomeOrStop(twice));
        EXPECT_EQ(dialogs->texts(), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    }
}

} // namespace
