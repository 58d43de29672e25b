#pragma once
// Stands for the host's main window in the workbench tests: registered as a window handle, it
// records the requests the plug-in sends it ("<request> <text>").

#include "platform/host/HostWindows.h"

#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace testing_support {

class HostWindow : public QWidget {
public:
    HostWindow() { handle = host::RegisterWindow(this); }
    ~HostWindow() override { host::UnregisterWindow(handle); }
    bool event(QEvent *e) override
    {
        if (e->type() == host::HostMessageEvent::eventType()) {
            auto *m = static_cast<host::HostMessageEvent *>(e);
            if (m->msg == host::WM_COPYDATA_)   // the text is "10" and the argument
                requests << QStringLiteral("%1 %2").arg(m->wParam).arg(m->text());
            return true;
        }
        return QWidget::event(e);
    }
    int handle = 0;
    QStringList requests;
};

} // namespace testing_support
