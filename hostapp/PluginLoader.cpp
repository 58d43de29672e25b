#include "hostapp/PluginLoader.h"

#include <dlfcn.h>

namespace hostapp {

PluginLoader::~PluginLoader() { release(); }

bool PluginLoader::load(const QString &libraryPath)
{
    m_handle = dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        m_error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    auto entry = reinterpret_cast<TGetBillInts>(dlsym(m_handle, GetBillIntsName));
    if (!entry) {
        m_error = QStringLiteral("%1 does not export %2").arg(libraryPath, QLatin1String(GetBillIntsName));
        return false;
    }
    m_service = entry();
    if (!m_service) {
        m_error = QStringLiteral("GetBillInts gave no bill service");
        return false;
    }
    return true;
}

void PluginLoader::release()
{
    if (m_service) {
        m_service->_Release();
        m_service = nullptr;
    }
    // The library stays loaded until the process ends: its windows' classes may still be
    // referenced by Qt's type registry.
}

} // namespace hostapp
