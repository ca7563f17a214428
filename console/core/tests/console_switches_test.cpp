/*
 * Checks how console switches become ConsoleSettings. It covers which switches ApplyConsoleSwitch
 * accepts from each SwitchSource and what each one sets, and it checks that every Console row of
 * the shipped catalogue acts somewhere. It also checks that CheckJobFilters finds bad filter
 * values wherever they are given, and how ReapplyConsoleSwitches and ApplyStartOptions carry an
 * option table into the settings. Expected settings start from the defaults, and tests compare
 * them with operator==, so a stray change to any other field also fails.
 */
#include "catalogue_fixture.h"
#include "console_switches.h"
#include "job_filters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Every row of the shipped catalogue's Console category acts: on the
// console's settings from one of its sources, or, as named here, elsewhere.
TEST(ConsoleSwitches, EveryConsoleRowOfTheCatalogueTakesEffect) {
    // These switches are skipped by their exact text. A new catalogue row whose effect is not on
    // ConsoleSettings must be added here, or the test below fails for it.
    const std::map<std::string, const char*> elsewhere = {
        {"/DPW", "the mask of no character, which undoes /HPW"},
        {"/SSL", "the switch strings of logon tests and folder lists"},
        {"/D217", "the Exchange and Outlook module"},
        {"Not Applicable", "the switch strings, token by token"},
        {"/MAILDATES", "the job process's filters"},
        {"/CALDATES", "the job process's filters"},
        {"/TASKDATES", "the job process's filters"},
        {"/SEARCHSUBJECT", "the job process's filters"},
        {"/SEARCHSENDER", "the job process's filters"},
        {"/SEARCHRECIPIENT", "the job process's filters"},
        {"/SKIPSUBS", "the job process's filters"},
    };
    // If the shipped catalogue cannot be opened, the loop reads nothing and only the row count
    // check at the end fails.
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/data/option_catalogue.tsv");
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("Console\t")) continue;
        std::vector<std::string> f;
        // The loop runs while at <= size, so empty fields are kept, including a final one. For
        // example "a\t\tb\t" gives "a", "", "b", "".
        for (size_t at = 0, tab; at <= line.size(); at = tab + 1) {
            tab = line.find('\t', at);
            if (tab == std::string::npos) tab = line.size();
            f.push_back(line.substr(at, tab - at));
        }
        // At least seven fields are required: field 3 holds the switch text and field 4 the
        // parameter kind.
        ASSERT_GE(f.size(), 7u) << line;
        ++rows;
        const std::string& switchText = f[3];
        if (elsewhere.count(switchText)) continue;
        // "none" takes no value and "folder" takes a path. Every other kind gets "2".
        const std::string value = f[4] == "none" ? "" : f[4] == "folder" ? "/srv/logs" : "2";
        bool acts = false;
        // A row counts as acting only if some source both accepts it and leaves the settings
        // different from the defaults. Being accepted without changing anything does not count.
        for (SwitchSource source : {SwitchSource::kConfiguration, SwitchSource::kStartOptions,
                                    SwitchSource::kCommandLine, SwitchSource::kCustomOptions}) {
            ConsoleSettings settings;
            acts = acts || (ApplyConsoleSwitch(settings, switchText, value, source) && !(settings == ConsoleSettings{}));
        }
        EXPECT_TRUE(acts) << switchText << " changes no console setting and is read nowhere else";
    }
    // Requiring more than 20 rows keeps an empty or unreadable catalogue from passing by checking
    // nothing.
    EXPECT_GT(rows, 20);
}

// The console's check before a run sees the filters wherever they were
// given, and leaves values with batch variables to each job.
TEST(ConsoleSwitches, FilterValuesAreCheckedBeforeARun) {
    OptionTable table;
    std::istringstream in(Catalogue({Category("Console"), Option("/MAILDATES", kParmText),
                                     Option("/MAXATTACHSIZE", kParmNumber), Option("Not Applicable", kParmText)}));
    table.Read(in);
    // Clears the table, then enables the named option with the value. An empty switch text leaves
    // the table clear, so only the extra arguments supply filters. The ASSERT returns from the
    // lambda only.
    const auto set = [&](const char* switchText, const std::string& value) {
        table.ClearAll();
        if (*switchText) {
            ASSERT_EQ(table.SetOption(table.IndexOf(*table.FindSwitch(switchText)), true, value), "");
        }
    };
    const std::string bad = "The value \"May\" of /MAILDATES is not a date range FROM,TO (YYYY-MM-DD).";
    const struct {
        const char* switchText;
        const char* value;
        const char* extra;
        std::string problem;
    } cases[] = {
        {"/MAILDATES", "2020-01-01,", "", ""},
        {"/MAILDATES", "May", "", bad},
        {"/MAILDATES", "$VAR1,", "", ""},
        {"Not Applicable", "/MAILDATES May", "", bad},
        {"", "", "^/MAILDATES^May", bad},
        {"/MAILDATES", "May", "^/MAILDATES^2020-01-01,", bad},  // each value must stand
        {"/MAXATTACHSIZE", "-5", "", "The value \"-5\" of /MAXATTACHSIZE is not a number of kilobytes."},
    };
    // A filter can come from its own row, from the free text of "Not Applicable", or from the
    // ^-separated extra arguments. "2020-01-01," is an open-ended range, and "$VAR1," is left for
    // each job to check. A good value in the extra arguments does not excuse a bad one in the row.
    for (const auto& c : cases) {
        set(c.switchText, c.value);
        EXPECT_EQ(CheckJobFilters(table, c.extra), c.problem) << c.switchText << " " << c.value << " " << c.extra;
    }
}

TEST(ConsoleSwitches, EachSwitchActsOnlyFromItsSources) {
    using S = SwitchSource;
    struct Case {
        const char* switchText;
        const char* value;
        SwitchSource source;
        bool known;
        ConsoleSettings expected;
    };
    // Builds the expected settings from the defaults with a single change, so every other field
    // must stay at its default.
    const auto with = [](auto change) {
        ConsoleSettings settings;
        change(settings);
        return settings;
    };
    // Matching ignores case from the command line but is exact in Custom Options. "7 jobs" gives
    // 7. /MAXSTALL 0 is accepted from the start options but ignored there. /LD gets a trailing
    // slash, and only one.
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
    // Both the accepted flag and the whole settings are compared, so a switch that is accepted
    // from the wrong source, or that changes an extra field, fails.
    for (const Case& c : cases) {
        ConsoleSettings settings;
        EXPECT_EQ(ApplyConsoleSwitch(settings, c.switchText, c.value, c.source), c.known)
            << c.switchText << " " << static_cast<int>(c.source);
        EXPECT_TRUE(settings == c.expected) << c.switchText << " " << c.value;
    }
}

// Without a category row, the rows are /HPW, /DPW, /DEBUG, /LTEXT and /MAXSTALL at indices 0 to 4,
// and Set addresses them by those indices.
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

// ReapplyConsoleSwitches returns true only when the settings changed. A second call with the same
// table returns false, and /DPW alone leaves the mask as it is.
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

// After ClearAll, the HTML job logs come back on, while debug and the stall limit of 90 stay.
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

// /MaxStall 0 from the start options is ignored, so stallSeconds keeps its default of 300. That is
// the same value the default settings hold in the MAXSTALL case above.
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
