/*
 * Checks SubstituteVariables against a batch row. It covers $varN in any letter case, empty
 * values, variables placed side by side, $vldate and $vltime from a fixed time, and an unknown
 * $var9 left as written. With a null row, only the date and time are replaced.
 */
#include "batch_variables.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchVariables, SubstitutesRowDateAndTime) {
    BatchRow row;
    row.vars = {"alice", "secret", "", "d4", "", "", "", "v8"};
    const time_t now = 1715679000;  // 2024-05-14 09:30:00 UTC
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/data/$var1.nsf", "/data/alice.nsf"},
        {"$VAR1:$Var2", "alice:secret"},
        {"[$var3]", "[]"},
        {"log-$vldate-$vltime", "log-2024-05-14-09-30"},
        {"$var8$var4", "v8d4"},
        {"no variables", "no variables"},
        {"$var9 stays", "$var9 stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(SubstituteVariables(c.in, &row, now), c.out) << c.in;
    EXPECT_EQ(SubstituteVariables("$var1 on $vldate", nullptr, now), "$var1 on 2024-05-14");
}

}  // namespace
