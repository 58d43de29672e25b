/*
 * Builds a modal list of starting templates for a company and answers the chosen file. A blank
 * entry carries the base template path, then each starter template gets one entry; every entry
 * keeps its file path in Qt::UserRole. The entry whose path equals the one StarterFor picks for
 * the company becomes current. ChooseExpressStarter runs the dialog and returns that path, or
 * empty on cancel.
 */
#include "ExpressStarterDialog.h"

#include "fulfilment/PrintRun.h"

#include "platform/ui/Dialogs.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TExpressStarterDialog::TExpressStarterDialog(const QString &company, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TExpressStarterDialog"));
    setWindowTitle(QStringLiteral("选择起始模板"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(company + QStringLiteral(" 的快递模板从哪个模板开始？"), this));
    lst_Templates = new QListWidget(this);
    lst_Templates->setObjectName(QStringLiteral("lst_Templates"));
    auto *blank = new QListWidgetItem(QStringLiteral("空白模板"), lst_Templates);
    blank->setData(Qt::UserRole, BaseTemplatePath());
    // Made current first, so a company StarterFor finds no fit for still has a selection and OK
    // answers the base template.
    lst_Templates->setCurrentItem(blank);
    const std::optional<TStarterTemplate> fit = StarterFor(company);
    for (const TStarterTemplate &s : StarterTemplates()) {
        auto *item = new QListWidgetItem(s.title + QStringLiteral("快递单"), lst_Templates);
        item->setData(Qt::UserRole, s.path);
        // Paths are compared, not titles, so the fitting entry wins over the blank one.
        if (fit && fit->path == s.path)
            lst_Templates->setCurrentItem(item);
    }
    lay->addWidget(lst_Templates, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click closes the dialog just as OK does, with the current item as the answer.
    connect(lst_Templates, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    lay->addWidget(buttons);
    resize(360, 380);
}

QString TExpressStarterDialog::SelectedPath() const
{
    const QListWidgetItem *item = lst_Templates->currentItem();
    // No current item answers empty, which the caller cannot tell from a cancel.
    return item ? item->data(Qt::UserRole).toString() : QString();
}

QString ChooseExpressStarter(const QString &company)
{
    TExpressStarterDialog dlg(company);
    if (ui::ExecModal(dlg) != QDialog::Accepted)
        return QString();
    return dlg.SelectedPath();
}
