/*
 * Builds a page setup dialog whose paper combo and width and length spin boxes stay in step.
 * Choosing a preset writes its size into the spin boxes, and any change of width or length selects
 * the preset that matches, or else the final custom entry. All sizes and margins are in
 * centimetres. Callers fill the fields with setPaper and setMargins before showing the dialog and
 * read the getters after it closes. The getters return whatever the spin boxes hold, which is
 * clamped to their ranges.
 */
#include "platform/report/PageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace report {

namespace {

// A paper size in centimetres. The entries of kPresets take combo indexes from 0 upward in the
// order listed, and presetChosen and matchPreset both rely on that order.
struct Preset {
    const char *name;
    double width, length;
};

// Papers the shop's printers usually take; the three bill sizes and the common waybill form.
const Preset kPresets[] = {
    {"A4 (21.0 × 29.7)", 21.0, 29.7},
    {"A5 (14.8 × 21.0)", 14.8, 21.0},
    {"240 × 139 mm", 24.0, 13.9},
    {"240 × 93 mm", 24.0, 9.3},
    {"230 × 127 mm", 23.0, 12.7},
};

// Makes a centimetre spin box with two decimals and 0.1 steps. The object name lets a caller find
// the field by name, and values set later are clamped to 0..max.
QDoubleSpinBox *cmBox(QWidget *parent, const char *name, double max)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setDecimals(2);
    b->setRange(0, max);
    b->setSingleStep(0.1);
    b->setSuffix(QStringLiteral(" cm"));
    return b;
}

} // namespace

TPageSetupDialog::TPageSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("页面设置"));
    auto *lay = new QVBoxLayout(this);

    auto *paperBox = new QGroupBox(QStringLiteral("纸张"), this);
    auto *pf = new QFormLayout(paperBox);
    m_paper = new QComboBox(paperBox);
    m_paper->setObjectName(QStringLiteral("cb_Paper"));
    for (const Preset &p : kPresets) m_paper->addItem(QString::fromUtf8(p.name));
    // The custom entry goes last, so its index equals the number of presets. matchPreset selects
    // it as count() - 1, and presetChosen ignores it.
    m_paper->addItem(QStringLiteral("自定义"));
    m_width = cmBox(paperBox, "edt_PaperWidth", 100);
    m_length = cmBox(paperBox, "edt_PaperLength", 100);
    // Paper sides run from 1 to 100 cm, while the margins keep the lower bound of 0 and stop at 20
    // cm.
    m_width->setMinimum(1);
    m_length->setMinimum(1);
    pf->addRow(QStringLiteral("规格："), m_paper);
    pf->addRow(QStringLiteral("宽度："), m_width);
    pf->addRow(QStringLiteral("高度："), m_length);
    lay->addWidget(paperBox);

    auto *marginBox = new QGroupBox(QStringLiteral("页边距"), this);
    auto *mg = new QGridLayout(marginBox);
    m_left = cmBox(marginBox, "edt_LeftMargin", 20);
    m_top = cmBox(marginBox, "edt_TopMargin", 20);
    m_right = cmBox(marginBox, "edt_RightMargin", 20);
    m_bottom = cmBox(marginBox, "edt_BottomMargin", 20);
    mg->addWidget(new QLabel(QStringLiteral("左："), marginBox), 0, 0);
    mg->addWidget(m_left, 0, 1);
    mg->addWidget(new QLabel(QStringLiteral("右："), marginBox), 0, 2);
    mg->addWidget(m_right, 0, 3);
    mg->addWidget(new QLabel(QStringLiteral("上："), marginBox), 1, 0);
    mg->addWidget(m_top, 1, 1);
    mg->addWidget(new QLabel(QStringLiteral("下："), marginBox), 1, 2);
    mg->addWidget(m_bottom, 1, 3);
    lay->addWidget(marginBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);

    // activated fires only on a user's choice, so when matchPreset sets the index from code it
    // does not feed back into presetChosen.
    connect(m_paper, &QComboBox::activated, this, &TPageSetupDialog::presetChosen);
    connect(m_width, &QDoubleSpinBox::valueChanged, this, &TPageSetupDialog::matchPreset);
    connect(m_length, &QDoubleSpinBox::valueChanged, this, &TPageSetupDialog::matchPreset);
}

void TPageSetupDialog::presetChosen(int index)
{
    // The custom entry, or no selection (-1), leaves the sizes as they are.
    if (index < 0 || index >= int(std::size(kPresets))) return;
    // Each setValue emits valueChanged, so matchPreset runs after the width and again after the
    // length. For example, going from A4 to 240 × 139 mm first shows custom (24 × 29.7 matches
    // nothing) and then index 2.
    m_width->setValue(kPresets[index].width);
    m_length->setValue(kPresets[index].length);
}

void TPageSetupDialog::matchPreset()
{
    // Keeps the combo's signals silent while its index is set from code.
    const QSignalBlocker block(m_paper);
    for (int i = 0; i < int(std::size(kPresets)); ++i)
        if (std::abs(kPresets[i].width - m_width->value()) < 0.005 && std::abs(kPresets[i].length - m_length->value()) < 0.005) {
            m_paper->setCurrentIndex(i);
            return;
        }
    m_paper->setCurrentIndex(m_paper->count() - 1);
}

void TPageSetupDialog::setPaper(double width, double length)
{
    m_width->setValue(width);
    m_length->setValue(length);
    // This explicit call updates the combo even when neither value changes, because then no
    // valueChanged is emitted.
    matchPreset();
}

// Each margin is stored as given, clamped to 0..20 cm, and is not checked against the paper size.
void TPageSetupDialog::setMargins(double left, double top, double right, double bottom)
{
    m_left->setValue(left);
    m_top->setValue(top);
    m_right->setValue(right);
    m_bottom->setValue(bottom);
}

double TPageSetupDialog::paperWidth() const { return m_width->value(); }
double TPageSetupDialog::paperLength() const { return m_length->value(); }
double TPageSetupDialog::leftMargin() const { return m_left->value(); }
double TPageSetupDialog::topMargin() const { return m_top->value(); }
double TPageSetupDialog::rightMargin() const { return m_right->value(); }
double TPageSetupDialog::bottomMargin() const { return m_bottom->value(); }

} // namespace report
