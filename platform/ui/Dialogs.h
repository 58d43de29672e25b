#pragma once
// The one door for message boxes, questions and modal windows. The application installs the
// interactive service; tests install ScriptedDialogs, which records every text, answers from a
// queue and fails on a dialog nobody expected.

#ifdef VUZ_RULE_LIBRARY
#error "a rule library does not ask the user: return an outcome and let the window show it"
#endif

#include "platform/Export.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace ui {

enum class MsgKind { Information, Warning, Error, Question };

class VUZ_PLATFORM_EXPORT DialogService {
public:
    virtual ~DialogService() = default;
    virtual void message(MsgKind kind, const QString &text, const QString &title) = 0;
    // Yes/No question; true for Yes.
    virtual bool question(const QString &text, const QString &title) = 0;
    // Runs a modal window and answers its result code (QDialog::Accepted / Rejected).
    virtual int execModal(QDialog &dialog) = 0;
};

// The installed service (an interactive one unless something else was installed).
VUZ_PLATFORM_EXPORT DialogService &dialogs();
// Installs a service; the previous one is given back so that a test can restore it.
VUZ_PLATFORM_EXPORT std::shared_ptr<DialogService> installDialogs(std::shared_ptr<DialogService> service);

// Shorthands used by the windows.
VUZ_PLATFORM_EXPORT void ShowInfo(const QString &text);
VUZ_PLATFORM_EXPORT void ShowWarning(const QString &text);
VUZ_PLATFORM_EXPORT void ShowError(const QString &text);
VUZ_PLATFORM_EXPORT bool AskYesNo(const QString &text);
VUZ_PLATFORM_EXPORT int ExecModal(QDialog &dialog);

// Unsaved changes on leaving: a question box with 保存, 不保存 and 取消 (Esc and closing the
// box mean 取消), run through ExecModal so that a test presses its buttons.
enum class SaveChoice { Save, Discard, Cancel };
VUZ_PLATFORM_EXPORT SaveChoice AskSaveChanges(const QString &text);

// Message boxes and QDialog::exec on screen.
class VUZ_PLATFORM_EXPORT InteractiveDialogs : public DialogService {
public:
    void message(MsgKind kind, const QString &text, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    int execModal(QDialog &dialog) override;
};

// Test stand-in. Each expected dialog is queued with the answer it gets; a modal window is
// handed to a driver function that sets its fields and presses its buttons, then the driver's
// result code is the window's answer.
class VUZ_PLATFORM_EXPORT ScriptedDialogs : public DialogService {
public:
    struct Seen {
        MsgKind kind;
        QString text;
    };
    using ModalDriver = std::function<int(QDialog &)>;

    void expectQuestion(bool answer) { m_answers.push_back(answer); }
    void expectModal(ModalDriver driver) { m_drivers.push_back(std::move(driver)); }

    void message(MsgKind kind, const QString &text, const QString &title) override;
    bool question(const QString &text, const QString &title) override;
    int execModal(QDialog &dialog) override;

    const std::vector<Seen> &seen() const { return m_seen; }
    QStringList texts() const;
    void clear() { m_seen.clear(); }
    // Texts of dialogs that came without an answer queued (questions, modal windows).
    const QStringList &unexpected() const { return m_unexpected; }
    bool allAnswersUsed() const { return m_answers.empty() && m_drivers.empty(); }

private:
    std::vector<Seen> m_seen;
    std::deque<bool> m_answers;
    std::deque<ModalDriver> m_drivers;
    QStringList m_unexpected;
};

// Installs a scripted service for the life of the guard and puts the previous one back on every
// way out, so that a failed test assertion leaves no stand-in behind for the next test.
class VUZ_PLATFORM_EXPORT ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs &) = delete;
    ScopedDialogs &operator=(const ScopedDialogs &) = delete;
    ScriptedDialogs &operator*() const { return *m_script; }
    ScriptedDialogs *operator->() const { return m_script.get(); }
    std::shared_ptr<ScriptedDialogs> shared() const { return m_script; }

private:
    std::shared_ptr<ScriptedDialogs> m_script;
    std::shared_ptr<DialogService> m_previous;
};

} // namespace ui
