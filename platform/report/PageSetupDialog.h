#pragma once
// The page setup window of a report: paper size and margins in centimetres. It works without
// any printer installed. Field object names: cb_Paper, edt_PaperWidth, edt_PaperLength,
// edt_LeftMargin, edt_TopMargin, edt_RightMargin, edt_BottomMargin.

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

namespace report {

class TPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPageSetupDialog(QWidget *parent = nullptr);

    void setPaper(double width, double length);
    void setMargins(double left, double top, double right, double bottom);
    double paperWidth() const;
    double paperLength() const;
    double leftMargin() const;
    double topMargin() const;
    double rightMargin() const;
    double bottomMargin() const;

private:
    void presetChosen(int index);
    void matchPreset();

    QComboBox *m_paper;
    QDoubleSpinBox *m_width, *m_length, *m_left, *m_top, *m_right, *m_bottom;
};

} // namespace report
