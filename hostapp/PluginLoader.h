#pragma once
// Loads the order plug-in with dlopen and holds its bill service.

#include "plugin/IBillService.h"

#include <QString>

namespace hostapp {

class PluginLoader {
public:
    PluginLoader() = default;
    ~PluginLoader();
    PluginLoader(const PluginLoader &) = delete;
    PluginLoader &operator=(const PluginLoader &) = delete;

    // Loads the library and calls GetBillInts once. Answers false with error() set on failure.
    bool load(const QString &libraryPath);
    IBillService *service() const { return m_service; }
    QString error() const { return m_error; }
    // Gives up the host's reference to the bill service.
    void release();

private:
    void *m_handle = nullptr;
    IBillService *m_service = nullptr;
    QString m_error;
};

} // namespace hostapp
