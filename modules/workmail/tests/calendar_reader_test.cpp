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

#include <string>

namespace {

std::string Date(const FILETIME& Date) {
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return text;
}

class CalendarReaderTest : public WorkDirTest {
protected:
    void TearDown() override {
        com_Deallocate_All(&record_, Dir().c_str());
        WorkDirTest::TearDown();
    }
    mdat record_{};
};

TEST_F(CalendarReaderTest, SeriesWithBreakoutsAndAttendees) {
    gOrigEWSUser = "ann@example.com";
    const std::string answer = ReadWholeFile(std::string(VELMORA_SOURCE_DIR) +
                                             "/modules/workmail/tests/corpus/calendar/series.xml");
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
    EXPECT_EQ(record_.DaysOfWeek, 42);
    EXPECT_EQ(record_.Month, 0);  // the zone's rule months are no pattern's
    EXPECT_EQ(record_.EndType, RECUR_END_AFTER);
    EXPECT_EQ(record_.Occurrences, 10);
    EXPECT_EQ(Date(record_.RecurEnd), "2026-04-10T14:00:00Z");
    ASSERT_EQ(record_.breakouts, 2);
    EXPECT_EQ(record_.BreakoutList[0]->BoType, BO_CHANGED);
    EXPECT_EQ(Date(record_.BreakoutList[0]->BoOrig), "2026-03-04T14:00:00Z");
    EXPECT_EQ(Date(record_.BreakoutList[0]->BoStart), "2026-03-04T16:00:00Z");
    EXPECT_EQ(Date(record_.BreakoutList[0]->BoEnd), "2026-03-04T17:00:00Z");
    EXPECT_EQ(record_.BreakoutList[1]->BoType, BO_DELETED);
    EXPECT_EQ(Date(record_.BreakoutList[1]->BoOrig), "2026-03-06T14:00:00Z");
    EXPECT_TRUE(com_DateIsNull(&record_.BreakoutList[1]->BoStart));
    ASSERT_EQ(record_.nrecip, 3);
    const struct {
        const char* address;
        int type, status;
    } recips[] = {{"ann@example.com", RECIP_ORGANIZER, 1},
                  {"bob@example.com", RECIP_TO, RESP_ACCEPTED},
                  {"cy@example.com", RECIP_CC, RESP_TENTATIVE}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(record_.RecipList[i]->RecipEmail, recips[i].address);
        EXPECT_EQ(record_.RecipList[i]->RecipType, recips[i].type) << i;
        EXPECT_EQ(record_.RecipList[i]->RecipStatus, recips[i].status) << i;
    }
    EXPECT_EQ(record_.IsOrganizer, 1);
    EXPECT_STREQ(record_.TimeZoneName, "Eastern Standard Time");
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
    for (const auto& c : cases) {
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
         RECUR_YEARLY, 0, 0, 0, 2, 29, RECUR_END_BY_DATE, "2040-03-01T12:00:00Z"},
        {"<t:RelativeYearlyRecurrence>\r\n<t:DaysOfWeek>\r\nSunday Saturday\r\n</t:DaysOfWeek>\r\n"
         "<t:DayOfWeekIndex>\r\nSecond\r\n</t:DayOfWeekIndex>\r\n<t:Month>\r\nOctober\r\n</t:Month>\r\n"
         "</t:RelativeYearlyRecurrence>\r\n",
         RECUR_YEARLY_NTH, 0, 65, 2, 10, 0, 0, ""},
    };
    for (const auto& c : cases) {
        com_ResetObject(&record_);
        const std::string answer = std::string("<t:Start>\r\n2026-01-30T10:00:00Z\r\n</t:Start>\r\n<t:End>\r\n"
                                               "2026-01-30T11:00:00Z\r\n</t:End>\r\n<t:CalendarItemType>\r\n"
                                               "RecurringMaster\r\n</t:CalendarItemType>\r\n<t:Recurrence>\r\n") +
                                   c.recurrence + "</t:Recurrence>\r\n";
        ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
        EXPECT_EQ(record_.Recur_Type, c.type) << c.recurrence;
        EXPECT_EQ(record_.Interval, c.interval) << c.recurrence;
        EXPECT_EQ(record_.DaysOfWeek, c.days) << c.recurrence;
        EXPECT_EQ(record_.Index, c.index) << c.recurrence;
        EXPECT_EQ(record_.Month, c.month) << c.recurrence;
        EXPECT_EQ(record_.Day, c.day) << c.recurrence;
        EXPECT_EQ(record_.EndType, c.endType) << c.recurrence;
        EXPECT_EQ(com_DateIsNull(&record_.RecurEnd) ? "" : Date(record_.RecurEnd), c.recurEnd) << c.recurrence;
    }
}

// Texts cut to their limits end on a character boundary.
TEST_F(CalendarReaderTest, LongTitleAndLocationEndOnACharacter) {
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";  // 300 bytes
    const std::string answer = "<t:Subject>\r\n" + euros + "\r\n</t:Subject>\r\n<t:Location>\r\n" + euros +
                               "\r\n</t:Location>\r\n<t:Start>\r\n2026-01-30T10:00:00Z\r\n</t:Start>\r\n"
                               "<t:End>\r\n2026-01-30T11:00:00Z\r\n</t:End>\r\n";
    ASSERT_EQ(ParseCalendarItem(answer.c_str(), &record_, Dir().c_str()), 1);
    EXPECT_EQ(std::string(record_.ApptTitle), euros.substr(0, 249));
    EXPECT_EQ(std::string(record_.Location), euros.substr(0, 249));
}

TEST_F(CalendarReaderTest, AnswerWithoutStartOrEndIsRefused) {
    EXPECT_EQ(ParseCalendarItem("<t:Subject>\r\nx\r\n</t:Subject>\r\n<t:End>\r\n2026-01-30T11:00:00Z\r\n</t:End>\r\n",
                                &record_, Dir().c_str()),
              0);
    EXPECT_EQ(ParseCalendarItem("<t:Start>\r\n2026-01-30T11:00:00Z\r\n</t:Start>\r\n", &record_, Dir().c_str()), 0);
    EXPECT_EQ(ParseCalendarItem("", &record_, Dir().c_str()), 0);
}

}  // namespace
