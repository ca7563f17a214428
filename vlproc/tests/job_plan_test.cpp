// A configuration turned into jobs: systems from the codes, batch variables,
// convert lists, folder forms.
#include "job_plan.h"

#include <gtest/gtest.h>

namespace {

class JobPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        c_.enable = {true, false, false, false};
        c_.pages[0] = {"DUMMY", "/mail/$var1", "$var1", "pw-$var2", "", false};
        c_.pages[1] = {"HTML", "/archive/$var1", "", "", "", true};
        row_.vars = {"alice", "s3cret", "", "", "", "", "", ""};
    }
    JobPlan Plan(const BatchRow* row) {
        return PlanJobs({&c_, &options_, {"/DEBUG"}, row, "/jobs/VLProc1/", "/work/cfg/", 0});
    }
    Configuration c_;
    OptionTable options_;
    BatchRow row_;
};

TEST_F(JobPlanTest, OneJobPerEnabledDataTypeWithItsSystemsAndRow) {
    const JobPlan plan = Plan(&row_);
    ASSERT_TRUE(plan.problem.empty()) << plan.problem;
    ASSERT_EQ(plan.jobs.size(), 1u);
    const velcore::JobDescription& job = plan.jobs[0];
    EXPECT_EQ(job.source.system, 39);
    EXPECT_EQ(job.target.system, 12);
    EXPECT_EQ(job.source.database, "/mail/alice");
    EXPECT_EQ(job.source.password, "pw-s3cret");
    EXPECT_EQ(job.target.database, "/archive/alice");
    EXPECT_EQ(job.target.checkValue, 1);
    EXPECT_EQ(job.switches, "/DEBUG^");
    EXPECT_EQ(job.workDir, "/jobs/VLProc1/");
    EXPECT_EQ(job.duplicateStore, "/work/cfg/migrated-alice.db");
    EXPECT_FALSE(job.hasConvertList);
}

TEST_F(JobPlanTest, ListsTakeTheFileFormOfFolders) {
    c_.convertLists[0] = {{"Inbox/Projects", true}, {"A//B", true}, {"Junk", false}};
    c_.exclude = {"Inbox/Old"};
    c_.folderMap = {{"Inbox", "Archive/Inbox"}};
    c_.translation = {{"a@x", "b@y"}, {"", "ignored"}};
    const velcore::JobDescription job = Plan(nullptr).jobs.at(0);
    EXPECT_TRUE(job.hasConvertList);
    EXPECT_EQ(job.convertFolders, (std::vector<std::string>{"Inbox^Projects", "A/B"}));
    EXPECT_EQ(job.excludeFolders, (std::vector<std::string>{"Inbox^Old"}));
    ASSERT_EQ(job.folderMap.size(), 1u);
    EXPECT_EQ(job.folderMap[0].second, "Archive^Inbox");
    EXPECT_EQ(job.translation.size(), 1u);

    c_.convertLists[0] = {{"Junk", false}};  // shown, nothing checked: nothing converts
    const velcore::JobDescription none = Plan(nullptr).jobs.at(0);
    EXPECT_TRUE(none.hasConvertList);
    EXPECT_TRUE(none.convertFolders.empty());
}

TEST_F(JobPlanTest, Problems) {
    c_.pages[1].code = "UNSELECTED";
    EXPECT_FALSE(Plan(nullptr).problem.empty());
    c_.enable = {false, false, false, false};
    EXPECT_FALSE(Plan(nullptr).problem.empty());
}

TEST_F(JobPlanTest, DuplicateStoreNameHoldsNoPassword) {
    c_.pages[0].database = "https://cal.example/dav|ann|Pw-Store2";
    c_.pages[0].userId = "";
    const JobPlan plan = Plan(&row_);
    ASSERT_EQ(plan.jobs.size(), 1u) << plan.problem;
    EXPECT_EQ(plan.jobs[0].duplicateStore.find("Pw-Store2"), std::string::npos);
    EXPECT_NE(plan.jobs[0].duplicateStore.find("cal.example"), std::string::npos);
}

TEST(ShownAccount, HttpSourceWithoutItsPassword) {
    EXPECT_EQ(ShownAccount("", "https://cal.example/dav|ann|Pw-Shown1"), "https://cal.example/dav");
    EXPECT_EQ(ShownAccount("", "HTTP://cal.example/x.ics"), "HTTP://cal.example/x.ics");
    EXPECT_EQ(ShownAccount("", "/data/store|part"), "/data/store|part");
    EXPECT_EQ(ShownAccount("ann", "https://cal.example/dav|ann|Pw-Shown1"), "ann");
}

}  // namespace
