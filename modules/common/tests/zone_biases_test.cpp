/*
 * Checks that GmtOffsetText negates a west-positive bias: -330 becomes +0530, and 30 becomes
 * -0030, keeping the sign when the hours are zero.
 */
#include "zone_biases.h"

#include <gtest/gtest.h>

namespace {

TEST(GmtOffsetText, SignHoursAndMinutesOfTheOffsetEastOfUtc) {
    const std::pair<int, const char*> cases[] = {
        {-60, "+0100"}, {300, "-0500"}, {-330, "+0530"}, {210, "-0330"}, {30, "-0030"}, {0, "+0000"}};
    for (const auto& [bias, text] : cases) EXPECT_EQ(GmtOffsetText(bias), text) << bias;
}

}  // namespace
