#include "process_zone.h"

#include <cstdlib>
#include <ctime>

ScopedProcessZone::ScopedProcessZone(const char* Zone) {
    const char* Old = std::getenv("TZ");
    HadZone_ = Old != nullptr;
    if (Old) Saved_ = Old;
    setenv("TZ", Zone, 1);
    tzset();
}

ScopedProcessZone::~ScopedProcessZone() {
    if (HadZone_) setenv("TZ", Saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}
