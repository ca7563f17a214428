// Interface ids and the automation object base of the COM-shaped stand-ins.
//
// An automation object answers QueryInterface for the interface ids it
// implements; every pointer it hands out carries one reference.
#pragma once

#include <cstdint>

#include "com_object.h"

namespace com {

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
using IID = GUID;
using CLSID = GUID;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

// The base interfaces every automation object answers.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IDispatch : public IUnknown {
public:
    // E_NOINTERFACE with *out null when the object lacks the interface.
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
};

// Asks an object for an interface, typed: Query<IFoo>(obj, IID_IFoo, &foo).
template <class T>
HRESULT Query(IDispatch* object, const IID& iid, T** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return E_POINTER;
    void* raw = nullptr;
    HRESULT hr = object->QueryInterface(iid, &raw);
    *out = static_cast<T*>(raw);
    return hr;
}

}  // namespace com
