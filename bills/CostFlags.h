#pragma once
// Cost-recalculation flags and supplier rebates.
//
// Every bill that moves stock flags its products per month (t_billcalflag, one row per product
// and period) with the earliest bill date from which the host's cost run has to recalculate.
// A rebate bill (返利单) spreads its amount over the purchase lines it covers, in proportion to
// their amounts, and gets a receive-pay bill through which the rebate reaches the supplier.
//
// Both run on the connection of the desk they are given.

#include "common/Desk.h"

#include <QString>

// Flags the products of a bill; only database types 3 and 4 (the desk's type) keep flags, and
// only bill types that move stock are flagged. Answers false at the first failed statement.
bool MarkCostRecalc(const TDesk &desk, int billType, int billId);
// Spreads the rebate and writes its receive-pay bill (a new one, or the one it already has,
// with the desk's user as its biller); false when the rebate bill is missing or a statement failed.
bool PostRebate(const TDesk &desk, int rebateId, int &receivePayId);
