// Callbacks for runs that only count what a reader hands on.
#pragma once

#include "mdat.h"

inline int gHanded = 0;

inline int CountOutput(mdat*, const char*, const char*, int) {
    ++gHanded;
    return 0;
}

inline int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }
