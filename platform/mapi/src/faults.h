// Spending the counted fault knobs of mapi_session.h.
#pragma once

#include "mapi/mapi_session.h"

namespace mapi {

// True when a counted fault is due for this call (and counts it off).
inline bool TakeFault(int& count) {
    if (count <= 0) return false;
    --count;
    return true;
}

}  // namespace mapi
