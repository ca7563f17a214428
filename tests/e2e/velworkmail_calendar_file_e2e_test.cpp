// A calendar file through vlrun into a WorkMail mailbox of the mock and from
// there into a second calendar file, in more than one process zone: series
// in New York (a zone of the file's own VTIMEZONE, with a cancelled and a
// moved occurrence), Los Angeles and Tokyo, each on both sides of a clock
// change or of the date line. The mock expands what the writer sent with
// libical in the zone it names; libical expands the source file and the
// file written back, and both give every occurrence at the same instant.
// A series in a zone no server zone matches is refused, not shifted.
#include "ics_occurrences.h"
#include "mock_program.h"
#include "weekly_series_ics.h"
#include "zone_job_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using ics_occurrences::Describe;
using ics_occurrences::Occurrences;
using ics_occurrences::ReadFile;

using zone_jobs::kProgramDir;

// Outlook's block for New York: both parts from 1601, today's rules.
const char kEasternBlock[] =
    "BEGIN:VTIMEZONE\r\nTZID:Eastern Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16011104T020000\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:16010311T020000\r\nRRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\n"
    "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

const char kEvents[] =
    // Tuesdays 18:00 in New York across 10 March: 12 March cancelled,
    // 5 March moved to 20:00.
    "BEGIN:VEVENT\r\nUID:choir@example.com\r\nSUMMARY:Choir\r\n"
    "DTSTART;TZID=Eastern Standard Time:20240227T180000\r\nDTEND;TZID=Eastern Standard Time:20240227T193000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=6\r\nEXDATE;TZID=Eastern Standard Time:20240312T180000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:choir@example.com\r\nSUMMARY:Choir\r\n"
    "RECURRENCE-ID;TZID=Eastern Standard Time:20240305T180000\r\n"
    "DTSTART;TZID=Eastern Standard Time:20240305T200000\r\nDTEND;TZID=Eastern Standard Time:20240305T213000\r\n"
    "END:VEVENT\r\n"
    // Tuesday evenings in Los Angeles (Wednesdays in UTC) across 3 November.
    "BEGIN:VEVENT\r\nUID:class@example.com\r\nSUMMARY:Evening class\r\n"
    "DTSTART;TZID=America/Los_Angeles:20241022T190000\r\nDTEND;TZID=America/Los_Angeles:20241022T210000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=4\r\nEND:VEVENT\r\n"
    // Friday mornings in Tokyo (Thursdays in UTC).
    "BEGIN:VEVENT\r\nUID:standup@example.com\r\nSUMMARY:Tokyo standup\r\n"
    "DTSTART;TZID=Asia/Tokyo:20230106T080000\r\nDTEND;TZID=Asia/Tokyo:20230106T081500\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=FR;COUNT=5\r\nEND:VEVENT\r\n";

class VelworkmailCalendarFileTest : public zone_jobs::ZoneJobTest {
protected:
    VelworkmailCalendarFileTest() : ZoneJobTest("velworkmail-calendar-file") {}
    void SetUp() override {
        if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) GTEST_FAIL() << "no ews-mock";
        ZoneJobTest::SetUp();
    }

    // A mock mailbox of Ann's from Seed, its dump in Name-mailbox.json.
    bool Start(ewsmock::MockProgram* Mock, const std::string& Name, const std::string& Seed) {
        std::ofstream(root_ / (Name + ".json")) << Seed;
        fs::create_directories(root_ / ("pki-" + Name));
        return Mock->Start(kProgramDir + "/ews-mock", (root_ / (Name + ".json")).string(),
                           (root_ / ("pki-" + Name)).string(), (root_ / (Name + "-requests.json")).string(),
                           (root_ / (Name + "-mailbox.json")).string());
    }
    // A calendar job with the server's CA.
    ProgramRun Migrate(const std::string& Name, const std::string& Lines, const std::string& Ca) {
        return Run(Name, "datatype = 2\n" + Lines + "switches = /CABUNDLE^" + Ca + "^/CAF^Calendar^/D301^\n");
    }
    static std::string Mailbox(int Port, const char* Side) {
        return std::string(Side) + ".system = 49\n" + Side + ".adrtype = 99\n" + Side + ".tag = EWSAMZ\n" + Side + ".user = ann@example.com\n" +
               Side + ".password = Pw-Ann-1\n" + Side + ".database = https://ews.us-east-1.localhost:" +
               std::to_string(Port) + "/EWS/Exchange.asmx\n";
    }
};

TEST_P(VelworkmailCalendarFileTest, EveryOccurrenceComesBackAtItsInstant) {
    const fs::path source = root_ / "source.ics", back = root_ / "back.ics";
    std::ofstream(source, std::ios::binary) << kCalendarBegin << kEasternBlock << kEvents << kCalendarEnd;
    const std::string ann = "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\"";
    ewsmock::MockProgram target;
    ASSERT_TRUE(Start(&target, "target", ann + "}"));
    ProgramRun run = Migrate("in",
                         "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                             source.string() + "\n" + Mailbox(target.port(), "target"),
                         (root_ / "pki-target/ca.pem").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 3) << run.output;
    ASSERT_EQ(target.Stop(), 0);

    ewsmock::MockProgram mailbox;
    ASSERT_TRUE(Start(&mailbox, "source", ann + ", \"mailbox\": " + ReadFile(root_ / "target-mailbox.json") + "}"));
    run = Migrate("out",
              Mailbox(mailbox.port(), "source") +
                  "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\ntarget.database = " + back.string() +
                  "\n",
              (root_ / "pki-source/ca.pem").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(mailbox.Stop(), 0);
    EXPECT_EQ(Describe(Occurrences(back)), Describe(Occurrences(source))) << ReadFile(back);
}

// A series in a zone of the file's own that no server zone matches is
// refused with an error and counted failed; nothing of it reaches the
// mailbox.
TEST_P(VelworkmailCalendarFileTest, ASeriesInAZoneNoServerHasFails) {
    const fs::path source = root_ / "mars.ics";
    std::ofstream(source, std::ios::binary)
        << kCalendarBegin
        << "BEGIN:VTIMEZONE\r\nTZID:Mars Time\r\nBEGIN:STANDARD\r\nDTSTART:20000903T020000\r\n"
           "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=9\r\nTZOFFSETFROM:+0530\r\nTZOFFSETTO:+0430\r\nEND:STANDARD\r\n"
           "BEGIN:DAYLIGHT\r\nDTSTART:20000507T020000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=5\r\n"
           "TZOFFSETFROM:+0430\r\nTZOFFSETTO:+0530\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
           "BEGIN:VEVENT\r\nUID:mars@example.com\r\nSUMMARY:Landing\r\nDTSTART;TZID=Mars Time:20240430T180000\r\n"
           "DTEND;TZID=Mars Time:20240430T190000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEND:VEVENT\r\n"
        << kCalendarEnd;
    ewsmock::MockProgram target;
    ASSERT_TRUE(Start(&target, "target", "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\"}"));
    const ProgramRun run = Migrate("in",
                               "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                                   source.string() + "\n" + Mailbox(target.port(), "target"),
                               (root_ / "pki-target/ca.pem").string());
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_NE(run.output.find("failed 1"), std::string::npos) << run.output;
    ASSERT_EQ(target.Stop(), 0);
    EXPECT_EQ(ReadFile(root_ / "target-mailbox.json").find("Landing"), std::string::npos);
    EXPECT_NE(ReadFile(root_ / "work-in/vlmaster.log").find("VL Error: event \"Landing\" repeats in the time zone"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Zones, VelworkmailCalendarFileTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
