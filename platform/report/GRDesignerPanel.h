#pragma once
// The designer's side panel: the properties of the selected control or section (属性), the
// parameters (参数) and the sections (节). Its editors hand every change to the designer as an
// edit and show the template again when the designer asks.

#include <QByteArray>
#include <QTabWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace report {

class TGRDesigner;

// Asks for a picture file through the dialogs service; empty when none was chosen or readable.
QByteArray PickPictureFile(QWidget *parent, const QString &title);

class TDesignerPanel : public QTabWidget {
public:
    TDesignerPanel(TGRDesigner *designer, QWidget *parent);
    // Makes the pages and their editors.
    void build();

    void refreshProperties();
    void refreshParameters();
    void refreshSections();
    // Whether the editors are being filled from the template (their signals are no edits then).
    bool refreshing() const { return m_refreshing; }
    void setAllowSectionEdit(bool on);

private:
    void buildPropertyPage();
    void buildParameterPage();
    void buildSectionPage();
    void chooseColor();
    void choosePicture();
    void gridColumnsEdited();

    TGRDesigner *m_d;
    bool m_refreshing = false;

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
