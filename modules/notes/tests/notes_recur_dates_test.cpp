// The occurrence dates the recurring writer lists: each pattern's dates,
// the clamped monthly and yearly days, the limits, breakouts and the
// daylight-saving change, as a table of cases under New York time.
#include "notes_recur_dates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filetime_ticks.h"
#include "process_zone.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// A UTC date from a New York wall-clock time (EST/EDT as the date has it).
FILETIME NewYork(int y, int m, int d, int h, int min = 0) {
    // com_Create_FileTime reads the wall time as if it were UTC, then 300 minutes are added for
    // standard time and 60 taken back if that instant is in daylight time. Example: 2026-03-09
    // 10:00 becomes 15:00, which is in daylight time, so the result is 14:00 UTC.
    FILETIME t{};
    com_Create_FileTime(m, d, y, h, min, 0, &t);
    FILETIME utc = t;
    com_OffsetFileTimeVal(&utc, 300);
    if (com_DateIsDST(&utc, nullptr)) com_OffsetFileTimeVal(&utc, -60);
    return utc;
}

// Converts back through the process zone, which the fixture sets to New York, so the expected
// strings in the tables are wall-clock times.
std::string Text(const FILETIME& utc) {
    FILETIME local{};
    com_TimeToLocal(&utc, &local);
    const SYSTEMTIME p = FileTimeToSystemTime(local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", p.wYear, p.wMonth, p.wDay, p.wHour, p.wMinute);
    return text;
}

std::vector<std::string> Texts(const std::vector<FILETIME>& dates) {
    std::vector<std::string> out;
    for (const FILETIME& d : dates) out.push_back(Text(d));
    return out;
}

// The case tables fill this struct by position: type, interval, index, days, day, occurrences,
// start. In `days`, bit n is weekday n with Sunday as 0, as the case names show (0x02 Monday, 0x20
// Friday).
struct Series {
    int type = RECUR_DAILY, interval = 1, index = 0, days = 0, day = 0, occurrences = 0;
    FILETIME start{};
};

// A single record is shared by every case of a test. Make overwrites the pattern fields but leaves
// the breakout count alone, so breakouts added earlier carry over unless a test resets them.
class RepeatDatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    // Frees the parts and breakouts allocated on the shared record.
    void TearDown() override { com_Deallocate_All(record_.get(), ""); }

    mdat* Make(const Series& s) {
        mdat* r = record_.get();
        r->Recur_Type = static_cast<short>(s.type);
        r->Interval = s.interval;
        r->Index = s.index;
        r->DaysOfWeek = s.days;
        r->Day = s.day;
        r->Occurrences = s.occurrences;
        // The end is set one hour after the start, which is why each listed end is expected to be
        // 60 minutes after its start.
        r->StartDate = r->EndDate = s.start;
        com_OffsetFileTimeVal(&r->EndDate, 60);
        return r;
    }
    // Adds a breakout: BoOrig is the occurrence it stands for, BoStart its new start, and its end
    // comes 90 minutes later. The count is raised here, and Make never lowers it.
    void Breakout(int type, const FILETIME& orig, const FILETIME& start) {
        mdat_breakout* bo = com_AllocBreakout(record_.get());
        bo->BoType = type;
        bo->BoOrig = orig;
        bo->BoStart = bo->BoEnd = start;
        com_OffsetFileTimeVal(&bo->BoEnd, 90);
        ++record_->breakouts;
    }

    // Declared before record_ so that the zone is in force for the whole life of the record.
    ScopedProcessZone zone_{"America/New_York"};
    std::unique_ptr<mdat> record_;
};

// The table pins the expansion rules. A weekly series starting mid-week does not list the earlier
// days of its first week. The working-day pattern ignores its interval of 3 and skips Saturday and
// Sunday. A monthly or yearly day past the month's end is clamped for that month only, for example
// 31 gives 29 February 2024, 28 February 2025 and 30 April, while day 30 stays 30 in May. The
// wall-clock time holds across 8 March and 1 November 2026.
TEST_F(RepeatDatesTest, EachPatternListsItsDates) {
    struct Case {
        const char* name;
        Series series;
        std::vector<std::string> starts;
    } const cases[] = {
        {"daily every second day",
         {RECUR_DAILY, 2, 0, 0, 0, 4, NewYork(2026, 1, 5, 9)},
         {"2026-01-05 09:00", "2026-01-07 09:00", "2026-01-09 09:00", "2026-01-11 09:00"}},
        {"weekly Monday and Wednesday from a Monday",
         {RECUR_WEEKLY, 1, 0, 0x0A, 0, 5, NewYork(2026, 1, 5, 9)},
         {"2026-01-05 09:00", "2026-01-07 09:00", "2026-01-12 09:00", "2026-01-14 09:00", "2026-01-19 09:00"}},
        {"weekly Monday and Wednesday from a Wednesday",
         {RECUR_WEEKLY, 1, 0, 0x0A, 0, 2, NewYork(2026, 1, 7, 9)},
         {"2026-01-07 09:00", "2026-01-12 09:00"}},
        {"every second week on Friday",
         {RECUR_WEEKLY, 2, 0, 0x20, 0, 3, NewYork(2026, 1, 2, 9)},
         {"2026-01-02 09:00", "2026-01-16 09:00", "2026-01-30 09:00"}},
        {"every working day",
         {RECUR_WEEKDAYS, 3, 0, 0, 0, 6, NewYork(2026, 1, 8, 9)},
         {"2026-01-08 09:00", "2026-01-09 09:00", "2026-01-12 09:00", "2026-01-13 09:00", "2026-01-14 09:00",
          "2026-01-15 09:00"}},
        {"monthly on day 31 (leap year)",
         {RECUR_MONTHLY, 1, 0, 0, 31, 4, NewYork(2024, 1, 31, 9)},
         {"2024-01-31 09:00", "2024-02-29 09:00", "2024-03-31 09:00", "2024-04-30 09:00"}},
        {"monthly on day 31 (common year)",
         {RECUR_MONTHLY, 1, 0, 0, 31, 3, NewYork(2025, 1, 31, 9)},
         {"2025-01-31 09:00", "2025-02-28 09:00", "2025-03-31 09:00"}},
        {"monthly on day 28 from February",
         {RECUR_MONTHLY, 1, 0, 0, 28, 3, NewYork(2025, 2, 28, 9)},
         {"2025-02-28 09:00", "2025-03-28 09:00", "2025-04-28 09:00"}},
        {"monthly on day 30 from April",
         {RECUR_MONTHLY, 1, 0, 0, 30, 3, NewYork(2025, 4, 30, 9)},
         {"2025-04-30 09:00", "2025-05-30 09:00", "2025-06-30 09:00"}},
        {"monthly on the last Friday",
         {RECUR_MONTHLY_NTH, 1, 5, 0x20, 0, 4, NewYork(2026, 1, 30, 9)},
         {"2026-01-30 09:00", "2026-02-27 09:00", "2026-03-27 09:00", "2026-04-24 09:00"}},
        {"monthly on the second Tuesday",
         {RECUR_MONTHLY_NTH, 2, 2, 0x04, 0, 3, NewYork(2026, 1, 13, 9)},
         {"2026-01-13 09:00", "2026-03-10 09:00", "2026-05-12 09:00"}},
        {"monthly weekday of every day takes Monday",
         {RECUR_MONTHLY_NTH, 1, 1, 0x7F, 0, 2, NewYork(2026, 1, 5, 9)},
         {"2026-01-05 09:00", "2026-02-02 09:00"}},
        {"yearly on 29 February",
         {RECUR_YEARLY, 1, 0, 0, 29, 5, NewYork(2024, 2, 29, 9)},
         {"2024-02-29 09:00", "2025-02-28 09:00", "2026-02-28 09:00", "2027-02-28 09:00", "2028-02-29 09:00"}},
        {"yearly on the first Sunday of November",
         {RECUR_YEARLY_NTH, 1, 1, 0x01, 0, 3, NewYork(2025, 11, 2, 9)},
         {"2025-11-02 09:00", "2026-11-01 09:00", "2027-11-07 09:00"}},
        {"weekly across the start of daylight saving",
         {RECUR_WEEKLY, 1, 0, 0x02, 0, 3, NewYork(2026, 3, 2, 10)},
         {"2026-03-02 10:00", "2026-03-09 10:00", "2026-03-16 10:00"}},
        {"daily across the end of daylight saving",
         {RECUR_DAILY, 1, 0, 0, 0, 3, NewYork(2026, 10, 31, 23, 30)},
         {"2026-10-31 23:30", "2026-11-01 23:30", "2026-11-02 23:30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mdat* r = Make(c.series);
        RepeatExpansion x;
        // The limit date is zeroed and the limits are left at their defaults, so in these cases
        // only the occurrence count ends each series.
        ASSERT_TRUE(ExpandRepeatDates(r, FILETIME{}, RepeatLimits{}, &x));
        EXPECT_EQ(Texts(x.starts), c.starts);
        // With no breakouts, every counted occurrence is also listed.
        EXPECT_EQ(x.counted, static_cast<int>(c.starts.size()));
        ASSERT_EQ(x.ends.size(), x.starts.size());
        // com_FTDifference gives minutes here, and each is expected to be 60, from the hour set in
        // Make.
        for (size_t i = 0; i < x.starts.size(); ++i)
            EXPECT_EQ(com_FTDifference(&x.starts[i], &x.ends[i]), 60) << "each end an hour after its start";
    }
}

TEST_F(RepeatDatesTest, LimitsCapTheLists) {
    struct Case {
        const char* name;
        Series series;
        FILETIME limit;
        RepeatLimits limits;
        size_t dates;
    };
    // The cut-off is 2026-02-04 00:00, thirty days after 5 January. A monthly series on day 5
    // therefore keeps only 5 January, and a weekly Monday series keeps 5, 12, 19 and 26 January
    // and 2 February.
    RepeatLimits thirtyDays;
    com_Create_FileTime(2, 4, 2026, 0, 0, 0, &thirtyDays.maxDate);
    RepeatLimits yearly100;
    yearly100.yearlyCap = 100;
    // The end-date limit lets in the last day itself: daily from 5 to 9 January gives 5 dates. The
    // weekly case keeps 2 February at 09:00 although the end date is 08:00 that day. Without a
    // limit, the defaults cap the 900-day weekly series at 500 and the yearly series at 10, while
    // yearly100 raises that cap to 100.
    const Case cases[] = {
        {"daily to an end date", {RECUR_DAILY, 1, 0, 0, 0, 0, NewYork(2026, 1, 5, 9)}, NewYork(2026, 1, 9, 9), {}, 5},
        {"weekly, end date without count", {RECUR_WEEKLY, 1, 0, 0x02, 0, 0, NewYork(2026, 1, 5, 9)},
         NewYork(2026, 2, 2, 8), {}, 5},
        {"weekly capped by /D196", {RECUR_WEEKLY, 1, 0, 0x7F, 0, 900, NewYork(2026, 1, 5, 9)}, {}, {}, 500},
        {"monthly up to /D41", {RECUR_MONTHLY, 1, 0, 0, 5, 12, NewYork(2026, 1, 5, 9)}, {}, thirtyDays, 1},
        {"weekly up to /D41", {RECUR_WEEKLY, 1, 0, 0x02, 0, 12, NewYork(2026, 1, 5, 9)}, {}, thirtyDays, 5},
        {"yearly up to /D41", {RECUR_YEARLY, 1, 0, 0, 5, 12, NewYork(2026, 1, 5, 9)}, {}, thirtyDays, 1},
        {"yearly capped by /D268", {RECUR_YEARLY, 1, 0, 0, 5, 500, NewYork(2026, 1, 5, 9)}, {}, {}, 10},
        {"yearly /D268 100", {RECUR_YEARLY, 1, 0, 0, 5, 500, NewYork(2026, 1, 5, 9)}, {}, yearly100, 100},
        {"daily runaway count", {RECUR_DAILY, 1, 0, 0, 0, 100000, NewYork(2026, 1, 5, 9)}, {}, {},
         static_cast<size_t>(kMaxListedDates)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatExpansion x;
        ASSERT_TRUE(ExpandRepeatDates(Make(c.series), c.limit, c.limits, &x));
        EXPECT_EQ(x.starts.size(), c.dates);
        // No listed start may lie past the case's maxDate.
        for (const FILETIME& d : x.starts) EXPECT_FALSE(IsPastLimit(d, c.limits.maxDate)) << Text(d);
    }
}

// The Monday series runs 2, 9, 16 and 23 March. The 16th is deleted and the 9th moves to 10 March
// 11:00, whose end comes 90 minutes later. `counted` stays 4 because it counts pattern
// occurrences, deleted ones included.
TEST_F(RepeatDatesTest, BreakoutsDropAndMoveOccurrences) {
    mdat* r = Make({RECUR_WEEKLY, 1, 0, 0x02, 0, 4, NewYork(2026, 3, 2, 10)});
    Breakout(BO_DELETED, NewYork(2026, 3, 16, 10), NewYork(2026, 3, 16, 10));
    Breakout(BO_CHANGED, NewYork(2026, 3, 9, 10), NewYork(2026, 3, 10, 11));
    RepeatExpansion x;
    ASSERT_TRUE(ExpandRepeatDates(r, FILETIME{}, RepeatLimits{}, &x));
    EXPECT_EQ(x.counted, 4);
    EXPECT_EQ(Texts(x.starts), (std::vector<std::string>{"2026-03-02 10:00", "2026-03-10 11:00", "2026-03-23 10:00"}));
    EXPECT_EQ(Texts(x.ends), (std::vector<std::string>{"2026-03-02 11:00", "2026-03-10 12:30", "2026-03-23 11:00"}));

    // More deleted occurrences than dates leave an empty list.
    mdat* one = Make({RECUR_DAILY, 1, 0, 0, 0, 1, NewYork(2026, 3, 2, 10)});
    // Only the 2 March deletion matches the single occurrence, and the other two match nothing.
    // The record now holds five breakouts, since the two from above remain.
    for (int i = 0; i < 3; ++i) Breakout(BO_DELETED, NewYork(2026, 3, 2 + i, 10), NewYork(2026, 3, 2 + i, 10));
    // `x` is reused from the call above, so an empty result also shows that the call clears the
    // earlier lists rather than adding to them.
    ASSERT_TRUE(ExpandRepeatDates(one, FILETIME{}, RepeatLimits{}, &x));
    EXPECT_TRUE(x.starts.empty());
}

TEST_F(RepeatDatesTest, CustomDatesAndPatternsWithoutDates) {
    // This record is expanded as custom dates. Its starts come from the breakouts' original days
    // at the record's own 10:00 start, not from their moved 15:00 times.
    mdat* r = Make({RECUR_DAILY, 1, 9999, 0, 0, 0, NewYork(2026, 3, 3, 10)});
    Breakout(BO_CHANGED, NewYork(2026, 3, 3, 10), NewYork(2026, 3, 3, 15));
    Breakout(BO_CHANGED, NewYork(2026, 3, 19, 10), NewYork(2026, 3, 19, 15));
    RepeatExpansion x;
    ASSERT_TRUE(ExpandRepeatDates(r, FILETIME{}, RepeatLimits{}, &x));
    EXPECT_TRUE(x.custom);
    EXPECT_EQ(Texts(x.starts), (std::vector<std::string>{"2026-03-03 10:00", "2026-03-19 10:00"}))
        << "each breakout's day at the start's wall-clock time";

    // A weekly or monthly-nth pattern with an empty weekday mask yields no dates, and the call
    // returns false.
    for (const Series& none : {Series{RECUR_MONTHLY_NTH, 1, 2, 0, 0, 3, NewYork(2026, 1, 5, 9)},
                               Series{RECUR_WEEKLY, 1, 0, 0, 0, 3, NewYork(2026, 1, 5, 9)}}) {
        // Reset so the custom breakouts above do not feed these records.
        record_->breakouts = 0;
        EXPECT_FALSE(ExpandRepeatDates(Make(none), FILETIME{}, RepeatLimits{}, &x)) << none.type;
    }
    EXPECT_EQ(MonthlyWeekdayNumber(0x14), 2) << "another mask takes its lowest weekday";
    EXPECT_EQ(MonthlyWeekdayNumber(0x41), 1);
    // An empty mask has no weekday, which gives -1.
    EXPECT_EQ(MonthlyWeekdayNumber(0), -1);
}

}  // namespace
