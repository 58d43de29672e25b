/*
 * Keeps a process-wide table from integer handles to widgets and delivers host messages as custom
 * events to the widget a handle names. Each send or post looks the handle up afresh and answers
 * false when it names no live widget.
 */
#include "platform/host/HostWindows.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace host {

namespace {
struct Registry {
    // QPointer turns null when its widget is destroyed, so a dead widget's handle yields nullptr
    // even before it is unregistered.
    QHash<int, QPointer<QWidget>> windows;
    // Handles run 0x10000, 0x10004, 0x10008 and so on, so none is 0 and freed ones are not given
    // out again.
    int next = 0x10000;
};
Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

int RegisterWindow(QWidget *window)
{
    Registry &r = registry();
    for (auto it = r.windows.cbegin(); it != r.windows.cend(); ++it)
        if (it.value() == window)
            return it.key();
    const int h = r.next;
    r.next += 4;
    r.windows.insert(h, window);
    return h;
}

void UnregisterWindow(int handle) { registry().windows.remove(handle); }

QWidget *WindowOf(int handle) { return registry().windows.value(handle); }

HostMessageEvent::HostMessageEvent(int m, qintptr w, qintptr l, QByteArray d)
    : QEvent(eventType()), msg(m), wParam(w), lParam(l), data(std::move(d))
{
}

QEvent::Type HostMessageEvent::eventType()
{
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
}

QString HostMessageEvent::text() const
{
    QByteArray d = data;
    if (d.endsWith('\0'))
        d.chop(1);
    return QString::fromUtf8(d);
}

bool SendToHost(int mainHandle, int code, const QString &argument)
{
    QWidget *w = WindowOf(mainHandle);
    if (!w)
        return false;
    // For argument "abc" the data is "10abc" plus a NUL: six bytes.
    QByteArray data = QByteArrayLiteral("10") + argument.toUtf8();
    data.append('\0');   // the terminating NUL is part of the data
    HostMessageEvent e(WM_COPYDATA_, code, 0, data);
    QCoreApplication::sendEvent(w, &e);
    return true;
}

bool SendHostMessage(int handle, int msg, qintptr wParam, qintptr lParam)
{
    QWidget *w = WindowOf(handle);
    if (!w)
        return false;
    HostMessageEvent e(msg, wParam, lParam);
    QCoreApplication::sendEvent(w, &e);
    return true;
}

bool PostHostMessage(int handle, int msg, qintptr wParam, qintptr lParam)
{
    QWidget *w = WindowOf(handle);
    if (!w)
        return false;
    // Qt owns and deletes the posted event after delivery. The sent events above can live on the
    // stack because sendEvent returns only once the event is handled.
    QCoreApplication::postEvent(w, new HostMessageEvent(msg, wParam, lParam));
    return true;
}

} // namespace host
