/*
 * Gives the module one MhsState, built on the first call to Mhs(), and sets a state's user name,
 * root name and subject listing from the job's switches.
 */
#include "mhs_state.h"

#include "switch_loop.h"

#include <algorithm>
#include <cstring>

MhsState& Mhs() {
    static MhsState state;
    return state;
}

void ParseFldSwitches(MhsState& m) {
    static const KnownSwitches kSwitches{"/USER", "/GN", "/LSUB"};
    ModuleSwitchLoop(kSwitches, [&](const char* token, const char* value) {
        if (!std::strcmp(token, "/USER") && value) {
            m.userName = value;
            // Underscores stand for spaces, so Ann_Lee becomes Ann Lee.
            std::replace(m.userName.begin(), m.userName.end(), '_', ' ');
        } else if (!std::strcmp(token, "/GN") && value) {
            m.rootName = value;
        } else if (!std::strcmp(token, "/LSUB")) {
            m.listSubjects = true;
        }
    });
}
