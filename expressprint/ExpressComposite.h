#pragma once
// The composite report of a waybill run: one report-header section per parcel, each holding a
// subreport of the company's template filled with that parcel's print record. The report
// window shows or prints it; tests and the benchmark render it to PDF without a window.

#include "platform/report/GridppReport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TExpressComposite {
public:
    TExpressComposite();
    TExpressComposite(const TExpressComposite &) = delete;
    TExpressComposite &operator=(const TExpressComposite &) = delete;

    // The print records of print data: a piece before every "@@@@@" (an empty one too), and a
    // last piece without a terminator only when it is not blank.
    static QStringList SplitPrintData(const QString &printData);

    // Builds the run for a company from its print records, starting from a fresh copy of the
    // empty composite report. A missing template or composite report is named to the user
    // ("...报表模板不存在,请检查"); a composite copy that does not load says "打印文件不存在,请检查".
    // Any other failure (no record, an engine error) answers false without a message.
    bool Build(const QString &company, const QStringList &records);

    report::TGridppReport &Main() { return m_main; }
    int RecordCount() const { return int(m_records.size()); }
    report::TGridppReport &Record(int index) { return *m_records.at(index); }

private:
    bool build(const QString &company, const QStringList &records);

    report::TGridppReport m_main;
    std::vector<std::unique_ptr<report::TGridppReport>> m_records;
};
