/*
 * Reference counting for plug-in service objects: the count is 1 while constructing,
 * AfterConstruction drops it to 0, and each successful QueryInterface or _AddRef raises it. g_live
 * counts the objects constructed and not yet destroyed.
 */
#include "plugin/cvCallDLL.h"

namespace {
std::atomic<int> g_live{0};
}

TcvInterfacedObject::TcvInterfacedObject() { ++g_live; }

TcvInterfacedObject::~TcvInterfacedObject() { --g_live; }

int TcvInterfacedObject::LiveObjects() { return g_live.load(); }

void TcvInterfacedObject::AfterConstruction() { FRefCount.fetch_sub(1); }

void *TcvInterfacedObject::GetInterface(const TGUID &iid)
{
    if (iid == IID_IUnknown_)
        return static_cast<IInterface_ *>(this);
    return nullptr;
}

HRESULT_ TcvInterfacedObject::QueryInterface(const TGUID &iid, void **obj)
{
    void *p = GetInterface(iid);
    if (!p) {
        if (obj)
            *obj = nullptr;
        return E_NOINTERFACE_;
    }
    if (obj)
        *obj = p;
    _AddRef();
    return S_OK_;
}

std::int32_t TcvInterfacedObject::_AddRef() { return FRefCount.fetch_add(1) + 1; }

std::int32_t TcvInterfacedObject::_Release()
{
    const std::int32_t n = FRefCount.fetch_sub(1) - 1;
    // Reaching zero deletes the object unless FObjectFree is set.
    if (n == 0 && !FObjectFree) {
        BeforeDestruction();
        delete this;
    }
    return n;
}
