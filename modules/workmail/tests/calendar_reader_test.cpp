// The calendar item parser on laid-out GetItem answers: a series keeps its
// pattern, range and changed and deleted occurrences, attendees and
// organizer; an answer without start or end is refused.
#include "calendar_reader.h"
#include "ews_dates.h"
#include "ews_session.h"

#include "velcore.h"
#include "velcore_intl.h"
#include "workmail_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Dates are compared as EWS text, so failures show readable times.
std::string Date(const FILETIME& Date) {
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return text;
}

class CalendarReaderTest : public WorkDirTest {
protected:
    // Frees the record's allocations before the work directory goes away.
    void TearDown() override {
        com_Deallocate_All(&record_, Dir().c_str());
        WorkDirTest::TearDown();
    }
    mdat record_{};
};

TEST_F(CalendarReaderTest, SeriesWithBreakoutsAndAttendees) {
    // The sample's organizer has this address, so IsOrganizer is expected to be 1.
    gOrigEWSUser = "ann@example.com";
    const std::string answer = ReadWholeFile(std::string(VELMORA_SOURCE_DIR) +
                                             "/modules/workmail/tests/corpus/calendar/series.xml");
    // An empty read means the corpus file is missing.
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
    EXPECT_STREQ(record_.ApptTitle, "Design review & lunch");
    EXPECT_STREQ(record_.Location, "Room 4");
    EXPECT_STREQ(record_.UNID, "040000008200e00074c5b710");  // the global object id, no UID
    EXPECT_EQ(Date(record_.StartDate), "2026-03-02T14:00:00Z");  // not the adjacent meeting's
    EXPECT_EQ(Date(record_.EndDate), "2026-03-02T15:00:00Z");
    EXPECT_EQ(record_.ApptType, APPT_MEETING);
    EXPECT_EQ(record_.Reminder_Period, 15);
    EXPECT_EQ(record_.freetime, FREE_TENTATIVE);
    EXPECT_STREQ(record_.Categories, "Blue");
    EXPECT_EQ(record_.Recur_Type, RECUR_WEEKLY);
    EXPECT_EQ(record_.Interval, 2);
    // Day bits run from Sunday as 1 to Saturday as 64, as the other tables in this file show. 42
    // is 2 + 8 + 32: Monday, Wednesday and Friday.
    EXPECT_EQ(record_.DaysOfWeek, 42);
    EXPECT_EQ(record_.Month, 0);  // the zone's rule months are no pattern's
    EXPECT_EQ(record_.EndType, RECUR_END_AFTER);
    EXPECT_EQ(record_.Occurrences, 10);
    EXPECT_EQ(Date(record_.RecurEnd), "2026-04-10T14:00:00Z");
    // Breakouts come in the answer's order, and a deleted occurrence keeps only its original
    // start.
    ASSERT_EQ(record_.breakouts, 2);
    EXPECT_EQ(record_.BreakoutList[0]->BoType, BO_CHANGED);
    EXPECT_EQ(Date(record_.BreakoutList[0]->BoOrig), "2026-03-04T14:00:00Z");
    EXPECT_EQ(Date(record_.BreakoutList[0]->BoStart), "2026-03-04T16:00:00Z");
    EXPECT_EQ(Date(record_.BreakoutList[0]->BoEnd), "2026-03-04T17:00:00Z");
    EXPECT_EQ(record_.BreakoutList[1]->BoType, BO_DELETED);
    EXPECT_EQ(Date(record_.BreakoutList[1]->BoOrig), "2026-03-06T14:00:00Z");
    EXPECT_TRUE(com_DateIsNull(&record_.BreakoutList[1]->BoStart));
    // Three recipients, the organizer first, with their types and response statuses checked in
    // order.
    ASSERT_EQ(record_.nrecip, 3);
    // Names come as the server sends them, their XML characters as entities.
    const struct {
        const char *name, *address;
        int type, status;
    } recips[] = {{"Ann Lee", "ann@example.com", RECIP_ORGANIZER, 1},
                  {"Smith & Jones", "bob@example.com", RECIP_TO, RESP_ACCEPTED},
                  {"Cy <Dunn> O'Neil", "cy@example.com", RECIP_CC, RESP_TENTATIVE}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(record_.RecipList[i]->RecipName, recips[i].name);
        EXPECT_STREQ(record_.RecipList[i]->RecipEmail, recips[i].address);
        EXPECT_EQ(record_.RecipList[i]->RecipType, recips[i].type) << i;
        EXPECT_EQ(record_.RecipList[i]->RecipStatus, recips[i].status) << i;
    }
    EXPECT_EQ(record_.IsOrganizer, 1);
    EXPECT_STREQ(record_.TimeZoneName, "Eastern Standard Time");
    // Cleared so that no later test inherits the user.
    gOrigEWSUser.clear();
}

// A series' weekdays and its start stand on one clock: its zone's when it is
// known, else the UTC clock, the weekdays moved to it.
TEST_F(CalendarReaderTest, WeekdaysAndStartShareAClock) {
    const struct {
        const char* zone;   // the item's zone element
        const char* days;   // as the server gives them
        const char* clock;  // TimeZoneName handed on
        int mask;
    } cases[] = {
        {"<t:StartTimeZone Id=\"Tokyo Standard Time\" Name=\"(UTC+09:00) Osaka, Sapporo, Tokyo\"/>", "Friday",
         "Tokyo Standard Time", 32},
        {"<t:StartTimeZone Id=\"Mars Standard Time\"/>", "Friday", "UTC", 16},             // Thursday in UTC
        {"<t:StartTimeZone Id=\"Mars Standard Time\"/>", "Thursday Friday", "UTC", 48},  // the UTC day is one: kept
        {"<t:MeetingTimeZone TimeZoneName=\"Tokyo Standard Time\">", "Friday", "Tokyo Standard Time", 32},
    };
    // The start 2023-01-05T23:00Z falls on Thursday in UTC and on Friday at 08:00 in Tokyo, so a
    // known Tokyo zone keeps Friday, 32. An unknown zone falls back to UTC, and Friday moves back
    // to Thursday, 16. In the third case Thursday, the start's UTC day, is already among the days,
    // and the mask stays 48.
    for (const auto& c : cases) {
        // Reset between cases so that no pattern field carries over.
        com_ResetObject(&record_);
        const std::string answer = std::string("<t:Start>\r\n2023-01-05T23:00:00Z\r\n</t:Start>\r\n<t:End>\r\n"
                                               "2023-01-05T23:15:00Z\r\n</t:End>\r\n<t:CalendarItemType>\r\n"
                                               "RecurringMaster\r\n</t:CalendarItemType>\r\n<t:Recurrence>\r\n"
                                               "<t:WeeklyRecurrence>\r\n<t:Interval>\r\n1\r\n</t:Interval>\r\n"
                                               "<t:DaysOfWeek>\r\n") +
                                   c.days + "\r\n</t:DaysOfWeek>\r\n</t:WeeklyRecurrence>\r\n</t:Recurrence>\r\n" +
                                   c.zone + "\r\n";
        ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
        EXPECT_STREQ(record_.TimeZoneName, c.clock) << c.zone;
        EXPECT_EQ(record_.DaysOfWeek, c.mask) << c.zone << " " << c.days;
    }
}

TEST_F(CalendarReaderTest, PatternsAndRanges) {
    const struct {
        const char* recurrence;
        short type;
        int interval, days, index, month, day, endType;
        const char* recurEnd;
    } cases[] = {
        {"<t:RelativeMonthlyRecurrence>\r\n<t:Interval>\r\n1\r\n</t:Interval>\r\n<t:DaysOfWeek>\r\nWeekday\r\n"
         "</t:DaysOfWeek>\r\n<t:DayOfWeekIndex>\r\nLast\r\n</t:DayOfWeekIndex>\r\n</t:RelativeMonthlyRecurrence>\r\n"
         "<t:NoEndRecurrence>\r\n<t:StartDate>\r\n2026-01-30Z\r\n</t:StartDate>\r\n</t:NoEndRecurrence>\r\n",
         RECUR_MONTHLY_NTH, 1, 62, 5, 0, 0, RECUR_END_NEVER, ""},
        {"<t:AbsoluteYearlyRecurrence>\r\n<t:DayOfMonth>\r\n29\r\n</t:DayOfMonth>\r\n<t:Month>\r\nfebruary\r\n"
         "</t:Month>\r\n</t:AbsoluteYearlyRecurrence>\r\n<t:EndDateRecurrence>\r\n<t:StartDate>\r\n2028-02-29Z\r\n"
         "</t:StartDate>\r\n<t:EndDate>\r\n2040-03-01Z\r\n</t:EndDate>\r\n</t:EndDateRecurrence>\r\n",
         RECUR_YEARLY, 0, 0, 0, 2, 29, RECUR_END_BY_DATE, "2040-03-01T23:59:00Z"},
        {"<t:RelativeYearlyRecurrence>\r\n<t:DaysOfWeek>\r\nSunday Saturday\r\n</t:DaysOfWeek>\r\n"
         "<t:DayOfWeekIndex>\r\nSecond\r\n</t:DayOfWeekIndex>\r\n<t:Month>\r\nOctober\r\n</t:Month>\r\n"
         "</t:RelativeYearlyRecurrence>\r\n",
         RECUR_YEARLY_NTH, 0, 65, 2, 10, 0, 0, ""},
    };
    // The masks use the same bits: "Weekday" is Monday to Friday, 62, and "Sunday Saturday" is 1 +
    // 64, 65. "Last" gives index 5 and "Second" gives 2, and "february" in lower case still reads
    // as month 2. Yearly patterns carry no interval. The third case has no range element, so
    // EndType is 0 and there is no RecurEnd.
    for (const auto& c : cases) {
        com_ResetObject(&record_);
        // Every case shares one start and a UTC zone, so only the pattern varies.
        const std::string answer = std::string("<t:Start>\r\n2026-01-30T10:00:00Z\r\n</t:Start>\r\n<t:End>\r\n"
                                               "2026-01-30T11:00:00Z\r\n</t:End>\r\n<t:CalendarItemType>\r\n"
                                               "RecurringMaster\r\n</t:CalendarItemType>\r\n<t:Recurrence>\r\n") +
                                   c.recurrence + "</t:Recurrence>\r\n<t:StartTimeZone Id=\"UTC\"/>\r\n";
        ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
        EXPECT_EQ(record_.Recur_Type, c.type) << c.recurrence;
        EXPECT_EQ(record_.Interval, c.interval) << c.recurrence;
        EXPECT_EQ(record_.DaysOfWeek, c.days) << c.recurrence;
        EXPECT_EQ(record_.Index, c.index) << c.recurrence;
        EXPECT_EQ(record_.Month, c.month) << c.recurrence;
        EXPECT_EQ(record_.Day, c.day) << c.recurrence;
        EXPECT_EQ(record_.EndType, c.endType) << c.recurrence;
        // A null RecurEnd is compared as an empty string.
        EXPECT_EQ(com_DateIsNull(&record_.RecurEnd) ? "" : Date(record_.RecurEnd), c.recurEnd) << c.recurrence;
    }
}

// A range's end date is a day on the series' own clock, all of it in the
// series: an evening occurrence west of UTC and a late one far east of it
// stay the last.
TEST_F(CalendarReaderTest, ARangeTakesInItsLastDayOnTheSeriesClock) {
    const struct {
        const char* zone;
        const char* endDate;  // as the server may give it
        const char* recurEnd;
    } cases[] = {
        {"Pacific Standard Time", "2026-11-10-08:00", "2026-11-11T07:59:00Z"},
        {"Pacific Standard Time", "2026-06-30", "2026-07-01T06:59:00Z"},  // in daylight time
        {"Tokyo Standard Time", "2026-11-10+09:00", "2026-11-10T14:59:00Z"},
    };
    // The last day ends at 23:59 on the series' clock. At UTC-8, 23:59 on November 10 is 07:59Z on
    // the 11th. June 30 falls in daylight time, UTC-7, which gives 06:59Z on July 1. At UTC+9 the
    // end is 14:59Z on the same day.
    for (const auto& c : cases) {
        com_ResetObject(&record_);
        const std::string answer = std::string("<t:Start>\r\n2026-01-06T01:00:00Z\r\n</t:Start>\r\n<t:End>\r\n"
                                               "2026-01-06T02:00:00Z\r\n</t:End>\r\n<t:CalendarItemType>\r\n"
                                               "RecurringMaster\r\n</t:CalendarItemType>\r\n<t:Recurrence>\r\n"
                                               "<t:WeeklyRecurrence>\r\n<t:Interval>\r\n1\r\n</t:Interval>\r\n"
                                               "<t:DaysOfWeek>\r\nTuesday\r\n</t:DaysOfWeek>\r\n"
                                               "</t:WeeklyRecurrence>\r\n<t:EndDateRecurrence>\r\n<t:StartDate>\r\n"
                                               "2026-01-05\r\n</t:StartDate>\r\n<t:EndDate>\r\n") +
                                   c.endDate + "\r\n</t:EndDate>\r\n</t:EndDateRecurrence>\r\n</t:Recurrence>\r\n"
                                   "<t:StartTimeZone Id=\"" + c.zone + "\"/>\r\n";
        ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
        EXPECT_EQ(Date(record_.RecurEnd), c.recurEnd) << c.zone << " " << c.endDate;
    }
}

// The wall time of a UTC date in the process zone, "YYYY-MM-DD HH:MM:SS".
std::string JobClock(const FILETIME& Date) {
    // Converted to the zone that TZ gives the process before formatting.
    FILETIME local{};
    com_TimeToLocal(&Date, &local);
    char text[32];
    com_FileTimeToText(&local, text, sizeof text);
    return text;
}

// A whole-day series kept in Tokyo keeps its days, its moved occurrence
// and its last day for a job in any zone: each date is the job's midnight
// of the day it has in Tokyo.
TEST_F(CalendarReaderTest, WholeDaysKeepTheirDaysInEveryJobZone) {
    const std::string answer =
        "<t:Start>\r\n2026-06-03T15:00:00Z\r\n</t:Start>\r\n<t:End>\r\n2026-06-04T15:00:00Z\r\n</t:End>\r\n"
        "<t:IsAllDayEvent>\r\ntrue\r\n</t:IsAllDayEvent>\r\n<t:CalendarItemType>\r\nRecurringMaster\r\n"
        "</t:CalendarItemType>\r\n<t:Recurrence>\r\n<t:WeeklyRecurrence>\r\n<t:Interval>\r\n1\r\n</t:Interval>\r\n"
        "<t:DaysOfWeek>\r\nThursday\r\n</t:DaysOfWeek>\r\n</t:WeeklyRecurrence>\r\n<t:EndDateRecurrence>\r\n"
        "<t:StartDate>\r\n2026-06-04+09:00\r\n</t:StartDate>\r\n<t:EndDate>\r\n2026-06-25+09:00\r\n</t:EndDate>\r\n"
        "</t:EndDateRecurrence>\r\n</t:Recurrence>\r\n<t:ModifiedOccurrences>\r\n<t:Occurrence>\r\n"
        "<t:ItemId Id=\"occ-2\" ChangeKey=\"CQ\"/>\r\n<t:Start>\r\n2026-06-11T15:00:00Z\r\n</t:Start>\r\n<t:End>\r\n"
        "2026-06-12T15:00:00Z\r\n</t:End>\r\n<t:OriginalStart>\r\n2026-06-10T15:00:00Z\r\n</t:OriginalStart>\r\n"
        "</t:Occurrence>\r\n</t:ModifiedOccurrences>\r\n<t:StartTimeZone Id=\"Tokyo Standard Time\"/>\r\n";
    // TZ is saved and restored afterwards, so later tests run in the zone they started with.
    const char* const saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    // The start, 15:00Z on June 3, is midnight of June 4 in Tokyo, so in every job zone it reads
    // as June 4 at midnight. Likewise, the moved occurrence's 15:00Z times on June 10, 11 and 12
    // read as June 11, 12 and 13.
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // tzset makes the new TZ apply to the local-time conversions.
        tzset();
        com_ResetObject(&record_);
        ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
        EXPECT_EQ(record_.AllDay, 1);
        EXPECT_EQ(JobClock(record_.StartDate), "2026-06-04 00:00:00");
        EXPECT_EQ(JobClock(record_.EndDate), "2026-06-05 00:00:00");
        // The range's last day, June 25 in Tokyo, ends at 23:59 on the job's clock.
        EXPECT_EQ(JobClock(record_.RecurEnd), "2026-06-25 23:59:00");
        ASSERT_EQ(record_.breakouts, 1);
        EXPECT_EQ(JobClock(record_.BreakoutList[0]->BoOrig), "2026-06-11 00:00:00");
        EXPECT_EQ(JobClock(record_.BreakoutList[0]->BoStart), "2026-06-12 00:00:00");
        EXPECT_EQ(JobClock(record_.BreakoutList[0]->BoEnd), "2026-06-13 00:00:00");
        // Frees this round's record before the next zone resets it.
        com_Deallocate_All(&record_, Dir().c_str());
    }
    // TZ is unset again when it was unset before.
    if (saved) setenv("TZ", before.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// Texts cut to their limits end on a character boundary.
TEST_F(CalendarReaderTest, LongTitleAndLocationEndOnACharacter) {
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";  // 300 bytes
    const std::string answer = "<t:Subject>\r\n" + euros + "\r\n</t:Subject>\r\n<t:Location>\r\n" + euros +
                               "\r\n</t:Location>\r\n<t:Start>\r\n2026-01-30T10:00:00Z\r\n</t:Start>\r\n"
                               "<t:End>\r\n2026-01-30T11:00:00Z\r\n</t:End>\r\n";
    ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
    // Each character here takes three bytes, and the limit falls inside one of them, so both texts
    // end at 249 bytes, 83 whole characters.
    EXPECT_EQ(std::string(record_.ApptTitle), euros.substr(0, 249));
    EXPECT_EQ(std::string(record_.Location), euros.substr(0, 249));
}

// The event's importance is its priority, and its UID the one the calendar
// writers give it; without t:UID the record keeps the global object id and
// the writers make one.
TEST_F(CalendarReaderTest, ImportanceAndUid) {
    const struct {
        const char* elements;
        int importance;
        const char* unid;
        const char* messageId;
    } cases[] = {{"<t:Importance>\r\nHigh\r\n</t:Importance>\r\n<t:UID>\r\nsync@example.com\r\n</t:UID>\r\n",
                  IMPORTANCE_HIGH, "sync@example.com", "sync@example.com"},
                 {"<t:Importance>\r\nLow\r\n</t:Importance>\r\n", IMPORTANCE_LOW, "", ""},
                 {"<t:Importance>\r\nNormal\r\n</t:Importance>\r\n", IMPORTANCE_NORMAL, "", ""},
                 {"", IMPORTANCE_NORMAL, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elements);
        // A fresh record for each case, freed at the end of that case.
        mdat record{};
        const std::string answer = std::string("<t:Subject>\r\nx\r\n</t:Subject>\r\n") + c.elements +
                                   "<t:Start>\r\n2026-01-30T10:00:00Z\r\n</t:Start>\r\n"
                                   "<t:End>\r\n2026-01-30T11:00:00Z\r\n</t:End>\r\n";
        ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record, Dir().c_str()), 1);
        EXPECT_EQ(record.Importance, c.importance);
        // Priority follows Importance, and a missing Importance reads as normal.
        EXPECT_EQ(record.Priority, c.importance);
        EXPECT_STREQ(record.UNID, c.unid);
        // A UID fills both UNID and MessageId; without one, both stay empty.
        EXPECT_STREQ(record.MessageId, c.messageId);
        com_Deallocate_All(&record, Dir().c_str());
    }
}

TEST_F(CalendarReaderTest, AnswerWithoutStartOrEndIsRefused) {
    // An answer without End, one without Start and an empty one all give 0.
    EXPECT_EQ(ParseCalendarItem("<t:Subject>\r\nx\r\n</t:Subject>\r\n<t:End>\r\n2026-01-30T11:00:00Z\r\n</t:End>\r\n",
                                &record_, Dir().c_str()),
              0);
    EXPECT_EQ(ParseCalendarItem("<t:Start>\r\n2026-01-30T11:00:00Z\r\n</t:Start>\r\n", &record_, Dir().c_str()), 0);
    EXPECT_EQ(ParseCalendarItem("", &record_, Dir().c_str()), 0);
}

}  // namespace
