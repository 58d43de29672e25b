/*
 * Runs user actions so that no exception escapes: an Abort ends one quietly, and any other
 * exception becomes the standard error box. BusyCursor sets and restores the wait cursor only
 * under a QApplication, so console runs skip it.
 */
#include "platform/ui/Action.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCursor>

#include <exception>

namespace ui {

bool RunAction(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const Abort &) {
        return false;
    } catch (const std::exception &e) {
        ShowStandardError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardError(QStringLiteral("未知错误"));
    }
    return false;
}

void ShowStandardError(const QString &text) { ShowError(text); }

BusyCursor::BusyCursor()
{
    // Qt stacks override cursors, so each nested guard's restore pops only its own.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}

} // namespace ui
