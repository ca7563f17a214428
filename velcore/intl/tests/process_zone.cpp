/*
 * Sets TZ for a scope and reapplies it with tzset, then restores or removes the earlier value on
 * destruction.
 */
#include "process_zone.h"

#include <cstdlib>
#include <ctime>

ScopedProcessZone::ScopedProcessZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadZone_ = old != nullptr;
    if (old) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
}

ScopedProcessZone::~ScopedProcessZone() {
    if (hadZone_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
