/*
 * Holds a report template in memory: parameters found by case-insensitive name, sections owned in
 * order through unique_ptr, controls found by scanning the sections, the paper size and margins in
 * centimetres, and background image bytes checked by QImageReader. The dataset pointer may or may
 * not own its object; SetDataSet and SetOwnedDataSet keep the pointer and the owner consistent.
 * Render runs OnInitialize and then lays out pages, and ExportPdf paints those pages into a 600
 * dpi PDF. SubReportOf resolves a subreport control to a report, preferring an object set on the
 * control, then a report already loaded for it, then loading its file.
 */
#include "platform/report/GridppReport.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportPrintJob.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace report {

TGridppReport::TGridppReport() = default;
TGridppReport::~TGridppReport() = default;

void TGridppReport::Clear()
{
    // Resets the template to A4 and drops the loaded subreports; the dataset, file name and events
    // are left as they were.
    m_title.clear();
    m_paperWidth = 21.0;
    m_paperLength = 29.7;
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = 1.0;
    m_backImage.clear();
    m_backImagePrint = false;
    m_params.clear();
    m_sections.clear();
    m_loadedSubs.clear();
}

TReportParameter *TGridppReport::ParameterByName(const QString &name)
{
    const int i = IndexOfParameter(name);
    // The pointer points into a vector, so AddParameter or RemoveParameter can invalidate it.
    return i < 0 ? nullptr : &m_params[i];
}

int TGridppReport::IndexOfParameter(const QString &name) const
{
    // A linear scan that returns the first name matching without regard to case.
    for (size_t i = 0; i < m_params.size(); ++i)
        if (m_params[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TReportParameter *TGridppReport::AddParameter(const QString &name, const QString &value)
{
    // An existing name only gets its value replaced, so "title" updates "Title" and no duplicate
    // is added.
    if (TReportParameter *p = ParameterByName(name)) {
        p->value = value;
        return p;
    }
    m_params.push_back({name, value});
    return &m_params.back();
}

void TGridppReport::RemoveParameter(const QString &name)
{
    const int i = IndexOfParameter(name);
    if (i >= 0) m_params.erase(m_params.begin() + i);
}

bool TGridppReport::SetParameterValue(const QString &name, const QString &value)
{
    TReportParameter *p = ParameterByName(name);
    // Never adds a missing parameter.
    if (!p) return false;
    p->value = value;
    return true;
}

TReportSection *TGridppReport::AddSection(SectionKind kind)
{
    m_sections.push_back(std::make_unique<TReportSection>(kind));
    return m_sections.back().get();
}

TReportSection *TGridppReport::ReportHeaderByName(const QString &name) const
{
    for (const auto &s : m_sections)
        if (s->kind == SectionKind::ReportHeader && s->name.compare(name, Qt::CaseInsensitive) == 0) return s.get();
    return nullptr;
}

int TGridppReport::ReportHeaderCount() const
{
    return int(std::count_if(m_sections.begin(), m_sections.end(),
                             [](const auto &s) { return s->kind == SectionKind::ReportHeader; }));
}

TReportSection *TGridppReport::ReportHeader(int index) const
{
    // Only report-header sections count towards the index; a negative or too-large index matches
    // none and gives null.
    for (const auto &s : m_sections)
        if (s->kind == SectionKind::ReportHeader && index-- == 0) return s.get();
    return nullptr;
}

TReportSection *TGridppReport::InsertPageFooter()
{
    // An existing footer is returned as it is; a new one is appended after every other section,
    // 0.6 high.
    if (TReportSection *s = PageFooter()) return s;
    TReportSection *s = AddSection(SectionKind::PageFooter);
    s->name = QStringLiteral("PageFooter1");
    s->height = 0.6;
    return s;
}

TReportSection *TGridppReport::PageFooter() const
{
    for (const auto &s : m_sections)
        if (s->kind == SectionKind::PageFooter) return s.get();
    return nullptr;
}

void TGridppReport::RemoveSection(TReportSection *section)
{
    auto it = std::find_if(m_sections.begin(), m_sections.end(), [section](const auto &s) { return s.get() == section; });
    // Destroys the section and its controls; a pointer that is not in the list is ignored.
    if (it != m_sections.end()) m_sections.erase(it);
}

void TGridppReport::MoveSection(int from, int to)
{
    // Out-of-range or equal indexes are ignored.
    if (from < 0 || to < 0 || from >= SectionCount() || to >= SectionCount() || from == to) return;
    auto s = std::move(m_sections[from]);
    m_sections.erase(m_sections.begin() + from);
    // Erasing first makes `to` the final index: moving 0 to 2 in [A, B, C] gives [B, C, A].
    m_sections.insert(m_sections.begin() + to, std::move(s));
}

TReportControl *TGridppReport::ControlByName(const QString &name) const
{
    for (const auto &s : m_sections)
        if (TReportControl *c = s->ControlByName(name)) return c;
    return nullptr;
}

TReportSection *TGridppReport::SectionOf(const TReportControl *control) const
{
    for (const auto &s : m_sections)
        for (int i = 0; i < s->ControlCount(); ++i)
            if (s->Control(i) == control) return s.get();
    return nullptr;
}

void TGridppReport::SetDesignMargins(double left, double top, double right, double bottom)
{
    m_leftMargin = left;
    m_topMargin = top;
    m_rightMargin = right;
    m_bottomMargin = bottom;
}

bool TGridppReport::SetBackImage(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        m_backImage.clear();
        return true;
    }
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // On failure, the previous image is kept and LastError explains why.
    if (!reader.canRead()) {
        m_lastError = QStringLiteral("the background image cannot be read");
        return false;
    }
    m_backImage = bytes;
    return true;
}

bool TGridppReport::LoadBackImageFromFile(const QString &path)
{
    QByteArray bytes;
    // Limited to kMaxPictureBytes; the read error goes into LastError.
    if (!ReadRegularFile(path, kMaxPictureBytes, &bytes, &m_lastError)) return false;
    return SetBackImage(bytes);
}

bool TGridppReport::LoadBackImageFromMemory(const void *buffer, int byteCount)
{
    // Null or empty input answers false without setting LastError.
    if (!buffer || byteCount <= 0) return false;
    return SetBackImage(QByteArray(static_cast<const char *>(buffer), byteCount));
}

void TGridppReport::SetDataSet(TReportDataSet *ds)
{
    // Releases any dataset owned before; the new pointer is not owned.
    m_ownedDataSet.reset();
    m_dataSet = ds;
}

void TGridppReport::SetOwnedDataSet(std::unique_ptr<TReportDataSet> ds)
{
    m_ownedDataSet = std::move(ds);
    // Any dataset owned before is destroyed when it is replaced.
    m_dataSet = m_ownedDataSet.get();
}

TGridppReport *TGridppReport::SubReportOf(TReportControl *control)
{
    if (!control || control->kind != ControlKind::SubReport) return nullptr;
    // An object set on the control wins and is not cached.
    if (control->Report()) return control->Report();
    // Loaded reports are cached by control pointer, so each file is loaded once per control.
    for (auto &entry : m_loadedSubs)
        if (entry.first == control) return entry.second.get();
    if (control->reportFile.isEmpty()) return nullptr;
    QString path = control->reportFile;
    // A relative path is resolved against the folder of this template's file: for a template in
    // /r/ and "sub.grf", /r/sub.grf.
    if (QFileInfo(path).isRelative() && !m_fileName.isEmpty())
        path = QFileInfo(m_fileName).absoluteDir().filePath(path);
    auto sub = std::make_unique<TGridppReport>();
    // A failed load is not cached, so the next call tries again; the sub-report's LastError is
    // lost.
    if (!sub->LoadFromFile(path)) return nullptr;
    m_loadedSubs.emplace_back(control, std::move(sub));
    return m_loadedSubs.back().second.get();
}

std::shared_ptr<TReportDocument> TGridppReport::Render()
{
    // OnInitialize runs first so it can fill parameters and subreports before layout; TReportError
    // from layout propagates to the caller.
    if (OnInitialize) OnInitialize();
    return layoutReport(*this);
}

// Page layout of a paper in centimetres: the size is given upright, landscape when wider.
QPageLayout pageLayoutOf(double widthCm, double lengthCm)
{
    // The page size is always given upright: 29.7 × 21 gives 210 × 297 mm with landscape
    // orientation.
    const double a = std::min(widthCm, lengthCm) * 10.0, b = std::max(widthCm, lengthCm) * 10.0;
    return QPageLayout(QPageSize(QSizeF(a, b), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       widthCm > lengthCm ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool TGridppReport::ExportPdf(const QString &path)
{
    std::shared_ptr<TReportDocument> doc;
    try {
        doc = Render();
    } catch (const TReportError &e) {
        m_lastError = e.message();
        return false;
    }
    QPdfWriter writer(path);
    // A rejected page layout answers false without setting LastError.
    if (!writer.setPageLayout(pageLayoutOf(m_paperWidth, m_paperLength))) return false;
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("VuzIV report engine"));
    writer.setTitle(m_title);
    QPainter p;
    if (!p.begin(&writer)) {
        m_lastError = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // At 600 dpi this is about 236.2 device pixels per centimetre.
    const double pxPerCm = writer.resolution() / 2.54;
    for (int i = 0; i < doc->PageCount(); ++i) {
        // Every page except the first starts a new PDF page.
        if (i > 0) writer.newPage();
        // Whether the background is painted follows the document's printBackground flag.
        doc->paintPage(p, i, pxPerCm, doc->printBackground);
    }
    // The result of ending the painter, which finishes the file, is the answer.
    return p.end();
}

} // namespace report
