// The fault-knob lists of the stand-ins: "name=value,name=value", as tests
// and the VELMORA_<LAYER>_FAULTS variables give them.
#pragma once

#include <functional>
#include <string_view>

namespace com {

// Hands each well-formed item to take; an item without '=' or whose value is
// not a decimal number is skipped, so a mistyped knob never changes anything
// else.
void ReadKnobList(std::string_view text, const std::function<void(std::string_view name, unsigned long long value)>& take);

// True when a counted fault is due for this call (and counts it off).
inline bool TakeFault(int& count) {
    if (count <= 0) return false;
    --count;
    return true;
}

// True for the call that a countdown knob names (the N-th from now), as the
// crash knobs of the re-run tests count.
inline bool TakeCountdown(int& at) { return at > 0 && --at == 0; }

}  // namespace com
