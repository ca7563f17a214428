// The item filters a console job takes from its configuration's options, as
// the shipped catalogue names them.
#include "configuration_file.h"
#include "job_item_filters.h"
#include "job_plan.h"

#include "filetime_ticks.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

class JobFiltersTest : public ::testing::Test {
protected:
    // Loads the shipped catalogue, since Set finds rows by switch text. It enables the first and
    // third data types, whose systems come from pages 0/1 and 4/5, so each plan holds two jobs.
    void SetUp() override {
        const CatalogueLoad load = options_.Load(std::string(VELMORA_PROGRAM_DIR) + "/vlod.dat");
        ASSERT_TRUE(load.opened && load.problem.empty()) << "vlod.dat (target option_catalogue): " << load.problem;
        c_.enable = {true, false, true, false};
        c_.pages[0] = {"DUMMY", "/mail", "", "", "", false};
        c_.pages[1] = {"HTML", "/archive", "", "", "", false};
        c_.pages[4] = {"DUMMY", "/mail", "", "", "", false};
        c_.pages[5] = {"VCS", "/calendar", "", "", "", false};
    }
    // SetOption answers an empty string when the value is taken. An ASSERT failing here leaves
    // only this helper, so the test body goes on and reports its own failures too.
    void Set(const char* switchText, const std::string& value) {
        const OptionRow* row = options_.FindSwitch(switchText);
        ASSERT_NE(row, nullptr) << switchText << " is not in the catalogue";
        ASSERT_EQ(options_.SetOption(options_.IndexOf(*row), true, value), "") << switchText;
    }
    // row_ supplies the $var values, such as "ann" for $var1 in /SEARCHSENDER.
    JobPlan Plan() { return PlanJobs({&c_, &options_, {}, &row_, "/jobs/VLProc1/", "/work/cfg/", 0}); }

    Configuration c_;
    OptionTable options_;
    BatchRow row_;
};

// Ticks of a UTC instant given in seconds since 1970.
uint64_t UnixTicks(long long seconds) { return static_cast<uint64_t>(seconds + 11644473600LL) * kTicksPerSecond; }
constexpr long long k2020 = 1577836800;  // 2020-01-01 00:00 UTC
constexpr long long kDay = 86400;

TEST_F(JobFiltersTest, EveryFilterRowReachesEachJob) {
    row_.vars[0] = "ann";
    // FROM 2020-01-02 is k2020 + 1 day, and TO 2020-01-03 12:00 is k2020 + 2 days + 43200 s,
    // checked to the exact second.
    Set("/MAILDATES", "2020-01-02,2020-01-03 12:00");
    Set("/CALDATES", ",2020-01-05");
    Set("/TASKDATES", "2020-01-04,");
    Set("/SEARCHSUBJECT", "Budget");
    Set("/SEARCHSENDER", "$var1@example.com");
    Set("/SEARCHRECIPIENT", "bob");
    Set("/SKIPSUBS", "Spam; Weekly digest ;");
    Set("/MAXATTACHSIZE", "512");
    const JobPlan plan = Plan();
    ASSERT_EQ(plan.problem, "");
    ASSERT_EQ(plan.jobs.size(), 2u);
    for (const velcore::JobDescription& job : plan.jobs) {
        EXPECT_EQ(FileTimeTicks(job.mailRange.from), UnixTicks(k2020 + kDay));
        EXPECT_EQ(FileTimeTicks(job.mailRange.to), UnixTicks(k2020 + 2 * kDay + 12 * 3600));
        EXPECT_TRUE(FileTimeIsNull(job.calendarRange.from));
        // A TO day alone takes in the whole of that day.
        EXPECT_EQ(FileTimeTicks(job.calendarRange.to), UnixTicks(k2020 + 5 * kDay) - 1);
        // A FROM day alone starts at its midnight and leaves TO null.
        EXPECT_EQ(FileTimeTicks(job.taskRange.from), UnixTicks(k2020 + 3 * kDay));
        EXPECT_TRUE(FileTimeIsNull(job.taskRange.to));
        EXPECT_EQ(job.searchArgs[0], "Budget");
        EXPECT_EQ(job.searchArgs[1], "ann@example.com");
        EXPECT_EQ(job.searchArgs[2], "bob");
        // "Spam; Weekly digest ;" is split at the semicolons, with blanks trimmed and the empty
        // last piece dropped.
        EXPECT_EQ(job.excludeSubjects, (std::vector<std::string>{"Spam", "Weekly digest"}));
        EXPECT_EQ(job.maxAttachSize, 512);
        // The switches still travel to the modules, with /LSUB for the
        // subjects to skip.
        EXPECT_NE(job.switches.find("/MAXATTACHSIZE^512^"), std::string::npos);
        // "/LSUB^" is six characters long, so this puts it last in the switches with no value
        // after it.
        EXPECT_EQ(job.switches.find("/LSUB^"), job.switches.size() - 6) << job.switches;
    }
}

TEST_F(JobFiltersTest, NoRowsLeaveEveryItemIn) {
    const velcore::JobDescription job = Plan().jobs.at(0);
    EXPECT_TRUE(FileTimeIsNull(job.mailRange.from) && FileTimeIsNull(job.mailRange.to));
    EXPECT_EQ(job.searchArgs[0], "");
    EXPECT_TRUE(job.excludeSubjects.empty());
    EXPECT_EQ(job.maxAttachSize, 0);
    EXPECT_EQ(job.switches.find("/LSUB"), std::string::npos);
    // /LSUB chosen by hand together with /SKIPSUBS must still appear only once, which find and
    // rfind agreeing shows.
    Set("/LSUB", "");
    Set("/SKIPSUBS", "Spam");
    const std::string once = Plan().jobs.at(0).switches;
    EXPECT_EQ(once.find("/LSUB^"), once.rfind("/LSUB^")) << once;
}

TEST_F(JobFiltersTest, AValueThatCannotBeUsedStopsThePlan) {
    // Each value is unusable in its own way: no comma between FROM and TO, 30 February, a word in
    // place of a date, a negative size, and a size that is not a number. Any one of them leaves
    // the plan without jobs.
    const std::pair<const char*, const char*> cases[] = {
        {"/MAILDATES", "2020-01-01"},        // no comma
        {"/CALDATES", "2020-02-30,"},        // no such day
        {"/TASKDATES", ",yesterday"},
        {"/MAXATTACHSIZE", "-1"},
        {"/MAXATTACHSIZE", "ten"},
    };
    // ClearAll keeps the previous case's option out of this plan, so each problem text belongs to
    // the one switch set. The text names the switch and quotes the value unchanged.
    for (const auto& [switchText, value] : cases) {
        options_.ClearAll();
        Set(switchText, value);
        const JobPlan plan = Plan();
        EXPECT_TRUE(plan.jobs.empty()) << switchText;
        EXPECT_EQ(plan.problem, std::string("The value \"") + value + "\" of " + switchText + " is not " +
                                    (std::string(switchText) == "/MAXATTACHSIZE"
                                         ? "a number of kilobytes."
                                         : "a date range FROM,TO (YYYY-MM-DD)."));
    }
}

// What the console stores in the job copy is what the job process plans:
// the configuration written, read back as vlproc reads it, and planned.
TEST_F(JobFiltersTest, TheJobCopyGivesTheSwitchesAndFiltersChosen) {
    // switchesHold is a piece the planned switches must contain. searchSubject and maxAttach are
    // the filter values that the typed or catalogued rows must yield.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> rows;  // switch, value
        const char* olderLine;  // a [SwitchData] line as older files hold it
        const char* switchesHold;
        const char* searchSubject;
        int maxAttach;
    } cases[] = {
        {"typed switches", {{"Not Applicable", "/GN Archive /D49 1"}}, nullptr, "/GN^Archive^/D49^1^", "", 0},
        {"typed switches of an older file", {}, "/GN Archive /D49 1", "/GN^Archive^/D49^1^", "", 0},
        {"a catalogued value with a blank", {{"/GN", "Old Mail"}}, nullptr, "/GN^Old Mail^", "", 0},
        {"filters", {{"/SEARCHSUBJECT", "Budget"}, {"/MAXATTACHSIZE", "64"}}, nullptr, "/MAXATTACHSIZE^64^",
         "Budget", 64},
        {"typed filters", {{"Not Applicable", "/SEARCHSUBJECT Budget 2020 /DEBUG"}}, nullptr,
         "/SEARCHSUBJECT^Budget 2020^/DEBUG^", "Budget 2020", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options_.ClearAll();
        for (const auto& [switchText, value] : c.rows) Set(switchText, value);
        std::ostringstream out;
        WriteConfigurationText(out, c_, options_, "^/NOINVENTORY");
        std::string text = out.str();
        // Inserts the older line just after the CRLF that ends the [SwitchData] header, where that
        // section's lines are read.
        if (c.olderLine) text.insert(text.find("\r\n", text.find("[SwitchData]")) + 2, std::string(c.olderLine) + "\r\n");

        Configuration read;
        OptionTable options;
        ASSERT_TRUE(options.Load(std::string(VELMORA_PROGRAM_DIR) + "/vlod.dat").opened);
        ConsoleSettings settings;
        std::istringstream in(text);
        ConfigurationReading reading;
        // The callback accepts every line passed to it, so none is turned away by it.
        ReadConfigurationText(in, true, {read, options, settings, [](size_t, std::string_view) { return true; }},
                              reading);
        ASSERT_EQ(reading.result, ConfigurationReading::kRead);
        // The "^/NOINVENTORY" written with the configuration comes back as its extra arguments.
        // Planning with {"/NOINVENTORY"} then puts it into the switches checked below.
        EXPECT_EQ(reading.extraArguments, "^/NOINVENTORY");
        const JobPlan plan = PlanJobs({&read, &options, {"/NOINVENTORY"}, nullptr, "/jobs/VLProc1/", "/work/cfg/", 0});
        ASSERT_EQ(plan.problem, "");
        const velcore::JobDescription& job = plan.jobs.at(0);
        EXPECT_NE(job.switches.find(c.switchesHold), std::string::npos) << job.switches;
        EXPECT_NE(job.switches.find("/NOINVENTORY^"), std::string::npos) << job.switches;
        // A value is never split into switches of its own.
        EXPECT_EQ(job.switches.find("^1^Archive"), std::string::npos) << job.switches;
        EXPECT_EQ(job.searchArgs[0], c.searchSubject);
        EXPECT_EQ(job.maxAttachSize, c.maxAttach);
    }
}

}  // namespace
