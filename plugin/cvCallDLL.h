#pragma once
// Reference-counted base of the bill service: the count starts at 0 once the object is built and
// the object frees itself when the last reference is released.

#include "plugin/IBillService.h"

#include <atomic>

class TcvInterfacedObject : public IInterface_ {
public:
    // Builds an object the way the class-level allocation does: count 1 while constructing, then
    // AfterConstruction brings it to 0 until the first interface reference is taken.
    template <class T, class... Args>
    static T *Create(Args &&...args)
    {
        T *obj = new T(std::forward<Args>(args)...);
        obj->AfterConstruction();
        return obj;
    }

    HRESULT_ QueryInterface(const TGUID &iid, void **obj) override;
    std::int32_t _AddRef() override;
    std::int32_t _Release() override;

    std::int32_t RefCount() const { return FRefCount.load(); }
    // Number of live objects of this class tree (for tests and leak checks).
    static int LiveObjects();

protected:
    TcvInterfacedObject();
    virtual ~TcvInterfacedObject();
    void AfterConstruction();
    void BeforeDestruction() {}
    // Answers the interface pointer for an identifier, or nullptr.
    virtual void *GetInterface(const TGUID &iid);

    bool FObjectFree = false;
    std::atomic<std::int32_t> FRefCount{1};
};
