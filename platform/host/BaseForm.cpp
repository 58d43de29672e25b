/*
 * Gives each plug-in window a registry handle for its lifetime. It can dock the window into a host
 * window named by handle, and it runs Loaded on the first show only.
 */
#include "platform/host/BaseForm.h"
#include "platform/host/HostWindows.h"

#include <QLayout>
#include <QShowEvent>

namespace host {

TFBaseForm::TFBaseForm(QWidget *owner) : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags())
{
    m_handle = RegisterWindow(this);
}

TFBaseForm::TFBaseForm(QWidget *owner, int hostHandle) : QWidget(nullptr), m_hostHandle(hostHandle)
{
    m_handle = RegisterWindow(this);
    // The host's area takes the window as a child; without one the window stands alone.
    if (QWidget *area = WindowOf(hostHandle)) {
        setParent(area);
        if (area->layout())
            area->layout()->addWidget(this);
    } else if (owner) {
        setParent(owner, Qt::Window);
    }
}

TFBaseForm::~TFBaseForm() { UnregisterWindow(m_handle); }

bool TFBaseForm::qmClose()
{
    if (!close())
        return false;
    // The object is deleted later, from the event loop, so it outlives this call and its caller.
    deleteLater();
    return true;
}

void TFBaseForm::showEvent(QShowEvent *e)
{
    // A later hide and show does not call Loaded again.
    if (!m_loaded) {
        m_loaded = true;
        Loaded();
    }
    QWidget::showEvent(e);
}

} // namespace host
