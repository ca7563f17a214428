// Guarded's body; included by objects.h.
#pragma once

#include <new>

#include "runtime.h"
#include "sqlitedb/statement.h"

namespace notes {

template <typename F>
STATUS Guarded(F&& body) noexcept {
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    try {
        return body();
    } catch (const sqlitedb::Error& e) {
        return StoreErrorStatus(e.code);
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    } catch (...) {
        return ERR_DATABASE;
    }
}

}  // namespace notes
