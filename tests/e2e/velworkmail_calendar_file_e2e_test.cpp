// A calendar file through vlrun into a WorkMail mailbox of the mock and from
// there into a second calendar file, written by a job in one process zone
// and read back by a job in another: series in New York (a zone of the
// file's own VTIMEZONE, with a cancelled and a moved occurrence), Los
// Angeles and Tokyo, each on both sides of a clock change or of the date
// line, series that end on a date late in their day east and west of UTC,
// a moved occurrence with a title and place of its own, whole days single
// and repeating (one of them moved), a change whose original date is not
// on its series' pattern, a change moving an occurrence past the next one,
// which a server refuses to keep in the series, a series whose UNTIL comes
// before its last day's occurrence, series that began before the run with
// their alarms, and the highest and lowest priority. The mock expands what
// the writer sent with libical in the zone it names; libical and ical.js
// expand the source file and the file written back, and find every
// occurrence at the same instant (whole days on the same dates) under the
// same title; python3-icalendar finds every event's UID, priority and
// alarms again; a writing job that dies midway and runs again writes each
// item once. A series in a zone no server zone matches is refused, not
// shifted.
#include "ics_occurrences.h"
#include "mock_program.h"
#include "weekly_series_ics.h"
#include "zone_job_test.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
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

// The zones of the other TZIDs as their clients write them (today's rules),
// so that ical.js, which knows no zone a file does not define, reads the
// source's times as instants.
const char kIanaBlocks[] =
    "BEGIN:VTIMEZONE\r\nTZID:America/Los_Angeles\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0800\r\nTZOFFSETTO:-0700\r\n"
    "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:-0700\r\nTZOFFSETTO:-0800\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "END:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\n"
    "DTSTART:19700101T000000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\nEND:VTIMEZONE\r\n";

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
    "RRULE:FREQ=WEEKLY;BYDAY=FR;COUNT=5\r\nEND:VEVENT\r\n"
    // Ending on 10 November with its last occurrence: a Tuesday 17:00 in
    // Los Angeles is Wednesday 01:00 UTC, a Tuesday 22:00 in Tokyo 13:00 UTC.
    "BEGIN:VEVENT\r\nUID:rota@example.com\r\nSUMMARY:Rota\r\n"
    "DTSTART;TZID=America/Los_Angeles:20261013T170000\r\nDTEND;TZID=America/Los_Angeles:20261013T180000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20261111T010000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:late-call@example.com\r\nSUMMARY:Late call\r\n"
    "DTSTART;TZID=Asia/Tokyo:20261013T220000\r\nDTEND;TZID=Asia/Tokyo:20261013T230000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20261110T130000Z\r\nEND:VEVENT\r\n"
    // Mondays in Berlin; the second moved to Tuesday under a title and in a
    // room of its own.
    "BEGIN:VEVENT\r\nUID:review@example.com\r\nSUMMARY:Weekly review\r\nLOCATION:Room 4\r\n"
    "DTSTART;TZID=Europe/Berlin:20260302T090000\r\nDTEND;TZID=Europe/Berlin:20260302T100000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=4\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:review@example.com\r\nSUMMARY:Weekly review (moved to Tuesday)\r\n"
    "LOCATION:Room 7\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260309T090000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260310T140000\r\nDTEND;TZID=Europe/Berlin:20260310T150000\r\nEND:VEVENT\r\n"
    // Whole days: Thursdays from 4 June, the second moved to the Friday; and
    // a single day.
    "BEGIN:VEVENT\r\nUID:site-visit@example.com\r\nSUMMARY:Site visit\r\nDTSTART;VALUE=DATE:20260604\r\n"
    "DTEND;VALUE=DATE:20260605\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:site-visit@example.com\r\nSUMMARY:Site visit\r\n"
    "RECURRENCE-ID;VALUE=DATE:20260611\r\nDTSTART;VALUE=DATE:20260612\r\nDTEND;VALUE=DATE:20260613\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:holiday@example.com\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20260704\r\n"
    "DTEND;VALUE=DATE:20260705\r\nEND:VEVENT\r\n"
    // Mondays, and a change of a Wednesday, which the series does not have:
    // clients show it beside the series.
    "BEGIN:VEVENT\r\nUID:lunch@example.com\r\nSUMMARY:Team lunch\r\n"
    "DTSTART;TZID=Europe/Berlin:20260302T120000\r\nDTEND;TZID=Europe/Berlin:20260302T130000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:lunch@example.com\r\nSUMMARY:Team lunch (Wednesday)\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260304T120000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260304T123000\r\nDTEND;TZID=Europe/Berlin:20260304T133000\r\nEND:VEVENT\r\n"
    // Thursdays in Berlin, the second moved past the third to the Friday
    // after it: a server keeps an occurrence between its neighbours, so the
    // change stands apart from the series.
    "BEGIN:VEVENT\r\nUID:planning@example.com\r\nSUMMARY:Planning\r\n"
    "DTSTART;TZID=Europe/Berlin:20260305T100000\r\nDTEND;TZID=Europe/Berlin:20260305T110000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=4\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:planning@example.com\r\nSUMMARY:Planning\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260312T100000\r\n"
    "DTSTART;TZID=Europe/Berlin:20260320T100000\r\nDTEND;TZID=Europe/Berlin:20260320T110000\r\nEND:VEVENT\r\n"
    // Mondays 11:00 in New York to an UNTIL in the form Google writes, 02:59
    // on 30 March, before that Monday's occurrence: four of them.
    "BEGIN:VEVENT\r\nUID:sync@example.com\r\nSUMMARY:Sync\r\n"
    "DTSTART;TZID=Eastern Standard Time:20260302T110000\r\nDTEND;TZID=Eastern Standard Time:20260302T113000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20260330T065959Z\r\nEND:VEVENT\r\n"
    // Series that began before the run and go on, with their alarms: a
    // weekly call into 2030 and a yearly birthday without end.
    "BEGIN:VEVENT\r\nUID:call@example.com\r\nSUMMARY:Weekly call\r\n"
    "DTSTART;TZID=America/Los_Angeles:20250108T090000\r\nDTEND;TZID=America/Los_Angeles:20250108T093000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=WE;UNTIL=20300102T000000Z\r\n"
    "BEGIN:VALARM\r\nTRIGGER:-PT10M\r\nACTION:DISPLAY\r\nDESCRIPTION:Call\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:birthday@example.com\r\nSUMMARY:Birthday\r\nDTSTART;VALUE=DATE:20000515\r\n"
    "DTEND;VALUE=DATE:20000516\r\nRRULE:FREQ=YEARLY\r\n"
    "BEGIN:VALARM\r\nTRIGGER:-PT15H\r\nACTION:DISPLAY\r\nDESCRIPTION:Gift\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    // The highest and the lowest priority.
    "BEGIN:VEVENT\r\nUID:urgent@example.com\r\nSUMMARY:Urgent\r\nDTSTART:20260305T100000Z\r\n"
    "DTEND:20260305T110000Z\r\nPRIORITY:1\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:someday@example.com\r\nSUMMARY:Someday\r\nDTSTART:20260306T100000Z\r\n"
    "DTEND:20260306T110000Z\r\nPRIORITY:9\r\nEND:VEVENT\r\n";

// Each series or single event python3-icalendar reads, one line each: UID,
// title, priority and alarm triggers.
constexpr char kReadEventStates[] =
    "import icalendar, sys\n"
    "for cal in icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read(), multiple=True):\n"
    "    for e in cal.walk('VEVENT'):\n"
    "        if e.get('RECURRENCE-ID'): continue\n"
    "        print('|'.join([str(e.get('UID')), str(e.get('SUMMARY')), str(e.get('PRIORITY', '')),\n"
    "                        ','.join(a.get('TRIGGER').to_ical().decode() for a in e.walk('VALARM'))]))\n";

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

size_t Count(const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
}

// The zone of the job that reads the mailbox back: another than the
// writer's, so that whole days cross zones (Tokyo's to UTC among them).
const char* ReadingZone(const std::string& WritingZone) {
    return WritingZone == "Asia/Tokyo" ? "UTC" : WritingZone == "UTC" ? "America/Los_Angeles" : "Asia/Tokyo";
}

// What ical.js finds different between the occurrences of the file written
// back and of the source; empty when nothing is.
std::string IcalJsDifferences(const fs::path& Back, const fs::path& Source, const fs::path& Dir) {
    const fs::path icalJs = fs::path(VELMORA_BINARY_DIR) / "peer-node";
    if (!fs::exists("/usr/bin/node") || !fs::exists(icalJs / "node_modules/ical.js"))
        return "ical.js is absent: npm install --prefix " + icalJs.string() + " ical.js@2.2.1";
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "tests/peers/ics_same_occurrences.mjs",
                  icalJs / "ics_same_occurrences.mjs", fs::copy_options::overwrite_existing);
    const ProgramRun run = RunProgram("/usr/bin/node", {(icalJs / "ics_same_occurrences.mjs").string(), Back.string(),
                                                        Source.string()},
                                      (Dir / "ical-js.out").string());
    return run.exitCode == 0 ? "" : run.output + " (exit " + std::to_string(run.exitCode) + ")";
}

// The LOCATION of the override titled Summary in the calendar file (in any
// of its VCALENDAR objects), or "none" without one.
std::string OverrideLocation(const fs::path& File, const char* Summary) {
    std::string out = "none";
    const std::string text = ReadFile(File), begin = "BEGIN:VCALENDAR";
    for (size_t at = text.find(begin); at != std::string::npos;) {
        const size_t next = text.find(begin, at + begin.size());
        icalcomponent* calendar = icalparser_parse_string(text.substr(at, next - at).c_str());
        for (icalcomponent* e = calendar ? icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT) : nullptr;
             e; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
            if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) && icalcomponent_get_summary(e) &&
                std::string(icalcomponent_get_summary(e)) == Summary)
                out = icalcomponent_get_location(e) ? icalcomponent_get_location(e) : "";
        if (calendar) icalcomponent_free(calendar);
        at = next;
    }
    return out;
}

TEST_P(VelworkmailCalendarFileTest, EveryOccurrenceComesBackAtItsInstant) {
    const fs::path source = root_ / "source.ics", back = root_ / "back.ics";
    std::ofstream(source, std::ios::binary) << kCalendarBegin << kEasternBlock << kIanaBlocks << kEvents
                                            << kCalendarEnd;
    const std::string ann = "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\"";
    // Once, the writing job dies as Planning's change apart (its fourteenth
    // CreateItem: single events come first) is created, after its occurrence
    // left the series and before the series is complete: the re-run writes
    // the series again and does not add the change twice.
    const bool killed = GetParam() == std::string("Asia/Tokyo");
    ewsmock::MockProgram target;
    ASSERT_TRUE(Start(&target, "target",
                      ann + (killed ? ", \"faults\": [{\"operation\": \"CreateItem\", \"call\": 14, \"kind\": "
                                      "\"kill\"}]}"
                                    : "}")));
    const std::string writing = "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                                source.string() + "\n" + Mailbox(target.port(), "target");
    ProgramRun run = Migrate("in", writing, (root_ / "pki-target/ca.pem").string());
    if (killed) {
        EXPECT_EQ(run.signal, SIGKILL) << run.output;
        run = Migrate("in", writing, (root_ / "pki-target/ca.pem").string());
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), killed ? 4 : 15) << run.output;
    ASSERT_EQ(target.Stop(), 0);
    const std::string written = ReadFile(root_ / "target-mailbox.json");
    for (const char* title : {"<t:Subject>Team lunch</t:Subject>", "<t:Subject>Team lunch (Wednesday)</t:Subject>"})
        EXPECT_EQ(Count(written, title), 1u) << title;
    EXPECT_EQ(Count(written, "<t:Subject>Planning</t:Subject>"), 2u);  // the series and its change
    // The change of a date the series does not have stands apart, told; no
    // pattern field the series does not use is complained about.
    const std::string log = ReadFile(root_ / "work-in/vlmaster.log");
    EXPECT_NE(log.find("VL Warning: event \"Team lunch\" has no occurrence at 2026-03-04T11:00:00Z"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("VL Warning: event \"Planning\": the server refuses to move its occurrence at "
                       "2026-03-12T09:00:00Z to 2026-03-20T09:00:00Z"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("is not valid"), std::string::npos) << log;

    setenv("TZ", ReadingZone(GetParam()), 1);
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
    EXPECT_EQ(IcalJsDifferences(back, source, root_), "") << ReadFile(back);
    EXPECT_EQ(OverrideLocation(back, "Weekly review (moved to Tuesday)"), "Room 7") << ReadFile(back);
    EXPECT_EQ(Occurrences(back)["Sync"].size(), 4u) << ReadFile(back);
    // Every event keeps its UID, priority and alarms (the changes apart are
    // events of their own, under UIDs of their own).
    const auto states = [&](const fs::path& File) {
        const ProgramRun read = RunProgram("/usr/bin/python3", {"-c", kReadEventStates, File.string()},
                                           (File.string() + ".states"));
        EXPECT_EQ(read.exitCode, 0) << read.output;
        std::set<std::string> lines;
        for (size_t at = 0, end; (end = read.output.find('\n', at)) != std::string::npos; at = end + 1)
            lines.insert(read.output.substr(at, end - at));
        return lines;
    };
    const std::set<std::string> sourceStates = states(source), backStates = states(back);
    for (const std::string& line : sourceStates) EXPECT_TRUE(backStates.count(line)) << line << "\n" << ReadFile(back);
    EXPECT_EQ(sourceStates.size(), 15u);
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
