// Spending the fault knobs of oeapi_faults.h.
#pragma once

#include "com/fault_knobs.h"
#include "oeapi/oeapi_faults.h"

namespace oeapi {

using com::TakeCountdown;
using com::TakeFault;

// False once a walk limit is set and that many folders were handed out;
// otherwise counts this folder.
bool TakeWalkStep();

// True for the GetSource call that the chunk knob names.
bool TakeChunkFault();

}  // namespace oeapi
