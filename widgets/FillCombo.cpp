/*
 * Fills drop-down lists from queries. FillCombo reloads a query, clears its filter and lists one
 * field of every record. FillComboFromQuery filters an already open query by the typed text and
 * relists it with the combo's signals blocked.
 */
#include "widgets/FillCombo.h"

#include "common/DBFun.h"

#include <QComboBox>
#include <QSignalBlocker>

bool FillCombo(QComboBox *combo, const QString &fieldName, db::TUniQuery &query, const QString &firstItem)
{
    try {
        query.Refresh();
        query.SetFiltered(false);
        query.SetFilter(QString());
        query.SetFiltered(true);
        // With no records and no first item, it returns false and leaves the old entries in place.
        if (query.IsEmpty() && firstItem.isEmpty())
            return false;
        combo->clear();
        QStringList items;
        if (!firstItem.isEmpty())
            items << firstItem;
        db::TField &f = query.FieldByName(fieldName);
        for (int r = 0; r < query.RecordCount(); ++r)
            items << query.RowValue(r, f.Index()).toString();
        combo->addItems(items);
        return true;
    } catch (const std::exception &) {
        // Any exception from the query returns false, whether or not the list was already cleared.
        return false;
    }
}

void FillComboFromQuery(db::TUniQuery &query, QComboBox *combo, const QString &listField, const QString &field1,
                        const QString &field2, const QString &field3, const QString &typedText)
{
    // A closed query leaves the list as it is.
    if (!query.Active())
        return;
    try {
        query.SetFiltered(false);
        query.SetFilter(ComboFilterText(field1, field2, field3, typedText));
        query.SetFiltered(true);
        QStringList items;
        const int idx = query.FieldByName(listField).Index();
        query.First();
        while (!query.Eof()) {
            items << query.Value(idx).toString();
            query.Next();
        }
        // Blocking the signals keeps the clear and refill from firing the combo's change signals.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(items);
        // Puts back the typed text that clear() wiped.
        combo->setEditText(typedText);
    } catch (const std::exception &) {
    }
}
