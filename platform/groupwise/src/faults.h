// Spending the fault knobs of gw_faults.h.
#pragma once

#include "com/fault_knobs.h"
#include "groupwise/gw_faults.h"

namespace gw {

using com::TakeFault;

// True for the call that a countdown knob names (the N-th from now).
bool TakeCountdown(int& at);

// True when a knob of this name is due (and counts it off).
bool TakeNamedFault(std::map<std::string, int>& knobs, const std::string& name);

}  // namespace gw
