#pragma once
// The designer's edits as undo commands. Each command names what it touches by position (the
// section's index, the control's index inside it), never by pointer: undoing a deletion brings
// back a copy, so pointers taken before do not survive. A command's redo makes the template
// exactly what it was after the edit, its undo exactly what it was before.

#include "platform/report/ReportModel.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QUndoCommand>

#include <memory>
#include <vector>

namespace report {

class TGridppReport;

namespace design {

// Ids of the commands that merge with the one before them.
enum CommandId { kGeometryId = 1, kControlEditId, kSectionEditId };

// Paper, margins and background of a template.
struct TPageSettings {
    double width = 0, length = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    QByteArray backImage;
    bool backImagePrint = false;

    static TPageSettings of(const TGridppReport &r);
    void applyTo(TGridppReport &r) const;
};

// A section's own settings (its controls apart).
struct TSectionSettings {
    QString name;
    double height = 0;
    bool visible = true, canGrow = true, canShrink = false, newPageBefore = false;

    static TSectionSettings of(const TReportSection &s);
    void applyTo(TReportSection &s) const;
};

// Puts a control (owned elsewhere) at a position of a section, keeping the others' order.
TReportControl *InsertControlAt(TReportSection &section, int index, std::unique_ptr<TReportControl> control);
// Puts a copy of a section (with copies of its controls) at a position of the report.
TReportSection *InsertSectionAt(TGridppReport &r, int index, const TReportSection &prototype);
// Makes the report's parameter list exactly this one (names that repeat included).
void AssignParameters(TGridppReport &r, const std::vector<TReportParameter> &params);
std::vector<TReportParameter> ParametersOf(TGridppReport &r);

// Edits may merge only within one run of edits: selecting something else, undo and redo start
// a new run.
class TDesignCommand : public QUndoCommand {
public:
    TDesignCommand(TGridppReport *report, int run, const QString &text, QUndoCommand *parent = nullptr)
        : QUndoCommand(text, parent), m_report(report), m_run(run)
    {
    }

protected:
    TReportSection *section(int index) const;
    TReportControl *control(int section, int index) const;

    TGridppReport *m_report;
    int m_run;
};

// A new control at a position of a section.
class TInsertControlCommand : public TDesignCommand {
public:
    TInsertControlCommand(TGridppReport *report, int section, int index, std::unique_ptr<TReportControl> control,
                          QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;

private:
    int m_section, m_index;
    std::unique_ptr<TReportControl> m_control;
};

// A control deleted; undo puts the control back where it was.
class TRemoveControlCommand : public TDesignCommand {
public:
    TRemoveControlCommand(TGridppReport *report, int section, int index, QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;

private:
    int m_section, m_index;
    std::unique_ptr<TReportControl> m_control;
};

// Position and size of a control. Arrow-key moves of one control in a row merge into one step;
// a drag of the mouse is one step of its own.
class TGeometryCommand : public TDesignCommand {
public:
    TGeometryCommand(TGridppReport *report, int run, int section, int index, const QRectF &before, const QRectF &after,
                     bool mergeable);
    void redo() override;
    void undo() override;
    int id() const override { return m_mergeable ? kGeometryId : -1; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void apply(const QRectF &r);
    int m_section, m_index;
    QRectF m_before, m_after;
    bool m_mergeable;
};

// Any property of a control: its whole value before and after. Edits with the same non-empty
// tag in a row (typing into one box) merge into one step.
class TControlEditCommand : public TDesignCommand {
public:
    TControlEditCommand(TGridppReport *report, int run, int section, int index, const TReportControl &before,
                        const TReportControl &after, const QString &tag);
    void redo() override;
    void undo() override;
    int id() const override { return m_tag.isEmpty() ? -1 : kControlEditId; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    int m_section, m_index;
    TReportControl m_before, m_after;
    QString m_tag;
};

// A section's settings; tagged edits in a row merge like those of a control.
class TSectionEditCommand : public TDesignCommand {
public:
    TSectionEditCommand(TGridppReport *report, int run, int section, const TSectionSettings &before,
                        const TSectionSettings &after, const QString &tag, QUndoCommand *parent = nullptr);
    void redo() override;
    void undo() override;
    int id() const override { return m_tag.isEmpty() ? -1 : kSectionEditId; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    int m_section;
    TSectionSettings m_before, m_after;
    QString m_tag;
};

// A new section at a position.
class TInsertSectionCommand : public TDesignCommand {
public:
    TInsertSectionCommand(TGridppReport *report, int index, std::unique_ptr<TReportSection> section);
    void redo() override;
    void undo() override;

private:
    int m_index;
    std::unique_ptr<TReportSection> m_section;
};

// A section deleted with its controls; undo puts it back where it was.
class TRemoveSectionCommand : public TDesignCommand {
public:
    TRemoveSectionCommand(TGridppReport *report, int index);
    void redo() override;
    void undo() override;

private:
    int m_index;
    std::unique_ptr<TReportSection> m_section;
};

// A section moved to another position.
class TMoveSectionCommand : public TDesignCommand {
public:
    TMoveSectionCommand(TGridppReport *report, int from, int to);
    void redo() override;
    void undo() override;

private:
    int m_from, m_to;
};

// Paper, margins, background picture and whether it prints.
class TPageCommand : public TDesignCommand {
public:
    TPageCommand(TGridppReport *report, const TPageSettings &before, const TPageSettings &after);
    void redo() override;
    void undo() override;

private:
    TPageSettings m_before, m_after;
};

// The parameter list (added, renamed or removed parameters).
class TParametersCommand : public TDesignCommand {
public:
    TParametersCommand(TGridppReport *report, std::vector<TReportParameter> before, std::vector<TReportParameter> after);
    void redo() override;
    void undo() override;

private:
    std::vector<TReportParameter> m_before, m_after;
};

} // namespace design
} // namespace report
