/*
 * Finds the contact id that names a shipment's sender, from the seller's address book at Taobao.
 * GetSenderContactID searches the book and takes the first entry's contact_id; when the book has
 * no entries it hands over to AddSellerAddress, whose outcome becomes its own while the value
 * stays empty. AddSellerAddress checks the company's address and contact person locally before
 * anything is sent, then adds the address as the default.
 */
#include "taobao/SellerAddress.h"

TOutcomeWith<QString> GetSenderContactID(const TTopCaller &call, const TSellerCompany &company)
{
    TOutcomeWith<QString> out;
    const TTopAnswer answer = call(QStringLiteral("taobao.logistics.address.search"), {});
    if (!answer.ok()) {
        out.outcome = TOutcome::Refuse(QStringLiteral("查询卖家地址库失败：") + answer.Format(QStringLiteral("%error_response.sub_msg%")));
        return out;
    }
    // A list with no entries goes to AddSellerAddress, and out.value stays "", so on success the
    // caller gets an empty id and Taobao falls back to the new default address.
    const TSuperArray book = answer.json.O("logistics_address_search_response.addresses.address_result").AsArray();
    if (book.Length() == 0) {
        out.outcome = AddSellerAddress(call, company);
        return out;
    }
    // Only the first address counts, however many the book holds.
    out.value = book[0].Format(QStringLiteral("%contact_id%"));
    return out;
}

TOutcome AddSellerAddress(const TTopCaller &call, const TSellerCompany &company)
{
    if (company.FAddress.trimmed().isEmpty())
        return TOutcome::Refuse(QStringLiteral("公司地址不能为空，请到公司信息设置："));
    // The sender of the message is the contact person: Taobao needs a contact name for an
    // address, and a telephone is checked by Taobao itself (either number will do there).
    if (company.FContactMan.trimmed().isEmpty())
        return TOutcome::Refuse(QStringLiteral("寄件人不能为空，请到公司信息设置："));
    // Province, city and telephones are sent as they are, empty or not; only the address and the
    // contact name are checked above.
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
    // Only a refusal lands here; a transport failure has already left through the call itself.
    if (!answer.ok())
        return TOutcome::Refuse(QStringLiteral("新增卖家地址库失败：") + answer.Format(QStringLiteral("%error_response.sub_msg%")));
    return TOutcome::Ok();
}
