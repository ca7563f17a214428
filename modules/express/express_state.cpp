#include "express_state.h"

ExpressState& Express() {
    static ExpressState state;
    return state;
}

void ReleaseExpressState() {
    ExpressState& e = Express();
    com::SafeRelease(e.store);
    if (e.comStarted) com::CoUninitialize();
    e = ExpressState{};
}
