/*
 * Walks the job's switch tokens by index until com_GetParm finds none, peeking one token ahead
 * into a second buffer to decide whether it is a value.
 */
#include "switch_loop.h"

#include "velcore.h"

namespace {

constexpr size_t kTokenCap = 1024;

}  // namespace

void ModuleSwitchLoop(const KnownSwitches& known,
                      const std::function<void(const char* token, const char* value)>& take) {
    char token[kTokenCap];
    char next[kTokenCap];
    for (int i = 0; com_GetParm(i, token, sizeof token); ++i) {
        const bool hasValue = com_GetParm(i + 1, next, sizeof next) && IsSwitchValue(next, known);
        take(token, hasValue ? next : nullptr);
    }
}
