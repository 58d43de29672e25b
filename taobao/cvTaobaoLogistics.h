#pragma once
// Taobao's logistics companies: the call of taobao.logistics.companies.get and its answer read
// into records. The shop's cache of them is orders/LogisticsCache.

#include "taobao/cvTaobaoFun.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TQmLogisticsCompany {
    QString id, code, name, reg_mail_no;
};

// The method and its items.
QString LogisticsCompaniesMethod();
QStringList LogisticsCompaniesItems();

// The companies of an answer, in answer order; an answer without the list is an empty list.
void ParseLogisticsCompanies(const TSuperObject &answer, std::vector<TQmLogisticsCompany> &list);
