// A calendar file through vlrun into a GroupWise calendar and from there
// into a second calendar file, in more than one process zone. GroupWise
// holds no repeat rule, so each series arrives as its occurrences; libical
// expands the source file and reads the file written back, and both give
// every occurrence of each series at the same instants, the deleted ones
// left out and the moved ones at their new time. A series a killed job left
// half written is completed by the re-run, each occurrence once; a further
// run writes nothing.
#include "ics_occurrences.h"
#include "module.h"
#include "weekly_series_ics.h"
#include "zone_job_test.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ics_occurrences::Describe;
using ics_occurrences::Occurrences;

// Tuesday evenings in New York across the spring clock change: the third
// cancelled, the second moved two hours later. Ann's birthday, a whole day
// every year.
const std::string kZonedEvents =
    "BEGIN:VEVENT\r\nUID:tuesdays@example.com\r\nSUMMARY:Choir\r\n"
    "DTSTART;TZID=America/New_York:20240227T180000\r\nDTEND;TZID=America/New_York:20240227T193000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=5\r\nEXDATE;TZID=America/New_York:20240312T180000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:tuesdays@example.com\r\nSUMMARY:Choir\r\n"
    "RECURRENCE-ID;TZID=America/New_York:20240305T180000\r\n"
    "DTSTART;TZID=America/New_York:20240305T200000\r\nDTEND;TZID=America/New_York:20240305T213000\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:birthday@example.com\r\nSUMMARY:Ann's birthday\r\nDTSTART;VALUE=DATE:20240612\r\n"
    "DTEND;VALUE=DATE:20240613\r\nRRULE:FREQ=YEARLY;COUNT=3\r\nEND:VEVENT\r\n";

class VelgroupwiseSeriesTest : public zone_jobs::GwZoneJobTest {
protected:
    VelgroupwiseSeriesTest() : GwZoneJobTest("velgroupwise-series") {}
};

TEST_P(VelgroupwiseSeriesTest, EveryOccurrenceComesBackAtItsInstant) {
    const std::filesystem::path source = root_ / "source.ics", back = root_ / "back.ics";
    std::ofstream(source, std::ios::binary) << kCalendarBegin << kWeeklySeriesEvents << kZonedEvents << kCalendarEnd;
    const std::string bob = "GROUPWISE\ntarget.database = bob\ntarget.password = bob-pw\n";
    const std::string in = "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                           source.string() + "\ntarget.system = 8\ntarget.adrtype = " +
                           std::to_string(ADRTYPE_CALENDAR) + "\ntarget.tag = " + bob;
    // Killed once the third occurrence of the first series is stored: the
    // re-run writes only the occurrences not yet in the folder.
    setenv("VELMORA_GW_FAULTS", "killafterwrite=3", 1);
    ProgramRun run = Run("in", "datatype = 2\n" + in);
    unsetenv("VELMORA_GW_FAULTS");
    ASSERT_EQ(run.signal, SIGKILL) << run.output;
    run = Run("in", "datatype = 2\n" + in);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 3) << run.output;
    run = Run("in", "datatype = 2\n" + in);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WrittenItems(run.output), 0) << run.output;

    run = Run("out", "datatype = 2\nsource.system = 8\nsource.adrtype = " + std::to_string(ADRTYPE_CALENDAR) +
                         "\nsource.tag = GROUPWISE\nsource.database = bob\nsource.password = bob-pw\n"
                         "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\ntarget.database = " +
                         back.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Five weekly reviews less one cancelled, four Tuesdays less one, three
    // birthdays, each once.
    EXPECT_EQ(WrittenItems(run.output), 5 + 4 + 3) << run.output;
    const auto want = Occurrences(source), got = Occurrences(back);
    EXPECT_EQ(Describe(got), Describe(want)) << ics_occurrences::ReadFile(back);
}

// What a checker of tests/peers says of a file against its source; empty
// when it finds no difference.
std::string PeerDifferences(const std::string& Program, const std::vector<std::string>& Args,
                            const std::filesystem::path& Log) {
    const ProgramRun run = RunProgram(Program, Args, Log.string());
    return run.exitCode == 0 ? "" : run.output + " (exit " + std::to_string(run.exitCode) + ")";
}

// What python3-icalendar reads of each entry of a file: its title, whether
// it is a whole day, its length, its alarms' triggers in minutes and its
// priority when it has one.
const char kEntryShapes[] = R"(import sys, icalendar
from datetime import datetime
lines = []
for text in open(sys.argv[1], 'rb').read().split(b'BEGIN:VCALENDAR')[1:]:
    for e in icalendar.Calendar.from_ical(b'BEGIN:VCALENDAR' + text).walk('VEVENT'):
        start = e.decoded('DTSTART')
        end = e.decoded('DTEND') if 'DTEND' in e else start + e.decoded('DURATION')
        kind = 'timed' if isinstance(start, datetime) else 'whole day'
        alarms = [int(a.decoded('TRIGGER').total_seconds() // 60) for a in e.walk('VALARM')]
        priority = ', priority %s' % e['PRIORITY'] if 'PRIORITY' in e else ''
        lines.append('%s: %s, %s, alarms %s%s' % (e['SUMMARY'], kind, end - start, alarms, priority))
print('\n'.join(sorted(lines)))
)";

// Entries of a calendar file with a calendar zone of its own (a whole day
// given by its date alone; 24 hours from 06:00 Los Angeles and a moment with
// no length, each with an alarm) and Lord Howe series across its half-hour
// changes through GroupWise and back: ical.js finds each at its instants, python3-icalendar the timed ones timed, the whole
// day whole and each alarm at its lead. A weekly series with no end is
// written two years ahead, and a warning names the last day written. Moments
// of no length at midnight in each job zone stay timed, and the highest and
// lowest priority come back.
TEST_P(VelgroupwiseSeriesTest, TimedDaysAlarmsAndWholeDaysComeBackAsTheyWere) {
    const std::filesystem::path peers = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/peers";
    const std::filesystem::path icalJs = std::filesystem::path(VELMORA_BINARY_DIR) / "peer-node";
    if (!std::filesystem::exists(icalJs / "node_modules/ical.js"))
        FAIL() << "ical.js is absent: npm install --prefix " << icalJs.string() << " ical.js@2.2.1";
    std::filesystem::copy_file(peers / "ics_same_occurrences.mjs", icalJs / "ics_same_occurrences.mjs",
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path data = VELMORA_SOURCE_DIR "/tests/data/calendars";
    const std::filesystem::path in = root_ / "in", source = in / "calendar-zone-days.ics", lordHowe = in / "lord-howe.ics";
    std::filesystem::create_directories(in);
    for (const std::filesystem::path& file : {source, lordHowe}) std::filesystem::copy_file(data / file.filename(), file);
    const std::filesystem::path endless = root_ / "endless.ics";
    std::ofstream(endless, std::ios::binary)
        << kCalendarBegin
        << "BEGIN:VEVENT\r\nUID:standup@example.com\r\nSUMMARY:Stand-up\r\n"
           "DTSTART;TZID=America/New_York:20250106T091500\r\nDTEND;TZID=America/New_York:20250106T093000\r\n"
           "RRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:tokyo-midnight@example.com\r\nSUMMARY:Midnight in Tokyo\r\n"
           "DTSTART:20260611T150000Z\r\nDTEND:20260611T150000Z\r\nPRIORITY:1\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:utc-midnight@example.com\r\nSUMMARY:Midnight in UTC\r\n"
           "DTSTART:20260612T000000Z\r\nDTEND:20260612T000000Z\r\nPRIORITY:9\r\nEND:VEVENT\r\n"
           "BEGIN:VEVENT\r\nUID:pacific-midnight@example.com\r\nSUMMARY:Midnight in Los Angeles\r\n"
           "DTSTART:20260612T070000Z\r\nDTEND:20260612T070000Z\r\nEND:VEVENT\r\n"
        << kCalendarEnd;
    const std::string calendar = std::to_string(ADRTYPE_CALENDAR);
    // Each file into a mailbox of its own and back.
    for (const auto& [name, file, mailbox] :
         {std::tuple{"days", in / "*.ics", "bob"}, std::tuple{"endless", endless, "ann"}}) {
        SCOPED_TRACE(name);
        const std::string gw = std::string("GROUPWISE\n%.database = ") + mailbox + "\n%.password = " + mailbox + "-pw\n";
        auto side = [&](const char* prefix) {
            std::string lines = gw;
            for (size_t at; (at = lines.find('%')) != std::string::npos;) lines.replace(at, 1, prefix);
            return lines;
        };
        ProgramRun run = Run(std::string(name) + "-in",
                             "datatype = 2\nsource.system = 16\nsource.adrtype = 99\nsource.tag = VCS\n"
                             "source.database = " + file.string() + "\ntarget.system = 8\ntarget.adrtype = " +
                                 calendar + "\ntarget.tag = " + side("target"));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::filesystem::path back = root_ / (std::string(name) + "-back.ics");
        run = Run(std::string(name) + "-out", "datatype = 2\nsource.system = 8\nsource.adrtype = " + calendar +
                                                  "\nsource.tag = " + side("source") +
                                                  "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\n"
                                                  "target.database = " + back.string() + "\nswitches = /D301^\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }

    const std::filesystem::path back = root_ / "days-back.ics";
    const std::string text = ics_occurrences::ReadFile(back);
    EXPECT_EQ(PeerDifferences("/usr/bin/node", {(icalJs / "ics_same_occurrences.mjs").string(), back.string(),
                                                source.string(), lordHowe.string()},
                              root_ / "ical.out"),
              "")
        << text;
    const ProgramRun shapes =
        RunProgram("/usr/bin/python3", {"-c", kEntryShapes, back.string()}, (root_ / "shapes.out").string());
    EXPECT_EQ(shapes.output,
              "A moment: timed, 0:00:00, alarms [-60]\n"
              "Island evenings in October: timed, 1:00:00, alarms []\n"
              "Island evenings in October: timed, 1:00:00, alarms []\n"
              "Island evenings in October: timed, 1:00:00, alarms []\n"
              "Island evenings in October: timed, 1:00:00, alarms []\n"
              "Island mornings in April: timed, 0:30:00, alarms []\n"
              "Island mornings in April: timed, 0:30:00, alarms []\n"
              "Island mornings in April: timed, 0:30:00, alarms []\n"
              "Island mornings in April: timed, 0:30:00, alarms []\n"
              "Island mornings in April: timed, 0:30:00, alarms []\n"
              "Twenty-four hours from six: timed, 1 day, 0:00:00, alarms [-15]\n"
              "Whole day with only its date: whole day, 1 day, 0:00:00, alarms []\n")
        << text;

    const ProgramRun moments = RunProgram("/usr/bin/python3", {"-c", kEntryShapes, (root_ / "endless-back.ics").string()},
                                          (root_ / "moments.out").string());
    std::string midnights;  // Ann's mailbox holds entries of its own besides
    std::istringstream lines(moments.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Midnight", 0) == 0) midnights += line + "\n";
    EXPECT_EQ(midnights,
              "Midnight in Los Angeles: timed, 0:00:00, alarms []\n"
              "Midnight in Tokyo: timed, 0:00:00, alarms [], priority 1\n"
              "Midnight in UTC: timed, 0:00:00, alarms [], priority 9\n")
        << ics_occurrences::ReadFile(root_ / "endless-back.ics");

    // The warning's day is the last occurrence's on the job's clock (09:15
    // New York falls on the same date in UTC and in each job zone).
    std::string log;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_ / "work-endless-in"))
        if (entry.is_regular_file()) log += ics_occurrences::ReadFile(entry.path());
    std::smatch warned;
    ASSERT_TRUE(std::regex_search(log, warned,
                                  std::regex("VL Warning: the series Stand-up has no end; its occurrences were written "
                                             "up to (\\d{4}-\\d\\d-\\d\\d) only")))
        << log;
    auto occurrences = Occurrences(root_ / "endless-back.ics");
    std::string last;
    for (const auto& span : occurrences["Stand-up"]) last = std::max(last, span.first);
    ASSERT_GE(last.size(), 8u);
    EXPECT_EQ(last.substr(0, 4) + "-" + last.substr(4, 2) + "-" + last.substr(6, 2), warned[1].str());
}

INSTANTIATE_TEST_SUITE_P(Zones, VelgroupwiseSeriesTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
