#pragma once
// The seller's trades in the local order store: walking a taobao.trades.sold.get answer into
// records, merging one answer page into t_taoOrderForm / t_taoOrderList, and the download of a
// whole selection page by page.
//
// Each page is stored in one transaction: a trade and its lines land together or not at all,
// and a failure keeps every page stored before it. Every value of a statement goes through
// db::QuotedStr; the trade id is text and is compared as text.

#include "taobao/cvTaobaoFun.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace db { class TUniConnection; }

// Field names of a trade record, in record order (taobao_type is read from "type").
extern const std::array<const char *, 37> kOrderFormFields;
// Field names of a line record, in record order (tid is the trade's).
extern const std::array<const char *, 18> kOrderListFields;

struct TQmOrderForm {
    std::array<QString, 37> values;
    const QString &operator[](const char *field) const;
};
struct TQmOrderList {
    std::array<QString, 18> values;
    const QString &operator[](const char *field) const;
};

// The trade list of a taobao.trades.sold.get or taobao.trades.sold.increment.get answer.
TSuperArray AnswerTrades(const TSuperObject &answer);

// Appends the trades and their lines of an answer, in answer order (either method's).
void ParseTrades(const TSuperObject &answer, std::vector<TQmOrderForm> &trades, std::vector<TQmOrderList> &lines);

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

// The request items of one page of taobao.trades.sold.get.
QStringList TradesRequestItems(const QString &status, const QString &start, const QString &end, int pageNo, int pageSize);

// Taobao refuses a creation window longer than three months: the pieces, oldest first, that
// together cover [start, end]. One piece when the window is short enough.
std::vector<std::pair<QDateTime, QDateTime>> SplitDownloadWindow(const QDateTime &start, const QDateTime &end);

// How far back and forward a download may reach from "now": Taobao lists a seller's sold trades
// of the last three months only, so a start further back than kDownloadMonthsBack finds nothing
// but costs a call per three months; an end later than tomorrow is a mistyped date.
constexpr int kDownloadMonthsBack = 15;
constexpr int kDownloadDaysAhead = 1;
// The refusal of a creation window outside those bounds ("" when it is inside): it names the
// earliest start and the latest end allowed. Start and end are "yyyy-MM-dd HH:mm:ss".
QString CheckDownloadRange(const QString &start, const QString &end, const QDateTime &now);

// A failure of the download with the user's text ("第 2 页..."); pages before it are kept.
class TDownloadError : public std::runtime_error {
public:
    TDownloadError(const QString &message, int page) : std::runtime_error(message.toStdString()), m_page(page) {}
    QString message() const { return QString::fromUtf8(what()); }
    int page() const { return m_page; }
private:
    int m_page;
};

struct TDownloadProgress {
    int page = 0;        // the page just stored, 1-based over the whole download
    int pages = 0;       // pages known so far (grows when the window has several pieces)
    int stored = 0;
    int window = 0;      // the three-month piece of the page, 1-based; an empty piece reports too
    int windows = 0;
    int windowPage = 0;  // the page within its piece, 1-based
    int windowPages = 0; // the piece's pages known so far
    // "时段 w / n, 第 p / q 页, s 条": the pages counted within their piece.
    QString Text() const;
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

constexpr int kTradesPageSize = 100;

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
