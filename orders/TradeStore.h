#pragma once
// The seller's trades in the shop's order store: merging one answer page into t_taoOrderForm /
// t_taoOrderList, and the download of a whole selection page by page into it.
//
// Each page is stored in one transaction: a trade and its lines land together or not at all,
// and a failure keeps every page stored before it. Every value of a statement goes through
// db::QuotedStr; the trade id is text and is compared as text.

#include "taobao/TaobaoCalls.h"
#include "taobao/cvTaobaoTrades.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace db { class TUniConnection; }

struct TSaveResult {
    int stored = 0;      // trades of the page written (each once)
    int inserted = 0;
    int updated = 0;
    int retries = 0;     // times the page's unit of work was run again after a lock conflict
    int stale = 0;       // trades left as they were: stored with a later modification time
};

// Merges the trades of one answer page as one guarded unit of work on the connection
// (db::RunGuarded: run again when another desk storing the same trades meets this one on their
// rows). Trades are written by upserts on tid: new trades inserted, a known trade gets its
// Taobao values refreshed (receiver, created and point_fee stay, so local edits of the address
// survive; Taobao's receiver goes to tb_receiver_*, and one other than Taobao sent before sets
// FAddrChanged) and its lines replaced. A known trade stored with a later "modified" than the
// page's is left as it is, lines included: a stale page never moves a trade back. A trade listed twice in the answer is stored once (its last
// listing), a line once per oid. A value longer than its column is cut to fit, at a character
// boundary, with a line in the daily log naming the trade and the field. Raises db::DbError
// after rolling the page back.
TSaveResult SaveTrades(db::TUniConnection &conn, const TSuperObject &answer, bool sqlite);

// A failure of the download with the user's text ("第 2 页..."); pages before it are kept.
class TDownloadError : public std::runtime_error {
public:
    TDownloadError(const QString &message, int page) : std::runtime_error(message.toStdString()), m_page(page) {}
    QString message() const { return QString::fromUtf8(what()); }
    int page() const { return m_page; }
private:
    int m_page;
};

struct TDownloadResult {
    int stored = 0, inserted = 0, updated = 0, pages = 0;
    bool cancelled = false;
    // The result box: "下载订单n条", then "新增订单", then "更新订单".
    QString Message() const;
};

// How the download reaches Taobao: one call with the method's items. The window runs it off
// the user-interface thread; the command line and the tests call straight through.
using TTradesFetch = std::function<TTopAnswer(const QStringList &items)>;
// Called after each stored page; answering false stops the download after that page.
using TDownloadProgressHook = std::function<bool(const TDownloadProgress &)>;

// Fetches every page of the selection (status "ALL_WAIT_PAY": every trade, no dates sent on the
// first page) and stores each one as it comes. Raises TDownloadError naming the page for a
// Taobao error or a database failure, and before any call for a window outside
// CheckDownloadRange (as of ui::Now()); net::HttpError passes through.
//
// The selection may change while it is read (a trade paid or shipped between two pages), so
// pages are not taken by offset: the window's end is fixed at the download's start (an end
// later than that is cut to it), and each next page asks for the trades created up to the
// oldest one already read (Taobao lists newest first); trades of that second already read are
// skipped, and a full page of one second is walked by page number inside that second. A trade
// is stored at most once per download, whatever the answers repeat.
TDownloadResult DownloadTrades(db::TUniConnection &conn, bool sqlite, const TTradesFetch &fetch, const QString &status,
                               const QString &start, const QString &end, const TDownloadProgressHook &progress = {});

// The same over a run of calls (taobao.trades.sold.get through the run's Call). After each stored
// page the run's progress hook hears page of pages and "时段 w / n, 第 p / m 页, s 条"
// (TTaobaoCalls::PageStored); a cancel ends the download there with `cancelled` set, the pages
// stored kept.
TDownloadResult DownloadTrades(TTaobaoCalls &calls, db::TUniConnection &conn, bool sqlite, const QString &status,
                               const QString &start, const QString &end);

// A value that changes whenever a trade is stored, changed, printed, shipped or deleted by anyone:
// the number of trades, their latest modification, their highest id and the print and ship
// flags. The open list compares it on a schedule. Raises db::DbError.
QString TradesStamp(db::TUniConnection &conn);
