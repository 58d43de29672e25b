#pragma once
// The print data of waybills: per parcel fifteen named values for the waybill template, taken
// from an order row or a stored t_express record, and the sending company they need.

#include "express/ExpressRecords.h"

#include <QString>
#include <QStringList>

#include <functional>

// The fifteen value names, in print order; every waybill template defines them as parameters.
const QStringList &PrintItemNames();

inline const QString kPrintItemSeparator = QStringLiteral("@###@");
inline const QString kPrintRecordEnd = QStringLiteral("@@@@@");

// One parcel's print record ("name=value" items joined by "@###@") from the current row of
// an order query (t_taoorderform) with the sending company.
QString BuildOrderPrintRecord(db::TUniQuery &order, const TExpressSender &sender);
// The same from the current row of a t_express query.
QString BuildExpressPrintRecord(db::TUniQuery &express);

// The sending company of waybills: the newest company profile (largest FID), so that the print
// and the workbench's start-up read the same one when there are several. Empty when none.
TExpressSender LoadPrintCompany();

// Name, telephone, address and contact person all filled.
bool PrintCompanyIsComplete(const TExpressSender &sender);

// Passes silently for a complete company. Otherwise asks whether to edit the company
// information, calls editCompany on Yes, and stops the calling action (ui::Abort) either way.
void CheckPrintCompany(const TExpressSender &sender, const std::function<void()> &editCompany);
