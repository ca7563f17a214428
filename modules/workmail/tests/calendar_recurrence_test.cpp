// The recurrence and zone elements of a written series: patterns, ranges,
// caps, values the server would refuse, and the zone elements by server
// version.
#include "calendar_recurrence.h"
#include "ews_dates.h"
#include "ews_session.h"
#include "workmail_settings.h"

#include "velcore.h"
#include "velcore_intl.h"
#include "workmail_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

class CalendarRecurrenceTest : public WorkDirTest {
protected:
    void SetUp() override {
        WorkDirTest::SetUp();
        gWm.localZoneName = "Tokyo Standard Time";
        gEws.serverMajorVersion = 15;
        ParseEwsDate("2026-03-02T10:00:00Z", &record_.StartDate);  // a Monday
        ParseEwsDate("2026-03-02T11:00:00Z", &record_.EndDate);
        std::snprintf(record_.ApptTitle, sizeof record_.ApptTitle, "Standup");
    }
    void TearDown() override {
        gWm.localZoneName.clear();
        gEws.serverMajorVersion = 0;
        WorkDirTest::TearDown();
    }
    void Series(short type, int interval, int days, int endType, int occurrences) {
        record_.Recur_Type = type;
        record_.Interval = interval;
        record_.DaysOfWeek = days;
        record_.EndType = endType;
        record_.Occurrences = occurrences;
    }
    // The elements of a series whose zone the server can be given.
    std::string Elements() {
        std::string out;
        EXPECT_TRUE(RecurrenceElements(&record_, &out)) << Log();
        return out;
    }
    mdat record_{};
};

TEST_F(CalendarRecurrenceTest, PatternsRangesAndCaps) {
    const struct {
        short type;
        int interval, days, index, month, day, endType, occurrences;
        const char* expected;
    } cases[] = {
        {RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_AFTER, 50000,
         "<t:DailyRecurrence>\n<t:Interval>1</t:Interval>\n</t:DailyRecurrence>\n<t:NumberedRecurrence>\n"
         "<t:StartDate>2026-03-02</t:StartDate>\n<t:NumberOfOccurrences>36500</t:NumberOfOccurrences>\n"},
        {RECUR_WEEKDAYS, 3, 0, 0, 0, 0, RECUR_END_NEVER, 0,
         "<t:WeeklyRecurrence>\n<t:Interval>1</t:Interval>\n<t:DaysOfWeek>Weekday</t:DaysOfWeek>\n"
         "</t:WeeklyRecurrence>\n<t:NoEndRecurrence>\n<t:StartDate>2026-03-02</t:StartDate>\n"},
        {RECUR_WEEKLY, 2, 42, 0, 0, 0, RECUR_END_AFTER, 10,
         "<t:WeeklyRecurrence>\n<t:Interval>2</t:Interval>\n<t:DaysOfWeek>Monday Wednesday Friday</t:DaysOfWeek>\n"},
        // No weekday and no interval: the start's weekday, every week.
        {RECUR_WEEKLY, 0, 0, 0, 0, 0, RECUR_END_AFTER, 4,
         "<t:WeeklyRecurrence>\n<t:Interval>1</t:Interval>\n<t:DaysOfWeek>Monday</t:DaysOfWeek>\n"},
        {RECUR_MONTHLY_NTH, 1, 62, 5, 0, 0, RECUR_END_AFTER, 2000,
         "<t:RelativeMonthlyRecurrence>\n<t:Interval>1</t:Interval>\n<t:DaysOfWeek>Weekday</t:DaysOfWeek>\n"
         "<t:DayOfWeekIndex>Last</t:DayOfWeekIndex>\n</t:RelativeMonthlyRecurrence>\n<t:NumberedRecurrence>\n"
         "<t:StartDate>2026-03-02</t:StartDate>\n<t:NumberOfOccurrences>1200</t:NumberOfOccurrences>\n"},
        {RECUR_YEARLY, 1, 0, 0, 0, 0, RECUR_END_AFTER, 101,
         "<t:AbsoluteYearlyRecurrence>\n<t:DayOfMonth>2</t:DayOfMonth>\n<t:Month>March</t:Month>\n"
         "</t:AbsoluteYearlyRecurrence>\n<t:NumberedRecurrence>\n<t:StartDate>2026-03-02</t:StartDate>\n"
         "<t:NumberOfOccurrences>100</t:NumberOfOccurrences>\n"},
        {RECUR_YEARLY_NTH, 1, 65, 2, 10, 0, RECUR_END_AFTER, 3,
         "<t:RelativeYearlyRecurrence>\n<t:DaysOfWeek>Sunday Saturday</t:DaysOfWeek>\n"
         "<t:DayOfWeekIndex>Second</t:DayOfWeekIndex>\n<t:Month>October</t:Month>\n"},
    };
    for (const auto& c : cases) {
        Series(c.type, c.interval, c.days, c.endType, c.occurrences);
        record_.Index = c.index;
        record_.Month = c.month;
        record_.Day = c.day;
        const std::string out = Elements();
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
    const std::string log = Log();
    EXPECT_NE(log.find("\"Standup\" has 50000 occurrences, written with 36500"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Standup\" repeats on no weekday, written on Monday"), std::string::npos) << log;
    // Only the yearly series on a day uses a day and a month it lacks; no
    // series uses a week of the month it lacks.
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("month 0 is not valid, written as 3"), 1u) << log;
    EXPECT_EQ(count("day of month 0 is not valid, written as 2"), 1u) << log;
    EXPECT_EQ(count("week 0 is not valid"), 0u) << log;
}

TEST_F(CalendarRecurrenceTest, EndDateBeforeTheStartIsTheFirstDay) {
    Series(RECUR_DAILY, 1, 0, RECUR_END_BY_DATE, 0);
    ParseEwsDate("2026-02-01T12:00:00Z", &record_.RecurEnd);
    EXPECT_NE(Elements().find("<t:EndDate>2026-03-02</t:EndDate>"), std::string::npos);
    EXPECT_NE(Log().find("ends before it starts"), std::string::npos);
}

TEST_F(CalendarRecurrenceTest, ZoneElementsByServerVersion) {
    Series(RECUR_DAILY, 1, 0, RECUR_END_NEVER, 0);
    std::snprintf(record_.TimeZoneName, sizeof record_.TimeZoneName, "Asia/Kolkata");
    EXPECT_NE(Elements().find("<t:StartTimeZone Id=\"India Standard Time\"></t:StartTimeZone>\n"
                                                "<t:EndTimeZone Id=\"India Standard Time\"></t:EndTimeZone>\n"),
              std::string::npos);
    gEws.serverMajorVersion = 14;
    EXPECT_EQ(Elements().find("TimeZone"), std::string::npos);  // daily: none
    record_.Recur_Type = RECUR_WEEKLY;
    record_.TimeZoneName[0] = '\0';
    EXPECT_NE(Elements().find("<t:MeetingTimeZone TimeZoneName=\"Tokyo Standard Time\"/>"), std::string::npos);
}

// A series' pattern and range stand on its own zone's clock, not the job's:
// Friday 08:00 in Tokyo is Thursday in UTC and in the job's zone.
TEST_F(CalendarRecurrenceTest, TheRangeStartsOnTheSeriesOwnDay) {
    ParseEwsDate("2023-01-05T23:00:00Z", &record_.StartDate);
    ParseEwsDate("2023-01-06T00:00:00Z", &record_.EndDate);
    Series(RECUR_WEEKLY, 1, 32, RECUR_END_AFTER, 5);
    std::snprintf(record_.TimeZoneName, sizeof record_.TimeZoneName, "Tokyo Standard Time");
    gWm.localZoneName = "Pacific Standard Time";
    const std::string out = Elements();
    EXPECT_NE(out.find("<t:DaysOfWeek>Friday</t:DaysOfWeek>"), std::string::npos) << out;
    EXPECT_NE(out.find("<t:StartDate>2023-01-06</t:StartDate>"), std::string::npos) << out;
    EXPECT_NE(out.find("<t:StartTimeZone Id=\"Tokyo Standard Time\">"), std::string::npos) << out;
}

// A range ends on the day of the series' last occurrence on its own clock:
// Mondays 11:00 in New York to 02:59 on 30 March (an UNTIL as Google writes
// it, before that Monday's occurrence) end on 23 March; to 11:00 on 30 March,
// on that day.
TEST_F(CalendarRecurrenceTest, TheRangeEndsOnTheDayOfTheLastOccurrence) {
    ParseEwsDate("2026-03-02T16:00:00Z", &record_.StartDate);
    ParseEwsDate("2026-03-02T16:30:00Z", &record_.EndDate);
    Series(RECUR_WEEKLY, 1, 2, RECUR_END_BY_DATE, 0);
    std::snprintf(record_.TimeZoneName, sizeof record_.TimeZoneName, "Eastern Standard Time");
    for (const auto& [end, day] : {std::pair{"2026-03-30T06:59:59Z", "2026-03-23"},
                                   std::pair{"2026-03-30T15:00:00Z", "2026-03-30"}}) {
        ParseEwsDate(end, &record_.RecurEnd);
        EXPECT_NE(Elements().find(std::string("<t:EndDate>") + day + "</t:EndDate>"), std::string::npos) << end;
    }
}

// A zone the server does not know is never replaced by another: the series
// is refused. A calendar file's zone of its own goes by the zone its TZID
// names only where that zone gives each occurrence the same wall time.
TEST_F(CalendarRecurrenceTest, AZoneTheServerLacksIsRefusedNotShifted) {
    Series(RECUR_WEEKLY, 1, 4, RECUR_END_AFTER, 4);
    std::string out;
    std::snprintf(record_.TimeZoneName, sizeof record_.TimeZoneName, "Mars/Olympus_Mons");
    EXPECT_FALSE(RecurrenceElements(&record_, &out));
    EXPECT_NE(Log().find("VL Error: event \"Standup\" repeats in the time zone \"Mars/Olympus_Mons\""),
              std::string::npos)
        << Log();
    // New York before 2007: daylight time from the last Sunday of April.
    const char* const block =
        "BEGIN:VTIMEZONE\nTZID:America/New_York\nBEGIN:STANDARD\nDTSTART:19671029T020000\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\nTZOFFSETFROM:-0400\nTZOFFSETTO:-0500\nEND:STANDARD\n"
        "BEGIN:DAYLIGHT\nDTSTART:19870405T020000\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=-1SU\n"
        "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
    char own[sizeof record_.TimeZoneName];
    ASSERT_TRUE(com_DefineFileZone(block, "America/New_York", own, sizeof own));
    std::snprintf(record_.TimeZoneName, sizeof record_.TimeZoneName, "%s", own);
    ParseEwsDate("2024-01-09T23:00:00Z", &record_.StartDate);  // Tuesdays 18:00, standard time in both
    ParseEwsDate("2024-01-10T00:00:00Z", &record_.EndDate);
    EXPECT_NE(Elements().find("<t:StartTimeZone Id=\"Eastern Standard Time\">"), std::string::npos);
    ParseEwsDate("2024-03-05T23:00:00Z", &record_.StartDate);  // across 10 March, where the rules part
    ParseEwsDate("2024-03-06T00:00:00Z", &record_.EndDate);
    EXPECT_FALSE(RecurrenceElements(&record_, &out)) << out;
}

TEST(DaysOfWeekText, Masks) {
    EXPECT_EQ(DaysOfWeekText(0), "");
    EXPECT_EQ(DaysOfWeekText(62), "Weekday");
    EXPECT_EQ(DaysOfWeekText(127), "Sunday Monday Tuesday Wednesday Thursday Friday Saturday");
}

}  // namespace
