// Failures below the interface objects (the store file, memory) travel as
// exceptions and become the call's result code at the call boundary, so no
// exception leaves the layer.
#pragma once

#include <new>

#include "mapi/mapi_codes.h"

namespace mapi {

struct DbError {
    HRESULT code;
    int systemError = 0;  // errno of the file access that failed, 0 when none did
};

template <typename F>
HRESULT Guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const DbError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return MAPI_E_CALL_FAILED;
    }
}

}  // namespace mapi
