#include "WaybillNo.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"
#include "platform/db/Transaction.h"
#include "platform/host/DataModuleBase.h"
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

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

QString GetValidExpNO(const QString &tid, const QString &companyName, const QString &number)
{
    if (const QString tooLong = CheckWaybillNoLength(number); !tooLong.isEmpty()) {
        ui::ShowInfo(QStringLiteral("订单号:") + tid + u' ' + tooLong);
        throw ui::Abort{};
    }
    db::TUniQuery &q = *host::cvDMBase()->SharedQuery;
    // A read that failed raises the database's words: it is no "company without a pattern".
    if (ReadSQL(q, QStringLiteral("select code,reg_mail_no from t_taologisticscompany where name=")
                       + db::QuotedStr(companyName)) == 0)
        return QStringLiteral("其他");
    q.First();
    const QString code = VarAsStr(q.FieldByName(QStringLiteral("code")).Value());
    const QString pattern = VarAsStr(q.FieldByName(QStringLiteral("reg_mail_no")).Value()).trimmed();
    if (pattern.isEmpty())
        return code;
    bool matches = false;
    try {
        matches = MatchWaybillPattern(pattern, number);
    } catch (const WaybillPatternError &e) {
        throw std::runtime_error(QStringLiteral("快递公司“%1”的单号规则无法使用: %2")
                                     .arg(companyName, QString::fromStdString(e.what()))
                                     .toStdString());
    }
    if (!matches) {
        ui::ShowInfo(QStringLiteral("订单号:") + tid + QStringLiteral(" 快递单号填写有误,发货失败!"));
        throw ui::Abort{};
    }
    return code;
}

bool SaveOrderWaybillNo(int orderFid, const QString &tid, const QString &orderCompany,
                        const QString &pickerCompany, const QString &number)
{
    if (const QString tooLong = CheckWaybillNoLength(number); !tooLong.isEmpty()) {
        ui::ShowInfo(tooLong);
        return false;
    }
    host::TcvDMBase &dm = *host::cvDMBase();
    db::TUniQuery tool(dm.UniConnection1);
    const QString fid = QString::number(orderFid);
    // A duplicate check that could not be read raises the database's words instead of saving
    // without the question.
    if (ReadSQL(tool, QStringLiteral("select 1 from t_taoorderform where FExpress_No=") + db::QuotedStr(number)
                          + QStringLiteral(" and FID<>") + db::QuotedStr(fid)) > 0
        && !ui::AskYesNo(QStringLiteral("快递单号已存在，是否继续?")))
        return false;

    const bool takesPicker = orderCompany.trimmed().isEmpty();
    GetValidExpNO(tid, takesPicker ? pickerCompany : orderCompany, number);

    const QString label = QStringLiteral("-FID:") + fid;
    const QString window = QStringLiteral("淘宝订单快递单号修改");
    const QString company = takesPicker ? QStringLiteral(",FExpressName=") + db::QuotedStr(pickerCompany) : QString();
    ui::BusyCursor busy;
    try {
        db::TransactionGuard tx(*dm.UniConnection1);
        // The second statement runs only after the first worked; a failed one marks the
        // transaction, so Commit rolls back and raises.
        if (ExecSQL(tool, QStringLiteral("update t_taoorderform set FExpress_No=") + db::QuotedStr(number)
                              + (takesPicker ? QStringLiteral(",FExpress_Name=") + db::QuotedStr(pickerCompany)
                                             : QString())
                              + QStringLiteral(" where FID =") + db::QuotedStr(fid)))
            ExecSQL(tool, QStringLiteral("update t_express set FExpressNo=") + db::QuotedStr(number) + company
                              + QStringLiteral(" where FFromType=2 and FFromNo=") + db::QuotedStr(tid));
        tx.Commit();
    } catch (const db::DbError &) {
        WriteSysLog(QStringLiteral("修改失败") + label, window);
        ui::dialogs().message(ui::MsgKind::Warning, QStringLiteral("修改失败"), QStringLiteral("错误"));
        return false;
    }
    WriteSysLog(QStringLiteral("修改操作") + label, window);
    return true;
}
