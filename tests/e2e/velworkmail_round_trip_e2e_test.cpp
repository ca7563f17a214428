// Contacts, lists and tasks of the test system through vlrun into a WorkMail
// mailbox of the mock and back into the test system, in more than one
// process zone: compare_round_trip_records.py reads both sides' records and
// finds every field WorkMail has a place for as it was. The fields it has
// none for are named below.
#include "mock_program.h"
#include "round_trip_records.h"
#include "zone_job_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// What a WorkMail contact or task has no place for, or what the module does
// not carry: a contact's name prefix and birthday; a task's priority apart
// from its importance, its sub-kind, the whole-day flag and a repeat rule
// (a recurring task is read as a single one).
const char kCannotHold[] =
    "contact:NamePrefix;"
    "task:Priority,entry_type,AllDay,Recur_Type,Interval,DaysOfWeek,EndType";

class VelworkmailRoundTripTest : public zone_jobs::ZoneJobTest {
protected:
    VelworkmailRoundTripTest() : ZoneJobTest("velworkmail-round-trip") {}
    void SetUp() override {
        if (access((zone_jobs::kProgramDir + "/ews-mock").c_str(), X_OK) != 0) GTEST_FAIL() << "no ews-mock";
        ZoneJobTest::SetUp();
    }
    // A job between the test system and Ann's mailbox.
    ProgramRun Migrate(const std::string& Name, const std::string& Lines) {
        return Run(Name, Lines + "target.user = ann@example.com\ntarget.password = Pw-Ann-1\n"
                                 "source.user = ann@example.com\nsource.password = Pw-Ann-1\nswitches = /CABUNDLE^" +
                             (root_ / "pki/ca.pem").string() + "^/CF^Contacts^/CAT^Tasks^/D234^\n");
    }
};

TEST_P(VelworkmailRoundTripTest, ContactsListsAndTasksComeBackFieldByField) {
    round_trip::WriteRecords(root_ / "in");
    std::ofstream(root_ / "mailbox.json") << "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\"}";
    fs::create_directories(root_ / "pki");
    ewsmock::MockProgram mock;
    ASSERT_TRUE(mock.Start(zone_jobs::kProgramDir + "/ews-mock", (root_ / "mailbox.json").string(), (root_ / "pki").string(),
                           (root_ / "requests.json").string(), (root_ / "dump.json").string()));
    const std::string server =
        "https://ews.us-east-1.localhost:" + std::to_string(mock.port()) + "/EWS/Exchange.asmx\n";
    for (const auto& [dataType, folder] : {std::pair{1, "Contacts"}, std::pair{3, "Tasks"}}) {
        const std::string kind = std::to_string(dataType);
        ProgramRun run = Migrate("in" + kind,
                             "datatype = " + kind + "\nsource.system = 39\nsource.tag = DUMMY\nsource.database = " +
                                 (root_ / "in").string() + "\nconvert = " + folder +
                                 "\ntarget.system = 49\ntarget.tag = EWSAMZ\ntarget.database = " + server);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = Migrate("out" + kind,
                  "datatype = " + kind + "\nsource.system = 49\nsource.tag = EWSAMZ\nsource.database = " + server +
                      "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string() + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    ASSERT_EQ(mock.Stop(), 0);
    const ProgramRun check = round_trip::CompareRoundTrip(root_, GetParam(), kCannotHold);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("5 contacts and lists, 6 tasks agree"), std::string::npos) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Zones, VelworkmailRoundTripTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
