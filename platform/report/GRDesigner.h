#pragma once
// The designer: edits a copy of a bound report. Controls are selected, moved and resized with
// the mouse or the keyboard, added from the toolbar and deleted; their properties, the
// parameters, the sections, the paper size and the background image are edited in the side
// panel and the toolbar. Post copies the edits into the bound report; Reload shows the bound
// report again. Every edit can be undone and redone.

#include "platform/report/ReportModel.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableWidget;
class QToolBar;

namespace report {

class TGridppReport;
class TDesignerCanvas;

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
    bool Modified() const { return m_modified; }

    // The copy being edited.
    TGridppReport *WorkReport() const { return m_work.get(); }

    // --- editing, as the mouse, keyboard and toolbar do it ---------------------------------
    TReportControl *AddControl(ControlKind kind);           // into the selected section
    void DeleteSelected();                                  // control, else section
    void Select(TReportControl *control);
    void SelectSection(TReportSection *section);
    TReportControl *SelectedControl() const;
    TReportSection *SelectedSection() const;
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
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }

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
    struct Selection {
        int section = -1;
        int control = -1;
    };

    void buildToolbar();
    void buildSidePanel();
    void beginEdit(const QString &tag = QString());   // undo snapshot (same tag coalesces)
    void endEdit();
    void restore(const QByteArray &text);
    Selection selectionIndex() const;
    void applySelection(const Selection &s);
    void refreshAll();
    void refreshProperties();
    void refreshParameters();
    void refreshSections();
    void updateActions();
    void choosePaper();
    void chooseBackground();
    void chooseColor();
    void choosePicture();
    void propertyEdited(const QString &tag, const std::function<void(TReportControl &)> &edit);
    void sectionEdited(const QString &tag, const std::function<void(TReportSection &)> &edit);
    void gridColumnsEdited();

    TGridppReport *m_report = nullptr;
    std::unique_ptr<TGridppReport> m_work;
    TReportControl *m_selControl = nullptr;
    TReportSection *m_selSection = nullptr;
    std::vector<QByteArray> m_undo, m_redo;
    QString m_lastTag;
    bool m_modified = false;
    bool m_snap = true;
    bool m_refreshing = false;

    QToolBar *m_toolbar = nullptr;
    QAction *m_actUndo = nullptr, *m_actRedo = nullptr, *m_actDelete = nullptr, *m_actPrintBack = nullptr;
    QList<QAction *> m_sectionActions;
    QScrollArea *m_scroll = nullptr;
    TDesignerCanvas *m_canvas = nullptr;
    QTabWidget *m_side = nullptr;

    // property editors
    QWidget *m_propPage = nullptr;
    QFormLayout *m_form = nullptr;
    QLineEdit *m_edName = nullptr, *m_edText = nullptr, *m_edFormat = nullptr, *m_edSubFile = nullptr;
    QDoubleSpinBox *m_edLeft = nullptr, *m_edTop = nullptr, *m_edWidth = nullptr, *m_edHeight = nullptr;
    QComboBox *m_edSource = nullptr, *m_edBinding = nullptr, *m_edAlign = nullptr, *m_edVAlign = nullptr,
              *m_edBarcode = nullptr;
    QFontComboBox *m_edFont = nullptr;
    QDoubleSpinBox *m_edFontSize = nullptr, *m_edBorderWidth = nullptr;
    QCheckBox *m_edBold = nullptr, *m_edItalic = nullptr, *m_edWrap = nullptr, *m_edShowText = nullptr;
    QCheckBox *m_edBorder[4] = {};
    QPushButton *m_edColor = nullptr, *m_edPicture = nullptr;
    QTableWidget *m_edColumns = nullptr;
    QWidget *m_columnsBox = nullptr;
    QLineEdit *m_secName = nullptr;
    QDoubleSpinBox *m_secHeight = nullptr;
    QCheckBox *m_secVisible = nullptr, *m_secGrow = nullptr, *m_secNewPage = nullptr;
    QCheckBox *m_edDockFill = nullptr, *m_edSubGrow = nullptr;
    QListWidget *m_params = nullptr;
    QListWidget *m_sections = nullptr;
    QWidget *m_sectionPage = nullptr;
};

} // namespace report
