// Spending the counted fault knobs of mapi_session.h.
#pragma once

#include "mapi/mapi_session.h"

namespace mapi {

// True when a counted fault is due for this call (and counts it off); the
// first passBeforeFault calls that would fail are let through.
inline bool TakeFault(int& count) {
    if (count <= 0) return false;
    if (Faults().passBeforeFault > 0) {
        --Faults().passBeforeFault;
        return false;
    }
    --count;
    return true;
}

}  // namespace mapi
