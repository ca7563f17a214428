#include "switch_loop.h"

#include "velcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Passes(const char* switches) {
    com_UpdateParams(switches);
    std::vector<std::string> seen;
    ModuleSwitchLoop(KnownSwitches{"/GN", "/LSUB", "/USER", "/ATTACHDIR"},
                     [&](const char* token, const char* value) {
                         seen.push_back(std::string(token) + "=" + (value ? value : "<none>"));
                     });
    com_UpdateParams("");
    return seen;
}

TEST(ModuleSwitchLoop, ValuesFollowTheSharedSwitchRule) {
    const struct {
        const char* switches;
        std::vector<std::string> expected;
    } cases[] = {
        {"/GN^Archive^", {"/GN=Archive", "Archive=<none>"}},
        // A missing value at the end leaves the switch without one.
        {"/LSUB^/GN^", {"/LSUB=<none>", "/GN=<none>"}},
        // An empty value counts as none.
        {"/GN^^/LSUB^", {"/GN=<none>", "=<none>", "/LSUB=<none>"}},
        // A token that spells a known switch is that switch, never a value.
        {"/USER^/LSUB^", {"/USER=<none>", "/LSUB=<none>"}},
        // Other tokens are values, paths that begin with '/' too.
        {"/ATTACHDIR^/srv/files^", {"/ATTACHDIR=/srv/files", "/srv/files=<none>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Passes(c.switches), c.expected) << c.switches;
}

}  // namespace
