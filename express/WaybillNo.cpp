#include "WaybillNo.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"
#include "platform/db/Retry.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <limits>
#include <memory>

WaybillPatternError::WaybillPatternError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

struct CodeFree {
    void operator()(pcre2_code *c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data *m) const { pcre2_match_data_free(m); }
};

// Reads a text of ASCII digits only as a 32-bit value; signs, blanks and letters are no number
// here, so a carry into "-" or a letter fails instead of producing a negative series.
std::optional<qint64> ReadDigits(QStringView t)
{
    if (t.isEmpty())
        return std::nullopt;
    qint64 v = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        if (v > std::numeric_limits<qint32>::max())
            return std::nullopt;
    }
    return v;
}

} // namespace

bool MatchWaybillPattern(const QString &pattern, const QString &text)
{
    QString p = pattern;
    bool invert = false;
    if (p.startsWith(u'!')) {
        invert = true;
        p.remove(0, 1);
    }
    const QByteArray pat = p.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pat.constData()), PCRE2_SIZE(pat.size()),
        PCRE2_UTF | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &errorCode, &errorOffset, nullptr));
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        throw WaybillPatternError(QStringLiteral("%1 (at %2 of \"%3\")")
                                      .arg(QString::fromUtf8(reinterpret_cast<const char *>(buffer)))
                                      .arg(qulonglong(errorOffset))
                                      .arg(p));
    }
    std::unique_ptr<pcre2_match_data, MatchDataFree> md(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const QByteArray subject = text.toUtf8();
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               PCRE2_SIZE(subject.size()), 0, 0, md.get(), nullptr);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(rc, buffer, sizeof buffer);
        throw WaybillPatternError(QString::fromUtf8(reinterpret_cast<const char *>(buffer)));
    }
    return (rc >= 0) != invert;
}

std::optional<QString> NextWaybillNo(const QString &number, int position)
{
    const int n = position < 1 ? 1 : position;
    const qsizetype headLength = number.size() - n + 1;
    if (headLength <= 0)
        return std::nullopt;
    const QStringView head = QStringView(number).left(headLength);
    const QStringView tail = QStringView(number).mid(headLength);

    // The digits counted: the last one, widened over a carry (trailing nines) and the zeros in
    // front of it to the first digit the carry stops at. One pass from the end.
    qsizetype first = head.size() - 1;
    if (head[first] == u'9') {
        while (first > 0 && head[first - 1] == u'9')
            --first;
        while (first > 0 && head[first - 1] == u'0')
            --first;
        if (first > 0)
            --first;   // the digit that takes the carry (a character that is no digit fails below)
    }
    const auto read = ReadDigits(head.mid(first));
    if (!read)
        return std::nullopt;
    const qint64 v = *read;
    if (v + 1 > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const QString d = QString::number(v + 1);
    const QStringView kept = d.size() >= head.size() ? QStringView() : head.left(head.size() - d.size());
    return kept.toString() + d + tail.toString();
}

QString CheckWaybillNoLength(const QString &number)
{
    if (number.size() <= kMaxWaybillNoLength)
        return QString();
    return QStringLiteral("快递单号过长: 最多 %1 个字符, 填写的有 %2 个字符").arg(kMaxWaybillNoLength).arg(number.size());
}

TOutcomeWith<QString> GetValidExpNO(db::TUniConnection &conn, const QString &tid, const QString &companyName, const QString &number)
{
    TOutcomeWith<QString> out;
    if (const QString tooLong = CheckWaybillNoLength(number); !tooLong.isEmpty()) {
        out.outcome = TOutcome::Refuse(QStringLiteral("订单号:") + tid + u' ' + tooLong);
        return out;
    }
    db::TUniQuery q(&conn);
    // A read that failed raises the database's words: it is no "company without a pattern".
    if (ReadSQL(q, QStringLiteral("select code,reg_mail_no from t_taologisticscompany where name=")
                       + db::QuotedStr(companyName)) == 0) {
        out.value = QStringLiteral("其他");
        return out;
    }
    q.First();
    const QString code = VarAsStr(q.FieldByName(QStringLiteral("code")).Value());
    const QString pattern = VarAsStr(q.FieldByName(QStringLiteral("reg_mail_no")).Value()).trimmed();
    bool matches = true;
    if (!pattern.isEmpty()) {
        try {
            matches = MatchWaybillPattern(pattern, number);
        } catch (const WaybillPatternError &e) {
            throw std::runtime_error(QStringLiteral("快递公司“%1”的单号规则无法使用: %2")
                                         .arg(companyName, QString::fromStdString(e.what()))
                                         .toStdString());
        }
    }
    if (!matches)
        out.outcome = TOutcome::Refuse(QStringLiteral("订单号:") + tid + QStringLiteral(" 快递单号填写有误,发货失败!"));
    else
        out.value = code;
    return out;
}

namespace {

const QString kDuplicateQuestion = QStringLiteral("快递单号已存在，是否继续?");

// Whether another order than fid carries the number. With lock (MariaDB) the number's entries
// are taken for update, so that two desks saving the same number meet here and the second one
// finds the first one's. A read that failed raises.
bool NumberTaken(db::TUniQuery &q, const QString &number, const QString &fid, bool lock = false)
{
    const bool locking = lock && !q.Connection()->IsSQLite();
    return ReadSQL(q, QStringLiteral("select FID from t_taoorderform where FExpress_No=") + db::QuotedStr(number)
                          + QStringLiteral(" and FID<>") + db::QuotedStr(fid) + (locking ? QStringLiteral(" for update") : QString()))
           > 0;
}

} // namespace

TOutcome SaveOrderWaybillNo(db::TUniConnection &conn, int orderFid, const QString &tid, const QString &orderCompany,
                            const QString &pickerCompany, const QString &number, bool duplicateAccepted)
{
    if (const QString tooLong = CheckWaybillNoLength(number); !tooLong.isEmpty())
        return TOutcome::Refuse(tooLong);
    db::TUniQuery tool(&conn);
    const QString fid = QString::number(orderFid);
    db::TUniConnection *const connection = &conn;
    const auto askAgain = [=] {
        return TOutcome::Question(kDuplicateQuestion, [=] {
            return SaveOrderWaybillNo(*connection, orderFid, tid, orderCompany, pickerCompany, number, true);
        });
    };
    // A duplicate check that could not be read raises the database's words instead of saving
    // without the question.
    if (!duplicateAccepted && NumberTaken(tool, number, fid))
        return askAgain();

    const bool takesPicker = orderCompany.trimmed().isEmpty();
    const TOutcomeWith<QString> code = GetValidExpNO(conn, tid, takesPicker ? pickerCompany : orderCompany, number);
    if (!code.done())
        return code.outcome;

    const QString label = QStringLiteral("-FID:") + fid;
    const QString window = QStringLiteral("淘宝订单快递单号修改");
    const QString company = takesPicker ? QStringLiteral(",FExpressName=") + db::QuotedStr(pickerCompany) : QString();
    bool duplicateAppeared = false;
    try {
        db::RunGuarded(conn, [&] {
            duplicateAppeared = false;
            // The order, then the number under lock: the duplicate is checked again as committed
            // now, and a desk saving the same number at the same time waits for this one.
            ReadSQL(tool, QStringLiteral("select FID from t_taoorderform where FID=") + db::QuotedStr(fid)
                              + (conn.IsSQLite() ? QString() : QStringLiteral(" for update")));
            if (NumberTaken(tool, number, fid, true) && !duplicateAccepted) {
                duplicateAppeared = true;
                return;
            }
            // The second statement runs only after the first worked; a failed one marks the
            // transaction, so the unit rolls back and raises.
            if (ExecSQL(tool, QStringLiteral("update t_taoorderform set FExpress_No=") + db::QuotedStr(number)
                                  + (takesPicker ? QStringLiteral(",FExpress_Name=") + db::QuotedStr(pickerCompany)
                                                 : QString())
                                  + QStringLiteral(" where FID =") + db::QuotedStr(fid)))
                ExecSQL(tool, QStringLiteral("update t_express set FExpressNo=") + db::QuotedStr(number) + company
                                  + QStringLiteral(" where FFromType=2 and FFromNo=") + db::QuotedStr(tid));
        });
    } catch (const db::DbError &) {
        WriteSysLog(QStringLiteral("修改失败") + label, window);
        return TOutcome::Fail(QStringLiteral("修改失败"), TOutcome::Kind::Warning, QStringLiteral("错误"));
    }
    if (duplicateAppeared)
        return askAgain();
    WriteSysLog(QStringLiteral("修改操作") + label, window);
    return TOutcome::Ok();
}
