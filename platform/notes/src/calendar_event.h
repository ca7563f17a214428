// One event of an iCalendar text as the calendar operation stores it: texts
// in UTF-8, instants in seconds since 1970 (UTC).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _icaltimezone icaltimezone;

namespace notes {

struct CalAttendee {
    std::string name;
    std::string address;
    bool optional = false;
};

// A changed occurrence with a title or place of its own (the series' where
// it gives none).
struct CalOwnOccurrence {
    std::int64_t start = 0, end = 0;
    std::string summary, location;
};

// The repeat items of a parent note: unit ("D", "W", "MD", "MP", "YD"),
// interval and adjust texts, and the occurrences.
struct CalRepeat {
    std::string unit;
    std::string interval;
    std::vector<std::string> adjust;
    int count = 0;                     // the rule's COUNT; 0 when it has none
    std::vector<std::int64_t> made;    // every occurrence of the rule, at its own time
    std::vector<std::int64_t> starts;  // the occurrences left (EXDATEs out), changed ones moved
    std::vector<std::int64_t> ends;    // the end of each of starts
    bool cut = false;                  // more occurrences than a note lists
    std::vector<CalOwnOccurrence> own;  // of the occurrences left
};

// The zone an event's times are kept in: the VTIMEZONE its start names.
struct CalZone {
    // Its rules as a calendar note's zone items give them; empty for an
    // event without one, whose times are kept in the process zone.
    std::string text;
    int standardEast = 0;  // minutes east of UTC of its standard time
    // Whether the text gives its daylight-saving rule; without one, times
    // are kept as standard time (their instants unchanged), as a reader of
    // the text takes them.
    bool observesDaylight = false;
    icaltimezone* zone = nullptr;
    std::shared_ptr<void> calendar;  // the parsed text the zone belongs to
};

struct CalEvent {
    std::string uid, summary, location, description, chair;
    bool allDay = false;
    std::int64_t start = 0, end = 0;
    std::vector<CalAttendee> attendees;
    bool alarm = false;
    int alarmOffset = 0;  // minutes from the start, negative before it
    int priority = 0;     // PRIORITY: 1 highest to 9 lowest, 0 none given
    bool confidential = false;  // CLASS PRIVATE or CONFIDENTIAL
    CalZone zone;
    bool repeats = false;
    CalRepeat repeat;
};

// Whether the instant lies in the zone's daylight-saving time; false for an
// event without a zone or a rule.
bool CalZoneDaylight(const CalZone& zone, std::int64_t seconds);

// The first VEVENT of the UTF-8 text without a RECURRENCE-ID; false when
// there is none or it has no start. maxOccurrences bounds the expansion of a
// repeat rule. The VEVENTs of the same UID with a RECURRENCE-ID move the
// occurrences they name to their own start and end, and give them their own
// SUMMARY and LOCATION; one naming no occurrence of the rule changes nothing.
bool ParseCalEvent(const std::string& utf8, std::size_t maxOccurrences, CalEvent* event);

// Frees what libical keeps of the zones it was asked about, when the client
// run time ends.
void FreeCalendarZones();

}  // namespace notes
