/*
 * Names the logistics-company call and its fields, and reads each company in the answer into a
 * record, in answer order.
 */
#include "taobao/cvTaobaoLogistics.h"

QString LogisticsCompaniesMethod() { return QStringLiteral("taobao.logistics.companies.get"); }

QStringList LogisticsCompaniesItems() { return {QStringLiteral("&fields=id,code,name,reg_mail_no")}; }

void ParseLogisticsCompanies(const TSuperObject &answer, std::vector<TQmLogisticsCompany> &list)
{
    // An answer without the array is an empty list.
    const TSuperArray a = answer.O("logistics_companies_get_response.logistics_companies.logistics_company").AsArray();
    // Appends to list without clearing it.
    for (int i = 0; i < a.Length(); ++i)
        list.push_back({a[i].Format("%id%"), a[i].Format("%code%"), a[i].Format("%name%"), a[i].Format("%reg_mail_no%")});
}
