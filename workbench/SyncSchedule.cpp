/*
 * Keeps the timing and status line of the workbench's scheduled trade sync, and runs the work of
 * one turn. A caller checks Due, calls Begin before a turn starts and End with its outcome
 * afterwards. End sets the next due time and the login flags that TakeLoginRequest and LoggedIn
 * read and clear. RunSyncTurn does the turn itself on a connection of its own and turns every
 * exception into a TSyncTurn.
 */
#include "workbench/SyncSchedule.h"

#include "platform/net/HttpClient.h"
#include "platform/ui/Clock.h"
#include "taobao/TaobaoCalls.h"
#include "orders/TradeSync.h"

TSyncSchedule::TSyncSchedule(Clock clock) : m_clock(std::move(clock)) {}

// A schedule built without a clock reads ui::Now().
QDateTime TSyncSchedule::now() const { return m_clock ? m_clock() : ui::Now(); }

void TSyncSchedule::SetMinutes(int minutes)
{
    // Negative minutes count as 0, which means off. SetMinutes(-3) leaves m_next invalid;
    // SetMinutes(5) at 10:00 makes it 10:05.
    m_minutes = std::max(0, minutes);
    m_next = On() ? now().addSecs(qint64(m_minutes) * 60) : QDateTime();
}

// An invalid m_next, left by an off schedule, never makes a turn due.
bool TSyncSchedule::Due() const { return On() && !m_running && !m_loginNeeded && m_next.isValid() && now() >= m_next; }

bool TSyncSchedule::Begin()
{
    if (m_running)
        return false;
    m_running = true;
    return true;
}

void TSyncSchedule::End(const TSyncTurn &turn)
{
    m_running = false;
    m_hasLast = true;
    ++m_turns;
    m_lastAt = now();
    m_last = turn;
    // LoginNeeded leaves m_loginAsked as it was, so a second expired turn does not ask for the
    // login again. Any other outcome clears both flags.
    if (turn.kind == TSyncTurn::Kind::LoginNeeded) {
        m_loginNeeded = true;
    } else {
        m_loginNeeded = false;
        m_loginAsked = false;
    }
    // Counted from the end: a slow turn never makes the next one due at once.
    m_next = On() ? m_lastAt.addSecs(qint64(m_minutes) * 60) : QDateTime();
}

bool TSyncSchedule::TakeLoginRequest()
{
    // True only on the first call after an expired turn; later calls return false until LoggedIn,
    // or a turn with another outcome, clears m_loginAsked.
    if (!m_loginNeeded || m_loginAsked)
        return false;
    m_loginAsked = true;
    return true;
}

void TSyncSchedule::LoggedIn()
{
    m_loginNeeded = false;
    m_loginAsked = false;
}

QString TSyncSchedule::StatusDetail() const
{
    // A turn's text separates its lines with "\n\r"; the tooltip gets plain line breaks instead.
    QString text = m_hasLast ? m_last.text : QString();
    return text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
}

QString TSyncSchedule::StatusText() const
{
    const QString every = On() ? QStringLiteral("每%1分钟自动同步").arg(m_minutes) : QStringLiteral("自动同步已关闭");
    // A running turn overrides whatever the last one said.
    if (m_running)
        return QStringLiteral("正在同步淘宝订单……");
    if (!m_hasLast)
        return every;
    const QString at = m_lastAt.toString(QStringLiteral("MM-dd HH:mm:ss"));
    QString text = m_last.text;
    // For Skipped and Failed, the separators become commas so that the status stays on one line.
    text.replace(QStringLiteral("\n\r"), QStringLiteral(","));
    switch (m_last.kind) {
    case TSyncTurn::Kind::Done:
        // The first line ("同步订单n条") here; the whole result in the tooltip.
        return QStringLiteral("上次同步 %1 %2,%3").arg(at, m_last.text.section(QStringLiteral("\n\r"), 0, 0), every);
    case TSyncTurn::Kind::Skipped:
        return QStringLiteral("%1 %2").arg(at, text);
    case TSyncTurn::Kind::LoginNeeded:
        return QStringLiteral("%1 同步失败:淘宝授权已过期,请点击“店铺设置”或“立即同步”重新登陆").arg(at);
    case TSyncTurn::Kind::Failed:
        break;
    }
    // Failed leaves the switch and lands here; the retry note is added only while the schedule is
    // on.
    return On() ? QStringLiteral("%1 同步失败:%2(下次同步时重试)").arg(at, text) : QStringLiteral("%1 同步失败:%2").arg(at, text);
}

bool TSyncSchedule::StatusIsFailure() const
{
    // A running turn hides the last failure.
    return !m_running && m_hasLast && (m_last.kind == TSyncTurn::Kind::Failed || m_last.kind == TSyncTurn::Kind::LoginNeeded);
}

TSyncTurn RunSyncTurn(const db::ConnectionParams &params, const host::TaobaoAppSettings &settings, const QString &token,
                      const QString &seller, const std::function<TTopAnswer(const QString &, const QStringList &)> &transport,
                      const std::atomic_bool *cancel, int lockWaitMs)
{
    // kind starts as Failed, so every catch except the TTopSessionError one reports a failure with
    // its reason.
    TSyncTurn turn;
    try {
        db::TUniConnection conn;
        // A connection that lives only for this turn, opened from the host's parameters.
        conn.Open(params);
        TTaobaoCalls calls(settings, TCallWait::InCaller);
        calls.SetToken(token);
        if (transport)
            calls.SetTransport(transport);
        // No session handler: an expired authorisation ends the turn, and the window logs in.
        const QString nick = seller.isEmpty() ? SyncSellerNick(calls.Caller()) : seller;
        const TSyncResult r = SyncTrades(conn, conn.IsSQLite(), calls.Caller(), nick, lockWaitMs,
                                         [cancel](const TSyncProgress &) { return !cancel || !*cancel; });
        turn.kind = r.skipped ? TSyncTurn::Kind::Skipped : TSyncTurn::Kind::Done;
        turn.text = r.Message();
        turn.stored = r.stored;
    } catch (const TTopSessionError &e) {
        turn.kind = TSyncTurn::Kind::LoginNeeded;
        turn.text = e.message();
    } catch (const TDownloadError &e) {
        turn.text = e.message();
    } catch (const db::DbError &e) {
        turn.text = QStringLiteral("数据库错误:") + e.message();
    } catch (const net::HttpError &e) {
        turn.text = QStringLiteral("连接淘宝失败:") + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        turn.text = QString::fromUtf8(e.what());
    }
    return turn;
}
