// The item filters a console job takes from its configuration's options, as
// the shipped catalogue names them.
#include "job_filters.h"
#include "job_plan.h"

#include "filetime_ticks.h"

#include <gtest/gtest.h>

namespace {

class JobFiltersTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CatalogueLoad load = options_.Load(std::string(VELMORA_PROGRAM_DIR) + "/vlod.dat");
        ASSERT_TRUE(load.opened && load.problem.empty()) << "vlod.dat (target option_catalogue): " << load.problem;
        c_.enable = {true, false, true, false};
        c_.pages[0] = {"DUMMY", "/mail", "", "", "", false};
        c_.pages[1] = {"HTML", "/archive", "", "", "", false};
        c_.pages[4] = {"DUMMY", "/mail", "", "", "", false};
        c_.pages[5] = {"VCS", "/calendar", "", "", "", false};
    }
    void Set(const char* switchText, const std::string& value) {
        const OptionRow* row = options_.FindSwitch(switchText);
        ASSERT_NE(row, nullptr) << switchText << " is not in the catalogue";
        ASSERT_EQ(options_.SetOption(options_.IndexOf(*row), true, value), "") << switchText;
    }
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
        EXPECT_EQ(FileTimeTicks(job.calendarRange.to), UnixTicks(k2020 + 4 * kDay));
        EXPECT_EQ(FileTimeTicks(job.taskRange.from), UnixTicks(k2020 + 3 * kDay));
        EXPECT_TRUE(FileTimeIsNull(job.taskRange.to));
        EXPECT_EQ(job.searchArgs[0], "Budget");
        EXPECT_EQ(job.searchArgs[1], "ann@example.com");
        EXPECT_EQ(job.searchArgs[2], "bob");
        EXPECT_EQ(job.excludeSubjects, (std::vector<std::string>{"Spam", "Weekly digest"}));
        EXPECT_EQ(job.maxAttachSize, 512);
        // The switches still travel to the modules.
        EXPECT_NE(job.switches.find("/MAXATTACHSIZE^512^"), std::string::npos);
    }
}

TEST_F(JobFiltersTest, NoRowsLeaveEveryItemIn) {
    const velcore::JobDescription job = Plan().jobs.at(0);
    EXPECT_TRUE(FileTimeIsNull(job.mailRange.from) && FileTimeIsNull(job.mailRange.to));
    EXPECT_EQ(job.searchArgs[0], "");
    EXPECT_TRUE(job.excludeSubjects.empty());
    EXPECT_EQ(job.maxAttachSize, 0);
}

TEST_F(JobFiltersTest, AValueThatCannotBeUsedStopsThePlan) {
    const std::pair<const char*, const char*> cases[] = {
        {"/MAILDATES", "2020-01-01"},        // no comma
        {"/CALDATES", "2020-02-30,"},        // no such day
        {"/TASKDATES", ",yesterday"},
        {"/MAXATTACHSIZE", "0"},
        {"/MAXATTACHSIZE", "ten"},
    };
    for (const auto& [switchText, value] : cases) {
        options_.ClearAll();
        Set(switchText, value);
        const JobPlan plan = Plan();
        EXPECT_TRUE(plan.jobs.empty()) << switchText;
        EXPECT_EQ(plan.problem, std::string("The value \"") + value + "\" of " + switchText + " is not " +
                                    (std::string(switchText) == "/MAXATTACHSIZE"
                                         ? "a number of kilobytes above 0."
                                         : "a date range FROM,TO (YYYY-MM-DD)."));
    }
}

}  // namespace
