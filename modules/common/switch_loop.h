// The switch loop the modules run over the job's switch string.
#pragma once

#include "switch_token.h"

#include <functional>

// Calls take(token, value) for each token of the switch string, in order.
// Value is the following token when it is a value by the shared switch rule
// (it exists, is not empty and is none of the known switches), else null. A
// value is not skipped: the next pass hands it to take as a token of its own.
void ModuleSwitchLoop(const KnownSwitches& known,
                      const std::function<void(const char* token, const char* value)>& take);
