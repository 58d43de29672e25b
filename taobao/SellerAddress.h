#pragma once
// The seller's address book at Taobao. A shipment names its sender (and its return address) by
// the contact id of the book's first address; a seller whose book is empty gets the shop's own
// address from the host's company record, added as the default address. Nothing is kept
// locally: the book is searched again at every shipment run.

#include "common/Outcome.h"
#include "taobao/cvTaobaoFun.h"

#include <functional>

// How a Taobao call travels: the window sends it off the user-interface thread, the command line
// and the tests call straight through.
using TTopCaller = std::function<TTopAnswer(const QString &method, const QStringList &items)>;

// The shop's address as the workbench holds it: the newest company record and the names of its
// province, city and district.
struct TSellerCompany {
    QString FContactMan;   // the sender (寄件人)
    QString FAddress;
    QString FPostCode;
    QString FTel;
    QString FPhone;        // mobile telephone
    QString FProvinceName;
    QString FCityName;
    QString FDistrictName;
};

// The contact id of the first address in the seller's book. An empty book (or an answer without
// the address list, as Taobao leaves out empty lists) gets the company's address through
// AddSellerAddress and answers "": Taobao then uses the new default address. A refused search is
// refused with "查询卖家地址库失败：" and Taobao's sub-message (information box), and so is a
// refused addition (AddSellerAddress). A transport failure is raised as net::HttpError.
TOutcomeWith<QString> GetSenderContactID(const TTopCaller &call, const TSellerCompany &company);

// Adds the company's address to the seller's book as the default (get_def=true). An address or
// a sender (FContactMan) that is empty is refused with a message that sends the user to the
// company information, before anything goes to Taobao; a refusal of Taobao's is refused with
// "新增卖家地址库失败：" and Taobao's sub-message.
TOutcome AddSellerAddress(const TTopCaller &call, const TSellerCompany &company);
