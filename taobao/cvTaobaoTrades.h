#pragma once
// The seller's trades as Taobao answers them: walking a taobao.trades.sold.get (or
// taobao.trades.sold.increment.get) answer into records, the request items of one page, and the
// bounds and pieces of a creation window. What the shop keeps of them is orders/TradeStore.

#include "taobao/cvTaobaoFun.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// Field names of a trade record, in record order (taobao_type is read from "type").
extern const std::array<const char *, 37> kOrderFormFields;
// Field names of a line record, in record order (tid is the trade's).
extern const std::array<const char *, 18> kOrderListFields;
// The place of a field in its record; std::logic_error for a name that is not one.
int OrderFormIndex(const char *field);
int OrderListIndex(const char *field);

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

constexpr int kTradesPageSize = 100;

// Where a download of the trades stands.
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
