// Calendar files through every target a user can choose and back into a
// calendar file (iCalendar layout), by jobs in three process zones: series
// in London, Lisbon and Dublin (zones of offset 0 with daylight time), in a
// zone no table knows, an occurrence moved and given its own length, and a
// whole-day series with one occurrence moved to a time of day. ical.js finds
// every occurrence of the source at the same instant with the same end,
// python3-icalendar each changed occurrence's start and end. Repeat rules a
// pattern cannot hold (the second to last Friday, day 31, 29 February) stay
// as they were read from file to file, and every other target tells what it
// wrote for them. Attendees whose names hold "&", "'", "<", ">", ":" or ";"
// come back from WorkMail with those names and their own addresses.
#include "file_bytes.h"
#include "mapi_machine.h"
#include "mock_program.h"
#include "module.h"
#include "weekly_series_ics.h"
#include "zone_job_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zone_jobs::kProgramDir;

const fs::path kCalendars = fs::path(VELMORA_SOURCE_DIR) / "tests/data/calendars";
const fs::path kPeers = fs::path(VELMORA_SOURCE_DIR) / "tests/peers";
const fs::path kPeerNode = fs::path(VELMORA_BINARY_DIR) / "peer-node";

// The files every target takes whole; WorkMail refuses a zone no server
// has, so it takes the others.
const std::vector<std::string> kZonedFiles = {"zero-offset-zones.ics", "own-zone.ics", "moved-occurrences.ics",
                                              "quoted-parameters.ics"};
const std::vector<std::string> kServerZoneFiles = {"zero-offset-zones.ics", "moved-occurrences.ics",
                                                   "attendee-names.ics", "quoted-parameters.ics"};

// The attendees' names and addresses of every event, as python3-icalendar
// reads them, one a line.
constexpr char kReadAttendeeNames[] =
    "import icalendar, sys\n"
    "for cal in icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read(), multiple=True):\n"
    "    for e in cal.walk('VEVENT'):\n"
    "        people = e.get('ATTENDEE') or []\n"
    "        for p in people if isinstance(people, list) else [people]:\n"
    "            print(p.params.get('CN', ''), str(p).lower())\n";

// What each target but a calendar file logs of the rules it cannot hold.
const std::vector<std::string> kUnheldWarnings = {
    "'Second to last Friday': its rule FREQ=MONTHLY;BYDAY=-2FR;COUNT=6 has no pattern form; written as monthly on "
    "the last FR",
    "'Day 31': its rule FREQ=MONTHLY;BYMONTHDAY=31;COUNT=6 has no pattern form; written as monthly on day 31, the "
    "last day of shorter months",
    "'Leap day': its rule FREQ=YEARLY;COUNT=2 has no pattern form; written as yearly on 29 February, 28 February "
    "in other years"};

std::string FileSide(const char* Side, const std::string& Database) {
    return std::string(Side) + ".system = 16\n" + Side + ".adrtype = 99\n" + Side + ".tag = VCS\n" + Side +
           ".database = " + Database + "\n";
}

class CalendarPathsTest : public zone_jobs::GwZoneJobTest {
protected:
    CalendarPathsTest() : GwZoneJobTest("calendar-paths") {}
    void SetUp() override {
        if (!fs::exists("/usr/bin/node") || !fs::exists(kPeerNode / "node_modules/ical.js"))
            GTEST_FAIL() << "ical.js is absent: npm install --prefix " << kPeerNode.string() << " ical.js@2.2.1";
        fs::copy_file(kPeers / "ics_same_occurrences.mjs", kPeerNode / "ics_same_occurrences.mjs",
                      fs::copy_options::overwrite_existing);
        GwZoneJobTest::SetUp();
    }

    // The named calendar files copied into a folder of their own; the
    // wildcard that reads them all.
    std::string Sources(const std::string& Name, const std::vector<std::string>& Files) {
        const fs::path dir = root_ / Name;
        fs::create_directories(dir);
        for (const std::string& file : Files) fs::copy_file(kCalendars / file, dir / file);
        return (dir / "*.ics").string();
    }

    // What ical.js finds different between the occurrences (starts and
    // ends) of Out and of the sources; empty when nothing.
    std::string Occurrences(const fs::path& Out, const std::vector<std::string>& Files, const char* Years = "2") {
        std::vector<std::string> args = {(kPeerNode / "ics_same_occurrences.mjs").string(), Out.string()};
        for (const std::string& file : Files) args.push_back((kCalendars / file).string());
        setenv("ENDS", "1", 1);
        setenv("YEARS", Years, 1);
        const ProgramRun run = RunProgram("/usr/bin/node", args, Out.string() + ".ical-js");
        unsetenv("ENDS");
        unsetenv("YEARS");
        return run.exitCode == 0 ? "" : run.output + ReadAll(Out);
    }
    // What python3-icalendar finds different in the entries' fields.
    std::string Fields(const fs::path& Out, const std::vector<std::string>& Files) {
        std::vector<std::string> args = {(kPeers / "ics_same_fields.py").string(), Out.string()};
        for (const std::string& file : Files) args.push_back((kCalendars / file).string());
        const ProgramRun run = RunProgram("/usr/bin/python3", args, Out.string() + ".fields");
        return run.exitCode == 0 ? "" : run.output;
    }

    // The round trip through a target: the files into it, then its calendar
    // into a calendar file; the file written back.
    fs::path Through(const std::string& Name, const std::string& Target, const std::string& Source,
                     const std::vector<std::string>& Files, const std::string& Switches = "") {
        const ProgramRun in = Run(Name + "-in", "datatype = 2\n" + FileSide("source", Sources(Name, Files)) + Target +
                                                    Switches);
        EXPECT_EQ(in.exitCode, 0) << in.output;
        const fs::path back = root_ / (Name + "-back.ics");
        const ProgramRun out = Run(Name + "-out", "datatype = 2\n" + Source + FileSide("target", back.string()) +
                                                      (Switches.empty() ? "switches = /D301^\n" : Switches));
        EXPECT_EQ(out.exitCode, 0) << out.output;
        return back;
    }

    // Each rule a target cannot hold is told in the log of the job that
    // wrote it, with what was written.
    void ExpectUnheldRulesTold(const std::string& Name, const std::string& Target, const std::string& Switches = "") {
        const ProgramRun in =
            Run(Name, "datatype = 2\n" + FileSide("source", Sources(Name, {"unheld-rules.ics"})) + Target + Switches);
        EXPECT_EQ(in.exitCode, 0) << in.output;
        const std::string log = ReadAll(root_ / ("work-" + Name) / "vlmaster.log");
        for (const std::string& warning : kUnheldWarnings)
            EXPECT_NE(log.find("VL Warning: recurring entry " + warning), std::string::npos) << warning << "\n" << log;
    }
};

TEST_P(CalendarPathsTest, ACalendarFileKeepsTheRulesItRead) {
    for (const char* layout : {"", "/D301^"}) {
        SCOPED_TRACE(layout);
        const std::string name = layout[0] ? "ical" : "vcal";
        const fs::path out = root_ / (name + ".ics");
        const ProgramRun run = Run(name, "datatype = 2\n" + FileSide("source", Sources(name, {"unheld-rules.ics"})) +
                                             FileSide("target", out.string()) + "switches = " + layout + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Occurrences(out, {"unheld-rules.ics"}, "6"), "");
        EXPECT_EQ(ReadAll(root_ / ("work-" + name) / "vlmaster.log").find("no pattern form"), std::string::npos);
    }
}

TEST_P(CalendarPathsTest, ThroughAPst) {
    mapi_testing::Machine machine;
    const std::string pst = "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " + (root_ / "out.pst").string() + "\n";
    std::string source = pst;
    for (size_t at; (at = source.find("target.")) != std::string::npos;) source.replace(at, 7, "source.");
    const fs::path back = Through("pst", pst, source, kZonedFiles);
    EXPECT_EQ(Occurrences(back, kZonedFiles), "");
    EXPECT_EQ(Fields(back, kZonedFiles), "");
    ExpectUnheldRulesTold("pst-rules",
                          "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " + (root_ / "rules.pst").string() + "\n");
}

TEST_P(CalendarPathsTest, ThroughNotes) {
    std::ofstream(root_ / "seed.json")
        << R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": "paths pass", "ini": {}},)"
           R"( "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"}]})";
    const ProgramRun seed =
        RunProgram(kProgramDir + "/nsfseed", {(root_ / "seed.json").string(), root_.string() + "/"}, (root_ / "seed.out").string());
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    const std::string notes = "system = 5\ntag = NOTES\nuser = CN=Jane Doe/O=Acme\npassword = paths pass\ndatabase = " +
                              (root_ / "mail.nsf").string() + "\n";
    const auto side = [&](const char* Side) {
        std::string lines;
        for (size_t from = 0; from < notes.size();) {
            const size_t end = notes.find('\n', from);
            lines += std::string(Side) + "." + notes.substr(from, end + 1 - from);
            from = end + 1;
        }
        return lines;
    };
    const std::string client = "switches = /NOTES^" + (root_ / "client").string() + "/^";
    const fs::path back = Through("notes", side("target"), side("source") + "convert = Calendar\n", kZonedFiles,
                                  client + "/D301^\n");
    EXPECT_EQ(Occurrences(back, kZonedFiles), "");
    EXPECT_EQ(Fields(back, kZonedFiles), "");
    ExpectUnheldRulesTold("notes-rules", side("target"), client + "\n");
}

TEST_P(CalendarPathsTest, ThroughWorkMail) {
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) GTEST_FAIL() << "no ews-mock";
    const auto mailbox = [&](ewsmock::MockProgram* Mock, const std::string& Name, const std::string& Contents) {
        std::ofstream(root_ / (Name + ".json"))
            << R"({"user": "ann@example.com", "password": "Pw-Ann-1")" << Contents << "}";
        fs::create_directories(root_ / ("pki-" + Name));
        return Mock->Start(kProgramDir + "/ews-mock", (root_ / (Name + ".json")).string(),
                           (root_ / ("pki-" + Name)).string(), (root_ / (Name + "-requests.json")).string(),
                           (root_ / (Name + "-mailbox.json")).string());
    };
    const auto side = [](const char* Side, int Port) {
        return std::string(Side) + ".system = 49\n" + Side + ".adrtype = 99\n" + Side + ".tag = EWSAMZ\n" + Side +
               ".user = ann@example.com\n" + Side + ".password = Pw-Ann-1\n" + Side +
               ".database = https://ews.us-east-1.localhost:" + std::to_string(Port) + "/EWS/Exchange.asmx\n";
    };
    const auto switches = [&](const std::string& Name, const std::string& More = "") {
        return "switches = /CABUNDLE^" + (root_ / ("pki-" + Name) / "ca.pem").string() + "^/CAF^Calendar^/D301^" +
               More + "\n";
    };
    ewsmock::MockProgram target;
    ASSERT_TRUE(mailbox(&target, "target", ""));
    // /D211: the attendees are written also where the logon user does not
    // organize the meeting, as for the series of quoted-parameters.ics.
    const ProgramRun in = Run("workmail-in", "datatype = 2\n" + FileSide("source", Sources("workmail", kServerZoneFiles)) +
                                                 side("target", target.port()) + switches("target", "/D211^"));
    EXPECT_EQ(in.exitCode, 0) << in.output;
    ASSERT_EQ(target.Stop(), 0);
    ewsmock::MockProgram source;
    ASSERT_TRUE(mailbox(&source, "source", ", \"mailbox\": " + ReadAll(root_ / "target-mailbox.json")));
    const fs::path back = root_ / "workmail-back.ics";
    const ProgramRun out = Run("workmail-out", "datatype = 2\n" + side("source", source.port()) +
                                                   FileSide("target", back.string()) + switches("source"));
    EXPECT_EQ(out.exitCode, 0) << out.output;
    ASSERT_EQ(source.Stop(), 0);
    EXPECT_EQ(Occurrences(back, kServerZoneFiles), "");
    // The names come back as they were, however the server escapes them.
    const ProgramRun names =
        RunProgram("/usr/bin/python3", {"-c", kReadAttendeeNames, back.string()}, (root_ / "names.out").string());
    ASSERT_EQ(names.exitCode, 0) << names.output;
    for (const char* line : {"Smith & Jones mailto:sj@example.com\n", "O'Neil <Legal> mailto:legal@example.com\n",
                             "Acme: Sales; EMEA mailto:joecool@example.com\n",
                             "'t Hooft, Gerard mailto:jdoe@example.com\n", " mailto:jqpublic@example.com\n"})
        EXPECT_NE(names.output.find(line), std::string::npos) << line << names.output;
    ewsmock::MockProgram rules;
    ASSERT_TRUE(mailbox(&rules, "rules", ""));
    ExpectUnheldRulesTold("workmail-rules", side("target", rules.port()), switches("rules"));
    ASSERT_EQ(rules.Stop(), 0);
}

TEST_P(CalendarPathsTest, ThroughGroupWise) {
    const std::string calendar = std::to_string(ADRTYPE_CALENDAR);
    const auto side = [&](const char* Side) {
        return std::string(Side) + ".system = 8\n" + Side + ".adrtype = " + calendar + "\n" + Side +
               ".tag = GROUPWISE\n" + Side + ".database = bob\n" + Side + ".password = bob-pw\n";
    };
    const fs::path back = Through("groupwise", side("target"), side("source"), kZonedFiles);
    EXPECT_EQ(Occurrences(back, kZonedFiles), "");
    ExpectUnheldRulesTold("groupwise-rules", side("target"));
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarPathsTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
