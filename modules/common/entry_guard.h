// Entry points of the modules: no error leaves one.
#pragma once

#include "velcore.h"

#include <exception>

// Runs Body and answers its result; an exception is logged and answered with
// Failure.
template <typename Body>
int EntryGuarded(const char* Entry, int Failure, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        com_Log("VL Error: %s failed: %s", Entry, e.what());
    } catch (...) {
        com_Log("VL Error: %s failed", Entry);
    }
    return Failure;
}
