/*
 * Undo commands for the designer, each holding the report and the before and after state it needs,
 * plus helpers that copy page, section and parameter settings out of a report and back in. Section
 * and control commands find their target by index each time they run, never by a kept pointer,
 * because removing and reinserting creates new objects. section() and control() return null for an
 * index out of range, and the commands that use them then do nothing. Geometry, property and
 * section edits merge with a following command of the same run and target (and tag, where they
 * have one), keeping the first before and the latest after, so a series of edits undoes in one
 * step.
 */
#include "platform/report/GRDesignerCommands.h"

#include "platform/report/GridppReport.h"

namespace report::design {

// Snapshots the paper size, margins and background image with its print flag, so a page edit can
// restore all of them together.
TPageSettings TPageSettings::of(const TGridppReport &r)
{
    TPageSettings p;
    p.width = r.DesignPaperWidth();
    p.length = r.DesignPaperLength();
    p.left = r.DesignLeftMargin();
    p.top = r.DesignTopMargin();
    p.right = r.DesignRightMargin();
    p.bottom = r.DesignBottomMargin();
    p.backImage = r.BackImage();
    p.backImagePrint = r.BackImagePrint();
    return p;
}

void TPageSettings::applyTo(TGridppReport &r) const
{
    r.SetDesignPaperWidth(width);
    r.SetDesignPaperLength(length);
    r.SetDesignMargins(left, top, right, bottom);
    r.SetBackImage(backImage);   // bytes the report took once, so it takes them again
    r.SetBackImagePrint(backImagePrint);
}

TSectionSettings TSectionSettings::of(const TReportSection &s)
{
    TSectionSettings t;
    t.name = s.name;
    t.height = s.height;
    t.visible = s.visible;
    t.canGrow = s.canGrow;
    t.canShrink = s.canShrink;
    t.newPageBefore = s.newPageBefore;
    return t;
}

void TSectionSettings::applyTo(TReportSection &s) const
{
    s.name = name;
    s.height = height;
    s.visible = visible;
    s.canGrow = canGrow;
    s.canShrink = canShrink;
    s.newPageBefore = newPageBefore;
}

TReportControl *InsertControlAt(TReportSection &section, int index, std::unique_ptr<TReportControl> control)
{
    std::vector<std::unique_ptr<TReportControl>> after;
    while (section.ControlCount() > index) after.push_back(section.TakeControl(section.Control(index)));
    TReportControl *placed = section.AdoptControl(std::move(control));
    for (auto &c : after) section.AdoptControl(std::move(c));
    return placed;
}

TReportSection *InsertSectionAt(TGridppReport &r, int index, const TReportSection &prototype)
{
    TReportSection *s = r.AddSection(prototype.kind);
    TSectionSettings::of(prototype).applyTo(*s);
    // The prototype's controls are cloned, so the prototype stays with the command and can be
    // inserted again on a later redo.
    for (int i = 0; i < prototype.ControlCount(); ++i) s->AdoptControl(prototype.Control(i)->clone());
    // The new section is moved from the last index to the one requested.
    r.MoveSection(r.SectionCount() - 1, index);
    return s;
}

std::vector<TReportParameter> ParametersOf(TGridppReport &r)
{
    std::vector<TReportParameter> out;
    for (int i = 0; i < r.ParameterCount(); ++i) out.push_back(*r.Parameter(i));
    return out;
}

void AssignParameters(TGridppReport &r, const std::vector<TReportParameter> &params)
{
    // The report finds parameters by name without letter case, and a template file may repeat
    // a name; so the list is shortened by its last entry under a name nothing else has, and
    // grown by a new entry that is then given its name.
    auto unusedName = [&r] {
        // Starts from a one-character name and lengthens it until no parameter matches it.
        QString name = QStringLiteral("\x01");
        while (r.IndexOfParameter(name) >= 0) name += QLatin1Char('\x01');
        return name;
    };
    // Example: three parameters shortened to one. The last is renamed to the unused name and
    // removed by that name, twice, so only that entry goes even if others share a name.
    while (r.ParameterCount() > int(params.size())) {
        const QString name = unusedName();
        r.Parameter(r.ParameterCount() - 1)->name = name;
        r.RemoveParameter(name);
    }
    while (r.ParameterCount() < int(params.size())) r.AddParameter(unusedName());
    // Once the count matches, every entry is overwritten by position, which also sets the real
    // names on entries just added.
    for (size_t i = 0; i < params.size(); ++i) *r.Parameter(int(i)) = params[i];
}

// --- base ------------------------------------------------------------------------------------

TReportSection *TDesignCommand::section(int index) const
{
    return index >= 0 && index < m_report->SectionCount() ? m_report->Section(index) : nullptr;
}

TReportControl *TDesignCommand::control(int sectionIndex, int index) const
{
    TReportSection *s = section(sectionIndex);
    return s && index >= 0 && index < s->ControlCount() ? s->Control(index) : nullptr;
}

// --- controls --------------------------------------------------------------------------------

TInsertControlCommand::TInsertControlCommand(TGridppReport *report, int sectionIndex, int index,
                                             std::unique_ptr<TReportControl> c, QUndoCommand *parent)
    : TDesignCommand(report, 0, QStringLiteral("添加控件"), parent), m_section(sectionIndex), m_index(index),
      m_control(std::move(c))
{
}

void TInsertControlCommand::redo()
{
    // A fresh clone is inserted each time, so the command keeps its own copy for the next redo.
    if (TReportSection *s = section(m_section)) InsertControlAt(*s, m_index, m_control->clone());
}

void TInsertControlCommand::undo()
{
    // Removes whatever control sits at the stored index, which is the one redo inserted as long as
    // the stack replays in order.
    if (TReportControl *c = control(m_section, m_index)) section(m_section)->RemoveControl(c);
}

TRemoveControlCommand::TRemoveControlCommand(TGridppReport *report, int sectionIndex, int index, QUndoCommand *parent)
    : TDesignCommand(report, 0, QStringLiteral("删除控件"), parent), m_section(sectionIndex), m_index(index)
{
    // The control is copied when the command is made, before redo removes it. If the index matches
    // nothing, m_control stays empty and undo does nothing.
    if (TReportControl *c = control(m_section, m_index)) m_control = c->clone();
}

void TRemoveControlCommand::redo()
{
    if (TReportControl *c = control(m_section, m_index)) section(m_section)->RemoveControl(c);
}

void TRemoveControlCommand::undo()
{
    if (TReportSection *s = section(m_section); s && m_control) InsertControlAt(*s, m_index, m_control->clone());
}

TGeometryCommand::TGeometryCommand(TGridppReport *report, int run, int sectionIndex, int index, const QRectF &before,
                                   const QRectF &after, bool mergeable)
    : TDesignCommand(report, run, QStringLiteral("移动")), m_section(sectionIndex), m_index(index), m_before(before),
      m_after(after), m_mergeable(mergeable)
{
}

void TGeometryCommand::apply(const QRectF &r)
{
    if (TReportControl *c = control(m_section, m_index)) {
        c->left = r.x();
        c->top = r.y();
        c->width = r.width();
        c->height = r.height();
    }
}

void TGeometryCommand::redo() { apply(m_after); }
void TGeometryCommand::undo() { apply(m_before); }

bool TGeometryCommand::mergeWith(const QUndoCommand *other)
{
    // Both before and after are whole rectangles. Example: three arrow presses of 0.05 from left
    // 1.0 leave m_before at 1.0 and m_after at 1.15.
    const auto *o = static_cast<const TGeometryCommand *>(other);
    if (o->m_run != m_run || o->m_section != m_section || o->m_index != m_index) return false;
    // m_before is kept, so undoing the merged step returns to the geometry before the first move.
    m_after = o->m_after;
    return true;
}

TControlEditCommand::TControlEditCommand(TGridppReport *report, int run, int sectionIndex, int index,
                                         const TReportControl &before, const TReportControl &after, const QString &tag)
    : TDesignCommand(report, run, QStringLiteral("属性")), m_section(sectionIndex), m_index(index), m_before(before),
      m_after(after), m_tag(tag)
{
}

void TControlEditCommand::redo()
{
    // The whole control is copied in or out, so a single command covers any property the edit
    // changed.
    if (TReportControl *c = control(m_section, m_index)) *c = m_after;
}

void TControlEditCommand::undo()
{
    if (TReportControl *c = control(m_section, m_index)) *c = m_before;
}

bool TControlEditCommand::mergeWith(const QUndoCommand *other)
{
    const auto *o = static_cast<const TControlEditCommand *>(other);
    // The tag must also match, so edits of different properties stay separate undo steps even
    // within one run.
    if (o->m_run != m_run || o->m_tag != m_tag || o->m_section != m_section || o->m_index != m_index) return false;
    m_after = o->m_after;
    return true;
}

// --- sections --------------------------------------------------------------------------------

TSectionEditCommand::TSectionEditCommand(TGridppReport *report, int run, int sectionIndex, const TSectionSettings &before,
                                         const TSectionSettings &after, const QString &tag, QUndoCommand *parent)
    : TDesignCommand(report, run, QStringLiteral("节"), parent), m_section(sectionIndex), m_before(before), m_after(after),
      m_tag(tag)
{
}

void TSectionEditCommand::redo()
{
    if (TReportSection *s = section(m_section)) m_after.applyTo(*s);
}

void TSectionEditCommand::undo()
{
    if (TReportSection *s = section(m_section)) m_before.applyTo(*s);
}

bool TSectionEditCommand::mergeWith(const QUndoCommand *other)
{
    const auto *o = static_cast<const TSectionEditCommand *>(other);
    if (o->m_run != m_run || o->m_tag != m_tag || o->m_section != m_section) return false;
    m_after = o->m_after;
    return true;
}

TInsertSectionCommand::TInsertSectionCommand(TGridppReport *report, int index, std::unique_ptr<TReportSection> s)
    : TDesignCommand(report, 0, QStringLiteral("添加节")), m_index(index), m_section(std::move(s))
{
}

void TInsertSectionCommand::redo() { InsertSectionAt(*m_report, m_index, *m_section); }

void TInsertSectionCommand::undo()
{
    // Removes the section at the index redo placed it at.
    if (TReportSection *s = section(m_index)) m_report->RemoveSection(s);
}

TRemoveSectionCommand::TRemoveSectionCommand(TGridppReport *report, int index)
    : TDesignCommand(report, 0, QStringLiteral("删除节")), m_index(index)
{
    // The section and its controls are cloned before redo removes it, so undo can rebuild it at
    // the same index.
    if (TReportSection *s = section(m_index)) m_section = s->clone();
}

void TRemoveSectionCommand::redo()
{
    if (TReportSection *s = section(m_index)) m_report->RemoveSection(s);
}

void TRemoveSectionCommand::undo()
{
    if (m_section) InsertSectionAt(*m_report, m_index, *m_section);
}

TMoveSectionCommand::TMoveSectionCommand(TGridppReport *report, int from, int to)
    : TDesignCommand(report, 0, QStringLiteral("移动节")), m_from(from), m_to(to)
{
}

void TMoveSectionCommand::redo() { m_report->MoveSection(m_from, m_to); }
// Moving back from to to from restores the earlier order.
void TMoveSectionCommand::undo() { m_report->MoveSection(m_to, m_from); }

// --- page and parameters ---------------------------------------------------------------------

TPageCommand::TPageCommand(TGridppReport *report, const TPageSettings &before, const TPageSettings &after)
    : TDesignCommand(report, 0, QStringLiteral("纸张")), m_before(before), m_after(after)
{
}

void TPageCommand::redo() { m_after.applyTo(*m_report); }
// Applies every page field, the background included, so one command undoes a paper change or a
// background change alike.
void TPageCommand::undo() { m_before.applyTo(*m_report); }

TParametersCommand::TParametersCommand(TGridppReport *report, std::vector<TReportParameter> before,
                                       std::vector<TReportParameter> after)
    : TDesignCommand(report, 0, QStringLiteral("参数")), m_before(std::move(before)), m_after(std::move(after))
{
}

void TParametersCommand::redo() { AssignParameters(*m_report, m_after); }
// The whole parameter list is replaced both ways, so additions, renames and removals all undo the
// same way.
void TParametersCommand::undo() { AssignParameters(*m_report, m_before); }

} // namespace report::design
