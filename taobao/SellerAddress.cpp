#include "taobao/SellerAddress.h"

#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

namespace {

[[noreturn]] void refuse(const QString &text)
{
    ui::ShowInfo(text);
    throw ui::Abort{};
}

} // namespace

QString GetSenderContactID(const TTopCaller &call, const TSellerCompany &company)
{
    const TTopAnswer answer = call(QStringLiteral("taobao.logistics.address.search"), {});
    if (!answer.ok())
        refuse(QStringLiteral("查询卖家地址库失败：") + answer.Format(QStringLiteral("%error_response.sub_msg%")));
    const TSuperArray book = answer.json.O("logistics_address_search_response.addresses.address_result").AsArray();
    if (book.Length() == 0) {
        AddSellerAddress(call, company);
        return QString();
    }
    return book[0].Format(QStringLiteral("%contact_id%"));
}

void AddSellerAddress(const TTopCaller &call, const TSellerCompany &company)
{
    if (company.FAddress.trimmed().isEmpty())
        refuse(QStringLiteral("公司地址不能为空，请到公司信息设置："));
    // The sender of the message is the contact person: Taobao needs a contact name for an
    // address, and a telephone is checked by Taobao itself (either number will do there).
    if (company.FContactMan.trimmed().isEmpty())
        refuse(QStringLiteral("寄件人不能为空，请到公司信息设置："));
    const TTopAnswer answer = call(QStringLiteral("taobao.logistics.address.add"),
                                   {QStringLiteral("&contact_name=") + company.FContactMan,
                                    QStringLiteral("&province=") + company.FProvinceName,
                                    QStringLiteral("&city=") + company.FCityName,
                                    // Taobao takes the district under this key.
                                    QStringLiteral("&country=") + company.FDistrictName,
                                    QStringLiteral("&addr=") + company.FAddress,
                                    QStringLiteral("&zip_code=") + company.FPostCode,
                                    QStringLiteral("&phone=") + company.FTel,
                                    QStringLiteral("&mobile_phone=") + company.FPhone,
                                    QStringLiteral("&get_def=true")});
    if (!answer.ok())
        refuse(QStringLiteral("新增卖家地址库失败：") + answer.Format(QStringLiteral("%error_response.sub_msg%")));
}
