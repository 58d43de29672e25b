#pragma once
// Waybill numbers: the courier's number pattern, the next number of a printed series and the
// Taobao company code a number is shipped under.

#include <QString>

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

// The Taobao company code for a company name and tests the number against that company's
// pattern. A name that is no Taobao company answers "其他" without a test. A number the pattern
// refuses shows "订单号:<tid> 快递单号填写有误,发货失败!" and stops the calling action (ui::Abort);
// a pattern that does not compile raises std::runtime_error naming the company, which the
// action runner shows as the standard error message.
QString GetValidExpNO(const QString &tid, const QString &companyName, const QString &number);
