// What the archive modules' entry points share: no exception leaves them, and
// texts go into the caller's buffers within their capacity.
#pragma once

#include "velcore.h"

#include <cstddef>
#include <exception>

// Runs Body and answers its result; an exception is logged and answers Failure.
template <typename F>
int Guarded(const char* entry, int failure, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        com_Log("VL Error: %s failed: %s", entry, e.what());
    } catch (...) {
        com_Log("VL Error: %s failed", entry);
    }
    return failure;
}

// Copies Text into a caller's buffer of Cap bytes; a null buffer is skipped.
inline void SetText(char* out, size_t cap, const char* text) {
    if (out) com_strncpy(out, text, cap - 1);
}
