#pragma once
// The building blocks of posting: each turns the rows of one bill into set-based statements
// against the host's running totals. The caller names tables and columns, the bill id and the
// sign (+1 adds the bill, -1 subtracts it), so one block serves every bill type. Each answers
// true when all its statements worked; nothing is undone here (the caller rolls back).
//
// Running totals are one row per key (unique keys on t_Balance and t_comProductsPrice): a
// block that creates missing rows does it with an insert that turns into nothing when another
// workstation created the row first, and adds afterwards, so concurrent postings never make a
// second row or lose an addition.
//
// Quantities touch stock in base units: a line quantity times the ratio of its unit row.
//
// Every block runs its statements on the connection of the desk it is given.

#include "common/Desk.h"

#include <QString>

bool UpdateProductStock(const TDesk &desk, const QString &lines, int id, int sign, const QString &where, const QString &product, const QString &qty);
// direction 1: last purchase price, -1: last sale price; anything else runs nothing and fails.
bool UpdateLastPrice(const TDesk &desk, const QString &lines, int id, int direction, const QString &where);
bool UpdateBalance(const TDesk &desk, const QString &head, const QString &lines, int id, int sign, const QString &store, const QString &product,
                   const QString &where, const QString &qty);
bool UpdateBalanceOneTable(const TDesk &desk, const QString &table, int id, int sign, const QString &store, const QString &product,
                           const QString &where, const QString &qty);
bool UpdateClientPrice(const TDesk &desk, const QString &head, const QString &lines, int id, const QString &client, const QString &product,
                       const QString &where, const QString &qty, const QString &price, const QString &amount);
bool UpdateCashBalance(const TDesk &desk, const QString &head, int id, int sign, const QString &amount, const QString &cash, const QString &where);
bool AddClientPaid(const TDesk &desk, const QString &head, const QString &where, int id, const QString &client, const QString &amount, int sign);
bool AddClientUnpaid(const TDesk &desk, const QString &head, const QString &where, int id, const QString &client, const QString &amount, int sign);
// Adds to the client's total and makes the unpaid amount the new total minus what was paid.
bool AddClientTotal(const TDesk &desk, const QString &head, const QString &where, int id, const QString &client, const QString &amount, int sign);
// Adds the bill's quantities (or amounts) to the rows its lines came from; unlinked lines skip.
bool AddToSourceLines(const TDesk &desk, const QString &target, const QString &column, const QString &lines, const QString &link, const QString &qty,
                      int id, int sign, const QString &where);
