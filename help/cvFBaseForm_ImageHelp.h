#pragma once
// The picture help window "图解帮助": up to four help pictures on tabs, and a fixed tab with the
// picture that explains the custom field settings. The pictures are PNG files of the home
// folder's Help folder; a missing file leaves its tab empty.

#include <QDialog>
#include <QString>

class QLabel;
class QScrollArea;
class QTabWidget;

class TFBaseForm_ImageHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFBaseForm_ImageHelp(QWidget *parent = nullptr);

    // Set by the opener before the window is shown.
    int FTypeID = 0;   // kept for the opener; the window does not use it
    QString PngFile1, PngFile2, PngFile3, PngFile4;
    QString PngCaption1, PngCaption2, PngCaption3, PngCaption4;

    QTabWidget *pageControl() const { return m_pages; }
    // The picture of tab n (1 to 4), or of the custom field tab for 0; null when none was loaded.
    bool hasPicture(int tab) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();
    QTabWidget *m_pages = nullptr;
    QWidget *m_sheets[4] = {};
    QLabel *m_images[4] = {};
    QWidget *sheetFieldSet = nullptr;
    QLabel *ImageFieldSet = nullptr;
    bool m_shown = false;
};

// Makes the window, hands it the pictures and captions, shows it modally and frees it.
void ShowImageHelp(int typeId, const QString &file1, const QString &file2, const QString &file3, const QString &file4,
                   const QString &caption1, const QString &caption2, const QString &caption3, const QString &caption4);
// The workbench's picture help: the Taobao express order workflow.
void ShowTaobaoOrderImageHelp();
