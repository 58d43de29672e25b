#pragma once
// Window handles and host messages. Handles are integers that stand for the host's windows;
// a message to a handle arrives at its window as a HostMessageEvent, sent (synchronous) or
// posted (queued), as the host's main window expects.

#include "platform/Export.h"

#include <QByteArray>
#include <QEvent>
#include <QString>

class QWidget;

namespace host {

VUZ_PLATFORM_EXPORT int RegisterWindow(QWidget *window);
VUZ_PLATFORM_EXPORT void UnregisterWindow(int handle);
VUZ_PLATFORM_EXPORT QWidget *WindowOf(int handle);   // nullptr for an unknown or closed handle

// Message codes of the host's main window.
enum : int {
    WM_COPYDATA_ = 0x004A,
    MSG_CLOSE_WORKBENCH = 1035,      // posted, wParam 3023
    MSG_OPEN_COMPANY = 1036,         // wParam 2010
    MSG_REPORT_SHOWN = 1039,
    REQ_COMPANY_EDITOR = 2010,
    REQ_OPEN_SALEOUT = 3004,
    REQ_OPEN_EXPRESS = 3080,
};

class VUZ_PLATFORM_EXPORT HostMessageEvent : public QEvent {
public:
    HostMessageEvent(int msg, qintptr wParam, qintptr lParam, QByteArray data = {});
    static QEvent::Type eventType();
    int msg;
    qintptr wParam;
    qintptr lParam;
    QByteArray data;   // WM_COPYDATA only: the text with its terminating NUL
    // The text of a WM_COPYDATA request without the terminating NUL.
    QString text() const;
};

// WM_COPYDATA request: wParam is the code, the data the text "10" + argument with its NUL.
// Answers false when the handle names no window.
VUZ_PLATFORM_EXPORT bool SendToHost(int mainHandle, int code, const QString &argument);
VUZ_PLATFORM_EXPORT bool SendHostMessage(int handle, int msg, qintptr wParam, qintptr lParam);
VUZ_PLATFORM_EXPORT bool PostHostMessage(int handle, int msg, qintptr wParam, qintptr lParam);

} // namespace host
