#pragma once
// "快递打印": previews or prints a run of waybills. In print mode the window stays out of sight,
// prints through the print dialog and closes; in preview mode it shows the viewer under its own
// toolbar. It tells its caller whether something was really printed: a print job the engine
// ended, or an exported PDF the user says was printed.

#include "expressprint/ExpressComposite.h"

#include <QDialog>
#include <QStringList>

#include <cstdint>

class QAction;
class QTimer;
class QToolBar;
namespace report { class TGRPrintViewer; }

class TFBaseForm_ExpressReport : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_ExpressReport(QWidget *parent = nullptr);
    ~TFBaseForm_ExpressReport() override;

    // Fields the opener sets.
    std::uint32_t FMainHandle = 0;
    int FPrintOrPreview = 2;        // 1 prints, 2 previews
    QString ReportName;             // the express company; names the template
    QStringList DataList;           // the print records
    bool isPrint = false;

    // What the window does when it is shown; public so that a test drives it like the screen.
    void FormShow();
    // Builds the composite report and starts the viewer; false when the build failed.
    bool Load();
    // Opens the company's template designer and builds the run again afterwards.
    void act_TemplateSetExecute();
    // Exports the run to a PDF file the user names; asks whether it counts as printed.
    void act_ExportPdfExecute();

    report::TGridppReport &GridppReportMain() { return m_composite.Main(); }
    report::TGRPrintViewer *GRPrintViewerMain = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *act_Print = nullptr, *act_ZoomIn = nullptr, *act_ZoomOut = nullptr, *act_ZoomToHeight = nullptr,
            *act_ZoomToWidth = nullptr, *act_TemplateSet = nullptr, *act_ExportPdf = nullptr, *act_Close = nullptr,
            *act_PageSet = nullptr;
    QTimer *Timer1 = nullptr;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    TExpressComposite m_composite;
    bool m_shown = false;
};

// Shows the window for a run (mode 1 prints, 2 previews) and answers whether it printed.
bool ShowExpressReport(std::uint32_t mainHandle, int printOrPreview, const QString &company, const QString &printData);
