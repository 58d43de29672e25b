#include "ExpressComposite.h"

#include "express/PrintData.h"
#include "fulfilment/PrintRun.h"

#include "common/cvPublicFun.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace report;

TExpressComposite::TExpressComposite()
{
    // The engine asks before every render: each section shows its own filled waybill.
    m_main.OnInitialize = [this] {
        for (size_t n = 1; n <= m_records.size(); ++n)
            if (TReportControl *c = m_main.ControlByName(QStringLiteral("SubReport%1").arg(n)))
                c->SetReport(m_records[n - 1].get());
    };
}

QStringList TExpressComposite::SplitPrintData(const QString &printData)
{
    QStringList list;
    SplitText(printData, list, kPrintRecordEnd);
    return list;
}

bool TExpressComposite::Build(const QString &company, const QStringList &records)
{
    try {
        return build(company, records);
    } catch (const std::exception &) {
        return false;   // an engine error ends the build without a further message
    }
}

bool TExpressComposite::build(const QString &company, const QStringList &records)
{
    const QString companyFile = ExpressTemplatePath(company);
    if (!QFileInfo::exists(companyFile)) {
        ui::ShowInfo(companyFile + QStringLiteral("报表模板不存在,请检查"));
        return false;
    }
    const QString mainFile = ReportDir() + QStringLiteral("Express/template/ReportMain.grf");
    if (!QFileInfo::exists(mainFile)) {
        ui::ShowInfo(mainFile + QStringLiteral("报表模板不存在,请检查"));
        return false;
    }
    const QString workDir = ReportDir() + QStringLiteral("Express/temp");
    QDir().mkpath(workDir);
    const QString workFile = workDir + QStringLiteral("/ReportMain.grf");
    QFile::remove(workFile);
    if (!QFile::copy(mainFile, workFile) || !m_main.LoadFromFile(workFile)) {
        // Building on whatever the report held before would print a stale run.
        ui::ShowInfo(QStringLiteral("打印文件不存在,请检查"));
        return false;
    }
    m_records.clear();
    if (records.isEmpty())
        return false;   // nothing to print: the window closes and the caller hears false

    for (int n = 1; n <= records.size(); ++n) {
        TReportSection *section = m_main.AddReportHeader();
        section->SetName(QStringLiteral("ReportHeader%1").arg(n));
        section->canGrow = true;
        section->canShrink = false;
        TReportControl *sub = section->AddControl(ControlKind::SubReport);
        sub->name = QStringLiteral("SubReport%1").arg(n);
        sub->dock = DockFill;
        sub->canGrow = true;
        sub->canShrink = false;
        sub->reportFile = companyFile;

        auto record = std::make_unique<TGridppReport>();
        record->LoadFromFileOrThrow(companyFile);
        QStringList items;
        SplitText(records[n - 1], items, kPrintItemSeparator);
        for (const QString &item : items) {
            const qsizetype eq = item.indexOf(u'=');
            // An item whose name the template does not define changes nothing.
            record->SetParameterValue(eq < 0 ? item : item.left(eq), eq < 0 ? QString() : UnescapePrintValue(item.mid(eq + 1)));
        }
        m_records.push_back(std::move(record));
    }
    // Paper and background come from the first parcel's template.
    const TGridppReport &first = *m_records.front();
    m_main.SetBackImage(first.BackImage());
    m_main.SetBackImagePrint(first.BackImagePrint());
    m_main.SetDesignPaperLength(first.DesignPaperLength());
    m_main.SetDesignPaperWidth(first.DesignPaperWidth());
    if (!m_main.SaveToFile(workFile))
        return false;
    m_main.LoadFromFileOrThrow(workFile);
    return true;
}
