// Spending the fault knobs of gw_faults.h.
#pragma once

#include "com/fault_knobs.h"
#include "groupwise/gw_faults.h"

namespace gw {

using com::TakeCountdown;
using com::TakeFault;

// True when a knob of this name is due (and counts it off).
bool TakeNamedFault(std::map<std::string, int>& knobs, const std::string& name);

}  // namespace gw
