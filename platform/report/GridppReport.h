#pragma once
// The report object: a template (page, parameters, sections with controls), its dataset, and
// the ways to render it (PDF file, printer, preview pages).
//
// A window typically does:
//     report::TGridppReport r;
//     if (!r.LoadFromFile(path)) ...;
//     if (auto *p = r.ParameterByName("Title")) p->SetAsString(caption);
//     r.SetQuery(&qry);                 // records for the detail grid and [#field#] texts
//     viewer.SetReport(&r); viewer.Start();   or   r.Print(true);   or   r.ExportPdf(file);
//
// A composite run (one filled copy of a template per section) adds report-header sections with
// canGrow on and canShrink off, each holding a SubReport control with dock DockFill (5),
// canGrow on, canShrink off and reportFile set; its OnInitialize hands each control its own
// filled report object with SetReport.

#include "platform/report/ReportData.h"
#include "platform/report/ReportModel.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace db { class TUniQuery; }

namespace report {

class TReportDocument;

// Thrown by LoadFromFileOrThrow for a missing or damaged template, and by Render for a report
// that cannot be laid out (a subreport that contains its own report, or one that expands past
// the bounds).
class TReportError : public std::runtime_error {
public:
    explicit TReportError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Reads a whole file that must be a regular file (not a device, FIFO or folder) of at most
// maxBytes; false with *error set otherwise.
bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

// Largest template file read (pictures are embedded in it) and largest picture file.
constexpr qint64 kMaxTemplateBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;

class TGridppReport {
public:
    TGridppReport();
    ~TGridppReport();
    TGridppReport(const TGridppReport &) = delete;
    TGridppReport &operator=(const TGridppReport &) = delete;

    // --- template files ---------------------------------------------------------------
    // Answers false (and keeps the report as it was) for a missing or damaged file.
    bool LoadFromFile(const QString &path);
    void LoadFromFileOrThrow(const QString &path);
    bool LoadFromText(const QByteArray &json, QString *error = nullptr);
    bool SaveToFile(const QString &path) const;
    QByteArray SaveToText() const;
    QString LastError() const { return m_lastError; }
    QString FileName() const { return m_fileName; }
    // An empty report: A4, 1 cm margins, no sections.
    void Clear();
    // Copies another report's template (not its dataset or events).
    void Assign(const TGridppReport &other);

    // --- parameters ---------------------------------------------------------------------
    TReportParameter *ParameterByName(const QString &name);
    int IndexOfParameter(const QString &name) const;    // -1 when missing
    int ParameterCount() const { return int(m_params.size()); }
    TReportParameter *Parameter(int index) { return &m_params.at(index); }
    TReportParameter *AddParameter(const QString &name, const QString &value = QString());
    void RemoveParameter(const QString &name);
    // Sets a parameter when the report has it; answers whether it did.
    bool SetParameterValue(const QString &name, const QString &value);

    // --- sections and controls ----------------------------------------------------------
    TReportSection *AddSection(SectionKind kind);
    TReportSection *AddReportHeader() { return AddSection(SectionKind::ReportHeader); }
    TReportSection *ReportHeaderByName(const QString &name) const;
    int ReportHeaderCount() const;
    TReportSection *ReportHeader(int index) const;
    // The page footer, made when the report has none yet.
    TReportSection *InsertPageFooter();
    TReportSection *PageFooter() const;
    int SectionCount() const { return int(m_sections.size()); }
    TReportSection *Section(int index) const { return m_sections.at(index).get(); }
    void RemoveSection(TReportSection *section);
    void MoveSection(int from, int to);
    // First control of that name in any section.
    TReportControl *ControlByName(const QString &name) const;
    TReportSection *SectionOf(const TReportControl *control) const;

    // --- page ---------------------------------------------------------------------------
    double DesignPaperLength() const { return m_paperLength; }
    double DesignPaperWidth() const { return m_paperWidth; }
    void SetDesignPaperLength(double cm) { m_paperLength = cm; }
    void SetDesignPaperWidth(double cm) { m_paperWidth = cm; }
    double DesignLeftMargin() const { return m_leftMargin; }
    double DesignRightMargin() const { return m_rightMargin; }
    double DesignTopMargin() const { return m_topMargin; }
    double DesignBottomMargin() const { return m_bottomMargin; }
    void SetDesignMargins(double left, double top, double right, double bottom);
    QString Title() const { return m_title; }
    void SetTitle(const QString &t) { m_title = t; }

    // --- background image ---------------------------------------------------------------
    QByteArray BackImage() const { return m_backImage; }
    // Any image bytes Qt reads; an empty array removes the image. False for unreadable bytes.
    bool SetBackImage(const QByteArray &bytes);
    bool LoadBackImageFromMemory(const void *buffer, int byteCount);
    // From a regular picture file; false (LastError set) for anything else.
    bool LoadBackImageFromFile(const QString &path);
    // Whether the background goes onto paper and PDF (preview and design always show it).
    bool BackImagePrint() const { return m_backImagePrint; }
    void SetBackImagePrint(bool on) { m_backImagePrint = on; }

    // --- data ---------------------------------------------------------------------------
    // The dataset is not owned. SetQuery wraps a host query; null removes the dataset.
    void SetDataSet(TReportDataSet *ds);
    void SetQuery(db::TUniQuery *query);
    void SetOwnedDataSet(std::unique_ptr<TReportDataSet> ds);
    TReportDataSet *DataSet() const { return m_dataSet; }

    // --- events -------------------------------------------------------------------------
    // Runs before every render (preview, print, PDF); may fill parameters and subreports.
    std::function<void()> OnInitialize;
    // Runs once a print job was handed to the printing system.
    std::function<void()> OnPrintEnd;

    // --- output -------------------------------------------------------------------------
    // Lays the report out into pages (fires OnInitialize). Raises TReportError when the report
    // cannot be laid out.
    std::shared_ptr<TReportDocument> Render();
    // False (LastError set) when the file cannot be written or the report cannot be laid out.
    bool ExportPdf(const QString &path);
    // Prints through Qt's print system; with the print dialog when asked. False when the dialog
    // was cancelled, the report cannot be laid out or printing failed. Fires OnPrintEnd on
    // success.
    bool Print(bool showPrintDialog = true);
    // Page setup dialog for paper size and margins; answers whether anything changed.
    bool PrinterSetup();
    // Print into a PDF file instead of a printer (for scripts and tests); empty: the printer.
    void SetPrintToFile(const QString &pdfPath) { m_printToFile = pdfPath; }
    QString PrintToFile() const { return m_printToFile; }

    // Loop printing: one job, one pass per record set.
    bool LoopPrintBegin(bool showPrintDialog = true);
    void LoopPrintPass();
    void LoopPrintEnd();
    bool InLoopPrint() const { return m_loop != nullptr; }

    // For renderers of subreports: the report a subreport control draws, loading its file
    // when no object was set (cached per control).
    TGridppReport *SubReportOf(TReportControl *control);

private:
    struct LoopJob;
    void configurePrinter(QPrinter &printer) const;
    bool execPrintDialog(QPrinter &printer);

    QString m_title;
    double m_paperWidth = 21.0, m_paperLength = 29.7;
    double m_leftMargin = 1.0, m_rightMargin = 1.0, m_topMargin = 1.0, m_bottomMargin = 1.0;
    QByteArray m_backImage;
    bool m_backImagePrint = false;
    std::vector<TReportParameter> m_params;
    std::vector<std::unique_ptr<TReportSection>> m_sections;

    TReportDataSet *m_dataSet = nullptr;
    std::unique_ptr<TReportDataSet> m_ownedDataSet;
    QString m_fileName;
    mutable QString m_lastError;
    QString m_printToFile;
    std::unique_ptr<LoopJob> m_loop;
    std::vector<std::pair<const TReportControl *, std::unique_ptr<TGridppReport>>> m_loadedSubs;

    friend class TReportFile;
};

} // namespace report
