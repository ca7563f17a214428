// The date, duration, zone and repeat-rule decoders, each over a table of
// the values calendar files write.
#include "vcs_fixture.h"
#include "vcs_rules.h"
#include "vcs_zones.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <utility>
#include <vector>

namespace {

// Floating times and plain dates are read on the process clock, so New York is fixed here and
// ZoneSettings follows it.
TEST(VcsDates, ValuesBecomeUtc) {
    ScopedProcessZone Zone("America/New_York");
    const VcsSettings Settings = ZoneSettings();
    struct Case {
        const char* Text;
        const char* Utc;  // "" for no date
        int DateOnly;
    };
    // Worked values: a floating 09:30 is 14:30 UTC in March (UTC-5) and 13:30 in July (UTC-4). A
    // day starts at 05:00 or 04:00 UTC. Kolkata 09:30 minus 5:30 is 04:00. Berlin is 08:00 in
    // January and 07:00 in July. Minutes without seconds are accepted. Month 13 and a missing ':'
    // give no date.
    const Case Cases[] = {
        {":20240301T093000Z", "2024-03-01 09:30:00", 0},
        // A floating time: its wall time on the machine's clock.
        {":20240301T093000", "2024-03-01 14:30:00", 0},
        {":20240701T093000", "2024-07-01 13:30:00", 0},
        // A day: the machine's midnight beginning it, in standard or daylight time.
        {";VALUE=DATE:20240301", "2024-03-01 05:00:00", 1},
        {";value=date:20240301", "2024-03-01 05:00:00", 1},
        {":20240301", "2024-03-01 05:00:00", 1},
        {":20240701", "2024-07-01 04:00:00", 1},
        {";TZID=\"Asia/Kolkata\":20240301T093000", "2024-03-01 04:00:00", 0},
        {";TZID=America/New_York:20240701T090000", "2024-07-01 13:00:00", 0},
        {";TZID=Europe/Berlin:20240115T090000", "2024-01-15 08:00:00", 0},
        {";TZID=Europe/Berlin:20240715T090000", "2024-07-15 07:00:00", 0},
        {";TZID=GMT +0100:20240115T090000", "2024-01-15 08:00:00", 0},
        {";TZID=UTC:20240715T090000", "2024-07-15 09:00:00", 0},
        // Unknown to the zone table, known to velcore: IANA names, Windows ids.
        {";TZID=Asia/Tbilisi:20240115T090000", "2024-01-15 05:00:00", 0},
        {";TZID=America/Santiago:20240115T090000", "2024-01-15 12:00:00", 0},
        {";TZID=Jordan Standard Time:20240115T090000", "2024-01-15 06:00:00", 0},
        {";TZID=Mars/Olympus:20240115T090000", "2024-01-15 14:00:00", 0},  // as a floating time
        // Too short or not digits: nothing, never a read past the value.
        {":2024030", "", 0},
        {":2024x301T093000", "", 0},
        {":20240301T09", "", 0},
        {":20240301T0930", "2024-03-01 14:30:00", 0},
        {":20241301T093000", "", 0},
        {"20240301T093000", "", 0},
        {":", "", 0},
    };
    for (const Case& C : Cases) {
        FILETIME Out{1, 1};
        // The return is the date-only flag: 1 for a day value, 0 for a time and for a failed
        // decode.
        EXPECT_EQ(VcsDecodeDate(C.Text, Settings, VcsZoneState{}, Out), C.DateOnly) << C.Text;
        EXPECT_EQ(DateText(Out), C.Utc) << C.Text;
    }
}

TEST(VcsDates, DurationsTakeTheNumberBeforeEachDesignator) {
    struct Case {
        const char* Text;
        int Minutes;
    };
    // Minutes, with the sign dropped: -PT15M gives 15. P1DT2H is 1440 + 120 = 1560, and P2W is 2 ×
    // 7 × 1440 = 20160. Seconds alone, a missing ':' and a day count too large to hold all give 0.
    const Case Cases[] = {
        {"TRIGGER:-PT15M", 15},  {"DURATION:PT1H30M", 90}, {"DURATION:P1DT2H", 1560},
        {"DURATION:P2W", 20160}, {"TRIGGER;RELATED=END:-PT5M", 5}, {"DURATION:PT45S", 0},
        {"DURATION PT15M", 0},   {"DURATION:P99999999999D", 0},
    };
    for (const Case& C : Cases) EXPECT_EQ(VcsDecodeDuration(C.Text), C.Minutes) << C.Text;
}

TEST(VcsZones, NamesGiveOffsetAndWindowsZone) {
    struct Case {
        const char* Name;
        int Minutes;
        const char* WindowsId;  // "" for none
    };
    // Offsets are standard time in minutes: St_Johns is -3:30 = -210 and Nepal is +5:45 = 345.
    // Names match in any case, and free text such as "My office in Prague" is resolved. "GMT+5"
    // gives 300 but "/ORACLE/OCAL/GMT+5" gives -300. GMT forms have no Windows zone, and neither
    // does Atlantic/Azores.
    const Case Cases[] = {
        {"America/Los_Angeles", -480, "Pacific Standard Time"},
        {"america/new_york", -300, "Eastern Standard Time"},
        {"America/St_Johns", -210, "Newfoundland Standard Time"},
        {"America/Sao_Paulo", -180, "E. South America Standard Time"},
        {"Europe/London", 0, "GMT Standard Time"},
        {"UTC", 0, "UTC"},
        {"Europe/Paris", 60, "Romance Standard Time"},
        {"Europe/Berlin", 60, "W. Europe Standard Time"},
        {"Europe/Athens", 120, "GTB Standard Time"},
        {"Europe/Warsaw", 60, "W. Europe Standard Time"},
        {"Asia/Kolkata", 330, "India Standard Time"},
        {"Nepal Standard Time", 345, "Nepal Standard Time"},
        {"Asia/Yangon", 390, "Myanmar Standard Time"},
        {"Asia/Tokyo", 540, "Tokyo Standard Time"},
        {"Australia/Adelaide", 570, "Cen. Australia Standard Time"},
        {"Pacific/Auckland", 720, "New Zealand Standard Time"},
        {"Atlantic/Azores", -60, ""},
        {"Eastern", -300, "Eastern Standard Time"},
        {"PST", -480, "Pacific Standard Time"},
        {"Central Europe Standard Time", 60, "Central Europe Standard Time"},
        {"Mid-Atlantic Standard Time", -120, "Mid-Atlantic Standard Time"},
        {"Cuba Standard Time", -300, "Cuba Standard Time"},
        {"My office in Prague", 60, "Central Europe Standard Time"},
        {"China/Beijing", 480, "China Standard Time"},
        {"GMT-0330", -210, ""},
        {"GMT+0100", 60, ""},
        {"GMT+5", 300, ""},
        {"GMT-03.30", -210, ""},
        {"(GMT+05:30) Chennai, Kolkata", 330, ""},
        {"GMT", 0, ""},
        {"/ORACLE/OCAL/GMT+5", -300, ""},
    };
    for (const Case& C : Cases) {
        const auto Answer = VcsLookupZone(C.Name);
        ASSERT_TRUE(Answer.has_value()) << C.Name;
        EXPECT_EQ(Answer->OffsetMinutes, C.Minutes) << C.Name;
        EXPECT_STREQ(Answer->Windows ? Answer->Windows->Id : "", C.WindowsId) << C.Name;
    }
    // An empty name, an unknown name, a real IANA name absent from the table and a partial Windows
    // id all give no answer.
    for (const char* Unknown : {"", "Mars/Olympus", "Africa/Lagos", "GMT Standard"})
        EXPECT_FALSE(VcsLookupZone(Unknown).has_value()) << Unknown;
}

// The rows of a table under data/: the first two columns.
std::vector<std::pair<std::string, std::string>> DataRows(const char* Name) {
    // A missing file yields no rows, which the Shared check below turns into a failure.
    std::ifstream In(std::string(VELMORA_SOURCE_DIR) + "/data/" + Name);
    std::vector<std::pair<std::string, std::string>> Rows;
    for (std::string Line; std::getline(In, Line);) {
        const size_t Tab = Line.find('\t');
        // Blank lines, '#' comments and lines without a TAB are skipped. The second column ends at
        // the next TAB, or at the line end when there is none.
        if (Line.empty() || Line[0] == '#' || Tab == std::string::npos) continue;
        const std::string Rest = Line.substr(Tab + 1);
        Rows.emplace_back(Line.substr(0, Tab), Rest.substr(0, Rest.find('\t')));
    }
    return Rows;
}

// The zone table's names and velcore's alias table never disagree on the
// Windows zone of a name both hold.
TEST(VcsZones, WindowsZonesAgreeWithTheAliasTable) {
    // Only names the zone table marks "exact" are compared with the alias table.
    std::set<std::string> Exact;
    for (const auto& [Match, Name] : DataRows("calendar_zone_names.tsv"))
        if (Match == "exact") Exact.insert(Name);
    int Shared = 0;
    for (const auto& [Name, WindowsId] : DataRows("zone_aliases.tsv")) {
        const auto Answer = VcsLookupZone(Name);
        // Skips names that only one table holds, or that have no Windows zone.
        if (!Exact.count(Name) || !Answer || !Answer->Windows) continue;
        ++Shared;
        EXPECT_EQ(Answer->Windows->Id, WindowsId) << Name;
    }
    // Requires more than 30 compared names, so a table that fails to load cannot pass with no
    // comparisons.
    EXPECT_GT(Shared, 30);
}

TEST(VcsZones, DisplayNamesBecomeWindowsIds) {
    struct Case {
        const char* Name;
        const char* Id;  // "" when left alone
    };
    const Case Cases[] = {
        {"(GMT-05:00) Eastern Time (US & Canada)", "Eastern Standard Time"},
        {"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", "India Standard Time"},
        {"Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna", "W. Europe Standard Time"},
        {"Nowhere", ""},
    };
    for (const Case& C : Cases) {
        std::string Name = C.Name;
        // VcsZoneIdFromDisplayName rewrites Name in place and returns true when it finds an id;
        // otherwise it leaves the name as given.
        EXPECT_EQ(VcsZoneIdFromDisplayName(Name), C.Id[0] != '\0') << C.Name;
        EXPECT_EQ(Name, C.Id[0] ? C.Id : C.Name);
    }
}

// A record starting Friday 2024-03-01 09:00 in New York.
std::unique_ptr<mdat> FridayRecord() {
    auto Record = std::make_unique<mdat>();
    // 14:00 and 15:00 UTC are 09:00 and 10:00 in New York's standard time.
    Record->StartDate = Utc(2024, 3, 1, 14);
    Record->EndDate = Utc(2024, 3, 1, 15);
    return Record;
}

// Mask is DaysOfWeek with Sunday 1, Monday 2, Wednesday 8 and Friday 32, so Monday to Friday is
// 2+4+8+16+32 = 62. An Index of 5 means the last such weekday.
struct RuleCase {
    const char* Rule;
    short Type;
    int Interval, Mask, Index, Month, Day, EndType, Occurrences;
    const char* RecurEnd;
    const char* Start;  // after weekday alignment
};

// Decodes each rule for the Friday record and checks its fields.
template <size_t N>
void ExpectRules(const RuleCase (&Cases)[N]) {
    // Each case decodes into a fresh Friday record, so no field carries over from the previous
    // rule.
    ScopedProcessZone Zone("America/New_York");
    const VcsSettings Settings = ZoneSettings();
    for (const RuleCase& C : Cases) {
        SCOPED_TRACE(C.Rule);
        auto Record = FridayRecord();
        VcsDecodeRule(C.Rule, *Record, Settings, VcsZoneState{});
        const mdat& R = *Record;
        EXPECT_EQ(R.Recur_Type, C.Type);
        EXPECT_EQ(R.Interval, C.Interval);
        EXPECT_EQ(R.DaysOfWeek, C.Mask);
        EXPECT_EQ(R.Index, C.Index);
        EXPECT_EQ(R.Month, C.Month);
        EXPECT_EQ(R.Day, C.Day);
        EXPECT_EQ(R.EndType, C.EndType);
        EXPECT_EQ(R.Occurrences, C.Occurrences);
        // An empty RecurEnd text means the rule set no end date.
        EXPECT_EQ(DateText(R.RecurEnd), C.RecurEnd);
        EXPECT_EQ(DateText(R.StartDate), C.Start);
    }
}

TEST(VcsRules, RRulesFillTheRecurrenceFields) {
    const char* Friday = "2024-03-01 14:00:00";
    // WEEKLY without BYDAY takes the start's Friday (32). YEARLY alone takes month 3 and day 1
    // from the start. BYMONTHDAY=-1 becomes day 31. BYDAY=MO,WE moves the start to Monday 03-04,
    // and monthly Sundays to Sunday 03-03. UNTIL=20240310 ends at 23:59 EDT, which is 03:59 UTC on
    // 03-11. An unknown FREQ leaves every field zero.
    const RuleCase Cases[] = {
        {"FREQ=MONTHLY;BYDAY=-1FR", RECUR_MONTHLY_NTH, 1, 32, 5, 0, 0, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", RECUR_WEEKDAYS, 1, 62, 0, 0, 0, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=WEEKLY;COUNT=5", RECUR_WEEKLY, 1, 32, 0, 0, 0, RECUR_END_AFTER, 5, "", Friday},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", RECUR_WEEKLY, 2, 10, 0, 0, 0, RECUR_END_NEVER, 0, "",
         "2024-03-04 14:00:00"},
        {"FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=15", RECUR_YEARLY, 1, 0, 0, 3, 15, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=YEARLY", RECUR_YEARLY, 1, 0, 0, 3, 1, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", RECUR_YEARLY_NTH, 1, 1, 1, 11, 0, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=MONTHLY", RECUR_MONTHLY, 1, 0, 0, 0, 1, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", RECUR_MONTHLY, 1, 0, 0, 0, 31, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=MONTHLY;BYSETPOS=-1;BYDAY=MO,TU,WE,TH,FR", RECUR_MONTHLY_NTH, 1, 62, 5, 0, 0, RECUR_END_NEVER,
         0, "", Friday},
        {"FREQ=MONTHLY;BYDAY=2MO;BYMONTHDAY=8,9,10", RECUR_MONTHLY, 1, 2, 0, 0, 1, RECUR_END_NEVER, 0, "",
         Friday},
        // Every Sunday of every month: every Sunday.
        {"FREQ=MONTHLY;BYDAY=SU;COUNT=36", RECUR_WEEKLY, 1, 1, 0, 0, 0, RECUR_END_AFTER, 36, "",
         "2024-03-03 14:00:00"},
        {"FREQ=DAILY;UNTIL=20240310T000000Z", RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_BY_DATE, 0,
         "2024-03-10 00:00:00", Friday},
        // A date-only end of a series without zone: the day's end on the
        // machine's clock (New York's daylight time began that day), as a
        // floating time is read.
        {"FREQ=DAILY;UNTIL=20240310", RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_BY_DATE, 0,
         "2024-03-11 03:59:00", Friday},
        // Junk and out-of-range values: the defaults, logged.
        {"FREQ=DAILY;INTERVAL=0", RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=DAILY;COUNT=-4;UNTIL=junk", RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=MONTHLY;BYMONTHDAY=40", RECUR_MONTHLY, 1, 0, 0, 0, 1, RECUR_END_NEVER, 0, "", Friday},
        {"FREQ=BOGUS;COUNT=3", RECUR_NONE, 0, 0, 0, 0, 0, 0, 0, "", Friday},
    };
    ExpectRules(Cases);
}

TEST(VcsRules, VCalendarRulesFillTheRecurrenceFields) {
    const char* Friday = "2024-03-01 14:00:00";
    // "#5" ends after 5 occurrences and "#0" never ends. "W0" becomes interval 1. "1+" is index 1
    // and "1-" is index 5 (last). "BYM=2+ SU" makes a yearly rule for the second Sunday (mask 1)
    // of month 6. An unreadable rule gives RECUR_NONE.
    const RuleCase Cases[] = {
        {"D1 #5", RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_AFTER, 5, "", Friday},
        {"W2 MO WE 20241231T000000Z", RECUR_WEEKLY, 2, 10, 0, 0, 0, RECUR_END_BY_DATE, 0,
         "2025-01-01 20:00:00", "2024-03-04 14:00:00"},
        {"W1 #3", RECUR_WEEKLY, 1, 32, 0, 0, 0, RECUR_END_AFTER, 3, "", Friday},
        {"W0 MO", RECUR_WEEKLY, 1, 2, 0, 0, 0, RECUR_END_NEVER, 0, "", "2024-03-04 14:00:00"},
        {"MD1 15 #0", RECUR_MONTHLY, 1, 0, 0, 0, 15, RECUR_END_NEVER, 0, "", Friday},
        {"MP1 1+ MO", RECUR_MONTHLY_NTH, 1, 2, 1, 0, 0, RECUR_END_NEVER, 0, "", Friday},
        {"MP2 1- FR #3", RECUR_MONTHLY_NTH, 2, 32, 5, 0, 0, RECUR_END_AFTER, 3, "", Friday},
        {"YM1 6", RECUR_YEARLY, 1, 0, 0, 6, 1, RECUR_END_NEVER, 0, "", Friday},
        {"YM1 6 BYM=2+ SU", RECUR_YEARLY_NTH, 1, 1, 2, 6, 1, RECUR_END_NEVER, 0, "", Friday},
        {"??", RECUR_NONE, 0, 0, 0, 0, 0, 0, 0, "", Friday},
    };
    ExpectRules(Cases);
}

// Moving Friday 03-01 toward Monday would pass the series end of 03-02 20:00 UTC, so the start
// stops at Saturday 03-02 14:00. The end moves by the same day and keeps the one-hour length.
TEST(VcsRules, WeekdayAlignmentStopsAtTheSeriesEnd) {
    ScopedProcessZone Zone("America/New_York");
    const VcsSettings Settings = ZoneSettings();
    auto Record = FridayRecord();
    Record->DaysOfWeek = 2;  // Monday
    Record->EndType = RECUR_END_BY_DATE;
    Record->RecurEnd = Utc(2024, 3, 2, 20);
    VcsAlignWeekday(*Record, Settings);
    EXPECT_EQ(DateText(Record->StartDate), "2024-03-02 14:00:00");
    EXPECT_EQ(DateText(Record->EndDate), "2024-03-02 15:00:00");
    // The weekday is the entry's own: 20:00 Tuesday in New York is Wednesday
    // in Kolkata.
    ScopedProcessZone India("Asia/Kolkata");
    auto Late = std::make_unique<mdat>();
    com_strncpy(Late->TimeZoneName, "Eastern Standard Time", 99);
    // 01:00 UTC on 03-06 is 20:00 on Tuesday 03-05 in Eastern time, which matches DaysOfWeek 4, so
    // nothing moves even though the process zone is Kolkata.
    Late->StartDate = Late->EndDate = Utc(2024, 3, 6, 1);
    Late->DaysOfWeek = 4;  // Tuesday
    VcsAlignWeekday(*Late, ZoneSettings());
    EXPECT_EQ(DateText(Late->StartDate), "2024-03-06 01:00:00");
}

TEST(VcsRules, ZeltAllDayDetection) {
    ScopedProcessZone Zone("America/New_York");
    VcsSettings Settings = ZoneSettings();
    Settings.zelt = true;
    struct Case {
        FILETIME Start;
        int Minutes;
        short Type;
        const char* End;
    };
    // Expected results: a 5-minute entry at 00:00 becomes all-day and ends at 00:00 the next day.
    // Entries of 25 and 48 hours starting at 23:00 and 01:00 are all-day with their ends kept.
    // Starts at 10:00 or 00:30, and one hour at 00:00, stay appointments.
    const Case Cases[] = {
        {Utc(2024, 3, 1, 0), 5, APPT_ALLDAY, "2024-03-02 00:00:00"},
        {Utc(2024, 3, 1, 23), 1500, APPT_ALLDAY, "2024-03-03 23:00:00"},
        {Utc(2024, 3, 1, 1), 2880, APPT_ALLDAY, "2024-03-03 01:00:00"},
        {Utc(2024, 3, 1, 10), 1440, APPT_APPOINTMENT, "2024-03-02 10:00:00"},
        {Utc(2024, 3, 1, 0, 30), 1440, APPT_APPOINTMENT, "2024-03-02 00:30:00"},
        {Utc(2024, 3, 1, 0), 60, APPT_APPOINTMENT, "2024-03-01 01:00:00"},
    };
    for (const Case& C : Cases) {
        auto Record = std::make_unique<mdat>();
        Record->StartDate = Record->EndDate = C.Start;
        com_OffsetFileTimeVal(&Record->EndDate, C.Minutes);
        bool MAlarm = true;
        // The alarm is 30 minutes before the start, which is the Reminder_Period an all-day entry
        // is expected to get.
        const FILETIME Alarm = [&] {
            FILETIME A = C.Start;
            com_OffsetFileTimeVal(&A, -30);
            return A;
        }();
        VcsDetectAllDay(*Record, MAlarm, Alarm, Settings);
        SCOPED_TRACE(DateText(C.Start) + " +" + std::to_string(C.Minutes));
        EXPECT_EQ(Record->ApptType, C.Type);
        EXPECT_EQ(DateText(Record->EndDate), C.End);
        // VcsDetectAllDay clears MAlarm for all-day entries and leaves it set for appointments.
        EXPECT_EQ(MAlarm, C.Type != APPT_ALLDAY);
        EXPECT_EQ(Record->Reminder_Period, C.Type == APPT_ALLDAY ? 30 : 0);
    }
}

}  // namespace
