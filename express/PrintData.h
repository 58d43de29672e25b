#pragma once
// The print data of waybills: per parcel fifteen named values for the waybill template, taken
// from an order row or a stored t_express record, and the sending company they need.

#include "common/Outcome.h"
#include "express/ExpressRecords.h"

#include <QString>
#include <QStringList>

#include <functional>

// The fifteen value names, in print order; every waybill template defines them as parameters.
const QStringList &PrintItemNames();

inline const QString kPrintItemSeparator = QStringLiteral("@###@");
inline const QString kPrintRecordEnd = QStringLiteral("@@@@@");

// A value inside a print record: "%" and "@" are written "%25" and "%40", so that no value can
// hold a separator, whatever the buyer typed; the report filling reads it back with
// UnescapePrintValue.
QString EscapePrintValue(const QString &value);
QString UnescapePrintValue(const QString &text);
// One item "name=value" of a record, its value escaped.
QString PrintItem(const QString &name, const QString &value);

// A company's waybill template file name (without ".grf"): the name with "/", "\\" and control
// characters as "_", a leading "." as "_", at most 200 bytes of UTF-8, so that no company name
// reaches outside Reports/Express. Every path of a company template is made from it.
QString SafeTemplateName(const QString &company);

// One parcel's print record ("name=value" items joined by "@###@", values escaped) from the
// current row of an order query (t_taoorderform) with the sending company.
QString BuildOrderPrintRecord(db::TUniQuery &order, const TExpressSender &sender);
// The same from the current row of a t_express query.
QString BuildExpressPrintRecord(db::TUniQuery &express);

// The sending company of waybills, read on conn: the newest company profile (largest FID), so
// that the print and the workbench's start-up read the same one when there are several. Empty
// when none; a read that fails raises db::DbError.
TExpressSender LoadPrintCompany(db::TUniConnection &conn);

// Name, telephone, address and contact person all filled.
bool PrintCompanyIsComplete(const TExpressSender &sender);

// Done, silently, for a complete company. Otherwise asks whether to edit the company
// information; Yes calls editCompany. The printing stops with either answer.
TOutcome CheckPrintCompany(const TExpressSender &sender, const std::function<void()> &editCompany);
