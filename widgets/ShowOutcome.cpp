/*
 * Presents an outcome. Each question is asked in turn, and every Yes follows onYes to the next
 * outcome. The final outcome is then shown in the dialog for its kind, with a standard title if it
 * has none.
 */
#include "widgets/ShowOutcome.h"

#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

namespace ui {

namespace {

void show(const TOutcome &o)
{
    // An outcome with empty text shows nothing.
    if (o.text.isEmpty())
        return;
    const auto titled = [&](const char *standard) { return o.title.isEmpty() ? QString::fromUtf8(standard) : o.title; };
    switch (o.kind) {
    case TOutcome::Kind::Information:
        dialogs().message(MsgKind::Information, o.text, titled("提示"));
        break;
    case TOutcome::Kind::Warning:
        dialogs().message(MsgKind::Warning, o.text, titled("警告"));
        break;
    case TOutcome::Kind::Error:
        dialogs().message(MsgKind::Error, o.text, titled("错误"));
        break;
    case TOutcome::Kind::Question:
        // A confirmation: whatever the answer, the outcome stays what it is.
        dialogs().question(o.text, titled("询问"));
        break;
    }
}

} // namespace

TOutcome ShowOutcome(const TOutcome &outcome)
{
    TOutcome current = outcome;
    // If onYes returns a second question, that one is asked too. A No to either, or a question
    // without onYes, yields an empty Refuse.
    while (current.asks()) {
        if (!dialogs().question(current.text, current.title.isEmpty() ? QStringLiteral("询问") : current.title)
            || !current.onYes)
            return TOutcome::Refuse(QString());
        current = current.onYes();
    }
    show(current);
    return current;
}

void ShowOutcomeOrStop(const TOutcome &outcome)
{
    // Anything not done, including a refused question, throws Abort to stop the caller.
    if (!ShowOutcome(outcome).done())
        throw Abort{};
}

} // namespace ui
