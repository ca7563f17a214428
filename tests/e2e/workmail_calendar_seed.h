// The WorkMail mock calendar the calendar e2e tests migrate: every pattern
// kind, numbered, dated and open ranges, a weekly meeting with a moved and a
// deleted occurrence, all-day events and a single meeting with attendees,
// seeded in one zone; and the occurrences the mock expands with libical.
#pragma once

#include "ews_mock.h"
#include "json_text.h"
#include "mock_calendar.h"

#include <cjson/cJSON.h>
#include <libical/ical.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace workmail_calendar {
// The UTC instant of a local wall time in the IANA zone.
inline std::time_t Local(const char* Zone, const char* WallTime) {
    // The wall time is parsed without a zone and then tied to Zone, so icaltime_as_timet_with_zone
    // applies that zone's offset on that date, daylight saving included. For example,
    // "20260302T233000" in America/Los_Angeles is still standard time (UTC-8), which gives
    // 2026-03-03T07:30:00Z.
    icaltimezone* zone = icaltimezone_get_builtin_timezone(Zone);
    icaltimetype t = icaltime_from_string(WallTime);
    t.zone = zone;
    return icaltime_as_timet_with_zone(t, zone);
}

// Name, Address and Response go into the XML as given, without escaping, so they must be plain
// text.
inline std::string Attendee(const char* Name, const char* Address, const char* Response) {
    return std::string("<t:Attendee><t:Mailbox><t:Name>") + Name + "</t:Name><t:EmailAddress>" + Address +
           "</t:EmailAddress><t:RoutingType>SMTP</t:RoutingType></t:Mailbox><t:ResponseType>" + Response +
           "</t:ResponseType></t:Attendee>";
}

// One item of the seeded calendar; its position in kEvents, counted from 1, becomes both its uid-N
// and its c-N id.
struct Event {
    const char* subject;
    const char* start;  // local wall time, YYYYMMDDTHHMMSS
    // The length, so End is start plus minutes*60 seconds; the all-day entries use 1440 for one
    // day and 2880 for two.
    int minutes;
    // Only the first character is tested: an empty string makes a Single item, and anything else
    // makes a RecurringMaster wrapped in t:Recurrence.
    const char* recurrence;  // t:Recurrence content, empty for a single event
    // A meeting gets an organizer and three attendees; a meeting that also recurs gets one moved
    // and one deleted occurrence.
    bool allDay = false;
    bool meeting = false;
};

// "Weekly review" is the only entry that is both a meeting and recurring, so it is item c-5 /
// uid-5 and the only one with exceptions. Its 23:30 start, and the 00:00 starts, fall on a
// different UTC date than the local date in zones off UTC.
inline const Event kEvents[] = {
    {"Yearly on a day", "20260214T090000", 60,
     "<t:AbsoluteYearlyRecurrence><t:DayOfMonth>14</t:DayOfMonth><t:Month>February</t:Month>"
     "</t:AbsoluteYearlyRecurrence><t:NumberedRecurrence><t:StartDate>2026-02-14</t:StartDate>"
     "<t:NumberOfOccurrences>4</t:NumberOfOccurrences></t:NumberedRecurrence>"},
    {"Yearly on a weekday", "20261011T100000", 30,
     "<t:RelativeYearlyRecurrence><t:DaysOfWeek>Sunday</t:DaysOfWeek><t:DayOfWeekIndex>Second"
     "</t:DayOfWeekIndex><t:Month>October</t:Month></t:RelativeYearlyRecurrence><t:EndDateRecurrence>"
     "<t:StartDate>2026-10-11</t:StartDate><t:EndDate>2029-12-31</t:EndDate></t:EndDateRecurrence>"},
    {"Monthly on a day", "20260115T083000", 45,
     "<t:AbsoluteMonthlyRecurrence><t:Interval>1</t:Interval><t:DayOfMonth>15</t:DayOfMonth>"
     "</t:AbsoluteMonthlyRecurrence><t:NoEndRecurrence><t:StartDate>2026-01-15</t:StartDate>"
     "</t:NoEndRecurrence>"},
    {"Monthly on the last weekday", "20260130T170000", 60,
     "<t:RelativeMonthlyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Weekday</t:DaysOfWeek>"
     "<t:DayOfWeekIndex>Last</t:DayOfWeekIndex></t:RelativeMonthlyRecurrence><t:NumberedRecurrence>"
     "<t:StartDate>2026-01-30</t:StartDate><t:NumberOfOccurrences>6</t:NumberOfOccurrences>"
     "</t:NumberedRecurrence>"},
    {"Weekly review", "20260302T233000", 60,
     "<t:WeeklyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Monday Wednesday Friday</t:DaysOfWeek>"
     "</t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>2026-03-02</t:StartDate>"
     "<t:NumberOfOccurrences>10</t:NumberOfOccurrences></t:NumberedRecurrence>",
     false, true},
    {"Every third day", "20260301T070000", 15,
     "<t:DailyRecurrence><t:Interval>3</t:Interval></t:DailyRecurrence><t:EndDateRecurrence>"
     "<t:StartDate>2026-03-01</t:StartDate><t:EndDate>2026-05-31</t:EndDate></t:EndDateRecurrence>"},
    {"Weekdays", "20260302T000000", 30,
     "<t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Weekday</t:DaysOfWeek>"
     "</t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>2026-03-02</t:StartDate>"
     "<t:NumberOfOccurrences>20</t:NumberOfOccurrences></t:NumberedRecurrence>"},
    {"Holiday", "20260704T000000", 1440, "", true},
    {"Offsite & planning <day>", "20260901T000000", 2880, "", true},
    {"Budget meeting", "20260610T140000", 90, "", false, true},
};

// The source calendar: the events in the zone, the weekly meeting with its
// third occurrence moved two hours later and its fifth deleted.
inline std::string SourceSeed(const char* Zone, const char* WindowsZone) {
    // The JSON is in the shape ParseSeed and ParseMailbox read: user and password at the top, and
    // a mailbox with one folder f-cal of class IPF.Appointment that holds all items.
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "user", "ann@example.com");
    cJSON_AddStringToObject(root, "password", "Pw-Ann-1");
    cJSON* mailbox = cJSON_AddObjectToObject(root, "mailbox");
    cJSON* folder = cJSON_CreateObject();
    cJSON_AddStringToObject(folder, "id", "f-cal");
    cJSON_AddStringToObject(folder, "name", "Calendar");
    cJSON_AddStringToObject(folder, "class", "IPF.Appointment");
    cJSON_AddItemToArray(cJSON_AddArrayToObject(mailbox, "folders"), folder);
    cJSON* items = cJSON_AddArrayToObject(mailbox, "items");
    // n numbers the events from 1, and the same value names both the UID and the item id.
    int n = 0;
    for (const Event& e : kEvents) {
        // Start and End are written as UTC instants of the wall time in Zone; the zone itself
        // travels separately in StartTimeZone.
        const std::time_t start = Local(Zone, e.start);
        // The subject is escaped because "Offsite & planning <day>" would otherwise break the XML
        // of the properties.
        std::string p = "<t:Subject>" + ewsmock::Escape(e.subject) + "</t:Subject><t:Body BodyType=\"Text\">Notes of " +
                        ewsmock::Escape(e.subject) + "</t:Body><t:UID>uid-" + std::to_string(++n) +
                        "</t:UID><t:Start>" + ewsmock::UtcText(start) + "</t:Start><t:End>" +
                        ewsmock::UtcText(start + e.minutes * 60) + "</t:End><t:IsAllDayEvent>" +
                        (e.allDay ? "true" : "false") + "</t:IsAllDayEvent><t:LegacyFreeBusyStatus>Busy"
                        "</t:LegacyFreeBusyStatus><t:Location>Room 4</t:Location><t:IsMeeting>" +
                        (e.meeting ? "true" : "false") + "</t:IsMeeting><t:CalendarItemType>" +
                        (e.recurrence[0] ? "RecurringMaster" : "Single") + "</t:CalendarItemType>";
        if (e.meeting)
            p += "<t:Organizer><t:Mailbox><t:Name>Ann Lee</t:Name><t:EmailAddress>ann@example.com</t:EmailAddress>"
                 "</t:Mailbox></t:Organizer><t:RequiredAttendees>" +
                 Attendee("Ann Lee", "ann@example.com", "Organizer") +
                 Attendee("Bob Ray", "bob@example.com", "Accept") + "</t:RequiredAttendees><t:OptionalAttendees>" +
                 Attendee("Cy Dunn", "cy@example.com", "Tentative") + "</t:OptionalAttendees>";
        if (e.recurrence[0]) p += std::string("<t:Recurrence>") + e.recurrence + "</t:Recurrence>";
        // Every item gets the Windows zone id, single and all-day items included.
        p += std::string("<t:StartTimeZone Id=\"") + WindowsZone + "\"/>";
        // The series is expanded from its properties so far, before the exceptions exist, so that
        // the exceptions are placed on real slots of the pattern. at() throws if there are fewer
        // than five occurrences; the weekly review has ten.
        if (e.meeting && e.recurrence[0]) {
            ewsmock::MockItem series;
            series.properties = p;
            // A bare MockItem with only properties set is enough for the expansion, which is
            // unbounded here (INT64_MAX) because the pattern is numbered.
            const auto occurrences = ewsmock::ExpandCalendarItem(series, INT64_MAX, false);
            // Index 2 is the third occurrence and index 4 the fifth. For Mon/Wed/Fri every two
            // weeks from Monday 2 March, these are the slots of Friday 6 March and Wednesday 18
            // March.
            const std::time_t moved = occurrences.at(2).original, deleted = occurrences.at(4).original;
            // The moved occurrence starts 7200 seconds (two hours) after its slot and keeps its
            // length; OriginalStart names the slot it replaces. The deleted one is identified only
            // by its original start.
            p += "<t:ModifiedOccurrences><t:Occurrence><t:ItemId Id=\"occ-3\"/><t:Start>" +
                 ewsmock::UtcText(moved + 7200) + "</t:Start><t:End>" + ewsmock::UtcText(moved + 7200 + e.minutes * 60) +
                 "</t:End><t:OriginalStart>" + ewsmock::UtcText(moved) +
                 "</t:OriginalStart></t:Occurrence></t:ModifiedOccurrences><t:DeletedOccurrences>"
                 "<t:DeletedOccurrence><t:Start>" + ewsmock::UtcText(deleted) +
                 "</t:Start></t:DeletedOccurrence></t:DeletedOccurrences>";
        }
        // The item id c-n pairs with the uid-n written into its properties.
        cJSON* i = cJSON_CreateObject();
        cJSON_AddStringToObject(i, "id", ("c-" + std::to_string(n)).c_str());
        cJSON_AddStringToObject(i, "folder", "f-cal");
        cJSON_AddStringToObject(i, "element", "CalendarItem");
        cJSON_AddStringToObject(i, "properties", p.c_str());
        cJSON_AddItemToArray(items, i);
    }
    return TakeJsonText(root);
}

// Expansion stops at 2030-01-01 UTC, which bounds the open-ended monthly series and still covers
// the yearly series that ends on 2029-12-31. Each occurrence becomes a start and end pair.
inline std::vector<std::pair<std::time_t, std::time_t>> Occurrences(const ewsmock::MockItem& Item) {
    std::vector<std::pair<std::time_t, std::time_t>> out;
    for (const auto& o : ewsmock::ExpandCalendarItem(Item, ewsmock::ParseUtc("2030-01-01T00:00:00Z"), true))
        out.emplace_back(o.start, o.end);
    return out;
}

}  // namespace workmail_calendar
