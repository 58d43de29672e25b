#pragma once
// The waybill print run: the orders picked in the workbench become one print record per
// parcel, the report window prints them, and only then is the outcome recorded (orders marked
// printed, express records, the company in the host's item list, the numbers of the series).
// Also the company's waybill template check and the opening of the template designer.
//
// The run knows the windows only through the hooks below, so that it runs without a printer
// and without widgets: tests hand it a scripted report window.

#include "common/Outcome.h"
#include "express/ExpressRecords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One selected grid row: the order's tid, company and waybill number, trimmed.
struct TPrintRunRow {
    QString tid;
    QString company;
    QString number;
};

struct TPrintRunRequest {
    int mode = 1;                    // 1 prints, 2 previews
    QList<TPrintRunRow> rows;        // in the order the user selected them
    QString pickerText;              // the express company box
    QStringList companies;           // the names the box offers (qryExpress FName)
    int addNum = 1;                  // the increment position of the series
    TExpressSender sender;           // the shop, from the completed company check
    QString expNoBox;                // the waybill number box (a parcel's record made from one order)
};

struct TPrintRunHooks {
    // The report window: answers whether the waybills were really printed.
    std::function<bool(int mode, const QString &company, const QString &printData)> showReport;
    // The template designer for a company, modal.
    std::function<void(const QString &company)> openDesigner;
    // The starting template for a company without one: a file path, or empty to give up.
    // Without a hook the blank base template is taken.
    std::function<QString(const QString &company)> chooseStarter;
    // Puts the focus on the express company box (before the message asking for a company is
    // shown, so that the focus is there when it closes).
    std::function<void()> focusPicker;
};

struct TPrintRunResult {
    QString company;
    QString printData;
    bool printed = false;    // the report window answered that it printed
    bool recorded = false;   // the outcome landed in the database
    QStringList numbering;   // "key=number" handed out by this run (and saved with the outcome), for display
    QStringList unnumbered;  // tids that waited for a number when the series stopped
    // A refusal before anything was printed, the question about a missing template, a failure
    // to record the printed waybills (error box), or the orders the series left without a
    // number (information box, the run done).
    TOutcome outcome;
};

// What the user is told when the series stopped inside a run: the last number it gave and the
// orders printed without one.
QString UnnumberedMessage(const QString &lastNumber, const QStringList &tids);

// The text a waybill template shows the waybill number with: the print record's own number,
// added behind the fifteen values (a template without this parameter simply does not show it).
inline const QString kWaybillNoItem = QStringLiteral("运单号");

// The whole print run for the selected rows, on the desk's connection (the express records it
// makes are keyed by the desk's user); the caller has checked the selection and the company
// profile. Refusals come back in the result's outcome before anything is printed; so
// does a first number longer than kMaxWaybillNoLength (CheckWaybillNoLength's message). Numbers of the series keep
// to the company's reg_mail_no (an empty one takes any number): the first number the pattern
// refuses ends the numbering, and a pattern that does not compile raises std::runtime_error
// naming the company before anything is printed. Every number a waybill was printed under is
// saved; the orders after the stop stay without one and the user is told which. When the
// outcome cannot be recorded the outcome says so, nothing of it stays, and recorded is false.
TPrintRunResult PrintExpressRun(const TDesk &desk, const TPrintRunRequest &request, const TPrintRunHooks &hooks);

// The company whose template exists. An empty name takes pickerText. Without a company: refused
// with "请选择快递公司" (the focus put on the box). Without its template: asks whether to design
// one; on Yes the template starts from the chosen starting template (never overwriting a file)
// and the designer opens. Either way the calling action stops then.
TOutcomeWith<QString> CheckExpressTemplate(const QString &name, const QString &pickerText, const TPrintRunHooks &hooks);

// "快递模板设计": the designer for the company in the box (made from a starting template when
// it has none yet). Without a company in the box: "请选择快递公司" in a confirmation box; a
// company the box does not offer: "快递公司填写有误!".
TOutcome OpenExpressDesigner(const QString &name, const QString &pickerText, const QStringList &companies,
                             const TPrintRunHooks &hooks);

// The company's template file under the reports folder.
QString ExpressTemplatePath(const QString &company);
// The blank base template every new company template may start from.
QString BaseTemplatePath();

// Ready-made starting templates (the couriers most shops use): display name and file.
struct TStarterTemplate {
    QString title;
    QString path;
};
QList<TStarterTemplate> StarterTemplates();
// The starting template that fits a company's name (中通快递 -> 中通), or none.
std::optional<TStarterTemplate> StarterFor(const QString &company);

// A paper size the template designer accepts: blank, 0 or more than 100 becomes 1.
double DesignerPaperValue(const QString &text);
