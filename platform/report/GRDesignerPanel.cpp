/*
 * Builds and drives the designer's side panel, a tab widget with a property page, a parameter page
 * and a section page. build() must run once after construction, since the constructor only stores
 * the designer. Each editor widget, when the user changes it, hands the designer a lambda that
 * changes a single field of the selected control or section, together with a tag string that is
 * sometimes empty. The refresh methods copy the designer's current selection and lists back into
 * the widgets. While they do so they set m_refreshing, and the slots that check that flag ignore
 * the signals this programmatic filling emits.
 */
#include "platform/report/GRDesignerPanel.h"

#include "platform/report/GRDesigner.h"
#include "platform/report/GRDesignerCanvas.h"
#include "platform/report/GridppReport.h"
#include "platform/report/ReportDocument.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace report {

namespace {

// Makes a spin box for centimetre-style values, with a default range of -100 to 100, two decimals
// and a step of 0.05. Keyboard tracking is off, so valueChanged fires only when typing is
// committed (Enter or focus loss) or an arrow step is taken, not on each keystroke. That turns
// typing "12.5" into one change instead of three.
QDoubleSpinBox *cmBox(QWidget *parent, const char *name, double min = -100, double max = 100)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(min, max);
    b->setDecimals(2);
    b->setSingleStep(0.05);
    b->setKeyboardTracking(false);
    return b;
}

} // namespace

// Asks for a picture file through the dialogs service; empty when none was chosen or readable.
QByteArray PickPictureFile(QWidget *parent, const QString &title)
{
    // Returns an empty array in four cases: the dialog is cancelled, reading the file fails, the
    // file is empty, or its bytes do not decode as an image. Only the last three show an error, so
    // cancelling stays silent. Callers treat an empty result as "no change".
    QFileDialog dlg(parent, title);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (ui::ExecModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    const QString path = dlg.selectedFiles().first();
    QByteArray bytes;
    QString why;
    // ReadRegularFile caps the read at kMaxPictureBytes. Decoding with QImage::fromData rejects
    // files that have a picture extension but are not images.
    if (!ReadRegularFile(path, kMaxPictureBytes, &bytes, &why) || bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        ui::ShowError(QStringLiteral("无法读取图片：%1").arg(path));
        return {};
    }
    return bytes;
}

TDesignerPanel::TDesignerPanel(TGRDesigner *designer, QWidget *parent) : QTabWidget(parent), m_d(designer) {}

// The pages are added as tabs in this order: properties, parameters, sections. setAllowSectionEdit
// looks the section tab up with indexOf instead of assuming its position.
void TDesignerPanel::build()
{
    buildPropertyPage();
    buildParameterPage();
    buildSectionPage();
}

// Properties of the selected control or section.
void TDesignerPanel::buildPropertyPage()
{
    m_propPage = new QWidget(this);
    auto *outer = new QVBoxLayout(m_propPage);
    m_form = new QFormLayout();
    outer->addLayout(m_form);
    // Every line edit made here gets an object name, so the property page's children can be found
    // by name.
    auto line = [this](const char *name) {
        auto *e = new QLineEdit(m_propPage);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_edName = line("edt_Name");
    m_edText = line("edt_Text");
    m_edFormat = line("edt_Format");
    m_edSubFile = line("edt_ReportFile");
    m_edLeft = cmBox(m_propPage, "edt_Left");
    m_edTop = cmBox(m_propPage, "edt_Top");
    // Width and height take a minimum of 0, while left and top keep the default lower bound of
    // -100.
    m_edWidth = cmBox(m_propPage, "edt_Width", 0, 100);
    m_edHeight = cmBox(m_propPage, "edt_Height", 0, 100);
    m_edSource = new QComboBox(m_propPage);
    m_edSource->setObjectName(QStringLiteral("cb_Source"));
    m_edSource->addItems({QStringLiteral("无"), QStringLiteral("参数"), QStringLiteral("字段")});
    m_edBinding = new QComboBox(m_propPage);
    m_edBinding->setObjectName(QStringLiteral("cb_Binding"));
    m_edBinding->setEditable(true);
    m_edFont = new QFontComboBox(m_propPage);
    m_edFont->setObjectName(QStringLiteral("cb_Font"));
    m_edFontSize = cmBox(m_propPage, "edt_FontSize", 4, 96);
    m_edFontSize->setSingleStep(0.5);
    m_edFontSize->setDecimals(1);
    m_edBold = new QCheckBox(QStringLiteral("粗体"), m_propPage);
    m_edBold->setObjectName(QStringLiteral("chk_Bold"));
    m_edItalic = new QCheckBox(QStringLiteral("斜体"), m_propPage);
    m_edItalic->setObjectName(QStringLiteral("chk_Italic"));
    m_edWrap = new QCheckBox(QStringLiteral("自动换行"), m_propPage);
    m_edWrap->setObjectName(QStringLiteral("chk_WordWrap"));
    m_edPicture = new QPushButton(QStringLiteral("选择图片…"), m_propPage);
    m_edPicture->setObjectName(QStringLiteral("btn_Picture"));
    m_edColor = new QPushButton(QStringLiteral("颜色…"), m_propPage);
    m_edColor->setObjectName(QStringLiteral("btn_Color"));
    m_edAlign = new QComboBox(m_propPage);
    m_edAlign->setObjectName(QStringLiteral("cb_Align"));
    m_edAlign->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    m_edVAlign = new QComboBox(m_propPage);
    m_edVAlign->setObjectName(QStringLiteral("cb_VAlign"));
    m_edVAlign->addItems({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")});
    auto *borders = new QWidget(m_propPage);
    auto *bl = new QHBoxLayout(borders);
    bl->setContentsMargins(0, 0, 0, 0);
    // Index i of this array maps to the same border bit in the toggled handler below: 0 left, 1
    // top, 2 right, 3 bottom. The checkboxes and that mapping must keep the same order.
    const char *sideNames[4] = {"左", "上", "右", "下"};
    for (int i = 0; i < 4; ++i) {
        m_edBorder[i] = new QCheckBox(QString::fromUtf8(sideNames[i]), borders);
        m_edBorder[i]->setObjectName(QStringLiteral("chk_Border%1").arg(i));
        bl->addWidget(m_edBorder[i]);
    }
    m_edBorderWidth = cmBox(m_propPage, "edt_BorderWidth", 0, 1);
    m_edBorderWidth->setDecimals(3);
    m_edBorderWidth->setSingleStep(0.01);
    m_edBarcode = new QComboBox(m_propPage);
    m_edBarcode->setObjectName(QStringLiteral("cb_BarcodeType"));
    m_edBarcode->addItems({QStringLiteral("Code 128"), QStringLiteral("QR 码")});
    m_edShowText = new QCheckBox(QStringLiteral("显示文字"), m_propPage);
    m_edShowText->setObjectName(QStringLiteral("chk_ShowText"));
    auto *style = new QWidget(m_propPage);
    auto *sl = new QHBoxLayout(style);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(m_edBold);
    sl->addWidget(m_edItalic);
    sl->addWidget(m_edWrap);

    m_form->addRow(QStringLiteral("名称"), m_edName);
    m_form->addRow(QStringLiteral("左"), m_edLeft);
    m_form->addRow(QStringLiteral("上"), m_edTop);
    m_form->addRow(QStringLiteral("宽"), m_edWidth);
    m_form->addRow(QStringLiteral("高"), m_edHeight);
    m_form->addRow(QStringLiteral("文本"), m_edText);
    m_form->addRow(QStringLiteral("数据来源"), m_edSource);
    m_form->addRow(QStringLiteral("绑定"), m_edBinding);
    m_form->addRow(QStringLiteral("格式"), m_edFormat);
    m_form->addRow(QStringLiteral("字体"), m_edFont);
    m_form->addRow(QStringLiteral("字号"), m_edFontSize);
    m_form->addRow(QStringLiteral("样式"), style);
    m_form->addRow(QStringLiteral("颜色"), m_edColor);
    m_form->addRow(QStringLiteral("水平对齐"), m_edAlign);
    m_form->addRow(QStringLiteral("垂直对齐"), m_edVAlign);
    m_form->addRow(QStringLiteral("边框"), borders);
    m_form->addRow(QStringLiteral("边框宽"), m_edBorderWidth);
    m_form->addRow(QStringLiteral("条码类型"), m_edBarcode);
    m_form->addRow(QStringLiteral("条码文字"), m_edShowText);
    m_form->addRow(QStringLiteral("报表文件"), m_edSubFile);
    m_form->addRow(QStringLiteral("图片"), m_edPicture);
    m_edDockFill = new QCheckBox(QStringLiteral("填满节的宽度"), m_propPage);
    m_edDockFill->setObjectName(QStringLiteral("chk_DockFill"));
    m_edSubGrow = new QCheckBox(QStringLiteral("节随子报表增高"), m_propPage);
    m_edSubGrow->setObjectName(QStringLiteral("chk_SubGrow"));
    m_form->addRow(QStringLiteral("停靠"), m_edDockFill);
    m_form->addRow(QStringLiteral("增高"), m_edSubGrow);

    // Detail grid columns.
    m_columnsBox = new QWidget(m_propPage);
    auto *cl = new QVBoxLayout(m_columnsBox);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(new QLabel(QStringLiteral("明细列"), m_columnsBox));
    // The five columns are title, field, width, format and total. gridColumnsEdited and
    // refreshProperties read and write them by index 0 to 4, so reordering the headers means
    // changing both.
    m_edColumns = new QTableWidget(0, 5, m_columnsBox);
    m_edColumns->setObjectName(QStringLiteral("tbl_Columns"));
    m_edColumns->setHorizontalHeaderLabels({QStringLiteral("标题"), QStringLiteral("字段"), QStringLiteral("宽"),
                                            QStringLiteral("格式"), QStringLiteral("合计")});
    m_edColumns->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_edColumns->verticalHeader()->setVisible(false);
    cl->addWidget(m_edColumns);
    auto *colButtons = new QHBoxLayout();
    auto *addCol = new QPushButton(QStringLiteral("添加列"), m_columnsBox);
    auto *delCol = new QPushButton(QStringLiteral("删除列"), m_columnsBox);
    colButtons->addWidget(addCol);
    colButtons->addWidget(delCol);
    colButtons->addStretch();
    cl->addLayout(colButtons);
    outer->addWidget(m_columnsBox);

    // Section properties (shown when a section is selected).
    m_secName = line("edt_SectionName");
    m_secHeight = cmBox(m_propPage, "edt_SectionHeight", 0.1, 100);
    m_secVisible = new QCheckBox(QStringLiteral("显示"), m_propPage);
    m_secVisible->setObjectName(QStringLiteral("chk_SectionVisible"));
    m_secGrow = new QCheckBox(QStringLiteral("按内容增高"), m_propPage);
    m_secGrow->setObjectName(QStringLiteral("chk_SectionGrow"));
    m_form->addRow(QStringLiteral("节名称"), m_secName);
    m_form->addRow(QStringLiteral("节高度"), m_secHeight);
    m_form->addRow(QStringLiteral("节显示"), m_secVisible);
    m_form->addRow(QStringLiteral("节增高"), m_secGrow);
    m_secNewPage = new QCheckBox(QStringLiteral("从新页开始"), m_propPage);
    m_secNewPage->setObjectName(QStringLiteral("chk_SectionNewPage"));
    m_form->addRow(QStringLiteral("换页"), m_secNewPage);
    outer->addStretch();
    addTab(m_propPage, QStringLiteral("属性"));

    // Wiring of the property editors.
    connect(m_edName, &QLineEdit::editingFinished, this, [this] {
        m_d->propertyEdited(QStringLiteral("name"), [this](TReportControl &c) { c.name = m_edName->text().trimmed(); });
    });
    connect(m_edText, &QLineEdit::textEdited, this, [this] {
        m_d->propertyEdited(QStringLiteral("text"), [this](TReportControl &c) { c.text = m_edText->text(); });
    });
    connect(m_edFormat, &QLineEdit::textEdited, this, [this] {
        m_d->propertyEdited(QStringLiteral("format"), [this](TReportControl &c) { c.format = m_edFormat->text(); });
    });
    connect(m_edSubFile, &QLineEdit::editingFinished, this, [this] {
        m_d->propertyEdited(QStringLiteral("file"), [this](TReportControl &c) { c.reportFile = m_edSubFile->text(); });
    });
    // Connects a spin box to one double member of TReportControl through a pointer to member.
    // Left, top, width, height and border width then share one handler and differ only in their
    // field and tag. Because of the spin boxes' keyboard tracking, each committed value makes one
    // call.
    auto geometry = [this](QDoubleSpinBox *box, double TReportControl::*field, const char *tag) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, box, field, tag](double v) {
            m_d->propertyEdited(QLatin1String(tag), [field, v](TReportControl &c) { c.*field = v; });
        });
    };
    geometry(m_edLeft, &TReportControl::left, "left");
    geometry(m_edTop, &TReportControl::top, "top");
    geometry(m_edWidth, &TReportControl::width, "width");
    geometry(m_edHeight, &TReportControl::height, "height");
    geometry(m_edBorderWidth, &TReportControl::borderWidth, "borderWidth");
    // activated fires only on a user choice. The item index is cast straight to BindingSource, and
    // refreshProperties writes int(c->source) back as the index. The items None, Parameter, Field
    // must therefore stay in the enum's order.
    connect(m_edSource, &QComboBox::activated, this, [this](int i) {
        m_d->propertyEdited(QString(), [i](TReportControl &c) { c.source = BindingSource(i); });
    });
    // currentTextChanged also fires while refreshProperties clears, refills and sets this editable
    // combo. Choosing a non-empty binding on a control whose source is None switches the source to
    // Parameter. A control with source Field keeps Field.
    connect(m_edBinding, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_d->propertyEdited(QStringLiteral("binding"), [t](TReportControl &c) {
            c.binding = t;
            if (c.source == BindingSource::None && !t.isEmpty()) c.source = BindingSource::Parameter;
        });
    });
    connect(m_edFont, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        m_d->propertyEdited(QString(), [f](TReportControl &c) { c.font.family = f.family(); });
    });
    connect(m_edFontSize, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_d->propertyEdited(QStringLiteral("fontSize"), [v](TReportControl &c) { c.font.size = v; });
    });
    connect(m_edBold, &QCheckBox::toggled, this, [this](bool on) { m_d->propertyEdited(QString(), [on](TReportControl &c) { c.font.bold = on; }); });
    connect(m_edItalic, &QCheckBox::toggled, this, [this](bool on) { m_d->propertyEdited(QString(), [on](TReportControl &c) { c.font.italic = on; }); });
    connect(m_edWrap, &QCheckBox::toggled, this, [this](bool on) { m_d->propertyEdited(QString(), [on](TReportControl &c) { c.wordWrap = on; }); });
    connect(m_edShowText, &QCheckBox::toggled, this, [this](bool on) { m_d->propertyEdited(QString(), [on](TReportControl &c) { c.showBarcodeText = on; }); });
    connect(m_edColor, &QPushButton::clicked, this, &TDesignerPanel::chooseColor);
    connect(m_edPicture, &QPushButton::clicked, this, &TDesignerPanel::choosePicture);
    // Both alignment combos share this handler, and each call rebuilds both axes from the current
    // indices. For example, horizontal index 2 and vertical index 0 give AlignRight | AlignTop.
    // Any index not named falls back to AlignLeft horizontally or AlignVCenter vertically.
    auto alignEdit = [this] {
        const int h = m_edAlign->currentIndex() == 1 ? Qt::AlignHCenter : m_edAlign->currentIndex() == 2 ? Qt::AlignRight : Qt::AlignLeft;
        const int v = m_edVAlign->currentIndex() == 0 ? Qt::AlignTop : m_edVAlign->currentIndex() == 2 ? Qt::AlignBottom : Qt::AlignVCenter;
        m_d->propertyEdited(QString(), [h, v](TReportControl &c) { c.alignment = h | v; });
    };
    connect(m_edAlign, &QComboBox::activated, this, alignEdit);
    connect(m_edVAlign, &QComboBox::activated, this, alignEdit);
    for (int i = 0; i < 4; ++i)
        connect(m_edBorder[i], &QCheckBox::toggled, this, [this, i](bool on) {
            // Sets or clears a single bit and leaves the other sides alone. For example, with
            // borderSides = BorderLeft | BorderTop, unchecking the top box leaves BorderLeft.
            const int bit = i == 0 ? BorderLeft : i == 1 ? BorderTop : i == 2 ? BorderRight : BorderBottom;
            m_d->propertyEdited(QString(), [on, bit](TReportControl &c) { c.borderSides = on ? c.borderSides | bit : c.borderSides & ~bit; });
        });
    connect(m_edBarcode, &QComboBox::activated, this, [this](int i) {
        m_d->propertyEdited(QString(), [i](TReportControl &c) { c.barcodeType = i == 1 ? BarcodeType::QRCode : BarcodeType::Code128; });
    });
    connect(m_edColumns, &QTableWidget::cellChanged, this, [this] { gridColumnsEdited(); });
    // The new column is numbered from the current count (the third column when two exist), 2.0
    // wide, left and vertically centred, with no total. The grid's width is then recomputed as the
    // sum of the column widths. For example, columns of 3.0 and 2.5 become a width of 7.5 after
    // the add.
    connect(addCol, &QPushButton::clicked, this, [this] {
        m_d->propertyEdited(QString(), [](TReportControl &c) {
            c.columns.append({QStringLiteral("列%1").arg(c.columns.size() + 1), QString(), 2.0, QString(),
                              int(Qt::AlignLeft | Qt::AlignVCenter), false});
            c.width = 0;
            for (const TGridColumn &col : c.columns) c.width += col.width;
        });
    });
    // The row is read before the call, so the lambda removes the table's current row when that row
    // is a valid column. Otherwise it removes the last column, and a grid with no columns is left
    // unchanged. Unlike the add button, this does not recompute the width.
    connect(delCol, &QPushButton::clicked, this, [this] {
        const int row = m_edColumns->currentRow();
        m_d->propertyEdited(QString(), [row](TReportControl &c) {
            if (row >= 0 && row < c.columns.size()) c.columns.removeAt(row);
            else if (!c.columns.isEmpty()) c.columns.removeLast();
        });
    });
    connect(m_secName, &QLineEdit::editingFinished, this, [this] {
        m_d->sectionEdited(QStringLiteral("secName"), [this](TReportSection &s) { s.name = m_secName->text().trimmed(); });
    });
    connect(m_secHeight, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        m_d->sectionEdited(QStringLiteral("secHeight"), [v](TReportSection &s) { s.height = v; });
    });
    // Visibility, new page before and can-grow pass an empty tag, the same as the control
    // checkboxes. Name and height use tags of their own.
    connect(m_secVisible, &QCheckBox::toggled, this, [this](bool on) { m_d->sectionEdited(QString(), [on](TReportSection &s) { s.visible = on; }); });
    connect(m_secNewPage, &QCheckBox::toggled, this, [this](bool on) { m_d->sectionEdited(QString(), [on](TReportSection &s) { s.newPageBefore = on; }); });
    connect(m_edDockFill, &QCheckBox::toggled, this, [this](bool on) {
        m_d->propertyEdited(QString(), [on](TReportControl &c) { c.dock = on ? DockFill : DockNone; });
    });
    connect(m_edSubGrow, &QCheckBox::toggled, this, [this](bool on) { m_d->propertyEdited(QString(), [on](TReportControl &c) { c.canGrow = on; }); });
    connect(m_secGrow, &QCheckBox::toggled, this, [this](bool on) { m_d->sectionEdited(QString(), [on](TReportSection &s) { s.canGrow = on; }); });
}

void TDesignerPanel::buildParameterPage()
{
    auto *paramPage = new QWidget(this);
    auto *pl = new QVBoxLayout(paramPage);
    m_params = new QListWidget(paramPage);
    m_params->setObjectName(QStringLiteral("lst_Parameters"));
    pl->addWidget(m_params);
    auto *pb = new QHBoxLayout();
    auto *addParam = new QPushButton(QStringLiteral("添加"), paramPage);
    auto *renParam = new QPushButton(QStringLiteral("改名"), paramPage);
    auto *delParam = new QPushButton(QStringLiteral("删除"), paramPage);
    pb->addWidget(addParam);
    pb->addWidget(renParam);
    pb->addWidget(delParam);
    pl->addLayout(pb);
    addTab(paramPage, QStringLiteral("参数"));
    connect(addParam, &QPushButton::clicked, this, [this] {
        // Starts at the parameter count plus one and counts up until the numbered default name is
        // unused. For example, with two parameters where one already has suffix 3, it tries 3,
        // finds it taken, and adds 4.
        int n = m_d->WorkReport()->ParameterCount() + 1;
        while (m_d->WorkReport()->IndexOfParameter(QStringLiteral("参数%1").arg(n)) >= 0) ++n;
        m_d->AddParameter(QStringLiteral("参数%1").arg(n));
    });
    connect(renParam, &QPushButton::clicked, this, [this] {
        QListWidgetItem *item = m_params->currentItem();
        if (!item) return;
        QInputDialog dlg(this);
        dlg.setWindowTitle(QStringLiteral("参数改名"));
        dlg.setLabelText(QStringLiteral("新名称："));
        dlg.setTextValue(item->text());
        // The item's text before the dialog serves as the old name, and the new one is trimmed.
        // Whether an empty or duplicate name is accepted is left to RenameParameter.
        if (ui::ExecModal(dlg) == QDialog::Accepted) m_d->RenameParameter(item->text(), dlg.textValue().trimmed());
    });
    connect(delParam, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = m_params->currentItem()) m_d->RemoveParameter(item->text());
    });
}

void TDesignerPanel::buildSectionPage()
{
    m_sectionPage = new QWidget(this);
    auto *sl2 = new QVBoxLayout(m_sectionPage);
    m_sections = new QListWidget(m_sectionPage);
    m_sections->setObjectName(QStringLiteral("lst_Sections"));
    sl2->addWidget(m_sections);
    auto *sb = new QHBoxLayout();
    auto *addKind = new QComboBox(m_sectionPage);
    addKind->addItem(QStringLiteral("添加节…"));
    // Item 0 is a prompt that carries no data. Each later item stores int(k), so the lambda below
    // recovers the kind from the item's data instead of from its position.
    for (SectionKind k : {SectionKind::ReportHeader, SectionKind::PageHeader, SectionKind::PageFooter, SectionKind::ReportFooter})
        addKind->addItem(SectionKindName(k), int(k));
    connect(addKind, &QComboBox::activated, this, [this, addKind](int i) {
        if (i > 0) m_d->AddSection(SectionKind(addKind->itemData(i).toInt()));
        // Setting the index back to the prompt after each choice leaves the combo looking like an
        // "add" button again.
        addKind->setCurrentIndex(0);
    });
    auto *up = new QPushButton(QStringLiteral("上移"), m_sectionPage);
    auto *down = new QPushButton(QStringLiteral("下移"), m_sectionPage);
    auto *delSec = new QPushButton(QStringLiteral("删除"), m_sectionPage);
    sb->addWidget(addKind);
    sb->addWidget(up);
    sb->addWidget(down);
    sb->addWidget(delSec);
    sl2->addLayout(sb);
    addTab(m_sectionPage, QStringLiteral("节"));
    connect(m_sections, &QListWidget::currentRowChanged, this, [this](int row) {
        // refreshSections clears and reselects rows, and both emit currentRowChanged. The
        // m_refreshing check stops that from feeding back into SelectSection, and the bounds check
        // covers row -1 from an empty list.
        if (!m_refreshing && row >= 0 && row < m_d->WorkReport()->SectionCount()) m_d->SelectSection(m_d->WorkReport()->Section(row));
    });
    auto move = [this](int delta) {
        const int row = m_sections->currentRow();
        // The move is taken only when the current row and its target both lie in 0 to
        // SectionCount()-1. For example, "up" on row 0 and "down" on the last row do nothing.
        if (row < 0 || row + delta < 0 || row + delta >= m_d->WorkReport()->SectionCount()) return;
        m_d->moveSection(row, row + delta);
    };
    connect(up, &QPushButton::clicked, this, [move] { move(-1); });
    connect(down, &QPushButton::clicked, this, [move] { move(1); });
    connect(delSec, &QPushButton::clicked, this, [this] { m_d->deleteSelectedSection(); });
}

void TDesignerPanel::gridColumnsEdited()
{
    // refreshProperties fills the table with setItem, which emits cellChanged for each cell, hence
    // the m_refreshing guard. The edit also applies only while a detail grid is selected.
    if (m_refreshing || !m_d->SelectedControl() || m_d->SelectedControl()->kind != ControlKind::DetailGrid) return;
    // Starts from the control's current columns and overwrites fields row by row. Rows beyond
    // either the table or the column list are ignored, so a table row count that is out of step
    // cannot add or drop columns.
    QList<TGridColumn> cols = m_d->SelectedControl()->columns;
    for (int r = 0; r < m_edColumns->rowCount() && r < cols.size(); ++r) {
        auto cell = [&](int c) { return m_edColumns->item(r, c) ? m_edColumns->item(r, c)->text() : QString(); };
        cols[r].title = cell(0);
        cols[r].field = cell(1);
        bool ok = false;
        const double w = cell(2).toDouble(&ok);
        // A width that does not parse, or is zero or negative, keeps the column's previous width.
        // For example, typing "abc" or "0" over 2.5 leaves 2.5, and the recomputed grid width does
        // not change.
        if (ok && w > 0) cols[r].width = w;
        cols[r].format = cell(3);
        // A missing item in column 4 counts as no total, the same as an unchecked box.
        cols[r].total = m_edColumns->item(r, 4) && m_edColumns->item(r, 4)->checkState() == Qt::Checked;
    }
    m_d->propertyEdited(QStringLiteral("columns"), [cols](TReportControl &c) {
        c.columns = cols;
        c.width = 0;
        for (const TGridColumn &col : cols) c.width += col.width;
    });
}

void TDesignerPanel::choosePicture()
{
    // This only works while a picture control is selected. An empty result from PickPictureFile
    // (cancel or a bad file) makes no edit.
    if (!m_d->SelectedControl() || m_d->SelectedControl()->kind != ControlKind::Picture) return;
    const QByteArray bytes = PickPictureFile(this, QStringLiteral("选择图片"));
    if (!bytes.isEmpty()) m_d->propertyEdited(QString(), [bytes](TReportControl &c) { c.image = bytes; });
}

void TDesignerPanel::chooseColor()
{
    if (!m_d->SelectedControl()) return;
    // The dialog opens on the control's current text colour, and the colour is applied only when
    // the dialog is accepted.
    QColorDialog dlg(m_d->SelectedControl()->textColor, this);
    if (ui::ExecModal(dlg) != QDialog::Accepted) return;
    const QColor c = dlg.currentColor();
    m_d->propertyEdited(QString(), [c](TReportControl &ctl) { ctl.textColor = c; });
}

void TDesignerPanel::refreshProperties()
{
    // Every setText, setValue, setChecked and setItem below emits its widget's signal.
    // m_refreshing marks this span so the slots that check it (the column table and the section
    // list) skip those signals.
    m_refreshing = true;
    TReportControl *c = m_d->SelectedControl();
    const bool ctl = c != nullptr;
    // A selected control takes priority, so the section rows show only when no control is
    // selected.
    const bool sec = !ctl && m_d->SelectedSection();
    auto show = [this](QWidget *w, bool on) { m_form->setRowVisible(w, on); };
    // Kinds that show each row: text for static, memo and barcode; source, binding and format for
    // field box and barcode; font rows for those plus detail grid; alignment for static, memo and
    // field box. Border rows show for every kind except subreport and picture.
    const bool textKind = ctl && (c->kind == ControlKind::StaticText || c->kind == ControlKind::MemoText || c->kind == ControlKind::Barcode);
    const bool bindKind = ctl && (c->kind == ControlKind::FieldBox || c->kind == ControlKind::Barcode);
    const bool fontKind = ctl && (c->kind == ControlKind::StaticText || c->kind == ControlKind::MemoText ||
                                  c->kind == ControlKind::FieldBox || c->kind == ControlKind::Barcode || c->kind == ControlKind::DetailGrid);
    const bool alignKind = ctl && (c->kind == ControlKind::StaticText || c->kind == ControlKind::MemoText || c->kind == ControlKind::FieldBox);
    const bool borderKind = ctl && c->kind != ControlKind::SubReport && c->kind != ControlKind::Picture;
    for (QWidget *w : {static_cast<QWidget *>(m_edName), static_cast<QWidget *>(m_edLeft), static_cast<QWidget *>(m_edTop),
                       static_cast<QWidget *>(m_edWidth), static_cast<QWidget *>(m_edHeight)})
        show(w, ctl);
    show(m_edText, textKind);
    show(m_edSource, bindKind);
    show(m_edBinding, bindKind);
    show(m_edFormat, bindKind);
    show(m_edFont, fontKind);
    show(m_edFontSize, fontKind);
    // The bold, italic and wrap checkboxes sit in one row widget, and the four border boxes sit in
    // another. Each row is toggled through its parent widget.
    show(m_edBold->parentWidget(), fontKind);
    show(m_edColor, fontKind);
    show(m_edAlign, alignKind);
    show(m_edVAlign, alignKind);
    show(m_edBorder[0]->parentWidget(), borderKind);
    show(m_edBorderWidth, borderKind);
    show(m_edBarcode, ctl && c->kind == ControlKind::Barcode);
    show(m_edShowText, ctl && c->kind == ControlKind::Barcode);
    show(m_edSubFile, ctl && c->kind == ControlKind::SubReport);
    show(m_edPicture, ctl && c->kind == ControlKind::Picture);
    show(m_edDockFill, ctl && c->kind == ControlKind::SubReport);
    show(m_edSubGrow, ctl && c->kind == ControlKind::SubReport);
    show(m_secNewPage, sec);
    show(m_secName, sec);
    show(m_secHeight, sec);
    show(m_secVisible, sec);
    show(m_secGrow, sec);
    m_columnsBox->setVisible(ctl && c->kind == ControlKind::DetailGrid);
    if (ctl) {
        m_edName->setText(c->name);
        m_edLeft->setValue(c->left);
        m_edTop->setValue(c->top);
        m_edWidth->setValue(c->width);
        m_edHeight->setValue(c->height);
        m_edText->setText(c->text);
        m_edSource->setCurrentIndex(int(c->source));
        m_edBinding->clear();
        // The binding combo is refilled from the current parameter list on each refresh, so
        // renamed or removed parameters drop out of the suggestions. setCurrentText keeps a
        // binding that matches no parameter.
        for (int i = 0; i < m_d->WorkReport()->ParameterCount(); ++i) m_edBinding->addItem(m_d->WorkReport()->Parameter(i)->name);
        m_edBinding->setCurrentText(c->binding);
        m_edFormat->setText(c->format);
        // A control with an empty font family is shown in defaultFontFamily(), which keeps the
        // combo from showing a blank font.
        m_edFont->setCurrentFont(QFont(c->font.family.isEmpty() ? defaultFontFamily() : c->font.family));
        m_edFontSize->setValue(c->font.size);
        m_edBold->setChecked(c->font.bold);
        m_edItalic->setChecked(c->font.italic);
        m_edWrap->setChecked(c->wordWrap);
        // The horizontal centre is tested before right, and top before bottom. Alignment values
        // without a known bit show as left and as vertically centred (index 1).
        m_edAlign->setCurrentIndex((c->alignment & Qt::AlignHCenter) ? 1 : (c->alignment & Qt::AlignRight) ? 2 : 0);
        m_edVAlign->setCurrentIndex((c->alignment & Qt::AlignTop) ? 0 : (c->alignment & Qt::AlignBottom) ? 2 : 1);
        m_edBorder[0]->setChecked(c->borderSides & BorderLeft);
        m_edBorder[1]->setChecked(c->borderSides & BorderTop);
        m_edBorder[2]->setChecked(c->borderSides & BorderRight);
        m_edBorder[3]->setChecked(c->borderSides & BorderBottom);
        m_edBorderWidth->setValue(c->borderWidth);
        m_edBarcode->setCurrentIndex(c->barcodeType == BarcodeType::QRCode ? 1 : 0);
        m_edShowText->setChecked(c->showBarcodeText);
        m_edSubFile->setText(c->reportFile);
        m_edDockFill->setChecked(c->dock == DockFill);
        m_edSubGrow->setChecked(c->canGrow);
        if (c->kind == ControlKind::DetailGrid) {
            // setRowCount drops surplus rows, and every remaining cell is replaced with a new
            // item. The table then holds exactly one row per column.
            m_edColumns->setRowCount(c->columns.size());
            for (int r = 0; r < c->columns.size(); ++r) {
                const TGridColumn &col = c->columns[r];
                m_edColumns->setItem(r, 0, new QTableWidgetItem(col.title));
                m_edColumns->setItem(r, 1, new QTableWidgetItem(col.field));
                m_edColumns->setItem(r, 2, new QTableWidgetItem(QString::number(col.width)));
                m_edColumns->setItem(r, 3, new QTableWidgetItem(col.format));
                auto *total = new QTableWidgetItem();
                // The total cell is a checkbox with no text and no edit flag. Only its check state
                // is read back, in gridColumnsEdited.
                total->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                total->setCheckState(col.total ? Qt::Checked : Qt::Unchecked);
                m_edColumns->setItem(r, 4, total);
            }
        }
    } else if (sec) {
        m_secName->setText(m_d->SelectedSection()->name);
        m_secHeight->setValue(m_d->SelectedSection()->height);
        m_secVisible->setChecked(m_d->SelectedSection()->visible);
        m_secGrow->setChecked(m_d->SelectedSection()->canGrow);
        m_secNewPage->setChecked(m_d->SelectedSection()->newPageBefore);
    }
    m_refreshing = false;
}

void TDesignerPanel::refreshParameters()
{
    m_refreshing = true;
    // The selection is kept by name across the rebuild. If names repeat, setCurrentRow runs for
    // each match and the last one stays selected. A name that is gone leaves no row selected.
    const QString current = m_params->currentItem() ? m_params->currentItem()->text() : QString();
    m_params->clear();
    for (int i = 0; i < m_d->WorkReport()->ParameterCount(); ++i) {
        m_params->addItem(m_d->WorkReport()->Parameter(i)->name);
        if (m_d->WorkReport()->Parameter(i)->name == current) m_params->setCurrentRow(i);
    }
    m_refreshing = false;
}

void TDesignerPanel::refreshSections()
{
    m_refreshing = true;
    m_sections->clear();
    for (int i = 0; i < m_d->WorkReport()->SectionCount(); ++i) {
        const TReportSection *s = m_d->WorkReport()->Section(i);
        m_sections->addItem(QStringLiteral("%1  %2").arg(SectionKindName(s->kind), s->name));
        // The row is picked by pointer identity with the designer's selected section, so two
        // sections with the same kind and name are still told apart.
        if (s == m_d->SelectedSection()) m_sections->setCurrentRow(i);
    }
    m_refreshing = false;
}

void TDesignerPanel::setAllowSectionEdit(bool on)
{
    const int i = indexOf(m_sectionPage);
    // indexOf returns -1 when build() has not yet added the section tab, and the call then does
    // nothing. The tab is hidden, not removed, so its widgets and connections survive being turned
    // off and on again.
    if (i >= 0) setTabVisible(i, on);
}

} // namespace report
