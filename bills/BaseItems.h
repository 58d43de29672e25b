#pragma once
// Finding the base records a bill names (clients, employees, products, units, the default
// storehouse) by their names, and creating the missing ones on the spot so that making a bill
// never stops for a missing master record. New records take their id from the database, so two
// workstations creating records at once never share an id, and creation in a table is serialised
// across workstations inside the caller's transaction, so two of them never both create one name.
// A name held by several records answers the oldest (lowest FID). Every failed statement, lookups
// included, raises db::DbError with the database's words: a lookup that could not be read is never
// taken for a missing record. Every function reads and writes on the connection of the desk it is
// given; its database type chooses the dialect.

#include "common/Desk.h"

#include <QString>
#include <QVariant>

constexpr int BaseKind_Client = 2004;
constexpr int BaseKind_Employee = 2006;

// The id (as text) of the client (Ftype 1) or employee of that exact name, created when there is
// none.
QString LookupOrCreateByName(const TDesk &desk, int kind, const QString &name);
// The default storehouse (FIsSystem 1), 0 when there is none.
int GetDefaultStorehouse(const TDesk &desk);
// The product of that title and its first unit (or the unit of that name, when the product has
// it); a missing product is created in group 2 with the unit (found or created by name) as its
// first unit, ratio 1. A blank title answers product 0 and leaves unitId alone.
void FindOrCreateProduct(const TDesk &desk, const QVariant &number, const QVariant &name, const QVariant &unitName, int &productId, int &unitId);
// The id of the row of table whose field equals value (plus extraCondition), created with the
// value as FName and its mnemonic code as FNo and FCode when missing; 0 for a blank table, field
// or value.
int GetOrInsertBaseItem(const TDesk &desk, const QString &table, const QString &field, const QString &value,
                        const QString &selectColumn = QStringLiteral("FID"), const QString &extraColumns = QString(),
                        const QString &extraValues = QString(), const QString &extraCondition = QString());
