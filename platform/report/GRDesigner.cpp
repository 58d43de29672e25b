/*
 * A report-template editor widget that works on its own copy (m_work) of a bound report, with
 * undo. SetReport and Reload copy the bound report into m_work and clear the undo stack; each edit
 * builds a command with before and after states, pushes it onto the QUndoStack, then edited()
 * refreshes the canvas, side panel and actions. Post copies m_work back and marks the stack clean,
 * so Modified means edits not yet posted. The selection is held as pointers into m_work and turned
 * into section/control indices around reload, undo, redo and removals. m_refreshing keeps widget
 * updates made by code from being recorded as edits.
 */
#include "platform/report/GRDesigner.h"

#include "platform/report/GRDesignerCanvas.h"
#include "platform/report/GRDesignerCommands.h"
#include "platform/report/GRDesignerPanel.h"
#include "platform/report/GridppReport.h"
#include "platform/report/PageSetupDialog.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace report {

using namespace design;

namespace {

// Pairs each control kind with its caption in the add box and the prefix of generated names.
struct KindInfo {
    ControlKind kind;
    const char *caption;
    const char *prefix;
};

const KindInfo kKinds[] = {
    {ControlKind::StaticText, "静态文本", "StaticBox"}, {ControlKind::MemoText, "综合文本", "MemoBox"},
    {ControlKind::FieldBox, "字段框", "FieldBox"},       {ControlKind::Picture, "图片", "PictureBox"},
    {ControlKind::Line, "线", "Line"},                   {ControlKind::Box, "框", "Box"},
    {ControlKind::Barcode, "条码", "Barcode"},           {ControlKind::DetailGrid, "明细表", "DetailGrid"},
    {ControlKind::SubReport, "子报表", "SubReport"},
};

// Linear search; a kind missing from the table falls back to the first entry and so gets the
// StaticBox prefix.
const KindInfo &kindInfo(ControlKind k)
{
    for (const KindInfo &i : kKinds)
        if (i.kind == k) return i;
    return kKinds[0];
}

} // namespace

// m_work exists from construction, so the designer edits an empty template until SetReport binds
// one.
TGRDesigner::TGRDesigner(QWidget *parent) : QWidget(parent), m_work(std::make_unique<TGridppReport>())
{
    m_stack = new QUndoStack(this);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_toolbar = new QToolBar(this);
    lay->addWidget(m_toolbar);
    auto *split = new QSplitter(Qt::Horizontal, this);
    m_scroll = new QScrollArea(split);
    m_canvas = new TDesignerCanvas(this);
    m_scroll->setWidget(m_canvas);
    // Not resizable: the canvas keeps the size its relayout gives it and the area scrolls, instead
    // of squeezing it to the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->installEventFilter(this);
    split->addWidget(m_scroll);
    m_side = new TDesignerPanel(this, split);
    split->addWidget(m_side);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    lay->addWidget(split, 1);
    // buildToolbar must run before refreshAll, since updateActions uses the actions it creates.
    buildToolbar();
    m_side->build();
    m_side->setMinimumWidth(300);
    refreshAll();
}

TGRDesigner::~TGRDesigner() = default;

bool TGRDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // Returns the base result, so the resize still reaches the viewport after the canvas lays
    // itself out again.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) m_canvas->relayout();
    return QWidget::eventFilter(watched, event);
}

void TGRDesigner::buildToolbar()
{
    m_actUndo = m_toolbar->addAction(QStringLiteral("撤销"), this, &TGRDesigner::Undo);
    m_actUndo->setShortcut(QKeySequence::Undo);
    m_actRedo = m_toolbar->addAction(QStringLiteral("重做"), this, &TGRDesigner::Redo);
    m_actRedo->setShortcut(QKeySequence::Redo);
    m_toolbar->addSeparator();
    auto *add = new QComboBox(m_toolbar);
    add->setObjectName(QStringLiteral("cb_AddControl"));
    add->addItem(QStringLiteral("添加控件…"));
    for (const KindInfo &i : kKinds) add->addItem(QString::fromUtf8(i.caption), int(i.kind));
    // Item 0 is only a prompt; after a pick the box goes back to it, so it acts as a menu and the
    // same kind can be added again.
    connect(add, &QComboBox::activated, this, [this, add](int index) {
        if (index > 0) AddControl(ControlKind(add->itemData(index).toInt()));
        add->setCurrentIndex(0);
    });
    m_toolbar->addWidget(add);
    m_actDelete = m_toolbar->addAction(QStringLiteral("删除"), this, &TGRDesigner::DeleteSelected);
    m_toolbar->addSeparator();
    m_toolbar->addAction(QStringLiteral("纸张"), this, &TGRDesigner::choosePaper);
    m_toolbar->addAction(QStringLiteral("背景图"), this, &TGRDesigner::chooseBackground);
    m_toolbar->addAction(QStringLiteral("清除背景"), this, [this] { SetBackgroundImage(QByteArray()); });
    m_actPrintBack = m_toolbar->addAction(QStringLiteral("打印背景"));
    m_actPrintBack->setCheckable(true);
    connect(m_actPrintBack, &QAction::toggled, this, [this](bool on) {
        // While updateActions sets the check state, m_refreshing is on, and a state equal to the
        // template's is dropped, so only a user's click records a page command.
        if (m_refreshing || on == m_work->BackImagePrint()) return;
        setPage([on](TGridppReport &r) { r.SetBackImagePrint(on); });
    });
    m_toolbar->addSeparator();
    m_toolbar->addAction(QStringLiteral("放大"), this, [this] { SetZoom(Zoom() * 1.25); });
    m_toolbar->addAction(QStringLiteral("缩小"), this, [this] { SetZoom(Zoom() / 1.25); });
}

// --- binding ---------------------------------------------------------------------------------

void TGRDesigner::SetReport(TGridppReport *report)
{
    // A null report unbinds; Reload then clears the working copy.
    m_report = report;
    Reload();
}

void TGRDesigner::Reload()
{
    // Saved as indices so it can be resolved again against the template after Assign.
    const Selection sel = selectionIndex();
    if (m_report) m_work->Assign(*m_report);
    else m_work->Clear();
    // Dropping the history leaves the stack clean, so Modified is false right after a reload.
    m_stack->clear();
    newRun();
    applySelection(sel);
    refreshAll();
}

void TGRDesigner::Post()
{
    // Pending text in an editor that has focus counts as an edit.
    if (QWidget *f = focusWidget())
        if (auto *e = qobject_cast<QLineEdit *>(f)) emit e->editingFinished();
    if (!m_report) return;
    // Without a bound report nothing is copied and the stack stays unclean.
    m_report->Assign(*m_work);
    m_stack->setClean();
}

bool TGRDesigner::Modified() const { return !m_stack->isClean(); }

// --- undo ------------------------------------------------------------------------------------

bool TGRDesigner::CanUndo() const { return m_stack->canUndo(); }
bool TGRDesigner::CanRedo() const { return m_stack->canRedo(); }

// QUndoStack::push runs the command's redo at once, so the template changes here; callers refresh
// afterwards.
void TGRDesigner::push(QUndoCommand *command) { m_stack->push(command); }

void TGRDesigner::edited()
{
    refreshAll();
    emit changed();
}

// The counter is handed to edit commands; reload, undo, redo and each new selection give it a new
// value.
void TGRDesigner::newRun() { ++m_run; }

// The selection stays where it was (by position), as far as the template still has it.
void TGRDesigner::Undo()
{
    if (!m_stack->canUndo()) return;
    // Undo may insert or remove sections and controls, so the selection goes through indices and
    // is resolved again after it.
    const Selection sel = selectionIndex();
    m_stack->undo();
    applySelection(sel);
    newRun();
    edited();
}

void TGRDesigner::Redo()
{
    if (!m_stack->canRedo()) return;
    const Selection sel = selectionIndex();
    m_stack->redo();
    applySelection(sel);
    newRun();
    edited();
}

// --- selection -------------------------------------------------------------------------------

int TGRDesigner::sectionIndex(const TReportSection *s) const
{
    for (int i = 0; i < m_work->SectionCount(); ++i)
        if (m_work->Section(i) == s) return i;
    return -1;
}

// The section index comes from the selected section, or from the section that holds the selected
// control; a field with no match keeps the default value of Selection.
TGRDesigner::Selection TGRDesigner::selectionIndex() const
{
    Selection s;
    for (int i = 0; i < m_work->SectionCount(); ++i) {
        TReportSection *sec = m_work->Section(i);
        if (sec == m_selSection) s.section = i;
        for (int c = 0; c < sec->ControlCount(); ++c)
            if (sec->Control(c) == m_selControl) {
                s.section = i;
                s.control = c;
            }
    }
    return s;
}

void TGRDesigner::applySelection(const Selection &s)
{
    // An index out of range falls back to the first section, if any, with no control: section 2
    // selected, and an undo leaves two sections, selects section 0.
    m_selSection = s.section >= 0 && s.section < m_work->SectionCount() ? m_work->Section(s.section) : nullptr;
    if (!m_selSection && m_work->SectionCount()) m_selSection = m_work->Section(0);
    m_selControl = m_selSection && s.control >= 0 && s.control < m_selSection->ControlCount() ? m_selSection->Control(s.control) : nullptr;
}

void TGRDesigner::Select(TReportControl *control)
{
    m_selControl = control;
    // Selecting null clears only the control and keeps the section selected.
    if (control) m_selSection = m_work->SectionOf(control);
    newRun();
    m_side->refreshProperties();
    m_side->refreshSections();
    updateActions();
    m_canvas->update();
    emit selectionChanged();
}

void TGRDesigner::SelectSection(TReportSection *section)
{
    m_selSection = section;
    m_selControl = nullptr;
    newRun();
    m_side->refreshProperties();
    m_side->refreshSections();
    updateActions();
    m_canvas->update();
    emit selectionChanged();
}

TReportControl *TGRDesigner::SelectedControl() const { return m_selControl; }
TReportSection *TGRDesigner::SelectedSection() const { return m_selSection; }

// --- edits -----------------------------------------------------------------------------------

TReportControl *TGRDesigner::AddControl(ControlKind kind)
{
    // With nothing selected the first section is used, and an empty template first gets a
    // ReportHeader through its own command, a separate undo step.
    if (!m_selSection) {
        if (!m_work->SectionCount()) AddSection(SectionKind::ReportHeader);
        m_selSection = m_work->Section(0);
    }
    auto made = std::make_unique<TReportControl>(kind);
    TReportControl *c = made.get();
    const KindInfo &info = kindInfo(kind);
    // The first free number across the whole template: with StaticBox1 and StaticBox2 taken, the
    // new one is StaticBox3.
    int n = 1;
    while (m_work->ControlByName(QString::fromLatin1(info.prefix) + QString::number(n))) ++n;
    c->name = QString::fromLatin1(info.prefix) + QString::number(n);
    c->left = 0.5;
    switch (kind) {
    case ControlKind::StaticText: c->text = QStringLiteral("文本"); break;
    case ControlKind::MemoText: c->text = QStringLiteral("[#参数#]"); break;
    case ControlKind::FieldBox: c->source = BindingSource::Parameter; break;
    case ControlKind::Picture: c->height = 2.0; break;
    case ControlKind::Line: c->height = 0; c->width = 4; break;
    case ControlKind::Box: c->height = 2.0; c->borderSides = BorderAll; break;
    case ControlKind::Barcode: c->width = 5; c->height = 1.5; c->source = BindingSource::Parameter; break;
    case ControlKind::DetailGrid:
        c->borderSides = BorderAll;
        c->columns = {{QStringLiteral("名称"), QStringLiteral("FName"), 4.0, QString(), int(Qt::AlignLeft | Qt::AlignVCenter), false},
                      {QStringLiteral("数量"), QStringLiteral("FNumber"), 2.0, QStringLiteral("0.##"), int(Qt::AlignRight | Qt::AlignVCenter), true}};
        c->width = 6;
        c->height = c->titleHeight + c->rowHeight;
        break;
    case ControlKind::SubReport: c->width = 8; c->height = 3; c->dock = DockNone; c->canGrow = true; break;
    }
    // A free spot below the controls already there; the section grows to hold the new one.
    double bottom = 0.3;
    // Controls at top 0.5 height 1 and top 2 height 0.5 give bottom = max(0.3, 1.7, 2.7) = 2.7,
    // which is then snapped.
    for (int i = 0; i < m_selSection->ControlCount(); ++i) {
        const TReportControl *o = m_selSection->Control(i);
        double h = o->height;
        // A detail grid takes at least its title row plus one data row, whatever its height says.
        if (o->kind == ControlKind::DetailGrid) h = std::max(h, o->titleHeight + o->rowHeight);
        bottom = std::max(bottom, o->top + h + 0.2);
    }
    c->top = SnapCm(bottom, true);
    const double h = c->kind == ControlKind::DetailGrid ? std::max(c->height, c->titleHeight + c->rowHeight) : c->height;
    const int section = sectionIndex(m_selSection);
    const int index = m_selSection->ControlCount();
    const TSectionSettings before = TSectionSettings::of(*m_selSection);
    TSectionSettings after = before;
    after.height = std::max(before.height, c->top + h + 0.3);
    // Insert and section growth are children of one parent command, so a single undo removes the
    // control and restores the height.
    auto *add = new QUndoCommand(QStringLiteral("添加控件"));
    new TInsertControlCommand(m_work.get(), section, index, std::move(made), add);
    new TSectionEditCommand(m_work.get(), m_run, section, before, after, QString(), add);
    push(add);
    // Resolved after the push, since the command has taken ownership of the control.
    m_selControl = m_selSection->Control(index);
    edited();
    emit selectionChanged();
    return m_selControl;
}

void TGRDesigner::DeleteSelected()
{
    if (m_selControl) {
        // The commands work by position; the control pointer is cleared before the push, so
        // nothing points at the removed control.
        const Selection at = selectionIndex();
        m_selSection = m_work->Section(at.section);
        m_selControl = nullptr;
        push(new TRemoveControlCommand(m_work.get(), at.section, at.control));
        edited();
    } else if (m_selSection) {
        const int at = sectionIndex(m_selSection);
        m_selSection = nullptr;
        push(new TRemoveSectionCommand(m_work.get(), at));
        // After a section is removed the selection moves to the first remaining section, or to
        // none.
        m_selSection = m_work->SectionCount() ? m_work->Section(0) : nullptr;
        edited();
    }
    emit selectionChanged();
}

void TGRDesigner::deleteSelectedSection()
{
    // Clearing the control makes DeleteSelected take its section branch.
    if (!m_selSection) return;
    m_selControl = nullptr;
    DeleteSelected();
}

void TGRDesigner::MoveSelected(double dx, double dy)
{
    TReportControl *c = m_selControl;
    if (!c) return;
    const Selection at = selectionIndex();
    const QRectF before(c->left, c->top, c->width, c->height);
    // The new corner snaps only when m_snap is on; size stays as it is.
    const QRectF after(SnapCm(c->left + dx, m_snap), SnapCm(c->top + dy, m_snap), c->width, c->height);
    push(new TGeometryCommand(m_work.get(), m_run, at.section, at.control, before, after, true));
    edited();
}

void TGRDesigner::ResizeSelected(double w, double h)
{
    TReportControl *c = m_selControl;
    if (!c) return;
    const Selection at = selectionIndex();
    const QRectF before(c->left, c->top, c->width, c->height);
    // Negative sizes are clamped to zero.
    const QRectF after(c->left, c->top, std::max(0.0, w), std::max(0.0, h));
    push(new TGeometryCommand(m_work.get(), m_run, at.section, at.control, before, after, false));
    edited();
}

void TGRDesigner::controlDragged(const QRectF &before)
{
    // The canvas has already moved the control; before is its drag-start geometry, and the command
    // records the change for undo.
    TReportControl *c = m_selControl;
    if (!c) return;
    const Selection at = selectionIndex();
    const QRectF after(c->left, c->top, c->width, c->height);
    push(new TGeometryCommand(m_work.get(), m_run, at.section, at.control, before, after, false));
    edited();
}

void TGRDesigner::sectionDragged(double heightBefore)
{
    if (!m_selSection) return;
    // The drag has already changed the height; only the height of the before state is taken from
    // heightBefore.
    TSectionSettings before = TSectionSettings::of(*m_selSection);
    before.height = heightBefore;
    push(new TSectionEditCommand(m_work.get(), m_run, sectionIndex(m_selSection), before, TSectionSettings::of(*m_selSection),
                                 QString()));
    edited();
}

void TGRDesigner::EditSelected(const std::function<void(TReportControl &)> &edit)
{
    if (!m_selControl) return;
    const Selection at = selectionIndex();
    // The edit runs on a copy, and the change reaches the template only through the command.
    TReportControl after = *m_selControl;
    edit(after);
    push(new TControlEditCommand(m_work.get(), m_run, at.section, at.control, *m_selControl, after, QString()));
    edited();
}

void TGRDesigner::propertyEdited(const QString &tag, const std::function<void(TReportControl &)> &edit)
{
    // Ignored while either the designer or the panel fills its editors, so filling them records no
    // edit.
    if (m_refreshing || m_side->refreshing() || !m_selControl) return;
    const Selection at = selectionIndex();
    TReportControl after = *m_selControl;
    edit(after);
    push(new TControlEditCommand(m_work.get(), m_run, at.section, at.control, *m_selControl, after, tag));
    // The panel's properties are rebuilt only for an untagged edit or a rename, so a tagged field
    // keeps its text and cursor.
    m_refreshing = true;   // keep the editor the user is typing in as it is
    m_canvas->relayout();
    updateActions();
    m_refreshing = false;
    if (tag.isEmpty() || tag == QLatin1String("name")) m_side->refreshProperties();
    emit changed();
}

void TGRDesigner::sectionEdited(const QString &tag, const std::function<void(TReportSection &)> &edit)
{
    if (m_refreshing || m_side->refreshing() || !m_selSection) return;
    const TSectionSettings before = TSectionSettings::of(*m_selSection);
    // A throwaway section carries the current settings through the edit; its settings become the
    // after state, and the real section changes only by the command.
    TReportSection edited(m_selSection->kind);
    before.applyTo(edited);
    edit(edited);
    push(new TSectionEditCommand(m_work.get(), m_run, sectionIndex(m_selSection), before, TSectionSettings::of(edited), tag));
    m_canvas->relayout();
    m_side->refreshSections();
    updateActions();
    emit changed();
}

void TGRDesigner::moveSection(int from, int to)
{
    push(new TMoveSectionCommand(m_work.get(), from, to));
    edited();
}

void TGRDesigner::setPage(const std::function<void(TGridppReport &)> &edit)
{
    const TPageSettings before = TPageSettings::of(*m_work);
    // The edit runs on m_work before the push; the command's redo then sets the same after state
    // again.
    edit(*m_work);
    push(new TPageCommand(m_work.get(), before, TPageSettings::of(*m_work)));
    edited();
}

void TGRDesigner::SetPaperSize(double width, double length)
{
    setPage([&](TGridppReport &r) {
        r.SetDesignPaperWidth(width);
        r.SetDesignPaperLength(length);
    });
}

bool TGRDesigner::SetBackgroundImage(const QByteArray &bytes)
{
    const TPageSettings before = TPageSettings::of(*m_work);
    // When SetBackImage refuses the bytes nothing is pushed; empty bytes are what the clear button
    // sends.
    if (!m_work->SetBackImage(bytes)) return false;
    push(new TPageCommand(m_work.get(), before, TPageSettings::of(*m_work)));
    edited();
    return true;
}

TReportSection *TGRDesigner::AddSection(SectionKind kind)
{
    auto s = std::make_unique<TReportSection>(kind);
    // Only a first page footer gets the fixed name PageFooter1 and height 0.6; other sections get
    // a numbered name below.
    if (kind == SectionKind::PageFooter && !m_work->PageFooter()) {
        s->name = QStringLiteral("PageFooter1");
        s->height = 0.6;
    }
    if (s->name.isEmpty()) {
        // Any kind not named here takes the ReportFooter prefix.
        const QString prefix = kind == SectionKind::ReportHeader ? QStringLiteral("ReportHeader")
                             : kind == SectionKind::PageHeader   ? QStringLiteral("PageHeader")
                             : kind == SectionKind::PageFooter   ? QStringLiteral("PageFooter")
                                                                 : QStringLiteral("ReportFooter");
        int n = 1;
        auto taken = [&](const QString &name) {
            for (int i = 0; i < m_work->SectionCount(); ++i)
                if (m_work->Section(i)->name == name) return true;
            return false;
        };
        while (taken(prefix + QString::number(n))) ++n;
        s->name = prefix + QString::number(n);
    }
    // Report header and footer sections are made at least 3.0 high.
    if (s->kind == SectionKind::ReportHeader || s->kind == SectionKind::ReportFooter) s->height = std::max(s->height, 3.0);
    const int index = m_work->SectionCount();
    push(new TInsertSectionCommand(m_work.get(), index, std::move(s)));
    m_selSection = m_work->Section(index);
    m_selControl = nullptr;
    edited();
    return m_selSection;
}

void TGRDesigner::setParameters(const std::function<void(TGridppReport &)> &edit)
{
    // The whole parameter list is kept before and after, so one undo step restores it.
    std::vector<TReportParameter> before = ParametersOf(*m_work);
    edit(*m_work);
    push(new TParametersCommand(m_work.get(), std::move(before), ParametersOf(*m_work)));
    edited();
}

bool TGRDesigner::AddParameter(const QString &name)
{
    // Refuses a blank name or one already present.
    if (name.trimmed().isEmpty() || m_work->IndexOfParameter(name) >= 0) return false;
    setParameters([&](TGridppReport &r) { r.AddParameter(name.trimmed()); });
    return true;
}

bool TGRDesigner::RenameParameter(const QString &from, const QString &to)
{
    const int i = m_work->IndexOfParameter(from);
    if (i < 0 || to.trimmed().isEmpty()) return false;
    // A rename that differs from the old name only in case skips the clash check.
    if (from.compare(to, Qt::CaseInsensitive) != 0 && m_work->IndexOfParameter(to) >= 0) {
        ui::ShowError(QStringLiteral("参数“%1”已存在").arg(to));
        return false;
    }
    setParameters([&](TGridppReport &r) { r.Parameter(i)->name = to.trimmed(); });
    return true;
}

void TGRDesigner::RemoveParameter(const QString &name)
{
    if (m_work->IndexOfParameter(name) < 0) return;
    setParameters([&](TGridppReport &r) { r.RemoveParameter(name); });
}

void TGRDesigner::choosePaper()
{
    TPageSetupDialog dlg(this);
    dlg.setPaper(m_work->DesignPaperWidth(), m_work->DesignPaperLength());
    dlg.setMargins(m_work->DesignLeftMargin(), m_work->DesignTopMargin(), m_work->DesignRightMargin(), m_work->DesignBottomMargin());
    // Cancelling leaves the template unchanged.
    if (ui::ExecModal(dlg) != QDialog::Accepted) return;
    setPage([&](TGridppReport &r) {
        r.SetDesignPaperWidth(dlg.paperWidth());
        r.SetDesignPaperLength(dlg.paperLength());
        r.SetDesignMargins(dlg.leftMargin(), dlg.topMargin(), dlg.rightMargin(), dlg.bottomMargin());
    });
}

void TGRDesigner::chooseBackground()
{
    const QByteArray bytes = PickPictureFile(this, QStringLiteral("选择背景图"));
    // An empty result, as from a cancelled pick, changes nothing.
    if (!bytes.isEmpty()) SetBackgroundImage(bytes);
}

// --- display ---------------------------------------------------------------------------------

void TGRDesigner::refreshAll()
{
    m_canvas->relayout();
    m_side->refreshProperties();
    m_side->refreshParameters();
    m_side->refreshSections();
    updateActions();
}

void TGRDesigner::updateActions()
{
    m_actUndo->setEnabled(CanUndo());
    m_actRedo->setEnabled(CanRedo());
    m_actDelete->setEnabled(m_selControl || m_selSection);
    // m_refreshing stops the toggled handler from taking this set as a user edit.
    m_refreshing = true;
    m_actPrintBack->setChecked(m_work->BackImagePrint());
    m_refreshing = false;
}

void TGRDesigner::SetShowGrid(bool on)
{
    m_canvas->showGrid = on;
    m_canvas->update();
}

void TGRDesigner::SetShowToolbar(bool on) { m_toolbar->setVisible(on); }
void TGRDesigner::SetShowSidePanel(bool on) { m_side->setVisible(on); }
void TGRDesigner::SetAllowSectionEdit(bool on) { m_side->setAllowSectionEdit(on); }

void TGRDesigner::SetZoom(double factor)
{
    // Zoom steps of 1.25 from 1.0 give 3.05 after five, 3.81 after six, and the seventh stops at
    // 4.0.
    m_canvas->zoom = std::clamp(factor, 0.25, 4.0);
    m_canvas->relayout();
}

double TGRDesigner::Zoom() const { return m_canvas->zoom; }

} // namespace report
