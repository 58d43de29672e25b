#pragma once
// Drop-down lists filled from queries; the windows' side of the database helper (common/DBFun).

#include "platform/db/UniQuery.h"

#include <QString>

class QComboBox;

// Fills a drop-down list with a field of every record of a query, after an optional first item.
bool FillCombo(QComboBox *combo, const QString &fieldName, db::TUniQuery &query, const QString &firstItem = QString());
// Narrows an open query by the typed text over up to three fields and lists one field.
void FillComboFromQuery(db::TUniQuery &query, QComboBox *combo, const QString &listField, const QString &field1,
                        const QString &field2, const QString &field3, const QString &typedText);
