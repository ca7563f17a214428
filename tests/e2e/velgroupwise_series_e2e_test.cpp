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

#include <filesystem>
#include <fstream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Zones, VelgroupwiseSeriesTest, ::testing::ValuesIn(zone_jobs::kZones),
                         [](const auto& info) { return ZoneTestName(info.param); });

}  // namespace
