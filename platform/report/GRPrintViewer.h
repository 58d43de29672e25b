#pragma once
// The print viewer: shows a report's pages, zooms, prints with the print dialog and runs the
// page setup. Windows put their own toolbar above it and may add the viewer's own controls to
// its toolbar by number.

#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;
class QToolBar;
class QToolButton;
class QSpinBox;
class QComboBox;

namespace report {

class TGridppReport;
class TReportDocument;
class TViewerPages;

// Viewer toolbar controls by number.
enum TViewerControl {
    vcPageNavigator = 1,   // first, previous, page number, next, last
    vcPrint = 2,
    vcPageSetup = 3,
    vcZoomIn = 4,
    vcZoomOut = 5,
    vcZoomToWidth = 6,
    vcZoomToHeight = 7,
    vcZoomBox = 19,        // zoom percentage list
    vcClose = 20,
};

class TGRPrintViewer : public QWidget {
    Q_OBJECT
public:
    explicit TGRPrintViewer(QWidget *parent = nullptr);
    ~TGRPrintViewer() override;

    void SetReport(TGridppReport *report);
    TGridppReport *Report() const { return m_report; }

    // Start renders the report (its initialise event runs) and shows the pages; Stop empties
    // the view; Refresh renders again and keeps the page in view.
    void Start();
    void Stop();
    void Refresh();
    bool Running() const { return m_doc != nullptr; }

    // Prints the report; with the print dialog when asked. False when cancelled or failed.
    bool Print(bool showPrintDialog = true);
    // The report's page setup; refreshes and answers true when something changed.
    bool PageSetup();

    void ZoomIn();
    void ZoomOut();
    void ZoomToWidth();
    void ZoomToHeight();
    void SetZoom(double factor);     // 1.0 = actual size
    double Zoom() const { return m_zoom; }

    // Adds one of the numbered controls to the viewer's toolbar (each at most once).
    void AddToolbarControl(int control);
    // Brings the toolbar's page number and zoom display up to date.
    void UpdateToolbar();
    void SetToolbarVisible(bool on);
    void SetStatusBarVisible(bool on);
    QToolBar *Toolbar() const { return m_toolbar; }

    int PageCount() const;
    int CurrentPage() const;         // 1-based page at the top of the view, 0 when empty
    void GotoPage(int page);

signals:
    // The toolbar's close button; the window decides what closing means.
    void closeButtonClicked();
    void printed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDocument(std::shared_ptr<TReportDocument> doc);
    void updateStatus();

    TGridppReport *m_report = nullptr;
    std::shared_ptr<TReportDocument> m_doc;
    double m_zoom = 1.0;
    QToolBar *m_toolbar = nullptr;
    QScrollArea *m_scroll = nullptr;
    TViewerPages *m_pages = nullptr;
    QLabel *m_status = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QList<int> m_added;
};

} // namespace report
