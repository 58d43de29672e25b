#pragma once
// The bill template designer "模板设计": edits the template the print window is using. Before a
// template is overwritten for the first time, the file as it was goes to the BillBak folder of
// the reports folder; that copy is what the print window offers to restore when a template no
// longer loads, so later saves never touch it.

#include "platform/report/GridppReport.h"

#include <QDialog>

class QAction;
class QLabel;
class QToolBar;

namespace report { class TGRDesigner; }

class TFBaseForm_BillReport_Designer : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_BillReport_Designer(QWidget *owner = nullptr);
    ~TFBaseForm_BillReport_Designer() override;

    // Set by the opener.
    QString FTemplaceDirFileName;   // full path of the template
    QString FTemplaceFileName;      // its file name
    int FMainHandle = 0;
    QString FTempDir;               // backup folder under the reports folder; "BillBak" when empty

    report::TGridppReport GridppReportMain;
    report::TGRDesigner *GRDesigner1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *act_Post = nullptr, *act_Close = nullptr;
    QLabel *lbl_hint = nullptr;

    // Runs once when the window is first shown; tests call it directly.
    void FormShow();
    // "保存": backs the template up once, then saves the edits and closes with OK.
    void act_PostExecute();
    // "退出": closes with Cancel; nothing is written.
    void act_CloseExecute();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
};
