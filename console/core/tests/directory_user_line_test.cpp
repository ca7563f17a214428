// Which directory entries become user-list lines, and how their values are
// written.
#include "directory_users.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectoryUserLine, RulesOfTheEntries) {
    struct Case {
        const char* what;
        DirectoryEntry entry;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"enabled account", {"Ann Lee", "ann@corp.test", "ann", 512}, "ann@corp.test;ann;Ann Lee\n"},
        {"other flags than disabled", {"Bo", "bo@corp.test", "bo", 66048}, "bo@corp.test;bo;Bo\n"},
        {"disabled account", {"Cy", "cy@corp.test", "cy", 514}, std::nullopt},
        {"disabled flag alone", {"Cy", "cy@corp.test", "cy", 2}, std::nullopt},
        {"no account flags", {"Di", "di@corp.test", "di", std::nullopt}, std::nullopt},
        {"neither address nor name", {"", "", "svc", 512}, std::nullopt},
        {"name only", {"Ed Roe", "", "ed", 512}, ";ed;Ed Roe\n"},
        {"address only", {"", "fay@corp.test", "fay", 512}, "fay@corp.test;fay;\n"},
        {"no logon", {"Gus", "gus@corp.test", "", 512}, "gus@corp.test;;Gus\n"},
        // A line break inside a value would make a user of its own.
        {"line break in a value", {"Hal\nx@y;root;Root", "hal@corp.test\r", "hal\t", 512},
         "hal@corp.test ;hal ;Hal x@y;root;Root\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(DirectoryUserLine(c.entry), c.line) << c.what;
}

}  // namespace
