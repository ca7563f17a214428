/*
 * Checks the token rules: whether a slash word counts as a switch for the parser, whether it
 * counts as a value, and whether a text fits into one caret-separated token.
 */
#include "switch_token.h"

#include <gtest/gtest.h>

namespace {

TEST(SwitchToken, SlashMakesASwitchOnlyWhenTheParserKnowsIt) {
    const KnownSwitches known = {"/GN", "/DEBUG", "/D49"};
    struct Case {
        const char* token;
        bool isSwitch;
        bool isValue;
    } cases[] = {
        {"/DEBUG", true, false},  {"/D49", true, false},  {"/debug", false, true},
        {"/home/u/mail", false, true},  {"/GNX", false, true},  {"Old_Mail", false, true},
        {"", false, false},  {"/", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSwitchToken(c.token, known), c.isSwitch) << c.token;
        EXPECT_EQ(IsSwitchValue(c.token, known), c.isValue) << c.token;
    }
}

TEST(SwitchToken, CaretSplitsAToken) {
    EXPECT_TRUE(FitsSwitchToken("/home/u/Mail Archive"));
    EXPECT_TRUE(FitsSwitchToken(""));
    // A caret would end the token and start a new switch.
    EXPECT_FALSE(FitsSwitchToken("a^/DELETEMSG"));
}

}  // namespace
