/*
 * Builds the dialogs the host opens for plug-in requests. CompanyEditor loads the newest company
 * row into line edits and three chained region boxes (province, city, district), each filled from
 * the area table by parent id. Typing in a region box is completed through RegionCompleter and
 * regionFor. Save validates with CheckCompany, resolves each region box, then writes the row
 * through save(). SaleOutView and ExpressView run their queries in the constructor and build a
 * read-only layout, or a notice with found() false when the record is absent. RequestArg reads the
 * key=value arguments of a request.
 */
#include "hostapp/HostDialogs.h"
#include "hostapp/HostChecks.h"

#include "common/IMCode.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/QueryModel.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace hostapp {

namespace {

// The text a region is found by while typing: its name and its mnemonic code (the pinyin
// initials, "浙江省 ZJS").
constexpr int kRegionSearchRole = Qt::UserRole + 1;

// Completes on the name and the code, but puts only the name into the box.
class RegionCompleter : public QCompleter {
public:
    using QCompleter::QCompleter;
    // The completion role holds the name followed by the code. Returning the display role instead
    // means a picked entry writes only the name into the edit, never the code.
    QString pathFromIndex(const QModelIndex &index) const override { return index.data(Qt::DisplayRole).toString(); }
};

// The region a typed text means: the name itself; else the one region whose name holds the text
// or whose code starts with it (the name's start preferred). -1 when none or several fit.
int regionFor(const QComboBox *c, const QString &typed)
{
    // Matching uses the trimmed text. A blank box maps to index 0, the empty item every list
    // starts with.
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return 0;
    // MatchFixedString compares the whole text case-insensitively, so a name typed in full wins
    // before any partial search.
    if (const int exact = c->findText(text, Qt::MatchFixedString); exact >= 0)
        return exact;
    QList<int> starts, holds;
    // Starts at 1 so the empty item is never a candidate.
    for (int i = 1; i < c->count(); ++i) {
        const QString name = c->itemText(i);
        // The section after the last space is the code that fillAreas appended after the name.
        const QString code = c->itemData(i, kRegionSearchRole).toString().section(QLatin1Char(' '), -1);
        // A region goes into starts when its name or its code begins with the text. Otherwise it
        // goes into holds when the name merely contains the text; a code that only contains the
        // text does not count.
        if (name.startsWith(text, Qt::CaseInsensitive) || code.startsWith(text, Qt::CaseInsensitive))
            starts << i;
        else if (name.contains(text, Qt::CaseInsensitive))
            holds << i;
    }
    // Example: a text that begins two names gives two starts and returns -1, even if a third name
    // only contains it. holds is consulted only when nothing starts with the text.
    if (starts.size() == 1)
        return starts.first();
    if (starts.isEmpty() && holds.size() == 1)
        return holds.first();
    return -1;
}

} // namespace

// Splits on ';' and skips empty parts, then takes the first part whose trimmed key before the
// first '=' equals key case-insensitively. The trimmed rest goes through toInt, so "FFormID = 5;
// FListID=x" gives 5 for FFormID and 0 for FListID. A part starting with '=' is skipped, and a key
// that is absent gives 0.
int RequestArg(const QString &text, const QString &key)
{
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq > 0 && part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed().toInt();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

CompanyEditor::CompanyEditor(db::TUniConnection &conn, QWidget *parent) : QDialog(parent), m_conn(conn), m_company(&conn)
{
    setWindowTitle(QStringLiteral("公司信息"));
    // Only the row with the largest FID is edited. On an empty table the query is empty and every
    // field starts blank or 0.
    m_company.SetSQL(QStringLiteral("select * from t_comCompany order by FID desc limit 1"));
    m_company.Open();
    // Both helpers return an empty text or 0 when the query is empty, so the same code fills the
    // form for a new record.
    auto text = [&](const char *field) {
        return m_company.IsEmpty() ? QString() : m_company.FieldByName(QLatin1String(field)).AsString();
    };
    auto id = [&](const char *field) {
        return m_company.IsEmpty() ? 0 : m_company.FieldByName(QLatin1String(field)).AsInteger();
    };
    auto *form = new QFormLayout;
    // Each edit gets a fixed object name and a minimum width of 300, the same as the region boxes.
    auto line = [&](const char *name, const QString &value) {
        auto *e = new QLineEdit(value, this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(300);
        return e;
    };
    m_name = line("edtName", text("FName"));
    m_contact = line("edtContactMan", text("FContactMan"));
    m_tel = line("edtTel", text("FTel"));
    m_phone = line("edtPhone", text("FPhone"));
    m_province = new QComboBox(this);
    m_city = new QComboBox(this);
    m_district = new QComboBox(this);
    m_address = line("edtAddress", text("FAddress"));
    m_postCode = line("edtPostCode", text("FPostCode"));
    form->addRow(QStringLiteral("公司名称："), m_name);
    form->addRow(QStringLiteral("联系人："), m_contact);
    form->addRow(QStringLiteral("电话："), m_tel);
    form->addRow(QStringLiteral("手机："), m_phone);
    form->addRow(QStringLiteral("省："), m_province);
    form->addRow(QStringLiteral("市："), m_city);
    form->addRow(QStringLiteral("区/县："), m_district);
    form->addRow(QStringLiteral("地址："), m_address);
    form->addRow(QStringLiteral("邮编："), m_postCode);

    // Region boxes take typing: a few characters of the name, or the pinyin initials, find it in
    // the list; a text that names one region only is completed to it on leaving the box.
    for (QComboBox *c : {m_province, m_city, m_district}) {
        // Editable with NoInsert: a typed text never becomes a new item, so the list holds only
        // rows of the area table.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        // The completer works on the box's own model, so it follows every clear and refill done by
        // fillAreas. Contains-filtering on the search role matches any part of the name or the
        // code.
        auto *completer = new RegionCompleter(c->model(), c);
        completer->setCompletionRole(kRegionSearchRole);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        c->setCompleter(completer);
        c->setMinimumWidth(300);
        // Resolution happens when editing finishes, on Enter or when focus leaves the edit.
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this, c] { completeRegion(c); });
    }
    m_province->setObjectName(QStringLiteral("cbProvince"));
    m_city->setObjectName(QStringLiteral("cbCity"));
    m_district->setObjectName(QStringLiteral("cbDistrict"));
    // Filling the province list also refills city and district with nothing selected. The next two
    // calls refill them again under the saved parents with the saved ids, so a stored city and
    // district come back selected.
    fillAreas(m_province, 0, id("FProvinceID"));
    fillAreas(m_city, m_province->currentData().toInt(), id("FCityID"));
    fillAreas(m_district, m_city->currentData().toInt(), id("FDistrictID"));
    // A new province refills the city list with no choice; fillAreas on the city in turn refills
    // the district under the empty item, so a stale district never remains.
    connect(m_province, &QComboBox::currentIndexChanged, this, [this] {
        fillAreas(m_city, m_province->currentData().toInt(), 0);
    });
    connect(m_city, &QComboBox::currentIndexChanged, this, [this] {
        fillAreas(m_district, m_city->currentData().toInt(), 0);
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The phone box is checked against the mobile rule. A fault shows a warning and returns,
        // leaving the dialog open with the edits.
        const QString fault = CheckCompany({m_name->text(), m_tel->text(), m_phone->text(), m_postCode->text()});
        if (!fault.isEmpty()) {
            ui::ShowWarning(fault);
            return;
        }
        for (QComboBox *c : {m_province, m_city, m_district}) {
            // A typed name must come to one of the list: the record keeps the region's id.
            completeRegion(c);
            // After completion, a non-empty text that is still not exactly an item means regionFor
            // found none or several. Focus goes to that box and nothing is saved.
            if (!c->currentText().isEmpty() && c->findText(c->currentText()) < 0) {
                ui::ShowWarning(QStringLiteral("“%1”不在列表中，请从列表中选择。").arg(c->currentText()));
                c->setFocus();
                return;
            }
        }
        // A failed save shows the exception text and keeps the dialog open. Only a successful save
        // closes it with accept.
        try {
            save();
            ui::ShowInfo(QStringLiteral("公司信息已保存。"));
            accept();
        } catch (const std::exception &e) {
            ui::ShowError(QStringLiteral("保存公司信息失败：") + QString::fromUtf8(e.what()));
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);
}

// Works on the box's current text, so it serves both typed and picked entries; a blank text
// selects the empty item.
void CompanyEditor::completeRegion(QComboBox *combo)
{
    const QString typed = combo->currentText();
    const int at = regionFor(combo, typed);
    if (at < 0)
        return;   // the save names it
    // Index and text are set separately: the index may already be right while the edit still holds
    // a partial typed text, which is then replaced by the item's full name.
    if (at != combo->currentIndex())
        combo->setCurrentIndex(at);
    if (combo->currentText() != combo->itemText(at))
        combo->setEditText(combo->itemText(at));
}

// Every list starts with an empty item carrying id 0. A city or district whose parent id is 0
// stays on that item without a query; the province list always queries parent 0.
void CompanyEditor::fillAreas(QComboBox *combo, int parentId, int selectId)
{
    // Signals stay blocked while the box is cleared and reselected, so currentIndexChanged does
    // not fire. The lower levels are refilled explicitly at the end instead.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(QString(), 0);
    if (parentId == 0 && combo != m_province) {
        combo->setCurrentIndex(0);
        return;
    }
    db::TUniQuery q(&m_conn);
    q.SetSQL(QStringLiteral("select FID, FName from t_comarea where FParentID=%1 order by FID").arg(parentId));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const QString name = q.FieldByName(QStringLiteral("FName")).AsString();
        combo->addItem(name, q.FieldByName(QStringLiteral("FID")).AsInteger());
        // The search role holds the name, a space and GetMnemonicCode(name); regionFor splits it
        // at the last space.
        combo->setItemData(combo->count() - 1, name + QLatin1Char(' ') + GetMnemonicCode(name), kRegionSearchRole);
        // When selectId matches no row, or is 0, the box stays on the empty item.
        if (q.FieldByName(QStringLiteral("FID")).AsInteger() == selectId)
            combo->setCurrentIndex(combo->count() - 1);
    }
    // A refilled province refills the city, and through it the district, each with no choice; a
    // district ends the chain.
    if (combo == m_province)
        fillAreas(m_city, m_province->currentData().toInt(), 0);
    else if (combo == m_city)
        fillAreas(m_district, m_city->currentData().toInt(), 0);
}

// With no company row, a new one is appended with FID one above the table's current maximum;
// otherwise the loaded row is edited in place. Any exception from the query layer reaches the Save
// handler, which reports it.
void CompanyEditor::save()
{
    if (m_company.IsEmpty()) {
        db::TUniQuery max(&m_conn);
        max.SetSQL(QStringLiteral("select max(FID) as FID from t_comCompany"));
        max.Open();
        m_company.Append();
        m_company.FieldByName(QStringLiteral("FID")).SetValue(max.FieldByName(QStringLiteral("FID")).AsInteger() + 1);
    } else {
        m_company.Edit();
    }
    m_company.FieldByName(QStringLiteral("FName")).SetValue(m_name->text().trimmed());
    m_company.FieldByName(QStringLiteral("FContactMan")).SetValue(m_contact->text().trimmed());
    m_company.FieldByName(QStringLiteral("FTel")).SetValue(m_tel->text().trimmed());
    m_company.FieldByName(QStringLiteral("FPhone")).SetValue(m_phone->text().trimmed());
    m_company.FieldByName(QStringLiteral("FAddress")).SetValue(m_address->text().trimmed());
    m_company.FieldByName(QStringLiteral("FPostCode")).SetValue(m_postCode->text().trimmed());
    // The region named in the box, whether picked or typed in full.
    auto areaId = [](const QComboBox *c) { return c->itemData(std::max(0, c->findText(c->currentText()))).toInt(); };
    // findText on the box text: an exact item gives its id, while a text not in the list yields
    // -1, which max turns into item 0 and id 0. An empty text also finds the empty item and gives
    // 0.
    m_company.FieldByName(QStringLiteral("FProvinceID")).SetValue(areaId(m_province));
    m_company.FieldByName(QStringLiteral("FCityID")).SetValue(areaId(m_city));
    m_company.FieldByName(QStringLiteral("FDistrictID")).SetValue(areaId(m_district));
    m_company.Post();
}

// ---------------------------------------------------------------------------------------------

SaleOutView::SaleOutView(db::TUniConnection &conn, int formId, int listId, QWidget *parent)
    : QDialog(parent), m_form(&conn), m_lines(&conn)
{
    setWindowTitle(QStringLiteral("出货单"));
    resize(1000, 600);
    // The id goes through QuotedStr, so both queries compare FID with a quoted literal.
    const QString id = db::QuotedStr(QString::number(formId));
    // The bill as the shop reads it: names rather than ids.
    m_form.SetSQL(QStringLiteral("select T1.FBillNo,T1.FBillDate,T2.FName as FClientName,T3.FName as FSaleEmpName,"
                                 "T4.FName as FStorehouseName,T5.FName as FExpressName,T1.FExpressNo,T1.FAddr,T1.FAmount,"
                                 "T1.FReceiveAmount,T1.FDiscountAmount,T1.FNote,T1.FIsChecked,T6.FName as FBillerName "
                                 "from t_saleoutform T1 left join t_comclient T2 on T1.FClientID=T2.FID "
                                 "left join t_comemployee T3 on T1.FSaleEmpID=T3.FID "
                                 "left join t_comstorehouse T4 on T1.FStorehouseID=T4.FID "
                                 "left join t_comitem T5 on T1.FExpressID=T5.FID "
                                 "left join t_comUser T6 on T1.FBillerID=T6.FID where T1.FID=")
                  + id);
    m_form.Open();
    // found depends only on the header query. The lines query still runs, and its table is shown,
    // when the header is missing.
    m_found = !m_form.IsEmpty();
    // Lines are joined to products and units for their numbers and names, and ordered by FSID then
    // FID.
    m_lines.SetSQL(QStringLiteral("select L.FID,L.FSID,P.FNo as FProductNo,P.FName as FProductName,U.FName as FUnitName,L.FNumber,"
                                  "L.FPrice,L.FAmount,L.FDiscountRate,L.FDiscountPrice,L.FDiscountAmount,L.FFromNo "
                                  "from t_saleoutlist L left join t_comProducts P on L.FProductID=P.FID "
                                  "left join t_comUnit U on L.FUnitID=U.FID where L.FFormID=")
                   + id + QStringLiteral(" order by L.FSID,L.FID"));
    m_lines.Open();
    auto *lay = new QVBoxLayout(this);
    if (!m_found) {
        lay->addWidget(new QLabel(QStringLiteral("没有找到出货单（FID=%1）。").arg(formId), this));
    } else {
        auto *header = new QWidget(this);
        header->setObjectName(QStringLiteral("formHeader"));
        auto *grid = new QGridLayout(header);
        grid->setContentsMargins(0, 0, 0, 0);
        auto text = [this](const char *field) { return m_form.FieldByName(QLatin1String(field)).AsString(); };
        // Amounts are shown with two decimals.
        auto money = [this](const char *field) { return QString::number(m_form.FieldByName(QLatin1String(field)).AsFloat(), 'f', 2); };
        const QString date = m_form.FieldByName(QStringLiteral("FBillDate")).AsDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        const std::pair<QString, QString> items[] = {
            {QStringLiteral("单据编号"), text("FBillNo")},
            {QStringLiteral("日期"), date},
            {QStringLiteral("客户"), text("FClientName")},
            {QStringLiteral("业务员"), text("FSaleEmpName")},
            {QStringLiteral("仓库"), text("FStorehouseName")},
            {QStringLiteral("快递公司"), text("FExpressName")},
            {QStringLiteral("快递单号"), text("FExpressNo")},
            {QStringLiteral("制单"), text("FBillerName")},
            {QStringLiteral("单据金额"), money("FAmount")},
            {QStringLiteral("实收金额"), money("FReceiveAmount")},
            {QStringLiteral("优惠金额"), money("FDiscountAmount")},
            {QStringLiteral("状态"), text("FIsChecked") == QLatin1String("1") ? QStringLiteral("已审核") : QStringLiteral("未审核")},
            {QStringLiteral("地址"), text("FAddr")},
            {QStringLiteral("备注"), text("FNote")},
        };
        int i = 0;
        for (const auto &[caption, value] : items) {
            // Four pairs a row; the address and the note take a whole row each.
            const bool wide = i >= 12;
            // Example: item 9 goes to row 9/4 = 2 with its caption at column (9%4)*2 = 2 and its
            // value at column 3. Item 13 goes to row 3 + 1 = 4 at column 0, and its value spans
            // seven columns.
            const int row = wide ? 3 + (i - 12) : i / 4, col = wide ? 0 : (i % 4) * 2;
            grid->addWidget(new QLabel(caption + QStringLiteral("："), header), row, col);
            auto *v = new QLabel(value, header);
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(v, row, col + 1, 1, wide ? 7 : 1);
            ++i;
        }
        // Only the value columns 1, 3, 5 and 7 stretch, so the captions keep their width.
        for (int c = 1; c < 8; c += 2)
            grid->setColumnStretch(c, 1);
        lay->addWidget(header);
    }
    auto *lines = new QTableView(this);
    auto *model = new ui::QueryModel(m_lines, lines);
    // The table shows only these fields of m_lines, in this order, under these captions.
    model->setColumns({{QStringLiteral("FSID"), QStringLiteral("行号")},
                       {QStringLiteral("FProductNo"), QStringLiteral("商品编号")},
                       {QStringLiteral("FProductName"), QStringLiteral("商品名称")},
                       {QStringLiteral("FUnitName"), QStringLiteral("单位")},
                       {QStringLiteral("FNumber"), QStringLiteral("数量"), {}, true, 4},
                       {QStringLiteral("FPrice"), QStringLiteral("单价"), {}, true, 2},
                       {QStringLiteral("FAmount"), QStringLiteral("金额"), {}, true, 2},
                       {QStringLiteral("FDiscountRate"), QStringLiteral("折扣率%"), {}, true, 2},
                       {QStringLiteral("FDiscountPrice"), QStringLiteral("折后单价"), {}, true, 2},
                       {QStringLiteral("FDiscountAmount"), QStringLiteral("折后金额"), {}, true, 2},
                       {QStringLiteral("FFromNo"), QStringLiteral("来源订单")}});
    lines->setModel(model);
    lines->setObjectName(QStringLiteral("gridLines"));
    lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines->horizontalHeader()->setStretchLastSection(true);
    lines->resizeColumnsToContents();
    lay->addWidget(lines, 1);
    // Locate moves the query to the line whose FID is listId. RecNo counts from 1 while view rows
    // count from 0, hence the -1. A listId of 0 or less selects nothing.
    if (listId > 0 && m_lines.Locate(QStringLiteral("FID"), listId))
        lines->selectRow(m_lines.RecNo() - 1);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(close);
}

ExpressView::ExpressView(db::TUniConnection &conn, int id, QWidget *parent) : QDialog(parent), m_rec(&conn)
{
    setWindowTitle(QStringLiteral("快递单"));
    resize(720, 560);
    // The record as the shop reads it: the operator's name rather than an id.
    m_rec.SetSQL(QStringLiteral("select E.*,U.FName as FBillerName from t_express E left join t_comUser U on E.FBiller=U.FID "
                                "where E.FID=%1")
                     .arg(id));
    m_rec.Open();
    m_found = !m_rec.IsEmpty();
    auto *lay = new QVBoxLayout(this);
    if (!m_found) {
        lay->addWidget(new QLabel(QStringLiteral("没有找到快递记录（FID=%1）。").arg(id), this));
    } else {
        // Every text is trimmed, so padded values show without blanks and a blank field counts as
        // empty.
        auto text = [this](const char *field) { return m_rec.FieldByName(QLatin1String(field)).AsString().trimmed(); };
        const QDate date = m_rec.FieldByName(QStringLiteral("FDate")).AsDateTime().date();
        QString biller = text("FBillerName");
        // With no joined name, a non-zero FBiller is shown by its number. A value of 0 or blank
        // leaves the field empty.
        if (biller.isEmpty() && !text("FBiller").isEmpty() && text("FBiller") != QLatin1String("0"))
            biller = QStringLiteral("用户 %1").arg(text("FBiller"));
        // Source type 2 shows the fixed order label followed by the order number when there is
        // one; any other type shows FFromNo alone.
        const QString source = m_rec.FieldByName(QStringLiteral("FFromType")).AsInteger() == 2
                                   ? QStringLiteral("淘宝订单") + (text("FFromNo").isEmpty() ? QString() : QStringLiteral(" ") + text("FFromNo"))
                                   : text("FFromNo");
        struct Group {
            QString title;
            std::vector<std::pair<QString, QString>> items;
        };
        const Group groups[] = {
            {QStringLiteral("快递"),
             {{QStringLiteral("快递公司"), text("FExpressName")},
              {QStringLiteral("快递单号"), text("FExpressNo")},
              {QStringLiteral("来源"), source},
              {QStringLiteral("运费"), QString::number(m_rec.FieldByName(QStringLiteral("FAmount")).AsFloat(), 'f', 2)},
              {QStringLiteral("日期"), date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString()},
              {QStringLiteral("制单人"), biller},
              {QStringLiteral("备注"), text("FNote")}}},
            {QStringLiteral("寄件人"),
             {{QStringLiteral("姓名"), text("FSendName")},
              {QStringLiteral("单位"), text("FSendCompany")},
              {QStringLiteral("电话"), text("FSendTel")},
              {QStringLiteral("手机"), text("FSendPhone")},
              {QStringLiteral("始发地"), text("FSendCity")},
              {QStringLiteral("地址"), text("FSendAddr")},
              {QStringLiteral("邮编"), text("FSendCode")}}},
            {QStringLiteral("收件人"),
             {{QStringLiteral("姓名"), text("FReceiveName")},
              {QStringLiteral("单位"), text("FReceiveCompany")},
              {QStringLiteral("电话"), text("FReceiveTel")},
              {QStringLiteral("手机"), text("FReceivePhone")},
              {QStringLiteral("目的地"), text("FReceiveCity")},
              {QStringLiteral("地址"), text("FReceiveAddr")},
              {QStringLiteral("邮编"), text("FReceiveCode")}}},
        };
        // Each group becomes a titled box with a form layout. A label's object name is its
        // caption, so a caption used in two groups gives one label of that name in each box.
        for (const Group &g : groups) {
            auto *box = new QGroupBox(g.title, this);
            auto *form = new QFormLayout(box);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            for (const auto &[caption, value] : g.items) {
                auto *v = new QLabel(value, box);
                v->setObjectName(caption);
                v->setWordWrap(true);
                v->setTextInteractionFlags(Qt::TextSelectableByMouse);
                form->addRow(caption + QStringLiteral("："), v);
            }
            lay->addWidget(box);
        }
        // The title gains the express number. It is trimmed, so an empty number leaves no trailing
        // space.
        setWindowTitle(QStringLiteral("快递单 %1").arg(text("FExpressNo")).trimmed());
    }
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(close);
}

} // namespace hostapp
