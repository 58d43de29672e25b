#pragma once
// The waybill template designer of one express company: the engine's designer over the
// company's template, the paper size, a scanned blank form as background, and save. It edits a
// working copy under Express/temp and writes the template only on 保存, and only while every
// value the print run fills is still in it.

#include <QDialog>

#include <cstdint>
#include <memory>

class QLineEdit;
class QPushButton;
namespace report { class TGridppReport; class TGRDesigner; }

class TFBaseForm_Designer : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_Designer(QWidget *parent = nullptr);
    ~TFBaseForm_Designer() override;

    QString GRF;                    // the template name: the express company
    std::uint32_t FMainHandle = 0;
    QString GRFTemp;                // the working copy
    double DesignPaperLength = 0, DesignPaperWidth = 0;

    // What the window does when it is shown; public so that a test drives it like the screen.
    // False (the user told) when the template cannot be loaded.
    bool FormShow();
    // The validation of the paper boxes: an entry that is no size (blank, letters, 0 or less,
    // above 100) becomes 1, and the user is told what the box takes.
    void edt_LengthExit();
    void edt_WidthExit();
    void ApplyPaperSize(double length, double width);
    // 背景图: a picture file becomes the report's background.
    void RzButton1Click();
    // 保存: false when the template lost a value the print fills (the user told).
    bool btnSaveClick();
    // 不保存退出
    void btn_PreviewClick();
    // Edits (paper, background, the designer's) not yet saved; closing otherwise than with 保存
    // or 不保存退出 then asks whether to save them.
    bool modified() const { return m_modified; }

    report::TGridppReport &GridppReportMain() { return *m_report; }
    report::TGRDesigner *GRDesigner1 = nullptr;
    QLineEdit *edt_Width = nullptr, *edt_Length = nullptr;
    QPushButton *RzButton1 = nullptr, *btnSave = nullptr, *btn_Preview = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void showPaper();
    void saveWorkCopy();
    double paperEntry(QLineEdit *box, const QString &caption);

    std::unique_ptr<report::TGridppReport> m_report;
    bool m_shown = false;
    bool m_modified = false;   // edits since the last save
};

// Opens the designer modally for a company's template.
void ShowExpressDesigner(const QString &company, std::uint32_t mainHandle);
