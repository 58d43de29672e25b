#pragma once
// Waybill numbers: the courier's number pattern, the next number of a printed series and the
// Taobao company code a number is shipped under.

#include "common/Outcome.h"

#include <QString>

namespace db {
class TUniConnection;
}

#include <optional>
#include <stdexcept>

// A courier pattern that does not compile; what() carries the engine's message and offset.
class WaybillPatternError : public std::runtime_error {
public:
    explicit WaybillPatternError(const QString &message);
};

// Whether text contains a match of pattern (Perl syntax; "." also matches line breaks; "^" and
// "$" only at the ends of the whole text; case-sensitive; no implicit anchoring, so a number
// must match as a whole only when the pattern is anchored at both ends). A leading "!" inverts
// the answer. An empty pattern matches anything. Raises WaybillPatternError when the pattern
// does not compile.
bool MatchWaybillPattern(const QString &pattern, const QString &text);

// The next number of a series: the digits at position `position` from the end (1 = the last
// character, 0 or less counts as 1) count up by one with carry; the characters after that
// position stay. No value when the carry runs into a character that is no digit, the digits
// counted exceed a 32-bit integer, or the position lies past the number's length (nothing to
// count up).
std::optional<QString> NextWaybillNo(const QString &number, int position);

// No courier's number is longer than this; a longer one is a typing or paste mistake.
constexpr int kMaxWaybillNoLength = 40;
// The refusal of a waybill number longer than kMaxWaybillNoLength characters ("" when it fits),
// for every place a number is typed or taken: the waybill bar's save, a print run's first
// number, the shipment check.
QString CheckWaybillNoLength(const QString &number);

// The Taobao company code for a company name, after testing the number against that company's
// pattern, read on conn. A name that is no Taobao company answers "其他" without a test. A number the pattern
// refuses is refused with "订单号:<tid> 快递单号填写有误,发货失败!" (information box), and so is
// a number longer than kMaxWaybillNoLength, first, for every company, with "订单号:<tid> " and
// CheckWaybillNoLength's refusal; a pattern that does not compile raises std::runtime_error
// naming the company, which the action runner shows as the standard error message. A failed read
// of the company raises db::DbError.
TOutcomeWith<QString> GetValidExpNO(db::TUniConnection &conn, const QString &tid, const QString &companyName, const QString &number);

// Saves, on conn, a waybill number for one order (t_taoorderform FID orderFid, Taobao tid) and for the
// order's express record, after the window's own checks (selection, merged parcel, company,
// a number that is not empty). orderCompany is the order's FExpress_Name; an order without one
// takes pickerCompany in both tables, an order with one keeps it. A number longer than
// kMaxWaybillNoLength is refused with its message before anything else. A number another order
// already carries asks "快递单号已存在，是否继续?"; Yes calls the save again with duplicateAccepted.
// The number is then checked against the company's pattern (GetValidExpNO's refusal). Both
// updates are one guarded unit of work that locks the order and checks the duplicate again
// (asking again when another desk gave the number away meanwhile): they land together or not at
// all; a failure rolls back, is logged and answers a failure "修改失败" (warning box titled
// "错误"). A saved number is logged here ("修改操作-FID:<FID>"), not by the window. A duplicate
// check or company read that fails raises db::DbError before anything is written.
TOutcome SaveOrderWaybillNo(db::TUniConnection &conn, int orderFid, const QString &tid, const QString &orderCompany,
                            const QString &pickerCompany, const QString &number, bool duplicateAccepted = false);
