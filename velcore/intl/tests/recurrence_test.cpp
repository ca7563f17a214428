/*
 * Tests com_ExpandRecur, which turns a recurring record into single occurrences passed to a
 * callback, and com_Genrrule, which writes the record's pattern as rule text. Collect appends what
 * each call sees to the vector gWritten points at, so a test sets gWritten before a run with
 * Collect and clears it afterwards. gStopAfter makes Collect ask for a stop. WeeklySeries builds
 * the series most cases share, and ScopedProcessZone runs cases under several process zones to
 * show the outcome follows the zone the record names.
 */
#include "process_zone.h"
#include "series_pattern.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds the FILETIME for a UTC wall time through com_Create_FileTime, taking month, day and year
// in that order.
FILETIME Utc(int month, int day, int year, int hour, int minute = 0) {
    FILETIME date;
    com_Create_FileTime(month, day, year, hour, minute, 0, &date);
    return date;
}

// Compares both 32-bit halves, so two instants match only to the tick.
bool Same(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A copy of what each callback call sees, kept after the call returns so the test can inspect
// every occurrence later.
struct Written {
    FILETIME start, End;
    short recurType;
    int breakouts;
    std::string title;
    int itemIndex;
};

// gWritten must point at a live vector whenever Collect can be called. A gStopAfter of -1 never
// equals a size, so collection then runs to the end.
std::vector<Written>* gWritten = nullptr;
int gStopAfter = -1;

int Collect(mdat* record, const char*, const char*, int itemIndex) {
    gWritten->push_back({record->StartDate, record->EndDate, record->Recur_Type, record->breakouts,
                         record->ApptTitle, itemIndex});
    // Returns OUTPUT_STOP_JOB once the vector reaches gStopAfter entries; with gStopAfter at 2,
    // the second call returns it.
    return static_cast<int>(gWritten->size()) == gStopAfter ? OUTPUT_STOP_JOB : 0;
}

std::unique_ptr<mdat> WeeklySeries() {
    auto record = std::make_unique<mdat>();
    // Mondays and Wednesdays at 09:00 New York time, an hour long, 6 times.
    record->StartDate = Utc(3, 4, 2024, 14);
    // 14:00 UTC is 09:00 in New York before the March shift to daylight time, and the end an hour
    // later makes each occurrence 60 minutes long.
    record->EndDate = Utc(3, 4, 2024, 15);
    std::strcpy(record->TimeZoneName, "Eastern Standard Time");
    std::strcpy(record->ApptTitle, "Stand-up");
    record->Recur_Type = RECUR_WEEKLY;
    record->Interval = 1;
    // 0x0A sets bits 1 and 3. With Sunday as bit 0, as the rule cases below show (0x22 gives
    // MO,FR), these are Monday and Wednesday.
    record->DaysOfWeek = 0x0A;
    record->EndType = RECUR_END_AFTER;
    record->Occurrences = 6;
    return record;
}

// Six Monday and Wednesday occurrences, less the deleted 6 March one, leave five. From 11 March
// the 09:00 wall time is 13:00 UTC, because New York moved to daylight time on 10 March 2024.
TEST(ExpandRecur, KeepsTheWallTimeAcrossDaylightChangesAndAppliesBreakouts) {
    auto record = WeeklySeries();
    mdat_breakout deleted{}, Moved{};
    deleted.BoType = BO_DELETED;
    deleted.BoOrig = Utc(3, 6, 2024, 14);
    Moved.BoType = BO_CHANGED;
    Moved.BoOrig = Utc(3, 13, 2024, 13);  // after the shift to daylight time
    Moved.BoStart = Utc(3, 14, 2024, 16);
    Moved.BoEnd = Utc(3, 14, 2024, 17);
    std::strcpy(Moved.BoSubject, "Stand-up (moved)");
    record->BreakoutList[0] = &deleted;
    record->BreakoutList[1] = &Moved;
    record->breakouts = 2;

    for (const char* zone : kTestZones) {
        ScopedProcessZone Scoped(zone);  // the record's own zone decides, not the process's
        std::vector<Written> out;
        gWritten = &out;
        // count starts at 10 and each written occurrence takes the next number as its itemIndex,
        // so five occurrences end at 15 with indexes 10 to 14.
        int count = 10;
        EXPECT_EQ(com_ExpandRecur(record.get(), Collect, 0, &count, 1, "/tmp/"), 0);
        gWritten = nullptr;
        ASSERT_EQ(out.size(), 5u) << zone;
        EXPECT_EQ(count, 15);
        const FILETIME expected[] = {Utc(3, 4, 2024, 14), Utc(3, 11, 2024, 13), Utc(3, 14, 2024, 16),
                                     Utc(3, 18, 2024, 13), Utc(3, 20, 2024, 13)};
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(Same(out[i].start, expected[i])) << i;
            EXPECT_EQ(com_FTDifference(&out[i].start, &out[i].End), 60) << i;
            // Each written occurrence is a single appointment, with no recurrence and no breakouts
            // of its own.
            EXPECT_EQ(out[i].recurType, RECUR_NONE);
            EXPECT_EQ(out[i].breakouts, 0);
            EXPECT_EQ(out[i].itemIndex, 10 + static_cast<int>(i));
        }
        // Slot 2 is the 13 March occurrence, now on the 14th at 16:00 UTC under the breakout's
        // subject.
        EXPECT_EQ(out[2].title, "Stand-up (moved)");
        EXPECT_EQ(out[3].title, "Stand-up");
        // The series comes back as it was.
        EXPECT_EQ(record->Recur_Type, RECUR_WEEKLY);
        EXPECT_EQ(record->breakouts, 2);
        EXPECT_TRUE(Same(record->StartDate, Utc(3, 4, 2024, 14)));
        EXPECT_STREQ(record->ApptTitle, "Stand-up");
    }
}

TEST(ExpandRecur, CountsWithoutCallbackStopsOnRequestAndSkipsThePast) {
    auto record = WeeklySeries();
    int count = 0;
    // With no callback, only the count is made: all six occurrences.
    EXPECT_EQ(com_ExpandRecur(record.get(), nullptr, 0, &count, 1, "/tmp/"), 0);
    EXPECT_EQ(count, 6);

    std::vector<Written> out;
    gWritten = &out;
    gStopAfter = 2;
    count = 0;
    // The callback's stop code comes back as the result after the second occurrence, and the
    // record is still restored to its series form.
    EXPECT_EQ(com_ExpandRecur(record.get(), Collect, 0, &count, 1, "/tmp/"), OUTPUT_STOP_JOB);
    gStopAfter = -1;
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(record->Recur_Type, RECUR_WEEKLY);

    // A series wholly in the past has nothing upcoming.
    count = 0;
    EXPECT_EQ(com_ExpandRecur(record.get(), nullptr, 1, &count, 1, "/tmp/"), 0);
    EXPECT_EQ(count, 0);
    gWritten = nullptr;

    // An open series stops at its horizon rather than running forever.
    record->EndType = RECUR_END_NEVER;
    record->Recur_Type = RECUR_DAILY;
    count = 0;
    com_ExpandRecur(record.get(), nullptr, 0, &count, 1, "/tmp/");
    // The bounds only require the horizon to lie somewhere between about two years and one hundred
    // years of daily occurrences.
    EXPECT_GT(count, 365 * 2);
    EXPECT_LE(count, 36500);
}

// "7 days, every day" as whole days: from the job's midnight of the first
// day to the last minute of the seventh, whatever zone the entry names.
// Seven occurrences at the job's midnights, and an UNTIL on the last date.
TEST(ExpandRecur, WholeDaySeriesEndOnTheirLastDayInEveryZone) {
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        ScopedProcessZone Scoped(zone);
        auto record = std::make_unique<mdat>();
        std::strcpy(record->TimeZoneName, "Tokyo Standard Time");
        record->AllDay = 1;
        record->ApptType = APPT_ALLDAY;
        FILETIME midnight = Utc(1, 1, 2024, 0);
        FILETIME local = midnight;
        com_FileTimeToLocalFileTime(&midnight, &local);
        // Moves UTC midnight back by the local offset. If the local copy reads 09:00, the
        // difference is 540 minutes, and moving back 540 gives 15:00 UTC on 31 December.
        com_OffsetFileTimeVal(&midnight, -com_FTDifference(&midnight, &local));
        record->StartDate = record->EndDate = midnight;
        // Each occurrence lasts one whole day of 1440 minutes.
        com_OffsetFileTimeVal(&record->EndDate, 1440);
        record->Recur_Type = RECUR_DAILY;
        record->Interval = 1;
        record->EndType = RECUR_END_BY_DATE;
        record->RecurEnd = midnight;
        // 7 * 1440 - 1 minutes puts the end on the last minute of the seventh day, which the rule
        // writes as the date 20240107 with no time.
        com_OffsetFileTimeVal(&record->RecurEnd, 7 * 1440 - 1);
        std::vector<Written> out;
        gWritten = &out;
        int count = 0;
        EXPECT_EQ(com_ExpandRecur(record.get(), Collect, 0, &count, -1, "/tmp/"), 0);
        gWritten = nullptr;
        ASSERT_EQ(out.size(), 7u);
        EXPECT_TRUE(Same(out[0].start, midnight));
        char rule[256];
        ASSERT_GT(com_Genrrule(record.get(), rule, sizeof rule), 0);
        EXPECT_STREQ(rule, "FREQ=DAILY;UNTIL=20240107");
    }
}

TEST(Genrrule, WritesTheRecordsPattern) {
    struct Case {
        SeriesPattern Pattern;
        const char* rule;
    };
    // Interval 1 writes no INTERVAL, and RECUR_WEEKDAYS with interval 4 writes none either. A
    // monthly day of 30 becomes 28,29,30 with BYSETPOS=-1, so short months use their last day. A
    // weekly pattern with no days takes MO from the Monday start.
    const Case cases[] = {
        {{RECUR_DAILY, 3, 0, 0, 0, 0, RECUR_END_AFTER, 5}, "FREQ=DAILY;INTERVAL=3;COUNT=5"},
        {{RECUR_WEEKDAYS, 4, 0, 0, 0, 0, RECUR_END_NEVER, 0}, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
        {{RECUR_WEEKLY, 2, 0x22, 0, 0, 0, RECUR_END_AFTER, 10}, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;WKST=SU;COUNT=10"},
        {{RECUR_WEEKLY, 1, 0, 0, 0, 0, RECUR_END_NEVER, 0}, "FREQ=WEEKLY;BYDAY=MO"},
        {{RECUR_MONTHLY, 1, 0, 0, 0, 15, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYMONTHDAY=15"},
        {{RECUR_MONTHLY, 1, 0, 0, 0, 30, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1"},
        {{RECUR_MONTHLY_NTH, 1, 0x20, 5, 0, 0, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYDAY=-1FR"},
        {{RECUR_MONTHLY_NTH, 1, 0x3E, 2, 0, 0, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2"},
        {{RECUR_YEARLY, 1, 0, 0, 7, 4, RECUR_END_NEVER, 0}, "FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=4"},
        {{RECUR_YEARLY_NTH, 1, 0x10, 4, 11, 0, RECUR_END_NEVER, 0}, "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH"},
    };
    ScopedProcessZone Scoped("America/New_York");
    for (const Case& c : cases) {
        auto record = std::make_unique<mdat>();
        record->StartDate = Utc(1, 1, 2024, 15);  // a Monday
        SetPattern(*record, c.Pattern);
        char rule[128];
        // The return value is the length of the rule, without its terminator.
        EXPECT_EQ(com_Genrrule(record.get(), rule, sizeof rule), static_cast<int>(std::strlen(c.rule)));
        EXPECT_STREQ(rule, c.rule);
    }

    auto until = std::make_unique<mdat>();
    until->StartDate = Utc(1, 1, 2024, 15);
    until->Recur_Type = RECUR_DAILY;
    until->EndType = RECUR_END_BY_DATE;
    // An end with a time of day is written as a UTC date-time: 04:59 on 1 February gives
    // 20240201T045900Z.
    until->RecurEnd = Utc(2, 1, 2024, 4, 59);
    char rule[64];
    com_Genrrule(until.get(), rule, sizeof rule);
    EXPECT_STREQ(rule, "FREQ=DAILY;UNTIL=20240201T045900Z");
    // No room: no half rule.
    EXPECT_EQ(com_Genrrule(until.get(), rule, 10), 0);
    EXPECT_STREQ(rule, "");
    until->Recur_Type = RECUR_NONE;
    // A record that does not recur gets no rule and a result of 0.
    EXPECT_EQ(com_Genrrule(until.get(), rule, sizeof rule), 0);
}

}  // namespace
