// The WorkMail mock calendar migrated by vlrun into a stand-in mailbox, in
// two zones (the calendar's and the job's the same): every appointment keeps
// its title and all-day flag, and the occurrences mapidump shows (a series'
// recurrence blob decoded and expanded with libical, its deleted and moved
// occurrences applied) are the ones the mock expands from the source; an
// all-day event's are its local midnights as UTC, with whole days as its
// duration.
#include "program_dir.h"
#include "ews_mock.h"
#include "mapi_dump.h"
#include "mapi_machine.h"
#include "mock_calendar.h"
#include "mock_program.h"
#include "oxocal_decoder.h"
#include "run_program.h"
#include "wall_clock.h"
#include "workmail_calendar_seed.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using mapi_testing::FromHex;
using mapi_testing::Messages;
using mapi_testing::Text;

using Occurrence = std::pair<std::time_t, std::time_t>;
using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A zone of the run: its IANA and its Windows name.
struct Zone {
    const char* iana;
    const char* windows;
};
const std::string kAppointment = "{00062002-0000-0000-C000-000000000046}/id:";
const std::string kRecurrence = kAppointment + "0x8216/0x0102";
const std::string kStart = kAppointment + "0x820D/0x0040";
const std::string kEnd = kAppointment + "0x820E/0x0040";
const std::string kAllDay = kAppointment + "0x8215/0x000B";
const std::string kDuration = kAppointment + "0x8213/0x0003";
// Minutes from 1601-01-01 to 1970-01-01, the base of the blob's local times.
constexpr int64_t kMinutesTo1970 = 194074560;

// A local wall time of the blob (minutes since 1601) as libical's time.
icaltimetype LocalTime(int64_t Minutes, const char* Iana) {
    // The blob's minutes are turned into seconds since 1970 and formatted as UTC only to get the
    // wall-clock fields: minutes of kMinutesTo1970 + 60 give 3600 seconds and the text
    // 19700101T010000, which is then tagged with the zone.
    const std::time_t wall = static_cast<std::time_t>((Minutes - kMinutesTo1970) * 60);
    std::tm tm{};
    gmtime_r(&wall, &tm);
    char text[20];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &tm);
    icaltimetype t = icaltime_from_string(text);
    t.zone = icaltimezone_get_builtin_timezone(Iana);
    return t;
}

// Reads a wall time in the given zone and returns the UTC instant, so a local 09:00 in New York in
// January gives 14:00 UTC.
std::time_t Instant(const icaltimetype& Time, const char* Iana) {
    return icaltime_as_timet_with_zone(Time, icaltimezone_get_builtin_timezone(Iana));
}

// The blob's minutes of the local midnight starting the time's day.
int64_t MidnightMinutes(const icaltimetype& Time) {
    // Only year, month and day are set, so timegm gives the midnight of that date as if it were
    // UTC; 1970-01-02 gives 1440 + kMinutesTo1970, the same scale as the blob's deleted dates and
    // end date.
    std::tm tm{};
    tm.tm_year = Time.year - 1900;
    tm.tm_mon = Time.month - 1;
    tm.tm_mday = Time.day;
    return timegm(&tm) / 60 + kMinutesTo1970;
}

// The pattern as a recurrence rule; a yearly pattern is a monthly one with
// a period of twelve.
std::string Rule(const oxocal::Pattern& P) {
    // Bit d of a day mask is day d counted from Sunday, so a mask of 0x22 gives "MO,FR".
    static const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    auto days = [&](uint32_t mask) {
        std::string out;
        for (int d = 0; d < 7; ++d)
            if (mask & (1u << d)) out += std::string(out.empty() ? "" : ",") + kDays[d];
        return out;
    };
    std::string rule;
    switch (P.patternType) {
    // A daily pattern's period is in minutes, so 2880 gives INTERVAL=2.
    case 0x0: rule = "FREQ=DAILY;INTERVAL=" + std::to_string(P.period / 1440); break;
    case 0x1:
        rule = "FREQ=WEEKLY;INTERVAL=" + std::to_string(P.period) + ";BYDAY=" + days(P.specific.at(0)) +
               ";WKST=" + kDays[P.firstDow % 7];
        break;
    case 0x2:
        rule = "FREQ=MONTHLY;INTERVAL=" + std::to_string(P.period) +
               ";BYMONTHDAY=" + (P.specific.at(0) == 31 ? "-1" : std::to_string(P.specific.at(0)));
        break;
    case 0x3:
        rule = "FREQ=MONTHLY;INTERVAL=" + std::to_string(P.period) + ";BYDAY=" + days(P.specific.at(0)) +
               ";BYSETPOS=" + (P.specific.at(1) == 5 ? "-1" : std::to_string(P.specific.at(1)));
        break;
    case 0x4: rule = "FREQ=MONTHLY;INTERVAL=" + std::to_string(P.period) + ";BYMONTHDAY=-1"; break;
    // An unknown pattern type fails the test and gives an empty rule.
    default: ADD_FAILURE() << "pattern type " << P.patternType; return "";
    }
    // Only end type 0x2022 adds a COUNT; end type 0x2021 is handled by Expand, which stops past
    // the end date.
    if (P.endType == 0x2022) rule += ";COUNT=" + std::to_string(P.occurrenceCount);
    return rule;
}

// The occurrences of a series starting before Until: the pattern's, less
// its deleted dates, plus its exceptions at their own times.
std::vector<Occurrence> Expand(const oxocal::Pattern& P, std::time_t Until, const char* Iana) {
    std::vector<Occurrence> out;
    // The occurrence length comes from the start and end offsets, so offsets of 540 and 600 give
    // 60 minutes, or 3600 seconds per occurrence.
    const int64_t length = static_cast<int64_t>(P.endTimeOffset) - P.startTimeOffset;
    icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(Rule(P).c_str()),
                                                    LocalTime(static_cast<int64_t>(P.startDate) + P.startTimeOffset, Iana));
    for (icaltimetype t = icalrecur_iterator_next(it); it && !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
        const std::time_t start = Instant(t, Iana);
        // The series is cut at Until, the horizon, and for end type 0x2021 at the first occurrence
        // whose date lies past the pattern's end date.
        if (start >= Until || (P.endType == 0x2021 && MidnightMinutes(t) > P.endDate)) break;
        // A date in the deleted list drops the regular occurrence on that day; a moved occurrence
        // comes back below from the exceptions.
        if (std::find(P.deleted.begin(), P.deleted.end(), MidnightMinutes(t)) == P.deleted.end())
            out.emplace_back(start, start + length * 60);
    }
    icalrecur_iterator_free(it);
    // Each exception is added at its own local start and end, read in the same zone as the series.
    for (const oxocal::Exception& x : P.exceptions)
        out.emplace_back(Instant(LocalTime(x.start, Iana), Iana), Instant(LocalTime(x.end, Iana), Iana));
    // Sorting makes the result comparable with the sorted expected occurrences regardless of the
    // order in which the two lists were built.
    std::sort(out.begin(), out.end());
    return out;
}

class VelworkmailMapiCalendarE2eTest : public ::testing::TestWithParam<Zone> {};

TEST_P(VelworkmailMapiCalendarE2eTest, OccurrencesAndTitlesInTheMailboxAreTheSources) {
    const Zone zone = GetParam();
    if (access((kProgramDir + "/ews-mock").c_str(), X_OK) != 0) FAIL() << "no ews-mock";
    mapi_testing::Machine machine;
    const fs::path root = machine.Dir();
    const std::string seedText = workmail_calendar::SourceSeed(zone.iana, zone.windows);
    std::ofstream(root / "source.json") << seedText;
    fs::create_directories(root / "pki");
    ewsmock::MockProgram source;
    ASSERT_TRUE(source.Start(kProgramDir + "/ews-mock", (root / "source.json").string(), (root / "pki").string(),
                             (root / "requests.json").string(), (root / "mailbox.json").string()));
    // TZ is set only around the vlrun call so the migration runs in the zone under test; it is
    // unset before the checks that follow.
    setenv("TZ", zone.iana, 1);
    std::ofstream(root / "job.txt")
        << "source.system = 49\nsource.tag = EWSAMZ\nsource.user = ann@example.com\nsource.password = Pw-Ann-1\n"
        << "source.database = https://ews.us-east-1.localhost:" << source.port() << "/EWS/Exchange.asmx\n"
        << "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n"
        << "datatype = 2\nswitches = /CABUNDLE^" << (root / "pki/ca.pem").string() << "^/CAF^Calendar^"
        << "\nworkdir = " << (root / "work").string() << "\nduplicates = " << (root / "dups.db").string() << "\n";
    const ProgramRun migrated = RunProgram(kProgramDir + "/vlrun", {(root / "job.txt").string()}, (root / "vlrun.log").string());
    unsetenv("TZ");
    // The mock's exit status is checked before the migration result, so a failing mock is reported
    // even when vlrun also failed.
    EXPECT_EQ(source.Stop(), 0);
    ASSERT_EQ(migrated.exitCode, 0) << migrated.output;

    const ProgramRun dump =
        RunProgram(kProgramDir + "/mapidump", {"--setup", (root / "box.json").string()}, (root / "dump.log").string());
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const Json box(cJSON_Parse(mapi_testing::ReadWhole((root / "box.json").string()).c_str()), cJSON_Delete);
    ASSERT_TRUE(box);
    std::vector<const cJSON*> appointments;
    Messages(box.get(), [&](const cJSON* props) {
        // The message class can come in either of two string types and only one is expected to be
        // present, so joining both and comparing with IPM.Appointment matches either.
        if (Text(props, "0x001A001E") + Text(props, "0x001A001F") == "IPM.Appointment") appointments.push_back(props);
    });
    // Every seeded event must have become exactly one appointment, no more and no fewer.
    EXPECT_EQ(appointments.size(), std::size(workmail_calendar::kEvents)) << migrated.output;

    ewsmock::Seed seed;
    std::string error;
    ASSERT_TRUE(ewsmock::ParseSeed(seedText, &seed, &error)) << error;
    const std::time_t horizon = ewsmock::ParseUtc("2030-01-01T00:00:00Z");
    for (const ewsmock::MockItem& item : seed.mailbox.items) {
        const std::string title = ewsmock::ElementText(item.properties, "t:Subject");
        SCOPED_TRACE(title);
        const auto written = std::find_if(appointments.begin(), appointments.end(),
                                          [&](const cJSON* props) { return Text(props, "0x0037001F") == title; });
        ASSERT_NE(written, appointments.end()) << migrated.output;
        const bool allDay = ewsmock::ElementText(item.properties, "t:IsAllDayEvent") == "true";
        EXPECT_EQ(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(*written, kAllDay.c_str())), allDay);
        if (allDay) {
            // An all-day event's stored duration must be its source end minus start in minutes, so
            // one whole day gives 1440.
            EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItemCaseSensitive(*written, kDuration.c_str())),
                      (ewsmock::ParseUtc(ewsmock::ElementText(item.properties, "t:End")) -
                       ewsmock::ParseUtc(ewsmock::ElementText(item.properties, "t:Start"))) / 60);
        }
        std::vector<Occurrence> expected = workmail_calendar::Occurrences(item);
        std::sort(expected.begin(), expected.end());
        const std::string blob = Text(*written, kRecurrence);
        // With no recurrence blob the appointment is a single occurrence, and its start and end
        // must be the only expected occurrence.
        if (blob.empty()) {
            EXPECT_EQ((std::vector<Occurrence>{{ewsmock::ParseUtc(Text(*written, kStart)),
                                                ewsmock::ParseUtc(Text(*written, kEnd))}}),
                      expected);
            continue;
        }
        const oxocal::Pattern pattern = oxocal::Decode(FromHex(blob));
        ASSERT_TRUE(pattern.complete);
        // The decoded pattern is expanded up to the start of 2030 in the run's zone and must give
        // exactly the occurrences expected from the source item.
        EXPECT_EQ(Expand(pattern, horizon, zone.iana), expected);
    }
}

// New York observes daylight saving time and Kolkata does not, so the zone cases cover wall times
// both with and without a shift between summer and winter.
INSTANTIATE_TEST_SUITE_P(Zones, VelworkmailMapiCalendarE2eTest,
                         ::testing::Values(Zone{"America/New_York", "Eastern Standard Time"},
                                           Zone{"Asia/Kolkata", "India Standard Time"}),
                         [](const auto& info) { return ZoneTestName(info.param.iana); });

}  // namespace
