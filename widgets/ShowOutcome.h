#pragma once
// The windows' side of a rule's outcome: the message in its kind of box, or the question and,
// on Yes, the rule's second step.

#include "common/Outcome.h"

namespace ui {

// Shows the outcome's message (an empty one shows nothing). A question is asked; on Yes its
// second step runs and its outcome is shown in turn. Answers the last outcome: on No, a refusal
// without a message.
TOutcome ShowOutcome(const TOutcome &outcome);

// ShowOutcome, then stops the calling action (ui::Abort) unless the last outcome is done.
void ShowOutcomeOrStop(const TOutcome &outcome);

} // namespace ui
