#pragma once
// The statements behind the order workbench's list: the trade query built from the filter bar
// and the status tab, the line query of the current trade, and the date shortcuts. Plain text
// building, so that the window and the command line list the same rows.

#include <QDate>
#include <QDateTime>
#include <QString>

// What the filter bar and the status tab show when a search starts.
struct TOrderSearchFilter {
    QString tabCaption;          // caption of the active tab of rzpg_top, blanks included
    QString dateText = QStringLiteral("全部");   // edt_date
    QDate dateStart, dateEnd;    // edt_dateStart, edt_dateEnd
    int sellerIndex = -1;        // cb_seller: selected item, -1 for none; 0 is "全部"
    QString sellerText;
    QString expnoText = QStringLiteral("快递单号");   // cb_expno
    QString printText = QStringLiteral("打印");       // cb_Print
    QString freeText;            // edt_tid
    // The MySQL dialect reads a backslash in a like pattern as an escape, even where string
    // literals do not: the typed backslash must be doubled there to match itself.
    bool backslashInLike = false;
};

// Condition text of a tab caption (trimmed before it is looked up); empty for "所有订单".
QString GetStatusCondition(const QString &tabCaption);

// Moves the pickers for a shortcut text of edt_date; answers false (pickers untouched) for
// "全部", "自定义" and any other text.
bool ApplyDateRange(const QString &dateText, const QDateTime &now, QDateTime &start, QDateTime &end);

// The CASE expression that turns a Taobao status code into its Chinese text: every status a
// Taobao trade or line can have; a code Taobao adds later shows as it is rather than blank.
QString OrderStatusCase();
// The same for a status expression other than the column `status`.
QString OrderStatusCase(const QString &statusExpression);
// The select text of the trade query, ending with one blank.
QString OrderSelectText();
// The condition part that follows the select text ("" or " where ...").
QString OrderSearchWhere(const TOrderSearchFilter &filter);
// act_search's whole statement.
QString BuildOrderSearchSQL(const TOrderSearchFilter &filter);
// The order clause appended to that statement (" order by ..."): a field of the trade query the
// list may be sorted by, ascending or descending, then FID the same way so that equal values
// keep one order; names (buyer, seller, courier) in the Chinese order of db::ChineseOrder for
// the database (sqlite: the embedded one). A field outside that list (it may come from a
// screen) sorts by `created` descending, newest first.
QString OrderSortClause(const QString &field, bool descending, bool sqlite);
// Whether the database holds any trade at all (a first start holds none: the list says what to
// do first). A failed read answers true: nothing is claimed about an unread table.
namespace db { class TUniConnection; }
bool AnyTradeStored(db::TUniConnection &conn);
// act_searchList's statement for the current trade; without a trade it selects nothing. A line
// still waiting for shipment shows its trade's status once the trade has moved on (shipped,
// signed, finished, closed), as Taobao moves the lines with the trade.
QString BuildOrderListSQL(const QString &tid, bool hasTrade);
