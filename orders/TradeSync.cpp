#include "orders/TradeSync.h"

#include "platform/db/Bound.h"
#include "platform/db/UniQuery.h"
#include "platform/ui/Clock.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime readTime(const QString &text) { return QDateTime::fromString(text.trimmed(), kTimeFormat); }
QString timeText(const QDateTime &t) { return t.toString(kTimeFormat); }

QSqlQuery run(db::TUniConnection &conn, const QString &sql, const QVariantList &values) { return db::RunBound(conn, sql, values); }

// A name of the seller that fits a lock name or a file name whatever the nick holds.
QString sellerKey(const QString &seller)
{
    return QString::fromLatin1(QCryptographicHash::hash(seller.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString failure(const TTopAnswer &answer)
{
    return QStringLiteral("错误代码:%1,错误信息:%2")
        .arg(answer.errorCode)
        .arg(answer.errorCode == TopNotJsonCode ? answer.text.left(200)
                                                : answer.Format(QStringLiteral("%error_response.msg% %error_response.sub_msg%")).trimmed());
}

} // namespace

QString TSyncResult::Message() const
{
    if (skipped)
        return QStringLiteral("另一处正在同步这个卖家的订单,本次同步已跳过");
    QString text = QStringLiteral("同步订单%1条\n\r新增订单%2条\n\r更新订单%3条").arg(stored).arg(inserted).arg(updated);
    if (stale)
        text += QStringLiteral("\n\r已有更新的订单%1条未改动").arg(stale);
    if (!syncedTo.isEmpty())
        text += QStringLiteral("\n\r已同步到 %1").arg(syncedTo);
    return text;
}

QString ReadSyncPoint(db::TUniConnection &conn, const QString &seller)
{
    QSqlQuery q = run(conn, QStringLiteral("select synced_to from t_taoSyncPoint where seller_nick=?"), {seller});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

void WriteSyncPoint(db::TUniConnection &conn, bool sqlite, const QString &seller, const QString &syncedTo)
{
    const QString sql = sqlite ? QStringLiteral("insert into t_taoSyncPoint(seller_nick,synced_to,FUpdated) values(?,?,datetime('now')) "
                                                "on conflict(seller_nick) do update set synced_to=excluded.synced_to,FUpdated=excluded.FUpdated")
                               : QStringLiteral("insert into t_taoSyncPoint(seller_nick,synced_to,FUpdated) values(?,?,now()) "
                                                "on duplicate key update synced_to=values(synced_to),FUpdated=values(FUpdated)");
    run(conn, sql, {seller, syncedTo});
}

TSyncLock::TSyncLock(db::TUniConnection &conn, bool sqlite, const QString &seller, int waitMs) : m_conn(conn), m_sqlite(sqlite)
{
    if (!sqlite) {
        // A lock of the connection: let go by RELEASE_LOCK or when the connection ends. Its name
        // is the server's, so it holds the database's name too: two shops' databases on one
        // server sync apart.
        m_name = QStringLiteral("vuziv_sync_") + sellerKey(conn.Database().databaseName() + QLatin1Char('\n') + seller);
        m_held = take(waitMs);
        return;
    }
    // A file lock beside the database: the kernel lets go of it when the process ends.
    m_name = conn.Database().databaseName() + QStringLiteral(".sync-") + sellerKey(seller).left(16) + QStringLiteral(".lock");
    m_fd = ::open(m_name.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw TDownloadError(QStringLiteral("同步订单失败,无法建立同步锁文件 %1").arg(m_name), 0);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw TDownloadError(QStringLiteral("同步订单失败,无法锁定 %1").arg(m_name), 0);
        if (waited.elapsed() >= waitMs)
            return;
        QThread::msleep(50);
    }
}

bool TSyncLock::take(int waitMs)
{
    QSqlQuery q = run(m_conn, QStringLiteral("select get_lock(?,?)"), {m_name, (waitMs + 999) / 1000});
    m_session = m_conn.Session();
    return q.next() && q.value(0).toInt() == 1;
}

bool TSyncLock::Keep()
{
    if (m_sqlite || !m_held)
        return m_held;
    m_conn.Database();   // a connection the server dropped is found, and opened again, here
    if (m_conn.Session() == m_session)
        return true;
    m_held = take(0);
    return m_held;
}

TSyncLock::~TSyncLock()
{
    if (m_sqlite) {
        if (m_fd >= 0)
            ::close(m_fd);   // lets go of the lock
        return;
    }
    if (m_held) {
        try {
            run(m_conn, QStringLiteral("select release_lock(?)"), {m_name});
        } catch (...) {
            // The connection is gone, and the lock with it.
        }
    }
}

QString SyncSellerNick(const TTopCaller &call)
{
    const TTopAnswer answer = call(QStringLiteral("taobao.user.seller.get"), {QStringLiteral("&fields=nick")});
    if (!answer.ok())
        throw TDownloadError(QStringLiteral("同步订单失败,查询卖家失败,") + failure(answer), 0);
    const QString nick = answer.Format(QStringLiteral("%user_seller_get_response.user.nick%")).trimmed();
    if (nick.isEmpty())
        throw TDownloadError(QStringLiteral("同步订单失败,淘宝未返回卖家昵称"), 0);
    return nick;
}

TSyncResult SyncTrades(db::TUniConnection &conn, bool sqlite, const TTopCaller &call, const QString &seller, int lockWaitMs,
                       const TSyncProgressHook &progress)
{
    TSyncResult result;
    TSyncLock lock(conn, sqlite, seller, lockWaitMs);
    if (!lock.Held()) {
        result.skipped = true;
        return result;
    }
    // Never two writers of one page: a claim lost with the connection is taken again or the sync
    // stops where it is (the windows stored so far stay stored, the point with them).
    auto keepLock = [&] {
        if (!lock.Keep())
            throw TDownloadError(QStringLiteral("同步订单已停止:与数据库的连接断开后,另一处开始了同步。之前的时段已保存。"), result.pages);
    };
    // Read under the claim: a sync that ran while this one waited moved it on.
    QString point;
    try {
        point = ReadSyncPoint(conn, seller);
        result.syncedFrom = point;
    } catch (const db::DbError &e) {
        throw TDownloadError(QStringLiteral("同步订单失败,读取同步点失败:%1").arg(e.message()), 0);
    }
    // A second before the sync began: a change made while it runs has a later time and belongs
    // to the next sync; none can enter a window being read.
    const QDateTime began = ui::Now();
    const QDateTime end = readTime(timeText(began)).addSecs(-1);
    const QDateTime from = readTime(point);

    if (!from.isValid() || from < end.addDays(-kSyncPointMaxDays)) {
        result.firstDownload = true;
        const TDownloadResult d = DownloadTrades(
            conn, sqlite, [&](const QStringList &items) { return call(QStringLiteral("taobao.trades.sold.get"), items); },
            QStringLiteral("ALL_WAIT_PAY"), QString(), QString(), [&](const TDownloadProgress &p) {
                if (!progress)
                    return true;
                TSyncProgress s;
                s.page = p.page;
                s.stored = p.stored;
                return progress(s);
            });
        result.pages = d.pages;
        result.stored = d.stored;
        result.inserted = d.inserted;
        result.updated = d.updated;
        result.cancelled = d.cancelled;
        if (d.cancelled)
            return result;
        result.syncedTo = timeText(end);
        try {
            WriteSyncPoint(conn, sqlite, seller, result.syncedTo);
        } catch (const db::DbError &e) {
            throw TDownloadError(QStringLiteral("同步订单失败,保存同步点失败:%1").arg(e.message()), d.pages);
        }
        return result;
    }
    // Every change up to the point's second is stored: the next window starts a second later.
    if (from.addSecs(1) > end)
        return result;   // nothing can have changed since (or the clock went back)

    const qint64 span = from.addSecs(1).secsTo(end);
    result.windows = int(span / kSyncWindowSecs) + 1;
    QDateTime windowStart = from.addSecs(1);
    for (int w = 1; w <= result.windows; ++w) {
        const QDateTime windowEnd = std::min(windowStart.addSecs(kSyncWindowSecs), end);
        const QString s = timeText(windowStart), e = timeText(windowEnd);
        auto fetch = [&](int pageNo) {
            ++result.pages;
            const TTopAnswer answer = call(QStringLiteral("taobao.trades.sold.increment.get"),
                                           TradesRequestItems(QStringLiteral("ALL_WAIT_PAY"), s, e, pageNo, kTradesPageSize).mid(0, 1)
                                               + QStringList{QStringLiteral("&start_modified=") + s, QStringLiteral("&end_modified=") + e,
                                                             QStringLiteral("&page_no=") + QString::number(pageNo),
                                                             QStringLiteral("&page_size=") + QString::number(kTradesPageSize)});
            if (!answer.ok())
                throw TDownloadError(QStringLiteral("同步订单失败,时段 %1 .. %2 第 %3 页,").arg(s, e).arg(pageNo) + failure(answer),
                                     result.pages);
            return answer;
        };
        auto store = [&](const TTopAnswer &answer) {
            if (AnswerTrades(answer.json).Length() == 0)
                return true;
            keepLock();
            TSaveResult saved;
            try {
                saved = SaveTrades(conn, answer.json, sqlite);
            } catch (const db::DbError &ex) {
                throw TDownloadError(QStringLiteral("同步订单失败,时段 %1 .. %2 保存订单失败,本页已撤销,之前的时段已保存:%3")
                                         .arg(s, e, ex.message()),
                                     result.pages);
            }
            result.stored += saved.stored;
            result.inserted += saved.inserted;
            result.updated += saved.updated;
            result.stale += saved.stale;
            if (!progress)
                return true;
            TSyncProgress p;
            p.window = w;
            p.windows = result.windows;
            p.page = result.pages;
            p.stored = result.stored;
            p.from = s;
            p.to = e;
            return progress(p);
        };
        auto stop = [&] {
            result.cancelled = true;
            return result;
        };

        const TTopAnswer first = fetch(1);
        const QString totalText = first.Format(QStringLiteral("%trades_sold_increment_get_response.total_results%")).trimmed();
        bool ok = false;
        const qint64 total = totalText.isEmpty() ? 0 : totalText.toLongLong(&ok);
        if (!totalText.isEmpty() && (!ok || total < 0))
            throw TDownloadError(QStringLiteral("同步订单失败,时段 %1 .. %2 订单总数不是整数:%3").arg(s, e, totalText), result.pages);
        if (!store(first))
            return stop();
        const qint64 pages = std::min<qint64>((total + kTradesPageSize - 1) / kTradesPageSize, std::numeric_limits<int>::max() / 4);
        if (pages > 1) {
            // Last page first, page 1 again at the end (see the header).
            for (qint64 p = pages; p >= 1; --p)
                if (!store(fetch(int(p))))
                    return stop();
        }
        keepLock();
        try {
            WriteSyncPoint(conn, sqlite, seller, e);
        } catch (const db::DbError &ex) {
            throw TDownloadError(QStringLiteral("同步订单失败,保存同步点失败:%1").arg(ex.message()), result.pages);
        }
        result.syncedTo = e;
        windowStart = windowEnd.addSecs(1);
    }
    return result;
}
