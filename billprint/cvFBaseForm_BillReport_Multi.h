#pragma once
// The bill print window: previews or prints sale-out bills (and sale returns) through the
// report engine, one bill or several bills in one print job. The template follows the bill
// kind and the paper size picked on the workbench; the shop's name and address go in as
// parameters, every page carries the brand mark in its footer, and a template that no longer
// loads can be restored from the copy the template designer kept in BillBak.

#include "billprint/BillReportData.h"
#include "platform/db/UniQuery.h"
#include "platform/report/GridppReport.h"

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class QToolBar;
class QWidget;

namespace report { class TGRPrintViewer; }

class TFBaseForm_BillReport_Mulit : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_BillReport_Mulit(QWidget *owner = nullptr);
    ~TFBaseForm_BillReport_Mulit() override;

    // Set by the opener.
    int FMainHandle = 0;
    int FBillTypeID = BillType_SaleOut;
    int FBillID = 0;
    int FPrintOrPreview = 2;     // 1 print, 2 preview
    bool FBillList = false;
    QString FSQL;
    int FPrintStyle = 1;
    bool FMultiPrint = false;
    QStringList FMultiBillID;   // the bills (or the embedded database's orders), one id each

    // The template in use.
    QString FTemplaceDirFileName, FTemplaceFileName;
    QString CompanyName, CompanyTel, CompanyAddr;

    report::TGridppReport GridppReportMain, GridppReportMutil;
    db::TUniQuery qryReportMain, qryReport_Mutil;
    report::TGRPrintViewer *GRPrintViewerMain = nullptr;
    QTimer *Timer1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *act_Print = nullptr, *act_PageSet = nullptr, *act_ZoomIn = nullptr, *act_ZoomOut = nullptr,
            *act_ZoomToHeight = nullptr, *act_ZoomToWidth = nullptr, *act_TemplateSet = nullptr, *act_ExportPdf = nullptr,
            *act_Close = nullptr;
    QWidget *pnl_Company = nullptr;
    QLabel *lbl_CompanyHint = nullptr;
    QPushButton *cxButton1 = nullptr, *cxButton2 = nullptr;

    // Runs once when the window is first shown; tests call it directly.
    void FormShow();
    // Loads template, shop data and bill data and starts the viewer; false (already said) on failure.
    bool Load();
    void MultiPrint();
    void GridppReportMutilInitialize();
    void cxButton1Click();
    void cxButton2Click();
    void act_TemplateSetExecute();
    // 导出PDF: the bill shown into a PDF file the user names (in the documents folder by default).
    void act_ExportPdfExecute();
    // Print mode writes this PDF file instead of going to a printer (scripts and tests).
    void SetPrintToFile(const QString &pdfPath);

protected:
    void showEvent(QShowEvent *e) override;

private:
    enum class TemplateLoad { Loaded, Missing, Broken };
    TemplateLoad LoadTemplate();
    bool LoadOrRestoreTemplate();
    void ReadCompany();
    void FillCompany(report::TGridppReport &r);
    bool OpenData();
    bool m_shown = false;
};

// Makes the window, hands it the arguments, shows it modally (or, to print, only runs it) and
// frees it.
void ShowBillReport(int mainHandle, int billType, int billId, int printOrPreview, bool listMode, const QString &sql,
                    int printStyle, bool multiPrint, const QStringList &multiIds);

// The workbench's bill printing (mode 1 print, 2 preview) for the selected rows of its grid.
void PrintSaleOutBills(int mode, const QList<TSaleOutPrintRow> &rows, const QString &focusedBuyer, int focusedOrderId,
                       int mainHandle, int printStyle);

// The brand mark every printed bill carries at the right of its page footer; added once.
void AddBrandFooter(report::TGridppReport &r);
