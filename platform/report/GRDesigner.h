#pragma once
// The designer: edits a copy of a bound report. Controls are selected, moved and resized with
// the mouse or the keyboard on the canvas (GRDesignerCanvas), added from the toolbar and
// deleted; their properties, the parameters and the sections are edited in the side panel
// (GRDesignerPanel), the paper size and the background image in the toolbar. Post copies the
// edits into the bound report; Reload shows the bound report again. Every edit is a command on
// an undo stack (GRDesignerCommands): it can be undone and redone, and the template is
// modified while the stack is away from the state last posted or loaded.

#include "platform/report/ReportModel.h"

#include <QByteArray>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QScrollArea;
class QToolBar;
class QUndoCommand;
class QUndoStack;

namespace report {

class TGridppReport;
class TDesignerCanvas;
class TDesignerPanel;

class TGRDesigner : public QWidget {
    Q_OBJECT
public:
    explicit TGRDesigner(QWidget *parent = nullptr);
    ~TGRDesigner() override;

    // Binds the report object and shows it.
    void SetReport(TGridppReport *report);
    TGridppReport *Report() const { return m_report; }
    // Commits the edits into the bound report.
    void Post();
    // Shows the bound report again; edits not posted are dropped.
    void Reload();
    // Whether there are edits not yet posted.
    bool Modified() const;

    // The copy being edited.
    TGridppReport *WorkReport() const { return m_work.get(); }

    // --- editing, as the mouse, keyboard and toolbar do it ---------------------------------
    TReportControl *AddControl(ControlKind kind);           // into the selected section
    void DeleteSelected();                                  // control, else section
    void Select(TReportControl *control);
    void SelectSection(TReportSection *section);
    TReportControl *SelectedControl() const;
    TReportSection *SelectedSection() const;
    // As the arrow keys move: moves of one control in a row are one undo step.
    void MoveSelected(double dxCm, double dyCm);
    void ResizeSelected(double widthCm, double heightCm);
    // Any change of the selected control; one undo step per call.
    void EditSelected(const std::function<void(TReportControl &)> &edit);
    void SetPaperSize(double widthCm, double lengthCm);
    bool SetBackgroundImage(const QByteArray &bytes);
    TReportSection *AddSection(SectionKind kind);
    bool AddParameter(const QString &name);
    bool RenameParameter(const QString &from, const QString &to);
    void RemoveParameter(const QString &name);

    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;

    // --- behaviour switches ----------------------------------------------------------------
    void SetShowGrid(bool on);
    void SetSnapToGrid(bool on) { m_snap = on; }
    bool SnapToGrid() const { return m_snap; }
    void SetShowToolbar(bool on);
    void SetShowSidePanel(bool on);
    void SetAllowSectionEdit(bool on);      // sections tab and section toolbar actions
    void SetZoom(double factor);
    double Zoom() const;

signals:
    void changed();
    void selectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TDesignerCanvas;
    friend class TDesignerPanel;
    struct Selection {
        int section = -1;
        int control = -1;
    };

    void buildToolbar();
    // Runs the command (pushed on the stack), then shows the template again.
    void push(QUndoCommand *command);
    void edited();
    void newRun();
    int sectionIndex(const TReportSection *s) const;
    Selection selectionIndex() const;
    void applySelection(const Selection &s);
    void refreshAll();
    void updateActions();
    void choosePaper();
    void chooseBackground();
    void setPage(const std::function<void(TGridppReport &)> &edit);
    void setParameters(const std::function<void(TGridppReport &)> &edit);
    // From the side panel and the canvas.
    void propertyEdited(const QString &tag, const std::function<void(TReportControl &)> &edit);
    void sectionEdited(const QString &tag, const std::function<void(TReportSection &)> &edit);
    void moveSection(int from, int to);
    void deleteSelectedSection();
    void controlDragged(const QRectF &before);
    void sectionDragged(double heightBefore);

    TGridppReport *m_report = nullptr;
    std::unique_ptr<TGridppReport> m_work;
    TReportControl *m_selControl = nullptr;
    TReportSection *m_selSection = nullptr;
    QUndoStack *m_stack = nullptr;
    int m_run = 0;   // edits of one run may merge into one undo step
    bool m_snap = true;
    bool m_refreshing = false;

    QToolBar *m_toolbar = nullptr;
    QAction *m_actUndo = nullptr, *m_actRedo = nullptr, *m_actDelete = nullptr, *m_actPrintBack = nullptr;
    QScrollArea *m_scroll = nullptr;
    TDesignerCanvas *m_canvas = nullptr;
    TDesignerPanel *m_side = nullptr;
};

} // namespace report
