#include "archive_switches.h"

#include "velcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Passes(const char* switches) {
    com_UpdateParams(switches);
    std::vector<std::string> seen;
    ArchiveSwitchLoop([&](const char* token, const char* value) {
        seen.push_back(std::string(token) + "=" + (value ? value : "<none>"));
    });
    com_UpdateParams("");
    return seen;
}

TEST(ArchiveSwitchLoop, ValuesAreSeenBothAsValueAndAsToken) {
    const struct {
        const char* switches;
        std::vector<std::string> expected;
    } cases[] = {
        {"/GN^Archive^", {"/GN=Archive", "Archive=<none>"}},
        // A missing value at the end leaves the switch without one.
        {"/LSUB^/GN^", {"/LSUB=/GN", "/GN=<none>"}},
        // An empty value counts as none.
        {"/GN^^/LSUB^", {"/GN=<none>", "=/LSUB", "/LSUB=<none>"}},
        // A value that spells a switch is also taken as that switch.
        {"/USER^/LSUB^", {"/USER=/LSUB", "/LSUB=<none>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Passes(c.switches), c.expected) << c.switches;
}

}  // namespace
