#include "platform/report/ReportModel.h"

#include <algorithm>

namespace report {

std::unique_ptr<TReportControl> TReportControl::clone() const
{
    return std::make_unique<TReportControl>(*this);
}

TReportControl *TReportSection::AddControl(ControlKind k)
{
    m_controls.push_back(std::make_unique<TReportControl>(k));
    return m_controls.back().get();
}

// False only when the last characters differ even without letter case (a surrogate, which folds
// with its pair, is left to the full compare).
static bool sameLastLetter(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty() || a.back().isSurrogate() || b.back().isSurrogate()) return true;
    return a.back().toCaseFolded() == b.back().toCaseFolded();
}

TReportControl *TReportSection::ControlByName(const QString &n) const
{
    // A print run looks up each of its hundreds of subreport controls by name; comparing the
    // lengths and last characters first (case folding keeps lengths) skips the slow case-blind
    // compare for nearly all ("SubReport17" against "SubReport18").
    for (const auto &c : m_controls)
        if (c->name.size() == n.size() && sameLastLetter(c->name, n) && c->name.compare(n, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

void TReportSection::RemoveControl(TReportControl *control)
{
    TakeControl(control);
}

TReportControl *TReportSection::AdoptControl(std::unique_ptr<TReportControl> control)
{
    m_controls.push_back(std::move(control));
    return m_controls.back().get();
}

std::unique_ptr<TReportControl> TReportSection::TakeControl(TReportControl *control)
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(),
                           [control](const auto &c) { return c.get() == control; });
    if (it == m_controls.end()) return nullptr;
    std::unique_ptr<TReportControl> taken = std::move(*it);
    m_controls.erase(it);
    return taken;
}

std::unique_ptr<TReportSection> TReportSection::clone() const
{
    auto s = std::make_unique<TReportSection>(kind);
    s->name = name;
    s->height = height;
    s->visible = visible;
    s->canGrow = canGrow;
    s->canShrink = canShrink;
    s->newPageBefore = newPageBefore;
    for (const auto &c : m_controls) s->m_controls.push_back(c->clone());
    return s;
}

} // namespace report
