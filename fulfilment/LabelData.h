#pragma once
// What an electronic waybill label shows, read from the parcel (t_ewaybill, the orders and their
// lines) and the shop's company record, and the mark a printed label leaves on its orders.

#include "express/ExpressRecords.h"
#include "platform/db/UniQuery.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One map of placeholder values per parcel of the selection that holds an electronic number, in
// the selection's order (a merged parcel once): 运单号, 快递公司, 大头笔, 三段码, 集包地, 收件人,
// 收件人电话, 收件地址, 寄件人, 寄件人电话, 寄件地址 (the sending address the number was taken
// with, in full), 商品, 店铺, 订单号, 打印时间. A parcel the buyer or Taobao holds back (a refund,
// a closed trade, an address changed at Taobao) gets no label; held, when given, receives why
// ("订单号:<tid> 退款中", ...).
QList<QMap<QString, QString>> EWaybillLabelValues(db::TUniConnection &conn, const QStringList &tids, const TExpressSender &shop,
                                                  QStringList *held = nullptr);

// Marks the labelled parcels' orders printed, like a printed waybill, in one guarded unit.
void MarkLabelsPrinted(db::TUniConnection &conn, const QStringList &tids);
