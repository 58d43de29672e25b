#pragma once
// Base class of every plug-in window.

#include "platform/Export.h"

#include <QWidget>

namespace host {

class VUZ_PLATFORM_EXPORT TFBaseForm : public QWidget {
    Q_OBJECT
public:
    explicit TFBaseForm(QWidget *owner);
    // Places the window inside the host window that the handle names (its work area).
    TFBaseForm(QWidget *owner, int hostHandle);
    ~TFBaseForm() override;

    // Asks the window to close; true when it closed, false when it stayed open.
    virtual bool qmClose();
    int HostHandle() const { return m_hostHandle; }
    int Handle() const { return m_handle; }

protected:
    // Called once after construction, before the window is first shown.
    virtual void Loaded() {}
    void showEvent(QShowEvent *e) override;

private:
    int m_hostHandle = 0;
    int m_handle = 0;
    bool m_loaded = false;
};

} // namespace host

// The package is used under its plain names.
using host::TFBaseForm;
