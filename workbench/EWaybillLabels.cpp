/*
 * Turns electronic waybill label values into a document for the report engine, then prints,
 * previews or exports it. EWaybillLabelReport reads the template's JSON and has sectionText cut
 * each section once into fixed JSON bytes and slots for its names and control texts. It then
 * writes the sections once per label, filling the slots through appendJsonString and fill.
 * ExportEWaybillLabelsPdf and PrintEWaybillLabels fetch the values with EWaybillLabelValues, load
 * the bytes into TGridppReport, and export or print them. PrintEWaybillLabels marks the orders
 * printed only after a print ends or the user confirms that an exported PDF went to paper.
 */
#include "workbench/EWaybillLabels.h"

#include "common/DBFun.h"
#include "common/cvPublicFun.h"
#include "platform/report/GRPrintViewer.h"
#include "platform/report/GridppReport.h"
#include "platform/ui/Action.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Dialogs.h"
#include "fulfilment/LabelData.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A value goes into the label as it stands: "[#" inside it must not read as a placeholder.
QString literal(QString value) { return value.replace(QStringLiteral("[#"), QStringLiteral("[ #")); }

// Replaces each "[#name#]" with the label's value for that name, made literal first. A placeholder
// whose name has no value stays as written, and text after a "[#" with no closing "#]" is copied
// unchanged. Example: "To [#收件人#] [#x#]" with 收件人 = "A[#b" gives "To A[ #b [#x#]".
QString fill(QString pattern, const QMap<QString, QString> &values)
{
    QString out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = pattern.indexOf(QStringLiteral("[#"), at);
        // The close is searched from just after the "[#", so "[##]" reads as a placeholder with an
        // empty name.
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(QStringLiteral("#]"), open + 2);
        if (close < 0)
            break;
        out += pattern.mid(at, open - at);
        const QString name = pattern.mid(open + 2, close - open - 2);
        out += values.contains(name) ? literal(values.value(name)) : pattern.mid(open, close + 2 - open);
        at = close + 2;
    }
    return out + pattern.mid(at);
}

} // namespace

QStringList EWaybillLabelSizes() { return {QStringLiteral("76x130"), QStringLiteral("100x180")}; }

// The size is also the file name: "76x130" gives Express/labels/76x130.grf under ReportDir().
QString EWaybillLabelTemplate(const QString &size)
{
    return ReportDir() + QStringLiteral("Express/labels/") + size + QStringLiteral(".grf");
}

namespace {

// A text as a JSON string, quotes included.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// One section of the template as JSON text, cut where a label puts its own values: the
// section's name, and each control's name and text.
struct SectionText {
    // How a label's value goes into a slot: the section name gets the label's number appended, the
    // control name gets "_" and the number, and the control text goes through fill.
    enum Slot { SectionName, ControlName, ControlText };
    struct Piece {
        QByteArray before;
        Slot slot;
        QString value;   // the template's name or text
    };
    // In JSON order: each piece's before holds the bytes since the previous slot, and tail holds
    // the bytes after the last one.
    std::vector<Piece> pieces;
    QByteArray tail;
};

SectionText sectionText(QJsonObject section, bool newPage)
{
    // Markers the writer prints as "\u0001<n>": no template text holds a control character.
    QStringList values;
    // A marker's number is its index into values and kinds, which grow together. Example: a
    // section with one control that has a text gives the section name 0, the control name 1 and
    // the control text 2.
    auto marker = [&values](const QString &value) {
        values << value;
        return QString(QChar(1)) + QString::number(values.size() - 1);
    };
    std::vector<SectionText::Slot> kinds;
    kinds.push_back(SectionText::SectionName);
    section[QStringLiteral("name")] = marker(section.value(QStringLiteral("name")).toString());
    // newPageBefore is only ever added here: a template section that already sets it keeps it in
    // both cut copies.
    if (newPage)
        section[QStringLiteral("newPageBefore")] = true;
    QJsonArray controls;
    for (const QJsonValue &c : section.value(QStringLiteral("controls")).toArray()) {
        QJsonObject control = c.toObject();
        control[QStringLiteral("name")] = marker(control.value(QStringLiteral("name")).toString());
        kinds.push_back(SectionText::ControlName);
        // Only controls that already hold a text get a text slot; the others stay without a text
        // member.
        if (control.contains(QStringLiteral("text"))) {
            control[QStringLiteral("text")] = marker(control.value(QStringLiteral("text")).toString());
            kinds.push_back(SectionText::ControlText);
        }
        controls.append(control);
    }
    section[QStringLiteral("controls")] = controls;
    const QByteArray json = QJsonDocument(section).toJson(QJsonDocument::Compact);
    // The writer orders members by name: the markers are taken in the order they appear.
    SectionText out;
    const QByteArray open = "\"\\u0001";
    qsizetype at = 0;
    for (qsizetype found = json.indexOf(open); found >= 0; found = json.indexOf(open, at)) {
        const qsizetype close = json.indexOf('"', found + open.size());
        // The number between the escape and the quote picks the original value and its slot,
        // whatever order the writer put the members in.
        const qsizetype i = json.mid(found + open.size(), close - found - open.size()).toLongLong();
        out.pieces.push_back({json.mid(at, found - at), kinds[size_t(i)], values[i]});
        // Resuming after the closing quote leaves the marker's own quotes out of the pieces, since
        // appendJsonString writes new ones.
        at = close + 1;
    }
    out.tail = json.mid(at);
    return out;
}

} // namespace

QByteArray EWaybillLabelReport(const QString &templatePath, const QList<QMap<QString, QString>> &labels, QString *error)
{
    QFile f(templatePath);
    // The error pointer is optional throughout; every failure returns an empty array, which the
    // callers take as failure.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("面单模板不存在: ") + templatePath;
        return {};
    }
    // Text that is not a JSON object gives an empty object here, and so no sections; that is
    // reported below as a template without content.
    QJsonObject report = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonArray sections = report.value(QStringLiteral("sections")).toArray();
    if (sections.isEmpty() || labels.isEmpty()) {
        if (error)
            *error = labels.isEmpty() ? QStringLiteral("选中的订单没有电子面单") : QStringLiteral("面单模板没有内容: ") + templatePath;
        return {};
    }
    // Each label is a copy of the template's sections with its own values; every label after the
    // first starts a page of its own. The sections are written as JSON once, and each label
    // writes its values into the gaps (writing the whole document cost more than rendering it).
    std::vector<SectionText> first, next;
    // s == 0 gives only the first section of the later copies the page break, so a label of
    // several sections breaks the page once.
    for (qsizetype s = 0; s < sections.size(); ++s) {
        first.push_back(sectionText(sections[s].toObject(), false));
        next.push_back(sectionText(sections[s].toObject(), s == 0));
    }
    // The frame is the report with a single placeholder section, so the bytes before and after the
    // section array are the writer's own. gap is the index of the '[' that opens that array.
    report[QStringLiteral("sections")] = QJsonArray{QStringLiteral("\u0001")};
    const QByteArray frame = QJsonDocument(report).toJson(QJsonDocument::Compact);
    const qsizetype gap = frame.indexOf("[\"\\u0001\"]");
    // Everything up to and including the '['; the labels' sections follow it.
    QByteArray out = frame.left(gap + 1);
    // Only a capacity guess built from the frame and the first section's tail; the array still
    // grows past it when needed.
    out.reserve(out.size() * 2 + qsizetype(labels.size()) * (first.front().tail.size() + 64) * 8);
    for (qsizetype n = 0; n < labels.size(); ++n) {
        // Label numbers start at 1. For the second label, a section "S" becomes "S2" and a control
        // "C" becomes "C_2", so names stay distinct across the copies.
        const QString number = QString::number(n + 1);
        for (const SectionText &section : n == 0 ? first : next) {
            // A comma goes before every section except the very first one written, which is
            // detected by out having grown past the '['.
            if (out.size() > gap + 1)
                out += ',';
            for (const SectionText::Piece &p : section.pieces) {
                out += p.before;
                switch (p.slot) {
                case SectionText::SectionName: appendJsonString(out, p.value + number); break;
                case SectionText::ControlName: appendJsonString(out, p.value + u'_' + number); break;
                case SectionText::ControlText: appendJsonString(out, fill(p.value, labels[n])); break;
                }
            }
            out += section.tail;
        }
    }
    out += frame.mid(gap + 1 + qsizetype(sizeof("\"\\u0001\"") - 1));
    return out;
}

bool ExportEWaybillLabelsPdf(db::TUniConnection &conn, const QStringList &tids, const TExpressSender &shop,
                             const QString &size, const QString &pdfPath, QString *error)
{
    const QByteArray json = EWaybillLabelReport(EWaybillLabelTemplate(size), EWaybillLabelValues(conn, tids, shop), error);
    // An empty result means EWaybillLabelReport has already set *error.
    if (json.isEmpty())
        return false;
    report::TGridppReport report;
    QString why;
    if (!report.LoadFromText(json, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (!report.ExportPdf(pdfPath)) {
        if (error)
            *error = report.LastError();
        return false;
    }
    return true;
}

void PrintEWaybillLabels(QWidget *parent, db::TUniConnection &conn, const QStringList &tids, const TExpressSender &shop,
                         const QString &size, bool preview)
{
    QString why;
    QStringList held;
    // Orders that cannot be labelled come back in held and are listed to the user before anything
    // is rendered.
    const QList<QMap<QString, QString>> labels = EWaybillLabelValues(conn, tids, shop, &held);
    if (!held.isEmpty())
        ui::ShowInfo(QStringLiteral("以下订单不能打印面单：\n") + held.join(u'\n'));
    QStringList labelled;
    // A label's 订单号 can hold several order numbers separated by spaces; each of them is marked
    // printed at the end.
    for (const QMap<QString, QString> &v : labels)
        labelled << v.value(QStringLiteral("订单号")).split(u' ', Qt::SkipEmptyParts);
    const QByteArray json = EWaybillLabelReport(EWaybillLabelTemplate(size), labels, &why);
    if (json.isEmpty()) {
        // When held orders were already listed, the reason for the empty report is not shown as
        // well.
        if (held.isEmpty())
            ui::ShowInfo(why);
        return;
    }
    report::TGridppReport report;
    if (!report.LoadFromText(json, &why)) {
        ui::ShowError(QStringLiteral("面单模板无法读取: ") + why);
        return;
    }
    bool printed = false;
    // printed is set either by the engine when a print ends or by the user's confirmation after a
    // PDF export. MarkLabelsPrinted reads it only once the direct print or the preview window has
    // returned.
    report.OnPrintEnd = [&printed] { printed = true; };
    if (!preview) {
        report.Print(true);
    } else {
        // Declared inside this block, so the window and its actions, which hold report, printed
        // and viewer by reference, are destroyed before report and printed.
        QDialog window(parent);
        window.setObjectName(QStringLiteral("TFBaseForm_EWaybillPreview"));
        window.setWindowTitle(QStringLiteral("电子面单预览"));
        window.resize(720, 860);
        auto *lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QToolBar(&window);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        lay->addWidget(bar);
        auto *viewer = new report::TGRPrintViewer(&window);
        viewer->setObjectName(QStringLiteral("GRPrintViewerMain"));
        viewer->SetReport(&report);
        lay->addWidget(viewer, 1);
        // Each toolbar action runs its work through ui::RunAction; what the lambdas capture stays
        // alive while ExecModal blocks.
        auto add = [&](const char *name, const QString &caption, QStyle::StandardPixmap icon, std::function<void()> run) {
            QAction *a = bar->addAction(window.style()->standardIcon(icon), caption);
            a->setObjectName(QLatin1String(name));
            QObject::connect(a, &QAction::triggered, &window, [run] { ui::RunAction(run); });
        };
        add("act_Print", QStringLiteral("打印"), QStyle::SP_DialogSaveButton, [viewer] { viewer->Print(true); });
        add("act_ZoomIn", QStringLiteral("放大"), QStyle::SP_ArrowUp, [viewer] { viewer->ZoomIn(); });
        add("act_ZoomOut", QStringLiteral("缩小"), QStyle::SP_ArrowDown, [viewer] { viewer->ZoomOut(); });
        add("act_ExportPdf", QStringLiteral("导出PDF"), QStyle::SP_DriveFDIcon, [&window, &report, &printed] {
            QFileDialog dlg(&window, QStringLiteral("导出PDF"));
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setNameFilter(QStringLiteral("PDF 文件 (*.pdf)"));
            dlg.setDefaultSuffix(QStringLiteral("pdf"));
            // In the user's documents, named by the day and the time, so that one export does
            // not overwrite the last.
            QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // Falls back to the home directory when there is no documents location or it cannot be
            // created.
            if (documents.isEmpty() || !QDir().mkpath(documents))
                documents = QDir::homePath();
            dlg.setDirectory(documents);
            dlg.selectFile(QDir(documents).filePath(QStringLiteral("电子面单-") + ui::Now().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                                    + QStringLiteral(".pdf")));
            // A cancelled dialog or an empty selection exports nothing and leaves printed as it
            // was.
            if (ui::ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                return;
            if (!report.ExportPdf(dlg.selectedFiles().first())) {
                ui::ShowError(QStringLiteral("导出PDF失败: ") + report.LastError());
                return;
            }
            // A file is not a printed label until the user says it went to paper.
            if (ui::AskYesNo(QStringLiteral("已导出PDF文件。\n这些电子面单是否已打印？选择“是”将订单标记为已打印。")))
                printed = true;
        });
        add("act_Close", QStringLiteral("退出"), QStyle::SP_DialogCloseButton, [&window] { window.reject(); });
        // The viewer's own close button closes the window the same way 退出 does.
        QObject::connect(viewer, &report::TGRPrintViewer::closeButtonClicked, &window, &QDialog::reject);
        viewer->Start();
        ui::ExecModal(window);
    }
    if (printed)
        MarkLabelsPrinted(conn, labelled);
}
