#pragma once
// Keeping the local trades fresh: every change Taobao made to a seller's trades since the last
// look, read with taobao.trades.sold.increment.get and stored page by page (SaveTrades, so a
// page older than what is stored changes nothing).
//
// Each seller has a sync point (t_taoSyncPoint.synced_to): the modification time up to which
// every change is stored. A sync reads from the second after the point to a second before it
// began (a change made while it runs has a later time), in windows of one day at most (Taobao's
// limit; both ends are included), and moves the point to a window's end only once every page
// of that window is stored; a failure keeps the point of the last whole window, so the next sync
// starts there. Within a window the pages are read last page first and page 1 last: a trade that
// changes meanwhile leaves the window (its new time is later than the window's end), which
// shifts the trades behind it towards page 1, never past a page still to be read.
//
// A first sync (no point yet, or a point older than Taobao keeps trades) downloads every trade
// by creation time (DownloadTrades) and sets the point to that download's start.
//
// One sync at a time per seller, whoever starts it (the window, cron, another desk): MariaDB
// holds a named lock of the connection (GET_LOCK), SQLite an exclusive lock of a file beside
// the database (flock); both end with the process. A second sync waits up to its wait, then
// skips with a message.

#include "taobao/TaobaoCalls.h"
#include "orders/TradeStore.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace db { class TUniConnection; }

// Windows of at most this many seconds; the method refuses longer ones.
constexpr int kSyncWindowSecs = 24 * 3600;
// A point older than this many days is no point: Taobao lists the last three months only.
constexpr int kSyncPointMaxDays = 90;

struct TSyncProgress {
    int window = 0;      // 1-based; a first sync's download reports window 0
    int windows = 0;
    int page = 0;        // pages read so far in this sync
    int stored = 0;      // trades stored so far
    QString from, to;    // the window read ("yyyy-MM-dd HH:mm:ss")
};

struct TSyncResult {
    bool skipped = false;         // another sync of the seller held the lock
    bool firstDownload = false;   // no point yet: every trade was downloaded by creation time
    bool cancelled = false;
    int windows = 0, pages = 0;
    int stored = 0, inserted = 0, updated = 0, stale = 0;
    QString syncedFrom, syncedTo; // the point before and after
    // "同步订单n条 ..." or the reason it was skipped.
    QString Message() const;
};

// Called after each stored page; false stops the sync there (the point stays at the last whole
// window).
using TSyncProgressHook = std::function<bool(const TSyncProgress &)>;

// The seller's sync point, empty when there is none.
QString ReadSyncPoint(db::TUniConnection &conn, const QString &seller);
// Sets it (tests and the first sync's fallback).
void WriteSyncPoint(db::TUniConnection &conn, bool sqlite, const QString &seller, const QString &syncedTo);

// The claim of one seller's sync; let go when it goes (or with the process).
class TSyncLock {
public:
    // Waits up to waitMs for the claim; Held() tells whether it came.
    TSyncLock(db::TUniConnection &conn, bool sqlite, const QString &seller, int waitMs);
    ~TSyncLock();
    TSyncLock(const TSyncLock &) = delete;
    TSyncLock &operator=(const TSyncLock &) = delete;
    bool Held() const { return m_held; }
    // On MariaDB the claim is a lock of the connection's session, which ends when the server
    // drops the connection and it is opened again. Before each page is stored the sync asks here:
    // the claim is taken again (no wait) if it was lost; false when another process has it now.
    bool Keep();

private:
    bool take(int waitMs);
    db::TUniConnection &m_conn;
    long long m_session = 0;
    bool m_sqlite;
    QString m_name;
    int m_fd = -1;
    bool m_held = false;
};

// The seller nick of the token (taobao.user.seller.get). Raises TDownloadError when Taobao does
// not say.
QString SyncSellerNick(const TTopCaller &call);

// One sync of the seller's trades as described above. Raises TDownloadError for a Taobao error
// or a database failure (the point stays where the stored windows put it); TTopSessionError and
// net::HttpError pass through.
TSyncResult SyncTrades(db::TUniConnection &conn, bool sqlite, const TTopCaller &call, const QString &seller,
                       int lockWaitMs, const TSyncProgressHook &progress = {});
