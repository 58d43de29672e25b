#include "orders/TradeStore.h"

#include "common/DBFun.h"
#include "platform/db/Retry.h"
#include "platform/db/Schema.h"
#include "platform/db/UniQuery.h"
#include "platform/ui/Clock.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

// A blank time is no time: stored as NULL so that date functions skip it.
bool blankTime(const QString &v)
{
    for (const QChar c : v)
        if (!c.isSpace())
            return false;
    return true;
}

// A statement prepared once for a run of the unit, its values bound and run as often as needed.
// On SQLite the values go to the statement itself (QtSql's binding costs more than SQLite's own
// work here: a name and a list per value); on MariaDB through QtSql. A member the answer lacks is
// an empty text, as it always was, never NULL.
class TBoundStatement {
public:
    TBoundStatement(QSqlDatabase &database, const QString &sql) : m_query(database), m_sql(sql)
    {
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            throw db::StatementError(m_query.lastError(), sql);
        if (m_query.driver() && m_query.driver()->dbmsType() == QSqlDriver::SQLite) {
            const QVariant h = m_query.result()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
                m_stmt = *static_cast<sqlite3_stmt *const *>(h.constData());
        }
    }

    // Text values are read when the statement runs: they must live until then.
    void text(int pos, const QString &v)
    {
        static const QString empty = QStringLiteral("");
        if (!m_stmt) {
            m_query.bindValue(pos, QVariant(v.isNull() ? empty : v));
            return;
        }
        static const char16_t none[] = u"";
        const int rc = sqlite3_bind_text16(m_stmt, pos + 1, v.isEmpty() ? static_cast<const void *>(none) : v.utf16(),
                                           int(v.size() * 2), SQLITE_STATIC);
        if (rc != SQLITE_OK)
            fail(rc);
    }

    void null(int pos)
    {
        if (!m_stmt) {
            m_query.bindValue(pos, QVariant(QMetaType::fromType<QString>()));
            return;
        }
        const int rc = sqlite3_bind_null(m_stmt, pos + 1);
        if (rc != SQLITE_OK)
            fail(rc);
    }

    void run()
    {
        if (!m_stmt) {
            if (!m_query.exec())
                throw db::StatementError(m_query.lastError(), m_sql);
            return;
        }
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(rc);
        sqlite3_reset(m_stmt);
    }

    QSqlQuery &query() { return m_query; }

private:
    [[noreturn]] void fail(int)
    {
        sqlite3 *db = sqlite3_db_handle(m_stmt);
        const QSqlError err(QStringLiteral("Unable to execute statement"), QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(db))),
                            QSqlError::StatementError, QString::number(sqlite3_extended_errcode(db)));
        sqlite3_reset(m_stmt);
        throw db::StatementError(err, m_sql);
    }

    QSqlQuery m_query;
    QString m_sql;
    sqlite3_stmt *m_stmt = nullptr;
};

// n placeholders separated by commas.
QString placeholders(size_t n)
{
    QString s;
    s.reserve(qsizetype(2 * n));
    for (size_t i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

// The insert's text columns from tid to price, in the table's column order.
const char *const kInsertTextColumns[] = {
    "tid", "sid", "num", "receiver_district", "payment", "shipping_type", "seller_rate", "seller_nick", "status",
    "cod_status", "receiver_address", "received_payment", "created", "cod_fee", "post_fee", "num_iid", "buyer_rate",
    "buyer_nick", "adjust_fee", "modified", "pic_path", "total_fee", "receiver_zip", "receiver_state", "discount_fee",
    "receiver_name", "receiver_city", "buyer_obtain_point_fee", "taobao_type", "receiver_mobile", "receiver_phone",
    "point_fee", "price"};

// The receiver as Taobao sends it: kept beside the shop's own (tb_ + the name), which a
// download never overwrites.
const char *const kReceiverColumns[] = {"receiver_name", "receiver_state", "receiver_city", "receiver_district",
                                        "receiver_address", "receiver_zip", "receiver_mobile", "receiver_phone"};

// The Taobao values a new download refreshes on a known trade.
const char *const kUpdateColumns[] = {
    "sid", "num", "payment", "shipping_type", "seller_rate", "seller_nick", "status", "cod_status", "received_payment",
    "cod_fee", "post_fee", "num_iid", "buyer_rate", "buyer_nick", "adjust_fee", "modified", "pic_path", "total_fee",
    "discount_fee", "buyer_obtain_point_fee", "taobao_type", "price"};

// The shop's local time (SQLite's plain 'now' is UTC).
QString dateTimeNow(bool sqlite) { return sqlite ? QStringLiteral("datetime('now','localtime')") : QStringLiteral("now()"); }

// Record positions of a column list, found once instead of by name for every trade.
template <size_t N>
std::array<int, N> positions(const char *const (&columns)[N])
{
    std::array<int, N> at{};
    for (size_t i = 0; i < N; ++i)
        at[i] = OrderFormIndex(columns[i]);
    return at;
}

// The insert of a trade that refreshes a known one instead: only the Taobao values a new
// download may change (receiver, created and point_fee stay, so local edits survive). Its
// values are bound in the order bindTrade gives them.
QString upsertTradeSQL(bool sqlite)
{
    QString sql = QStringLiteral(
        "insert into t_taoOrderForm(Fdate,FTypeID,tid,sid,num,receiver_district,payment,shipping_type, seller_rate,"
        "seller_nick,status,cod_status,receiver_address,received_payment, created,cod_fee,post_fee,num_iid,buyer_rate,"
        "buyer_nick,adjust_fee,modified, pic_path,total_fee,receiver_zip,receiver_state,discount_fee,receiver_name,"
        "receiver_city, buyer_obtain_point_fee,taobao_type,receiver_mobile,receiver_phone,point_fee,price,pay_time,"
        "seller_memo,buyer_message,end_time,");
    for (const char *column : kReceiverColumns)
        sql += QStringLiteral("tb_") + QLatin1String(column) + QLatin1Char(',');
    sql += QStringLiteral("FApp_Key) values(");
    sql += dateTimeNow(sqlite) + QStringLiteral(",0,") + placeholders(std::size(kInsertTextColumns) + 4 + std::size(kReceiverColumns))
           + QStringLiteral(",'')");
    const auto incoming = [&](const QString &column) {
        return sqlite ? QStringLiteral("excluded.") + column : QStringLiteral("values(") + column + QLatin1Char(')');
    };
    const auto set = [&](const char *column) -> QString { return QLatin1String(column) + QLatin1Char('=') + incoming(QLatin1String(column)); };
    sql += sqlite ? QStringLiteral(" on conflict(tid) do update set ") : QStringLiteral(" on duplicate key update ");
    // First, while tb_receiver_* still hold what Taobao sent before (MariaDB reads the columns
    // assigned earlier in the list as assigned): an address other than that one is marked. A row
    // stored before these columns existed has nothing to compare with, and is not marked.
    sql += QStringLiteral("FAddrChanged=case when tb_receiver_address is not null and (");
    for (size_t i = 0; i < std::size(kReceiverColumns); ++i) {
        const QString column = QLatin1String(kReceiverColumns[i]);
        sql += (i ? QStringLiteral(" or ") : QString()) + QStringLiteral("tb_") + column + QStringLiteral("<>") + incoming(column);
    }
    sql += QStringLiteral(") then 1 else FAddrChanged end,");
    for (const char *column : kReceiverColumns)
        sql += QStringLiteral("tb_") + QLatin1String(column) + QLatin1Char('=') + incoming(QLatin1String(column)) + QLatin1Char(',');
    for (const char *column : kUpdateColumns) {
        sql += set(column);
        sql += QLatin1Char(',');
    }
    for (const char *column : {"pay_time", "seller_memo", "buyer_message", "end_time"}) {
        sql += set(column);
        sql += QLatin1Char(',');
    }
    sql += QStringLiteral("FApp_Key=''");
    return sql;
}

void bindTrade(TBoundStatement &statement, const TQmOrderForm &t)
{
    static const auto at = positions(kInsertTextColumns);
    static const size_t payTime = size_t(OrderFormIndex("pay_time"));
    static const size_t sellerMemo = size_t(OrderFormIndex("seller_memo"));
    static const size_t buyerMessage = size_t(OrderFormIndex("buyer_message"));
    static const size_t endTime = size_t(OrderFormIndex("end_time"));
    int pos = 0;
    for (const int i : at)
        statement.text(pos++, t.values[size_t(i)]);
    const auto time = [&](const QString &v) {
        if (blankTime(v))
            statement.null(pos++);
        else
            statement.text(pos++, v);
    };
    time(t.values[payTime]);
    statement.text(pos++, t.values[sellerMemo]);
    statement.text(pos++, t.values[buyerMessage]);
    time(t.values[endTime]);
    static const auto receiver = positions(kReceiverColumns);
    for (const int i : receiver)
        statement.text(pos++, t.values[size_t(i)]);
}

// Lines written by one statement.
constexpr size_t kLinesPerInsert = 50;

// The insert of `rows` lines in one statement; each line's values bound in their field order.
QString lineInsertSQL(size_t rows, bool sqlite)
{
    QString sql = QStringLiteral(
        "insert into t_taoOrderList(FTypeID,Fdate,oid,num ,payment ,refund_status ,seller_type ,seller_rate ,status ,"
        "num_iid ,buyer_rate ,adjust_fee ,pic_path ,total_fee ,discount_fee,title ,price,sku_properties_name,tid,"
        "outer_iid) values");
    const QString row = QStringLiteral("(0,") + dateTimeNow(sqlite) + QLatin1Char(',') + placeholders(kOrderListFields.size())
                        + QLatin1Char(')');
    for (size_t k = 0; k < rows; ++k) {
        if (k)
            sql += QLatin1Char(',');
        sql += row;
    }
    return sql;
}

// A text cut to at most limit characters as the database counts them (code points), never
// between the halves of a surrogate pair.
QString cutToCharacters(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    int chars = 0;
    for (qsizetype i = 0; i < text.size(); ++chars) {
        if (chars == limit)
            return text.left(i);
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    }
    return text;
}

qsizetype characters(const QString &text)
{
    qsizetype chars = 0;
    for (qsizetype i = 0; i < text.size(); ++chars)
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    return chars;
}

// Cuts every value longer than its column (the sizes of the schema description): a strict
// server would refuse the whole page for it, and SQLite, which holds any length, stores the same
// as MariaDB does. Each cut is written to the daily log with the trade and the field.
// The limits of a record's fields, looked up once by their names (-1: none).
template <size_t N>
std::array<int, N> fieldLimits(const std::array<const char *, N> &fields, const QHash<QString, int> &limits)
{
    std::array<int, N> at{};
    for (size_t i = 0; i < N; ++i)
        at[i] = limits.value(QString::fromLatin1(fields[i]).toLower(), -1);
    return at;
}

template <size_t N, typename What>
void fitColumns(std::array<QString, N> &values, const std::array<const char *, N> &fields, const std::array<int, N> &limits,
                const QString &table, const What &what)
{
    for (size_t i = 0; i < N; ++i) {
        const int *limit = &limits[i];
        if (*limit < 0 || values[i].size() <= *limit || characters(values[i]) <= *limit)
            continue;
        AppendDailyLog(QStringLiteral("%1 %2 的 %3 超过 %4 字符(%5 字符),已截短保存")
                           .arg(table, what(), QLatin1String(fields[i]))
                           .arg(*limit)
                           .arg(characters(values[i])));
        values[i] = cutToCharacters(values[i], *limit);
    }
}

} // namespace

TSaveResult SaveTrades(db::TUniConnection &conn, const TSuperObject &answer, bool sqlite)
{
    std::vector<TQmOrderForm> listed;
    std::vector<TQmOrderList> listedLines;
    ParseTrades(answer, listed, listedLines);
    TSaveResult result;
    if (listed.empty())
        return result;

    // Values fitted to their columns first, then one row per trade and one per line of a trade
    // (oid): a trade listed twice in one answer (the selection changed between pages) keeps its
    // last listing with that listing's lines, in the place of its first.
    static const auto formLimits = fieldLimits(kOrderFormFields, db::TextColumnLimits(QStringLiteral("t_taoOrderForm")));
    static const auto lineLimits = fieldLimits(kOrderListFields, db::TextColumnLimits(QStringLiteral("t_taoOrderList")));
    static const size_t lineTid = size_t(OrderListIndex("tid"));
    static const size_t lineOid = size_t(OrderListIndex("oid"));
    const TSuperArray array = AnswerTrades(answer);
    std::vector<TQmOrderForm> trades;
    QHash<QString, size_t> tradeAt;
    QHash<QString, size_t> lastListing;
    for (size_t i = 0; i < listed.size(); ++i) {
        const QString &tid = listed[i].values[0];
        fitColumns(listed[i].values, kOrderFormFields, formLimits, QStringLiteral("订单"), [&tid] { return tid; });
        lastListing.insert(listed[i].values[0], i);
    }
    std::vector<TQmOrderList> lines;
    QHash<QPair<QString, QString>, size_t> lineAt;
    size_t next = 0;   // the first line of listing i in listedLines
    for (size_t i = 0; i < listed.size(); ++i) {
        const QString tid = listed[i].values[0];
        const size_t count = size_t(array[int(i)].O("orders.order").AsArray().Length());
        const bool last = lastListing.value(tid) == i;
        for (size_t k = next; k < std::min(listedLines.size(), next + count) && last; ++k) {
            TQmOrderList &l = listedLines[k];
            l.values[lineTid] = tid;
            fitColumns(l.values, kOrderListFields, lineLimits, QStringLiteral("订单"),
                       [&] { return tid + QStringLiteral(" 子订单 ") + l.values[lineOid]; });
            const QPair<QString, QString> key(tid, l.values[lineOid]);
            const auto at = lineAt.constFind(key);
            if (at != lineAt.constEnd()) {
                lines[*at] = std::move(l);
                continue;
            }
            lineAt.insert(key, lines.size());
            lines.push_back(std::move(l));
        }
        next += count;
        const auto at = tradeAt.constFind(tid);
        if (at != tradeAt.constEnd()) {
            trades[*at] = std::move(listed[i]);
            continue;
        }
        tradeAt.insert(tid, trades.size());
        trades.push_back(std::move(listed[i]));
    }

    // The statements' texts are the same for every page of a size: values never pass through
    // them, they are bound to statements prepared once in each run of the unit.
    static const QString upsertSqlite = upsertTradeSQL(true), upsertMariaDB = upsertTradeSQL(false);
    static const QString linesSqlite = lineInsertSQL(kLinesPerInsert, true), linesMariaDB = lineInsertSQL(kLinesPerInsert, false);
    const QString &upsertSql = sqlite ? upsertSqlite : upsertMariaDB;
    const QString &fullLinesSql = sqlite ? linesSqlite : linesMariaDB;
    const QString lockSql = QStringLiteral("select tid,modified from t_taoOrderForm where tid in (") + placeholders(trades.size())
                            + QLatin1Char(')') + (sqlite ? QString() : QStringLiteral(" for update"));
    static const size_t modifiedAt = size_t(OrderFormIndex("modified"));

    // One guarded unit of work, run again when a desk storing the same trades at the same moment
    // meets this one on their rows: the page's trades are locked (MariaDB) and read, then those
    // not newer at home are written by upserts, their lines replaced.
    result.retries = db::RunGuarded(conn, [&] {
        QSqlDatabase &database = conn.Database();

        // Read through QtSql, its values bound by it.
        QHash<QString, QString> storedModified;
        {
            static const QString empty = QStringLiteral("");
            QSqlQuery query(database);
            query.setForwardOnly(true);
            if (!query.prepare(lockSql))
                throw db::StatementError(query.lastError(), lockSql);
            for (size_t i = 0; i < trades.size(); ++i)
                query.bindValue(int(i), QVariant(trades[i].values[0].isNull() ? empty : trades[i].values[0]));
            if (!query.exec())
                throw db::StatementError(query.lastError(), lockSql);
            while (query.next())
                storedModified.insert(query.value(0).toString(), query.value(1).toString().trimmed());
            if (query.lastError().isValid())
                throw db::StatementError(query.lastError(), lockSql);
            query.finish();
        }
        // A trade stored with a later modification time than this page's is newer at home (a
        // later page, a shipment): the page leaves it and its lines as they are. The times are
        // "yyyy-MM-dd HH:mm:ss" texts, which compare in time order.
        std::vector<const TQmOrderForm *> fresh;
        QSet<QString> stale;
        result.updated = 0;
        for (const TQmOrderForm &t : trades) {
            const auto known = storedModified.constFind(t.values[0]);
            const QString page = t.values[modifiedAt].trimmed();
            if (known != storedModified.constEnd() && !known->isEmpty() && !page.isEmpty() && *known > page) {
                stale.insert(t.values[0]);
                continue;
            }
            result.updated += known != storedModified.constEnd();
            fresh.push_back(&t);
        }
        result.stale = int(stale.size());
        result.stored = int(fresh.size());
        result.inserted = result.stored - result.updated;
        if (fresh.empty())
            return;

        TBoundStatement upsert(database, upsertSql);
        for (const TQmOrderForm *t : fresh) {
            bindTrade(upsert, *t);
            upsert.run();
        }

        TBoundStatement remove(database, QStringLiteral("delete from t_taoorderlist where tid in (") + placeholders(fresh.size())
                                             + QLatin1Char(')'));
        for (size_t i = 0; i < fresh.size(); ++i)
            remove.text(int(i), fresh[i]->values[0]);
        remove.run();

        std::vector<const TQmOrderList *> freshLines;
        freshLines.reserve(lines.size());
        for (const TQmOrderList &l : lines)
            if (stale.isEmpty() || !stale.contains(l.values[lineTid]))
                freshLines.push_back(&l);
        const size_t restLines = freshLines.size() % kLinesPerInsert;
        std::optional<TBoundStatement> full, rest;
        if (freshLines.size() >= kLinesPerInsert)
            full.emplace(database, fullLinesSql);
        if (restLines)
            rest.emplace(database, lineInsertSQL(restLines, sqlite));
        for (size_t at = 0; at < freshLines.size(); at += kLinesPerInsert) {
            const size_t end = std::min(freshLines.size(), at + kLinesPerInsert);
            TBoundStatement &insert = end - at == kLinesPerInsert ? *full : *rest;
            int pos = 0;
            for (size_t k = at; k < end; ++k)
                for (const QString &v : freshLines[k]->values)
                    insert.text(pos++, v);
            insert.run();
        }
    }, 8);
    return result;
}

QString TDownloadResult::Message() const
{
    if (stored == 0)
        return QStringLiteral("下载订单0条");
    return QStringLiteral("下载订单%1条\n\r新增订单%2条\n\r更新订单%3条").arg(stored).arg(inserted).arg(updated);
}

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime readTime(const QString &text) { return QDateTime::fromString(text.trimmed(), kTimeFormat); }

// Pages of 100 that a count of trades fills, kept far from int's end: a hostile total near 2^63
// must neither overflow nor make the progress figure meaningless.
int pagesFor(quint64 trades)
{
    const quint64 pages = trades / quint64(kTradesPageSize) + (trades % quint64(kTradesPageSize) ? 1 : 0);
    return int(std::min<quint64>(pages, quint64(std::numeric_limits<int>::max() / 4)));
}

// "total_results": blank is 0; digits beyond 64 bits count as the largest number.
std::optional<quint64> readTotal(const QString &text)
{
    if (text.isEmpty())
        return quint64(0);
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const quint64 v = text.toULongLong(&ok);
    return ok ? v : std::numeric_limits<quint64>::max();
}

// The answer with only the trades not stored yet in this download (in answer order); the
// answer itself when all of them are new.
TSuperObject freshTrades(const TTopAnswer &answer, QSet<QString> &seen, int *fresh)
{
    const TSuperArray list = answer.json.O("trades_sold_get_response.trades.trade").AsArray();
    std::vector<bool> keep(size_t(list.Length()));
    int kept = 0;
    for (int i = 0; i < list.Length(); ++i) {
        const QString tid = list[i].Format("%tid%");
        if (!seen.contains(tid)) {
            seen.insert(tid);
            keep[size_t(i)] = true;
            ++kept;
        }
    }
    *fresh = kept;
    if (kept == list.Length())
        return answer.json;
    TSuperObject::Json trades = TSuperObject::Json::array();
    for (int i = 0; i < list.Length(); ++i)
        if (keep[size_t(i)])
            trades.push_back(*list[i].json());
    TSuperObject::Json doc;
    doc["trades_sold_get_response"]["trades"]["trade"] = std::move(trades);
    return TSuperObject(std::move(doc));
}

} // namespace

TDownloadResult DownloadTrades(db::TUniConnection &conn, bool sqlite, const TTradesFetch &fetch, const QString &status,
                               const QString &start, const QString &end, const TDownloadProgressHook &progress)
{
    const bool allTrades = status == QStringLiteral("ALL_WAIT_PAY");
    // The window's end is the moment the download starts at the latest: trades created while it
    // runs are the next download's, and cannot push older ones between pages.
    const QDateTime began = ui::Now();
    std::vector<std::pair<QDateTime, QDateTime>> windows;
    if (allTrades) {
        windows.emplace_back(QDateTime(), QDateTime());
    } else {
        const QString refused = CheckDownloadRange(start, end, began);
        if (!refused.isEmpty())
            throw TDownloadError(refused, 0);
        const QDateTime s = readTime(start);
        const QDateTime e = std::min(readTime(end), readTime(began.toString(kTimeFormat)));
        if (s <= e)   // a window that starts after the download began holds nothing yet
            windows = SplitDownloadWindow(s, e);
    }

    TDownloadResult result;
    QSet<QString> seen;   // trades stored by this download
    int page = 0;
    int pagesAhead = 0;   // pages the last answer still announced
    auto request = [&](const QDateTime &from, const QDateTime &to, int pageNo) {
        QStringList items = TradesRequestItems(status, from.toString(kTimeFormat), to.toString(kTimeFormat), pageNo, kTradesPageSize);
        if (allTrades) {
            // The first page asks for every trade; later ones only bound the creation time.
            if (from.isValid())
                items << QStringLiteral("&start_created=") + from.toString(kTimeFormat);
            if (to.isValid())
                items << QStringLiteral("&end_created=") + to.toString(kTimeFormat);
        }
        return fetch(items);
    };

    for (size_t w = 0; w < windows.size(); ++w) {
        const int windowFirstPage = page + 1;
        const QDateTime from = windows[w].first;
        QDateTime upper = windows[w].second;   // trades created up to here are still to read
        QDateTime second;                      // valid while one second is walked by page number
        int secondPage = 0;
        while (true) {
            ++page;
            const TTopAnswer answer = second.isValid() ? request(second, second, secondPage) : request(from, upper, 1);
            if (!answer.ok())
                throw TDownloadError(QStringLiteral("第 %1 页下载订单失败,错误代码:%2,错误信息:%3")
                                         .arg(page)
                                         .arg(answer.errorCode)
                                         .arg(answer.errorCode == TopNotJsonCode ? answer.text.left(200)
                                                                                 : answer.Format(QStringLiteral("%error_response.msg%"))),
                                     page);
            const QString totalText = answer.Format(QStringLiteral("%trades_sold_get_response.total_results%")).trimmed();
            const std::optional<quint64> total = readTotal(totalText);
            if (!total)
                throw TDownloadError(QStringLiteral("第 %1 页下载订单失败,订单总数不是整数:%2").arg(page).arg(totalText), page);
            const TSuperArray list = answer.json.O("trades_sold_get_response.trades.trade").AsArray();
            const int n = list.Length();

            int fresh = 0;
            const TSuperObject toStore = n ? freshTrades(answer, seen, &fresh) : TSuperObject();
            TSaveResult saved;
            if (fresh) {
                try {
                    saved = SaveTrades(conn, toStore, sqlite);
                } catch (const db::DbError &e) {
                    throw TDownloadError(QStringLiteral("第 %1 页保存订单失败,本页已撤销,之前的页已保存:%2").arg(page).arg(e.message()), page);
                }
            }
            result.stored += saved.stored;
            result.inserted += saved.inserted;
            result.updated += saved.updated;
            result.pages = page;
            pagesAhead = pagesFor(*total > quint64(n) ? *total - quint64(n) : 0);
            if (progress) {
                TDownloadProgress p;
                p.page = page;
                p.pages = page + pagesAhead;
                p.stored = result.stored;
                p.window = int(w) + 1;
                p.windows = int(windows.size());
                p.windowPage = page - windowFirstPage + 1;
                p.windowPages = p.windowPage + pagesAhead;
                if (!progress(p)) {
                    result.cancelled = true;
                    return result;
                }
            }

            if (n < kTradesPageSize) {
                // This request's selection is read to its end.
                if (!second.isValid())
                    break;
                upper = second.addSecs(-1);
                second = QDateTime();
                if (from.isValid() && upper < from)
                    break;
                continue;
            }
            if (second.isValid()) {
                // A page of a second that brings nothing new, or one past the second's pages,
                // ends that second (a server that ignores page numbers cannot keep us here).
                if (fresh == 0 || secondPage >= pagesFor(*total)) {
                    upper = second.addSecs(-1);
                    second = QDateTime();
                    if (from.isValid() && upper < from)
                        break;
                } else {
                    ++secondPage;
                }
                continue;
            }
            const QDateTime newest = readTime(list[0].Format("%created%"));
            const QDateTime oldest = readTime(list[n - 1].Format("%created%"));
            if (!newest.isValid() || !oldest.isValid() || oldest > newest || (upper.isValid() && newest > upper)
                || (from.isValid() && oldest < from))
                throw TDownloadError(QStringLiteral("第 %1 页下载订单失败,订单的创建时间不在所查询的时间范围内").arg(page), page);
            if (oldest == newest) {
                // A full page created in one second: the rest of that second by page number.
                second = oldest;
                secondPage = 2;
            } else if (fresh == 0) {
                // Only trades already read although older ones were asked for: the answer
                // does not follow the request, and asking again would never end.
                throw TDownloadError(QStringLiteral("第 %1 页下载订单失败,淘宝重复返回了已下载的订单").arg(page), page);
            } else {
                upper = oldest;
            }
        }
    }
    return result;
}

TDownloadResult DownloadTrades(TTaobaoCalls &calls, db::TUniConnection &conn, bool sqlite, const QString &status,
                               const QString &start, const QString &end)
{
    calls.DownloadStarts();
    return DownloadTrades(
        conn, sqlite, [&calls](const QStringList &items) { return calls.Call(QStringLiteral("taobao.trades.sold.get"), items); },
        status, start, end, [&calls](const TDownloadProgress &p) { return calls.PageStored(p); });
}

QString TradesStamp(db::TUniConnection &conn)
{
    db::TUniQuery q(&conn);
    q.SetSQL(QStringLiteral("select count(*),max(modified),max(FID),sum(ifnull(FIsPrint,0)+ifnull(FIsSendGood,0)) from t_taoOrderForm"));
    q.Open();
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << q.Fields(i).AsString();
    return parts.join(u'|');
}
