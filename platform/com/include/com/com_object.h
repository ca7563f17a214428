// Reference-counted objects of the COM-shaped stand-ins.
//
// Every object handed out through an out argument carries one reference,
// which the caller gives back with Release. A process-wide count of live
// objects lets tests prove that every path releases what it obtained.
#pragma once

#include <atomic>
#include <cstdint>

#include "com_result.h"

namespace com {

using ULONG = std::uint32_t;

class IUnknown {
public:
    ULONG AddRef() { return ++refs_; }
    ULONG Release() {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    IUnknown();
    virtual ~IUnknown();
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

private:
    std::atomic<ULONG> refs_{1};
};

// Releases and clears a pointer; null is allowed.
template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Owns one reference: released when the holder goes. Out arguments take
// &ref.p.
template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { SafeRelease(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Objects not yet released, in this process.
long LiveObjects();

// CoInitialize / CoUninitialize: start-up of the library on this thread.
// The first call on a thread answers S_OK, nested calls S_FALSE; each is
// matched by one CoUninitialize on the same thread. Stand-ins refuse to
// create objects on a thread that has not started the library.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
bool IsInitialized();

}  // namespace com
