#pragma once
// The workbench's scheduled sync of changed trades, without its widgets:
//
// - TSyncSchedule decides when a turn is due (every `minutes`, 0 = off), keeps one turn at a time
//   (a turn asked for while one runs is refused), and keeps what the status line says about the
//   last turn: its time and result, a failure until a turn succeeds (said once, retried at the
//   next turn), an expired authorisation (the login is asked for once; later turns wait for a
//   login instead of asking again). "Now" comes from the clock it is given, so tests move it.
// - RunSyncTurn is the work of one turn, for a thread of its own: it opens its own connection to
//   the host database, as the command line does, and answers the outcome; nothing of it touches
//   a window or the user-interface thread's connection.
// The cheap look at the stored trades that tells the open list another process (cron, another
// desk) stored something is orders/TradeStore's TradesStamp.

#include "platform/db/UniQuery.h"
#include "platform/host/HostSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct TTopAnswer;

// Minutes between two scheduled turns when the settings say nothing.
constexpr int kDefaultSyncMinutes = 5;
// How long a turn of the window waits for another sync of the seller before it is skipped.
constexpr int kWindowSyncLockWaitMs = 500;

// What one turn came to.
struct TSyncTurn {
    enum class Kind { Done, Skipped, Failed, LoginNeeded };
    Kind kind = Kind::Failed;
    QString text;      // the result line (TSyncResult::Message) or the reason it failed
    int stored = 0;    // trades stored by the turn
};

class TSyncSchedule {
public:
    using Clock = std::function<QDateTime()>;
    explicit TSyncSchedule(Clock clock = {});

    // Minutes between turns; 0 or less turns the schedule off. The next turn is due that long
    // from now.
    void SetMinutes(int minutes);
    int Minutes() const { return m_minutes; }
    bool On() const { return m_minutes > 0; }

    // Whether a scheduled turn should start now: the schedule is on, no turn runs, its time has
    // come and no expired authorisation waits for a login.
    bool Due() const;
    // A turn starts (scheduled or asked for); false while another one runs.
    bool Begin();
    bool Running() const { return m_running; }
    // The turn that ran ended; the next one is due a whole interval from now.
    void End(const TSyncTurn &turn);

    // After an expired authorisation: true once, so that the login is shown once; the schedule
    // then waits for LoggedIn before it runs again.
    bool TakeLoginRequest();
    // A login worked: the turns go on.
    void LoggedIn();
    bool WaitingForLogin() const { return m_loginNeeded; }

    // The status line: the last turn's time and result, or that none ran yet.
    QString StatusText() const;
    bool StatusIsFailure() const;
    // The last turn's whole result, a line each (the status line's tooltip).
    QString StatusDetail() const;
    QDateTime NextDue() const { return m_next; }
    // Turns ended since the window opened.
    int Turns() const { return m_turns; }

private:
    QDateTime now() const;
    Clock m_clock;
    int m_minutes = 0;
    QDateTime m_next;
    bool m_running = false;
    bool m_loginNeeded = false;
    bool m_loginAsked = false;
    bool m_hasLast = false;
    int m_turns = 0;
    QDateTime m_lastAt;
    TSyncTurn m_last;
};

// One turn of the window's sync, run on a thread of its own with a connection of its own (the
// parameters of the host's). The token and the seller are the window's login; `transport`, when
// set, replaces the HTTP part of the calls (tests). `cancel`, once set, stops the sync after the
// page it stored last (the window is going). Never raises: every failure is an outcome.
TSyncTurn RunSyncTurn(const db::ConnectionParams &params, const host::TaobaoAppSettings &settings, const QString &token,
                      const QString &seller, const std::function<TTopAnswer(const QString &, const QStringList &)> &transport,
                      const std::atomic_bool *cancel = nullptr,
                      int lockWaitMs = kWindowSyncLockWaitMs);
