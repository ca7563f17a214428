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
    EXPECT_TRUE(job.duplicateStore.starts_with("/work/cfg/migrated-alice-_mail_alice-")) << job.duplicateStore;
    EXPECT_EQ(job.earlierDuplicateStore, "/work/cfg/migrated-alice.db");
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

// A store belongs to one source mailbox: rows that share a user field (one
// administrator for every mail file), names the old naming made alike
// (non-Latin file names, a long shared start) and sources that differ in
// their server field get stores of their own; the same row planned again
// finds its own, with another password too.
TEST_F(JobPlanTest, EachSourceMailboxHasItsOwnStore) {
    const auto storeOf = [&](const std::string& user, const std::string& database, const std::string& misc = "",
                             const std::string& password = "pw") {
        c_.pages[0].userId = user;
        c_.pages[0].database = database;
        c_.pages[0].misc = misc;
        c_.pages[0].password = password;
        const JobPlan plan = Plan(&row_);
        EXPECT_EQ(plan.jobs.size(), 1u) << plan.problem;
        return plan.jobs.empty() ? std::string() : plan.jobs[0].duplicateStore;
    };
    const std::string longStart = "/mail/" + std::string(130, 'x');
    const struct {
        const char* name;
        std::string a, b;
    } apart[] = {
        {"one administrator, two mail files", storeOf("admin", "/mail/ann.nsf"), storeOf("admin", "/mail/bob.nsf")},
        {"Cyrillic file names", storeOf("", "/pst/Иванов.pst"), storeOf("", "/pst/Петров.pst")},
        {"Japanese file names", storeOf("", "/ics/田中.ics"), storeOf("", "/ics/鈴木.ics")},
        {"paths sharing 120 characters", storeOf("", longStart + "a.pst"), storeOf("", longStart + "b.pst")},
        {"another server", storeOf("ann", "", "mail1.example.com"), storeOf("ann", "", "mail2.example.com")},
        {"another user of one URL", storeOf("", "https://cal.example/dav|ann|pw"),
         storeOf("", "https://cal.example/dav|bob|pw")},
    };
    for (const auto& c : apart) {
        EXPECT_NE(c.a, c.b) << c.name;
        EXPECT_LT(c.a.size(), 140u) << c.a;
        EXPECT_EQ(c.a.find_first_not_of("/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"),
                  std::string::npos)
            << c.a;
    }
    EXPECT_EQ(storeOf("admin", "/mail/ann.nsf", "", "one"), storeOf("admin", "/mail/ann.nsf", "", "another"));
    EXPECT_EQ(storeOf("", "https://cal.example/dav|ann|Pw-1"), storeOf("", "https://cal.example/dav|ann|Pw-2"));
}

// The store an earlier version named is taken over only when no other
// source of the configuration could have shared its name: then it held this
// mailbox's items alone.
TEST_F(JobPlanTest, AnEarlierStoreIsTakenOverOnlyWhenItWasThisSourcesAlone) {
    c_.pages[0].userId = "admin";
    c_.pages[0].database = "/mail/$var1.nsf";
    BatchRow bob = row_;
    bob.vars[0] = "bob";
    c_.batch = {row_, bob};
    EXPECT_EQ(Plan(&row_).jobs.at(0).earlierDuplicateStore, "") << "one administrator over two mail files";
    c_.pages[0].userId = "$var1";
    EXPECT_EQ(Plan(&row_).jobs.at(0).earlierDuplicateStore, "/work/cfg/migrated-alice.db");
    c_.batch = {row_, row_};  // the same mailbox twice: one store
    EXPECT_EQ(Plan(&row_).jobs.at(0).earlierDuplicateStore, "/work/cfg/migrated-alice.db");
    // The calendar page's source named alike but another mailbox.
    c_.enable[2] = true;
    c_.pages[4] = {"VCS", "/cal/$var1.ics", "$var1", "", "", false};
    c_.pages[5] = {"VCS", "/out/$var1.ics", "", "", "", false};
    EXPECT_EQ(Plan(&row_).jobs.at(0).earlierDuplicateStore, "");
}

TEST(ShownAccount, HttpSourceWithoutItsPassword) {
    EXPECT_EQ(ShownAccount("", "https://cal.example/dav|ann|Pw-Shown1"), "https://cal.example/dav");
    EXPECT_EQ(ShownAccount("", "HTTP://cal.example/x.ics"), "HTTP://cal.example/x.ics");
    EXPECT_EQ(ShownAccount("", "/data/store|part"), "/data/store|part");
    EXPECT_EQ(ShownAccount("ann", "https://cal.example/dav|ann|Pw-Shown1"), "ann");
}

}  // namespace
