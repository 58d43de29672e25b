/*
 * Keeps one process-wide dialog service in a function-local static shared pointer, which starts as
 * the interactive one. The shorthand functions and AskSaveChanges all go through whichever service
 * is installed at the moment of the call. InteractiveDialogs shows Qt message boxes parented to
 * the active window. ScriptedDialogs records every text and answers questions and modal windows
 * from first-in-first-out queues, logging any that arrived with nothing queued. ScopedDialogs
 * swaps a scripted service in when it is built and puts the earlier one back when it is destroyed.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
std::shared_ptr<DialogService> &current()
{
    static std::shared_ptr<DialogService> service = std::make_shared<InteractiveDialogs>();
    return service;
}

QWidget *activeParent() { return QApplication::activeWindow(); }
} // namespace

DialogService &dialogs() { return *current(); }

std::shared_ptr<DialogService> installDialogs(std::shared_ptr<DialogService> service)
{
    // The copy is taken before the slot is overwritten, so the caller gets back exactly what was
    // installed before.
    auto previous = current();
    // A null service falls back to the interactive one, so the slot is never empty and dialogs()
    // can dereference it.
    current() = service ? std::move(service) : std::make_shared<InteractiveDialogs>();
    return previous;
}

void ShowInfo(const QString &text) { dialogs().message(MsgKind::Information, text, QStringLiteral("提示")); }
void ShowWarning(const QString &text) { dialogs().message(MsgKind::Warning, text, QStringLiteral("警告")); }
void ShowError(const QString &text) { dialogs().message(MsgKind::Error, text, QStringLiteral("错误")); }
bool AskYesNo(const QString &text) { return dialogs().question(text, QStringLiteral("询问")); }
int ExecModal(QDialog &dialog) { return dialogs().execModal(dialog); }

SaveChoice AskSaveChanges(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), text, QMessageBox::NoButton, activeParent());
    box.setObjectName(QStringLiteral("askSaveChanges"));
    QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    save->setObjectName(QStringLiteral("btnSave"));
    discard->setObjectName(QStringLiteral("btnDiscard"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    // The result code is ignored; the choice is read from clickedButton. Esc clicks the cancel
    // button, and a driver that returns without clicking leaves it null, so both give Cancel.
    ExecModal(box);
    if (box.clickedButton() == save)
        return SaveChoice::Save;
    if (box.clickedButton() == discard)
        return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

void InteractiveDialogs::message(MsgKind kind, const QString &text, const QString &title)
{
    switch (kind) {
    case MsgKind::Information:
        QMessageBox::information(activeParent(), title, text);
        break;
    case MsgKind::Warning:
        QMessageBox::warning(activeParent(), title, text);
        break;
    case MsgKind::Error:
    // A Question passed to message gets the same critical box as an Error.
    case MsgKind::Question:
        QMessageBox::critical(activeParent(), title, text);
        break;
    }
}

bool InteractiveDialogs::question(const QString &text, const QString &title)
{
    // No is the default button, and any result other than Yes counts as false.
    return QMessageBox::question(activeParent(), title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

int InteractiveDialogs::execModal(QDialog &dialog) { return dialog.exec(); }

void ScriptedDialogs::message(MsgKind kind, const QString &text, const QString &)
{
    m_seen.push_back({kind, text});
}

bool ScriptedDialogs::question(const QString &text, const QString &)
{
    // The question is recorded before the queue is checked, so seen() lists unanswered questions
    // as well.
    m_seen.push_back({MsgKind::Question, text});
    if (m_answers.empty()) {
        m_unexpected << text;
        return false;
    }
    const bool a = m_answers.front();
    m_answers.pop_front();
    return a;
}

int ScriptedDialogs::execModal(QDialog &dialog)
{
    const QString title = dialog.windowTitle();
    // A modal window is logged as Information, with "[modal] " before its title, so texts() lists
    // it among the messages.
    m_seen.push_back({MsgKind::Information, QStringLiteral("[modal] ") + title});
    if (m_drivers.empty()) {
        m_unexpected << QStringLiteral("[modal] ") + title;
        return QDialog::Rejected;
    }
    // The driver is taken off the queue before it runs, so a modal that the driver opens reaches
    // the next queued driver.
    auto driver = std::move(m_drivers.front());
    m_drivers.pop_front();
    return driver(dialog);
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const auto &s : m_seen)
        out << s.text;
    return out;
}

ScopedDialogs::ScopedDialogs() : m_script(std::make_shared<ScriptedDialogs>())
{
    // The installed slot and this guard share the scripted object, which stays alive until both
    // let go.
    m_previous = installDialogs(m_script);
}

ScopedDialogs::~ScopedDialogs() { installDialogs(m_previous); }

} // namespace ui
