// The mock's calendar items as a server keeps them: an occurrence stays
// between its neighbours, and every event has a reminder state.
#include "mock_calendar.h"
#include "mock_mailbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Mondays 08:00 to 09:00 in Tokyo (Sundays 23:00 UTC), four of them from
// 4 March 2030.
ewsmock::MockMailbox StandUpMailbox() {
    ewsmock::MockItem series;
    series.id = "s";
    series.folderId = "f-cal";
    series.element = "CalendarItem";
    series.properties = ewsmock::StoredCalendarItem(
        "<t:Subject>Stand-up</t:Subject><t:Start>2030-03-03T23:00:00Z</t:Start><t:End>2030-03-04T00:00:00Z</t:End>"
        "<t:Recurrence><t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Monday</t:DaysOfWeek>"
        "</t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>2030-03-04</t:StartDate>"
        "<t:NumberOfOccurrences>4</t:NumberOfOccurrences></t:NumberedRecurrence></t:Recurrence>"
        "<t:StartTimeZone Id=\"Tokyo Standard Time\"/>");
    ewsmock::MockMailbox mailbox;
    mailbox.items.push_back(series);
    return mailbox;
}

std::string SetField(const char* Uri, const char* Element, const std::string& Value) {
    return std::string("<t:SetItemField><t:FieldURI FieldURI=\"") + Uri + "\"/><t:CalendarItem><t:" + Element + ">" +
           Value + "</t:" + Element + "></t:CalendarItem></t:SetItemField>";
}

// The t:ItemChange giving occurrence Index of the series new times.
std::string Move(int Index, const std::string& Start, const std::string& End) {
    return "<t:ItemChange><t:ItemId Id=\"s#" + std::to_string(Index) + "\" ChangeKey=\"CQ\"/><t:Updates>" +
           SetField("calendar:Start", "Start", Start) + SetField("calendar:End", "End", End) +
           "</t:Updates></t:ItemChange>";
}

// The response codes of an UpdateItem of Changes, in order.
std::vector<std::string> Update(ewsmock::MockMailbox& Mailbox, const std::string& Changes) {
    const std::string answer =
        ewsmock::OccurrenceAnswer(Mailbox, "UpdateItem", "<ItemChanges>" + Changes + "</ItemChanges>");
    std::vector<std::string> codes;
    const std::string open = "<m:ResponseCode>";
    for (size_t at = answer.find(open); at != std::string::npos; at = answer.find(open, at + 1))
        codes.push_back(answer.substr(at + open.size(), answer.find('<', at + open.size()) - at - open.size()));
    return codes;
}

// The starts the series' occurrences have now.
std::vector<std::string> Starts(const ewsmock::MockMailbox& Mailbox) {
    std::vector<std::string> out;
    for (const auto& o : ewsmock::ExpandCalendarItem(Mailbox.items[0], INT64_MAX, true))
        out.push_back(ewsmock::UtcText(o.start));
    return out;
}

// A move may not reach the day of a neighbouring occurrence on the series'
// clock, nor go beyond it, nor overlap it in time; the first and the last
// occurrence have a neighbour on one side only. A cancelled neighbour still
// holds its day; a moved one counts where it is now. A change of the title
// alone moves nothing.
TEST(MockCalendar, AnOccurrenceStaysBetweenItsNeighbours) {
    const std::string crossing = "ErrorOccurrenceCrossingBoundary", overlap = "ErrorOccurrenceTimeSpanTooBig";
    struct Case {
        const char* name;
        std::string before;  // a DeleteItem ("delete N") or UpdateItem change made first
        std::string change;
        std::string code;
    };
    const Case cases[] = {
        {"to the Tuesday of its week", "", Move(2, "2030-03-12T01:00:00Z", "2030-03-12T02:00:00Z"), "NoError"},
        // Sunday 22:00 in Tokyo: the next one's day in UTC, not on the series' clock.
        {"to the evening before the next", "", Move(2, "2030-03-17T13:00:00Z", "2030-03-17T14:00:00Z"), "NoError"},
        {"onto the next one's day", "", Move(2, "2030-03-18T03:00:00Z", "2030-03-18T04:00:00Z"), crossing},
        {"past the next one", "", Move(2, "2030-03-19T01:00:00Z", "2030-03-19T02:00:00Z"), crossing},
        {"back onto the previous one's day", "", Move(2, "2030-03-04T03:00:00Z", "2030-03-04T04:00:00Z"), crossing},
        {"lasting into the next one", "", Move(2, "2030-03-10T23:00:00Z", "2030-03-18T00:00:00Z"), overlap},
        {"the first a day earlier", "", Move(1, "2030-03-02T23:00:00Z", "2030-03-03T00:00:00Z"), "NoError"},
        {"the last a week later", "", Move(4, "2030-03-31T23:00:00Z", "2030-04-01T00:00:00Z"), "NoError"},
        {"onto a cancelled one's day", "delete 3", Move(2, "2030-03-18T03:00:00Z", "2030-03-18T04:00:00Z"), crossing},
        {"onto the day the next one left", Move(3, "2030-03-19T23:00:00Z", "2030-03-20T00:00:00Z"),
         Move(2, "2030-03-18T03:00:00Z", "2030-03-18T04:00:00Z"), "NoError"},
        {"a title of its own", "",
         "<t:ItemChange><t:ItemId Id=\"s#2\"/><t:Updates>" + SetField("item:Subject", "Subject", "Stand-up (late)") +
             "</t:Updates></t:ItemChange>",
         "NoError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ewsmock::MockMailbox mailbox = StandUpMailbox();
        if (c.before == "delete 3") {
            ewsmock::OccurrenceAnswer(mailbox, "DeleteItem", "<ItemIds><t:ItemId Id=\"s#3\"/></ItemIds>");
        } else if (!c.before.empty()) {
            ASSERT_EQ(Update(mailbox, c.before), std::vector<std::string>{"NoError"});
        }
        const std::string earlier = mailbox.items[0].properties;
        EXPECT_EQ(Update(mailbox, c.change), std::vector<std::string>{c.code});
        // A refused change leaves the series as it was.
        if (c.code != "NoError") {
            EXPECT_EQ(mailbox.items[0].properties, earlier);
        }
    }
}

// Each change of one request stands alone: a refused one fails only itself.
TEST(MockCalendar, ARefusedChangeLeavesTheOthersOfItsRequest) {
    ewsmock::MockMailbox mailbox = StandUpMailbox();
    EXPECT_EQ(Update(mailbox, Move(2, "2030-03-19T01:00:00Z", "2030-03-19T02:00:00Z") +
                                  Move(4, "2030-03-26T01:00:00Z", "2030-03-26T02:00:00Z")),
              (std::vector<std::string>{"ErrorOccurrenceCrossingBoundary", "NoError"}));
    EXPECT_EQ(Starts(mailbox), (std::vector<std::string>{"2030-03-03T23:00:00Z", "2030-03-10T23:00:00Z",
                                                          "2030-03-17T23:00:00Z", "2030-03-26T01:00:00Z"}));
}

// Every stored event has a reminder state: the one its request gave, else
// the server's default (set, 15 minutes ahead); a UID it gave stays with it.
TEST(MockCalendar, TheStoredReminderStateAndUid) {
    const std::string item = "<t:Subject>s</t:Subject><t:Start>2030-03-04T09:00:00Z</t:Start>"
                             "<t:End>2030-03-04T10:00:00Z</t:End>";
    const std::string defaulted = ewsmock::StoredCalendarItem(item);
    EXPECT_NE(defaulted.find("<t:ReminderIsSet>true</t:ReminderIsSet>"), std::string::npos) << defaulted;
    EXPECT_NE(defaulted.find("<t:ReminderMinutesBeforeStart>15</t:ReminderMinutesBeforeStart>"), std::string::npos);
    const std::string cleared = ewsmock::StoredCalendarItem(
        "<t:Subject>s</t:Subject><t:ReminderIsSet>false</t:ReminderIsSet><t:UID>u@example.com</t:UID>"
        "<t:Start>2030-03-04T09:00:00Z</t:Start><t:End>2030-03-04T10:00:00Z</t:End>");
    EXPECT_NE(cleared.find("<t:ReminderIsSet>false</t:ReminderIsSet>"), std::string::npos) << cleared;
    EXPECT_EQ(cleared.find("<t:ReminderIsSet>true"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("<t:UID>u@example.com</t:UID>"), std::string::npos) << cleared;
}

}  // namespace
