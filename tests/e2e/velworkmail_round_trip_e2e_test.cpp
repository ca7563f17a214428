// Contacts, lists and tasks of the test system through vlrun into a WorkMail
// mailbox of the mock and back into the test system, in more than one
// process zone: compare_round_trip_records.py reads both sides' records and
// finds every field WorkMail has a place for as it was. The fields it has
// none for are named below. And a PST file's contact and list through the
// mailbox and back, then from the mailbox into a contact CSV file, which
// holds no list.
#include "mapi_machine.h"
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

// What a WorkMail contact has no place for of a PST contact, besides its
// name prefix: a direct fax number.
const char kPstCannotHold[] = "contact:NamePrefix,DirectFax";

class VelworkmailRoundTripTest : public zone_jobs::ZoneJobTest {
protected:
    VelworkmailRoundTripTest() : ZoneJobTest("velworkmail-round-trip") {}
    void SetUp() override {
        if (access((zone_jobs::kProgramDir + "/ews-mock").c_str(), X_OK) != 0) GTEST_FAIL() << "no ews-mock";
        ZoneJobTest::SetUp();
        std::ofstream(root_ / "mailbox.json") << "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\"}";
        fs::create_directories(root_ / "pki");
        ASSERT_TRUE(mock_.Start(zone_jobs::kProgramDir + "/ews-mock", (root_ / "mailbox.json").string(),
                                (root_ / "pki").string(), (root_ / "requests.json").string(),
                                (root_ / "dump.json").string()));
        server_ = "https://ews.us-east-1.localhost:" + std::to_string(mock_.port()) + "/EWS/Exchange.asmx\n";
    }
    // A job between another system and Ann's mailbox.
    ProgramRun Migrate(const std::string& Name, const std::string& Lines) {
        return Run(Name, Lines + "target.user = ann@example.com\ntarget.password = Pw-Ann-1\n"
                                 "source.user = ann@example.com\nsource.password = Pw-Ann-1\nswitches = /CABUNDLE^" +
                             (root_ / "pki/ca.pem").string() + "^/CF^Contacts^/CAT^Tasks^/D234^\n");
    }
    std::string Mailbox(const char* Side) const {
        return std::string(Side) + ".system = 49\n" + Side + ".tag = EWSAMZ\n" + Side + ".database = " + server_;
    }
    static std::string TestSystem(const char* Side, const fs::path& Dir) {
        return std::string(Side) + ".system = 39\n" + Side + ".tag = DUMMY\n" + Side + ".database = " + Dir.string() +
               "\n";
    }

    ewsmock::MockProgram mock_;
    std::string server_;
};

TEST_P(VelworkmailRoundTripTest, ContactsListsAndTasksComeBackFieldByField) {
    round_trip::WriteRecords(root_ / "in");
    for (const auto& [dataType, folder] : {std::pair{1, "Contacts"}, std::pair{3, "Tasks"}}) {
        const std::string kind = std::to_string(dataType), job = "datatype = " + kind + "\n";
        ProgramRun run = Migrate("in" + kind, job + TestSystem("source", root_ / "in") + "convert = " + folder +
                                                  "\n" + Mailbox("target"));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        run = Migrate("out" + kind, job + Mailbox("source") + TestSystem("target", root_ / "out"));
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    ASSERT_EQ(mock_.Stop(), 0);
    const ProgramRun check = round_trip::CompareRoundTrip(root_, GetParam(), kCannotHold);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("8 contacts and lists, 6 tasks agree"), std::string::npos) << check.output;
}

INSTANTIATE_TEST_SUITE_P(Zones, VelworkmailRoundTripTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

// The PST file's contact and list into the mailbox and back, compared with
// what the file gives the test system directly; then the mailbox's book into
// a contact CSV file: the list is skipped (the WorkMail reader's own status
// for it notwithstanding) and the job ends clean.
using VelworkmailPstTest = VelworkmailRoundTripTest;

TEST_P(VelworkmailPstTest, APstContactAndListComeBackAndTheListStaysOutOfAContactFile) {
    mapi_testing::Machine machine;
    const fs::path pst = root_ / "pst";
    fs::create_directories(pst);
    ProgramRun run = round_trip::SeedPst(pst);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string contacts = "datatype = 1\n";
    const std::string file = round_trip::PstSource(pst) + "convert = " + round_trip::kPstContacts + "\n";
    run = Run("pst-direct", contacts + file + TestSystem("target", pst / "in"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = Migrate("pst-in", contacts + file + Mailbox("target"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = Migrate("pst-out", contacts + Mailbox("source") + TestSystem("target", pst / "out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProgramRun check = round_trip::CompareRoundTrip(pst, GetParam(), kPstCannotHold);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("2 contacts and lists, 0 tasks agree"), std::string::npos) << check.output;

    run = Migrate("csv", contacts + Mailbox("source") + "target.system = 16\ntarget.adrtype = 2\ntarget.tag = CSV\n"
                             "target.database = " + (pst / "book.csv").string() + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("skipped 1, unreadable 0; written 1, failed 0"), std::string::npos) << run.output;
    ASSERT_EQ(mock_.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Utc, VelworkmailPstTest, ::testing::Values("UTC"),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
