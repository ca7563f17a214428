// The switch loop every archive module runs over the job's switch string.
#pragma once

#include <functional>

// Calls Take(token, value) for each token of the switch string, in order.
// Value is the following token when one exists and is not empty, else null.
// A value is not skipped: the next pass hands it to Take as a token of its
// own, so a value that spells a switch name also sets that switch.
void ArchiveSwitchLoop(const std::function<void(const char* token, const char* value)>& Take);
