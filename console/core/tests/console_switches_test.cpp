#include "catalogue_fixture.h"
#include "console_switches.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ConsoleSwitches, EachSwitchActsOnlyFromItsSources) {
    using S = SwitchSource;
    struct Case {
        const char* switchText;
        const char* value;
        SwitchSource source;
        bool known;
        ConsoleSettings expected;
    };
    const auto with = [](auto change) {
        ConsoleSettings settings;
        change(settings);
        return settings;
    };
    const Case cases[] = {
        {"/HPW", "", S::kCustomOptions, true, with([](auto& s) { s.passwordMask = '*'; })},
        {"/hpw", "", S::kCommandLine, true, with([](auto& s) { s.passwordMask = '*'; })},
        {"/hpw", "", S::kCustomOptions, false, {}},  // exact there
        {"/DPW", "", S::kCustomOptions, false, {}},
        {"/D186", "", S::kConfiguration, true, with([](auto& s) { s.folderItemCounts = true; })},
        {"/D203", "", S::kStartOptions, true, with([](auto& s) { s.productKeyMachine = true; })},
        {"/D217", "", S::kCommandLine, true, {}},
        {"/LTEXT", "", S::kConfiguration, true, with([](auto& s) { s.htmlJobLogs = false; })},
        {"/NOXMLREPORT", "", S::kCommandLine, true, with([](auto& s) { s.xmlReport = false; })},
        {"/D154", "", S::kCustomOptions, true,
         with([](auto& s) { s.foldersLeftUnchecked = true; })},
        {"/NOINVENTORY", "", S::kStartOptions, true,
         with([](auto& s) { s.noItemProgress = true; })},
        {"/NOINVENTORY", "", S::kConfiguration, false, {}},
        {"/CONCURRENT", "4", S::kConfiguration, true, with([](auto& s) { s.concurrency = 4; })},
        {"/CONCURRENT", "7 jobs", S::kCommandLine, true, with([](auto& s) { s.concurrency = 7; })},
        {"/MAXSTALL", "0", S::kStartOptions, true, {}},  // only a value above 0 from the options
        {"/MAXSTALL", "0", S::kCommandLine, true, with([](auto& s) { s.stallSeconds = 0; })},
        {"/MAXSTALL", "600", S::kStartOptions, true, with([](auto& s) { s.stallSeconds = 600; })},
        {"/MAXSTALL", "60", S::kConfiguration, false, {}},
        {"/LAP", "", S::kConfiguration, true, with([](auto& s) { s.lap = true; })},
        {"/LAP", "", S::kCommandLine, false, {}},
        {"/LD", "/var/log/vm", S::kConfiguration, true,
         with([](auto& s) { s.logDirectory = "/var/log/vm/"; })},
        {"/LD", "/var/log/vm/", S::kConfiguration, true,
         with([](auto& s) { s.logDirectory = "/var/log/vm/"; })},
        {"/SSL", "", S::kConfiguration, false, {}},
    };
    for (const Case& c : cases) {
        ConsoleSettings settings;
        EXPECT_EQ(ApplyConsoleSwitch(settings, c.switchText, c.value, c.source), c.known)
            << c.switchText << " " << static_cast<int>(c.source);
        EXPECT_TRUE(settings == c.expected) << c.switchText << " " << c.value;
    }
}

class CustomOptionsClosing : public ::testing::Test {
protected:
    CustomOptionsClosing() {
        std::istringstream in(Catalogue({Option("/HPW"), Option("/DPW"), Option("/DEBUG"),
                                         Option("/LTEXT"), Option("/MAXSTALL", 4)}));
        table.Read(in);
    }
    void Set(size_t row, bool enabled, std::string_view value = "") {
        ASSERT_EQ(table.SetOption(row, enabled, value), "");
    }

    OptionTable table;
    ConsoleSettings settings;
};

TEST_F(CustomOptionsClosing, PasswordMaskFollowsHpwAlone) {
    Set(0, true);
    EXPECT_TRUE(ReapplyConsoleSwitches(table, settings));
    EXPECT_EQ(settings.passwordMask, '*');
    EXPECT_FALSE(ReapplyConsoleSwitches(table, settings));  // unchanged: no rebuild

    Set(0, false);
    EXPECT_TRUE(ReapplyConsoleSwitches(table, settings));
    EXPECT_EQ(settings.passwordMask, 0);

    Set(1, true);  // /DPW alone changes nothing
    EXPECT_FALSE(ReapplyConsoleSwitches(table, settings));
}

TEST_F(CustomOptionsClosing, ResetsWhatTheWindowCanTurnOffAndKeepsTheRest) {
    Set(2, true);
    Set(3, true);
    Set(4, true, "90");
    ReapplyConsoleSwitches(table, settings);
    EXPECT_TRUE(settings.debug);
    EXPECT_FALSE(settings.htmlJobLogs);
    EXPECT_EQ(settings.stallSeconds, 90);

    table.ClearAll();
    ReapplyConsoleSwitches(table, settings);
    EXPECT_TRUE(settings.debug);  // stays on until the console ends
    EXPECT_TRUE(settings.htmlJobLogs);
    EXPECT_EQ(settings.stallSeconds, 90);
}

TEST_F(CustomOptionsClosing, StartOptionsCompareWithoutCase) {
    std::istringstream in(Catalogue({Option("/hpw"), Option("/MaxStall", 4)}));
    table.Read(in);
    Set(0, true);
    Set(1, true, "0");
    ApplyStartOptions(table, settings);
    EXPECT_EQ(settings.passwordMask, '*');
    EXPECT_EQ(settings.stallSeconds, 300);
}

}  // namespace
