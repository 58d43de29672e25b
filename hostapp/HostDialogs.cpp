#include "hostapp/HostDialogs.h"
#include "hostapp/HostChecks.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/QueryModel.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace hostapp {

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
    m_company.SetSQL(QStringLiteral("select * from t_comCompany order by FID desc limit 1"));
    m_company.Open();
    auto text = [&](const char *field) {
        return m_company.IsEmpty() ? QString() : m_company.FieldByName(QLatin1String(field)).AsString();
    };
    auto id = [&](const char *field) {
        return m_company.IsEmpty() ? 0 : m_company.FieldByName(QLatin1String(field)).AsInteger();
    };
    auto *form = new QFormLayout;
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

    // Region boxes take typing: a few characters of the name find it in the list.
    for (QComboBox *c : {m_province, m_city, m_district}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->completer()->setFilterMode(Qt::MatchContains);
        c->completer()->setCompletionMode(QCompleter::PopupCompletion);
        c->setMinimumWidth(300);
    }
    m_province->setObjectName(QStringLiteral("cbProvince"));
    m_city->setObjectName(QStringLiteral("cbCity"));
    m_district->setObjectName(QStringLiteral("cbDistrict"));
    fillAreas(m_province, 0, id("FProvinceID"));
    fillAreas(m_city, m_province->currentData().toInt(), id("FCityID"));
    fillAreas(m_district, m_city->currentData().toInt(), id("FDistrictID"));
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
        const QString fault = CheckCompany({m_name->text(), m_tel->text(), m_phone->text(), m_postCode->text()});
        if (!fault.isEmpty()) {
            ui::ShowWarning(fault);
            return;
        }
        for (QComboBox *c : {m_province, m_city, m_district}) {
            // A typed name must be one of the list: the record keeps the region's id.
            if (!c->currentText().isEmpty() && c->findText(c->currentText()) < 0) {
                ui::ShowWarning(QStringLiteral("“%1”不在列表中，请从列表中选择。").arg(c->currentText()));
                c->setFocus();
                return;
            }
        }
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

void CompanyEditor::fillAreas(QComboBox *combo, int parentId, int selectId)
{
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
        combo->addItem(q.FieldByName(QStringLiteral("FName")).AsString(), q.FieldByName(QStringLiteral("FID")).AsInteger());
        if (q.FieldByName(QStringLiteral("FID")).AsInteger() == selectId)
            combo->setCurrentIndex(combo->count() - 1);
    }
    if (combo == m_province)
        fillAreas(m_city, m_province->currentData().toInt(), 0);
    else if (combo == m_city)
        fillAreas(m_district, m_city->currentData().toInt(), 0);
}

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
    m_company.FieldByName(QStringLiteral("FProvinceID")).SetValue(areaId(m_province));
    m_company.FieldByName(QStringLiteral("FCityID")).SetValue(areaId(m_city));
    m_company.FieldByName(QStringLiteral("FDistrictID")).SetValue(areaId(m_district));
    m_company.Post();
}

// ---------------------------------------------------------------------------------------------

namespace {
QTableView *gridOf(db::TUniQuery &q, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setModel(new ui::QueryModel(q, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

} // namespace

SaleOutView::SaleOutView(db::TUniConnection &conn, int formId, int listId, QWidget *parent)
    : QDialog(parent), m_form(&conn), m_lines(&conn)
{
    setWindowTitle(QStringLiteral("出货单"));
    resize(900, 560);
    m_form.SetSQL(QStringLiteral("select * from t_saleoutform where FID=%1").arg(formId));
    m_form.Open();
    m_found = !m_form.IsEmpty();
    m_lines.SetSQL(QStringLiteral("select * from t_saleoutlist where FFormID=%1 order by FID").arg(formId));
    m_lines.Open();
    auto *lay = new QVBoxLayout(this);
    if (!m_found) {
        lay->addWidget(new QLabel(QStringLiteral("没有找到出货单（FID=%1）。").arg(formId), this));
    } else {
        QTableView *header = gridOf(m_form, this);
        header->setObjectName(QStringLiteral("gridHeader"));
        header->setMaximumHeight(header->horizontalHeader()->sizeHint().height() + header->verticalHeader()->defaultSectionSize() + 24);
        lay->addWidget(header);
    }
    QTableView *grid = gridOf(m_lines, this);
    grid->setObjectName(QStringLiteral("gridLines"));
    lay->addWidget(grid, 1);
    if (listId > 0 && m_lines.Locate(QStringLiteral("FID"), listId))
        grid->selectRow(m_lines.RecNo() - 1);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(close);
}

ExpressView::ExpressView(db::TUniConnection &conn, int id, QWidget *parent) : QDialog(parent), m_rec(&conn)
{
    setWindowTitle(QStringLiteral("快递单"));
    resize(560, 620);
    m_rec.SetSQL(QStringLiteral("select * from t_express where FID=%1").arg(id));
    m_rec.Open();
    m_found = !m_rec.IsEmpty();
    auto *lay = new QVBoxLayout(this);
    if (!m_found) {
        lay->addWidget(new QLabel(QStringLiteral("没有找到快递记录（FID=%1）。").arg(id), this));
    } else {
        auto *form = new QFormLayout;
        for (int i = 0; i < m_rec.FieldCount(); ++i) {
            auto *v = new QLabel(m_rec.Fields(i).AsString(), this);
            v->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(m_rec.Fields(i).FieldName() + QStringLiteral("："), v);
        }
        lay->addLayout(form);
    }
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(close);
}

} // namespace hostapp
