#pragma once
// What a rule tells its caller instead of talking to the user. Rule code never shows a box or
// asks a question: it answers an outcome, and the window shows its message, or asks its question
// and on Yes runs the rule's second step (which answers an outcome in its turn). So no question
// is ever open while a unit of work holds its locks.
//
// Failures of the machinery (database, network) are raised (db::DbError, net::HttpError), not
// answered; an outcome only carries a failure when the action has its own words for it (such as
// "修改失败"), after the unit of work rolled back.

#include <QString>

#include <functional>
#include <utility>

struct TOutcome {
    // What happened.
    enum class Status {
        Done,      // the work was done (a message may go with it)
        Refused,   // the rule would not do it: nothing was written; the message says why
        Failed,    // the work did not land and was rolled back; the message says why
        Ask,       // the user decides: the message is the question, onYes the rule's second step
    };
    // The box the message is shown in. A Question box outside Ask only confirms: its answer
    // changes nothing.
    enum class Kind { Information, Warning, Error, Question };

    Status status = Status::Done;
    Kind kind = Kind::Information;
    QString text;    // the message or the question; empty: nothing to show
    QString title;   // the box's title; empty: the standard title of its kind
    std::function<TOutcome()> onYes;   // Ask: run after Yes; a No stops the action

    bool done() const { return status == Status::Done; }
    bool asks() const { return status == Status::Ask; }

    static TOutcome Ok(QString text = {}, Kind kind = Kind::Information)
    {
        return {Status::Done, kind, std::move(text), {}, {}};
    }
    static TOutcome Refuse(QString text, Kind kind = Kind::Information)
    {
        return {Status::Refused, kind, std::move(text), {}, {}};
    }
    static TOutcome Fail(QString text, Kind kind = Kind::Warning, QString title = {})
    {
        return {Status::Failed, kind, std::move(text), std::move(title), {}};
    }
    static TOutcome Question(QString text, std::function<TOutcome()> onYes)
    {
        return {Status::Ask, Kind::Question, std::move(text), {}, std::move(onYes)};
    }
};

// A value a rule answers together with its outcome; the value counts only when the outcome is
// done.
template <typename T>
struct TOutcomeWith {
    T value{};
    TOutcome outcome;

    bool done() const { return outcome.done(); }
};
