/*
 * Turns orders and express records into print records: fifteen name=value items, named by
 * PrintItemNames and joined with kPrintItemSeparator. Values have '%' and '@' percent-encoded, and
 * UnescapePrintValue reverses this. Besides that, the file loads the sender from the latest
 * company record, checks that it is complete enough to print, and turns a company name into a
 * template file name.
 */
#include "PrintData.h"

#include "common/DBFun.h"

namespace {

QString Text(db::TUniQuery &q, const char *field)
{
    db::TField *f = q.FindField(QString::fromLatin1(field));
    return f ? f->AsString() : QString();   // as stored: a print shows blanks the shop typed
}

QString Join(const QStringList &values)
{
    // Values pair with names by position. A missing value reads as empty, and values past the
    // fifteenth are dropped.
    const QStringList &names = PrintItemNames();
    QStringList items;
    for (qsizetype i = 0; i < names.size(); ++i)
        items << PrintItem(names[i], values.value(i));
    return items.join(kPrintItemSeparator);
}

} // namespace

QString EscapePrintValue(const QString &value)
{
    if (!value.contains(u'%') && !value.contains(u'@'))
        return value;
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        // '%' is encoded as well, so a literal "%40" survives the round trip: "a%40@" becomes
        // "a%2540%40" and decodes back to "a%40@".
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'@')
            out += QStringLiteral("%40");
        else
            out += c;
    }
    return out;
}

QString UnescapePrintValue(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // mid clamps at the end, so a trailing "%2" is shorter than three characters and is copied
        // as it stands.
        const QStringView next = QStringView(text).mid(i, 3);
        if (next == u"%25") {
            out += u'%';
            i += 2;
        } else if (next == u"%40") {
            out += u'@';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString PrintItem(const QString &name, const QString &value) { return name + u'=' + EscapePrintValue(value); }

QString SafeTemplateName(const QString &company)
{
    QString name;
    name.reserve(company.size());
    for (qsizetype i = 0; i < company.size(); ++i) {
        const QChar c = company[i];
        // A well-formed pair is copied whole. A lone surrogate becomes '_', like the slashes and
        // control characters below, so the name cannot reach into another folder.
        if (c.isHighSurrogate() && i + 1 < company.size() && company[i + 1].isLowSurrogate()) {
            name += c;
            name += company[++i];
        } else if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSurrogate()) {
            name += u'_';
        } else {
            name += c;
        }
    }
    // An empty name gets "_" inserted, and a leading dot is replaced: ".." gives "_.".
    if (name.isEmpty() || name.startsWith(u'.'))   // ".", "..", a hidden file
        name.replace(0, name.isEmpty() ? 0 : 1, u'_');
    // A file name holds 255 bytes: cut on a character, never inside a pair.
    constexpr qsizetype kMaxBytes = 200;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool pair = QChar::isHighSurrogate(u);
        // This is the UTF-8 width. For example, 70 Chinese characters need 210 bytes, so the name
        // is cut after 66 of them (198 bytes).
        const qsizetype width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + width > kMaxBytes) {
            name.truncate(i);
            break;
        }
        bytes += width;
        if (pair)
            ++i;
    }
    return name;
}

const QStringList &PrintItemNames()
{
    static const QStringList names{
        QStringLiteral("寄件人姓名"), QStringLiteral("始发地"), QStringLiteral("寄件人单位名称"),
        QStringLiteral("寄件地址"), QStringLiteral("寄件邮编"), QStringLiteral("寄件人电话"),
        QStringLiteral("寄件人手机"), QStringLiteral("收件人姓名"), QStringLiteral("目的地"),
        QStringLiteral("收件人单位名称"), QStringLiteral("收件人地址"), QStringLiteral("收件人邮编"),
        QStringLiteral("收件人电话"), QStringLiteral("收件人手机"), QStringLiteral("备注")};
    return names;
}

QString BuildOrderPrintRecord(db::TUniQuery &order, const TExpressSender &sender)
{
    const QString state = Text(order, "receiver_state");
    const QString city = Text(order, "receiver_city");
    const QString district = Text(order, "receiver_district");
    const QString receiver = Text(order, "receiver_name");
    // 始发地 stays empty because the company record has no city.
    return Join({sender.FContactMan, QString(), sender.FName, sender.Faddress, sender.FPostCode, sender.FTel,
                 sender.FPhone, receiver, state + city + district,
                 receiver,   // an order has no receiving company: the name stands in
                 ComposeReceiveAddr(state, city, district, Text(order, "receiver_address")),
                 Text(order, "receiver_zip"), Text(order, "receiver_phone"), Text(order, "receiver_mobile"),
                 Text(order, "FExpress_Note")});
}

QString BuildExpressPrintRecord(db::TUniQuery &express)
{
    QStringList values;
    // The field order mirrors PrintItemNames, so FSendCity fills 始发地.
    for (const char *field : {"FSendName", "FSendCity", "FSendCompany", "FSendAddr", "FSendCode", "FSendTel",
                              "FSendPhone", "FReceiveName", "FReceiveCity", "FReceiveCompany", "FReceiveAddr",
                              "FReceiveCode", "FReceiveTel", "FReceivePhone", "FNote"})
        values << Text(express, field);
    return Join(values);
}

TExpressSender LoadPrintCompany(db::TUniConnection &conn)
{
    db::TUniQuery q(&conn);
    TExpressSender s;
    // The company record with the highest FID is used. With no record, an empty sender comes back,
    // and PrintCompanyIsComplete rejects it.
    if (ReadSQL(q, QStringLiteral("select FName,FAddress,FPostCode,FContactMan,FTel,FPhone from t_comCompany "
                                  "order by FID desc limit 1")) == 0)
        return s;
    q.First();
    s.FName = Text(q, "FName");
    s.Faddress = Text(q, "FAddress");
    s.FPostCode = Text(q, "FPostCode");
    s.FContactMan = Text(q, "FContactMan");
    s.FTel = Text(q, "FTel");
    s.FPhone = Text(q, "FPhone");
    return s;
}

bool PrintCompanyIsComplete(const TExpressSender &sender)
{
    return !sender.FName.isEmpty() && !sender.FTel.isEmpty() && !sender.Faddress.isEmpty()
        && !sender.FContactMan.isEmpty();
}

TOutcome CheckPrintCompany(const TExpressSender &sender, const std::function<void()> &editCompany)
{
    if (PrintCompanyIsComplete(sender))
        return TOutcome::Ok();
    // editCompany is captured by copy because the second step runs after this call has returned.
    // After the editor, the step refuses with no text, so the print stops either way.
    return TOutcome::Question(QStringLiteral("公司信息中的名称或联系人,联系电话,地址填写不完整，不能打印!\n\r是否编辑公司信息?"),
                              [editCompany] {
                                  if (editCompany)
                                      editCompany();
                                  return TOutcome::Refuse(QString());
                              });
}
