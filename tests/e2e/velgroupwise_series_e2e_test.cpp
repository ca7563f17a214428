// A calendar file through vlrun into a GroupWise calendar and from there
// into a second calendar file, in more than one process zone. GroupWise
// holds no repeat rule, so each series arrives as its occurrences; libical
// expands the source file and reads the file written back, and both give
// every occurrence of each series at the same instants, the deleted ones
// left out and the moved ones at their new time. A second run writes
// nothing.
#include "archive_test_files.h"
#include "module.h"
#include "run_program.h"
#include "weekly_series_ics.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;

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

std::string ReadAll(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An occurrence as its start and end: UTC instants, or for whole days the
// dates themselves (a date is no instant).
using Span = std::pair<std::string, std::string>;

std::string TimeText(icaltimetype Time) {
    if (Time.is_date) return icaltime_as_ical_string(Time);
    return icaltime_as_ical_string(icaltime_from_timet_with_zone(
        icaltime_as_timet_with_zone(Time, Time.zone ? Time.zone : icaltimezone_get_utc_timezone()), 0,
        icaltimezone_get_utc_timezone()));
}

// The time of a property of Event, its TZID taken as libical's zone of that
// name.
icaltimetype TimeOf(icalcomponent* Event, icalproperty_kind Kind) {
    icalproperty* property = icalcomponent_get_first_property(Event, Kind);
    if (!property) return icaltime_null_time();
    icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(property));
    if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
        t.zone = icaltimezone_get_builtin_timezone(icalparameter_get_tzid(tzid));
    return t;
}

// Every occurrence of every event of a calendar file, by the title of its
// series, as libical expands it: the masters' rules less their EXDATEs and
// the occurrences an override replaces, and the overrides at their own
// times.
std::map<std::string, std::set<Span>> Occurrences(const fs::path& File) {
    std::map<std::string, std::set<Span>> out;
    icalcomponent* calendar = icalparser_parse_string(ReadAll(File).c_str());
    if (!calendar) return out;
    std::map<std::string, std::string> titles;  // of the series, by UID
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
            titles[icalcomponent_get_uid(e)] = icalcomponent_get_summary(e);
    std::set<std::pair<std::string, std::string>> replaced;  // UID and RECURRENCE-ID instant
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (!icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) continue;
        replaced.emplace(icalcomponent_get_uid(e), TimeText(TimeOf(e, ICAL_RECURRENCEID_PROPERTY)));
        out[titles[icalcomponent_get_uid(e)]].emplace(TimeText(TimeOf(e, ICAL_DTSTART_PROPERTY)),
                                                      TimeText(TimeOf(e, ICAL_DTEND_PROPERTY)));
    }
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) continue;
        struct Walk {
            std::set<Span>* spans;
            const std::set<std::pair<std::string, std::string>>* replaced;
            std::string uid;
        } walk{&out[icalcomponent_get_summary(e)], &replaced, icalcomponent_get_uid(e) ? icalcomponent_get_uid(e) : ""};
        const icaltimetype from = icaltime_from_string("20200101T000000Z"), to = icaltime_from_string("20300101T000000Z");
        icalcomponent_foreach_recurrence(
            e, from, to,
            [](icalcomponent* c, struct icaltime_span* span, void* data) {
                auto* w = static_cast<Walk*>(data);
                const icaltimetype start = icalcomponent_get_dtstart(c);
                icaltimetype s = icaltime_from_timet_with_zone(span->start, start.is_date, icaltimezone_get_utc_timezone());
                icaltimetype t = icaltime_from_timet_with_zone(span->end, start.is_date, icaltimezone_get_utc_timezone());
                if (!start.is_date) s.zone = t.zone = icaltimezone_get_utc_timezone();
                if (w->replaced->count({w->uid, TimeText(s)})) return;
                w->spans->emplace(TimeText(s), TimeText(t));
            },
            &walk);
    }
    icalcomponent_free(calendar);
    return out;
}

std::string Describe(const std::map<std::string, std::set<Span>>& Events) {
    std::string out;
    for (const auto& [title, spans] : Events) {
        out += title + ":";
        for (const Span& s : spans) out += " " + s.first + "-" + s.second;
        out += "\n";
    }
    return out;
}

int Written(const std::string& Output) { return WrittenItems(Output); }

class VelgroupwiseSeriesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const ProgramRun seed =
            RunProgram(kProgramDir + "/gwseed",
                       {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mailboxes.json", (root_ / "po").string()},
                       (root_ / "gwseed.log").string());
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("VELMORA_GW_POSTOFFICE", (root_ / "po").c_str(), 1);
        setenv("TZ", GetParam(), 1);
    }
    void TearDown() override {
        unsetenv("VELMORA_GW_POSTOFFICE");
        unsetenv("TZ");
    }

    ProgramRun Run(const std::string& Name, const std::string& Lines) {
        const fs::path job = root_ / (Name + ".txt");
        std::ofstream(job) << "datatype = 2\n" << Lines << "workdir = " << (root_ / ("work-" + Name)).string()
                           << "/\nduplicates = " << (root_ / (Name + ".db")).string() << "\n";
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / (Name + ".log")).string());
    }

    TestDir dir_{"velgroupwise-series"};
    fs::path root_ = dir_.Path();
};

TEST_P(VelgroupwiseSeriesTest, EveryOccurrenceComesBackAtItsInstant) {
    const fs::path source = root_ / "source.ics", back = root_ / "back.ics";
    std::ofstream(source, std::ios::binary) << kCalendarBegin << kWeeklySeriesEvents << kZonedEvents << kCalendarEnd;
    const std::string bob = "GROUPWISE\ntarget.database = bob\ntarget.password = bob-pw\n";
    const std::string in = "source.system = 16\nsource.adrtype = 99\nsource.tag = VCS\nsource.database = " +
                           source.string() + "\ntarget.system = 8\ntarget.adrtype = " +
                           std::to_string(ADRTYPE_CALENDAR) + "\ntarget.tag = " + bob;
    ProgramRun run = Run("in", in);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 3) << run.output;
    run = Run("in", in);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written(run.output), 0) << run.output;

    run = Run("out", "source.system = 8\nsource.adrtype = " + std::to_string(ADRTYPE_CALENDAR) +
                         "\nsource.tag = GROUPWISE\nsource.database = bob\nsource.password = bob-pw\n"
                         "target.system = 16\ntarget.adrtype = 99\ntarget.tag = VCS\ntarget.database = " +
                         back.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Five weekly reviews less one cancelled, four Tuesdays less one, three
    // birthdays.
    EXPECT_EQ(Written(run.output), 5 + 4 + 3) << run.output;
    const auto want = Occurrences(source), got = Occurrences(back);
    EXPECT_EQ(Describe(got), Describe(want)) << ReadAll(back);
}

INSTANTIATE_TEST_SUITE_P(Zones, VelgroupwiseSeriesTest,
                         ::testing::Values("UTC", "Asia/Tokyo", "America/Los_Angeles"), [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '/') c = '_';
                             return name;
                         });

}  // namespace
