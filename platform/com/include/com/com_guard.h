// Failures below the interface objects (memory, the standard library) travel
// as exceptions and become the call's result code at the call boundary, so
// no exception leaves a stand-in's method.
#pragma once

#include <new>

#include "com_result.h"

namespace com {

template <typename F>
HRESULT Guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace com
