// The switch loop every archive module runs over the job's switch string.
#pragma once

#include "switch_token.h"

#include <functional>

// Calls Take(token, value) for each token of the switch string, in order.
// Value is the following token when it is a value by the shared switch rule
// (it exists, is not empty and is none of the Known switches), else null. A
// value is not skipped: the next pass hands it to Take as a token of its own.
void ArchiveSwitchLoop(const KnownSwitches& Known,
                       const std::function<void(const char* token, const char* value)>& Take);
