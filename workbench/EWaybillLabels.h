#pragma once
// Electronic waybill labels through the report engine: the standard 76 × 130 and 100 × 180 mm
// templates (Reports/Express/labels/, written by tools/ewaybill-labels/make_label_templates.py),
// one page per parcel that holds an electronic number, filled from t_ewaybill, the orders and
// their lines, and the shop's company record.

#include "fulfilment/LabelData.h"
#include "platform/db/UniQuery.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

// The label sizes offered, as their template names ("76x130", "100x180").
QStringList EWaybillLabelSizes();
QString EWaybillLabelTemplate(const QString &size);

// The report of the labels: the template's label section once per parcel, each on its own page,
// its placeholders filled. Empty when the template cannot be read or there is no label.
QByteArray EWaybillLabelReport(const QString &templatePath, const QList<QMap<QString, QString>> &labels, QString *error = nullptr);

// Renders the labels of the selection into a PDF; false with *error set when nothing could be
// written (no label, no template, an engine failure).
bool ExportEWaybillLabelsPdf(db::TUniConnection &conn, const QStringList &tids, const TExpressSender &shop,
                             const QString &size, const QString &pdfPath, QString *error = nullptr);

// Previews (with the viewer's print and PDF export) or prints the labels; printed orders are
// marked printed. Tells the user when no selected order holds an electronic number.
void PrintEWaybillLabels(QWidget *parent, db::TUniConnection &conn, const QStringList &tids, const TExpressSender &shop,
                         const QString &size, bool preview);
