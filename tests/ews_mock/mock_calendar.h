// Calendar items of the mock mailbox. A series is kept as the CreateItem
// request (or the seed) gave it, its recurrence in EWS form or as iCalendar
// MIME content, and expanded with libical, apart from the module's own
// expansion: occurrences are addressed by index, and deleting or changing
// one records it on the series as a deleted or modified occurrence. A
// modified occurrence keeps its own title and place in its t:Occurrence
// entry; the series' answer lists only its id and times, as a server's
// does, and GetItem of its id answers the rest.
#pragma once

#include "mock_mailbox.h"

#include <ctime>
#include <string>
#include <vector>

namespace ewsmock {

struct MockOccurrence {
    std::time_t original = 0;  // the start the pattern gives
    std::time_t start = 0, end = 0;
};

// The occurrences of the calendar item starting before Until (a single
// event is one occurrence), its deleted ones left out and its modified ones
// moved when WithExceptions. In order of their original starts; at most
// Limit of them.
std::vector<MockOccurrence> ExpandCalendarItem(const MockItem& Item, std::time_t Until, bool WithExceptions,
                                               size_t Limit = 5000);

// The answer to a GetItem of occurrences by index or by their ids, or to a
// DeleteItem or UpdateItem of occurrences; empty when the request addresses
// none. As a server does, it refuses new times that take an occurrence onto
// or past the day of a neighbouring one, or into its time.
std::string OccurrenceAnswer(MockMailbox& Mailbox, const std::string& Operation, const std::string& Body);

// Whether a calendar item in EWS form names a zone the server does not have
// (its StartTimeZone Id or MeetingTimeZone name is no Windows zone id): the
// server refuses such an item rather than expand it on another clock.
bool NamesUnknownZone(const std::string& Properties);

// The content of a calendar item a CreateItem request gives, as the server
// keeps it: it tells a series from a single event and a whole-day event
// from a timed one (IsAllDayEvent) on every read, moves a whole day's start
// back and its end on to midnights of the item's zone (UTC when it names
// none), as a server does with times that are no midnights there, and
// answers the reminder state of an item in EWS form (set, 15 minutes ahead,
// where the request does not say), a UID the request gave among the rest.
std::string StoredCalendarItem(const std::string& Properties);

// The properties of a calendar item as GetItem answers them: the entries of
// its modified occurrences without their own title and place.
std::string CalendarItemAnswer(const std::string& Properties);

// "YYYY-MM-DDTHH:MM:SSZ" and back.
std::string UtcText(std::time_t Time);
std::time_t ParseUtc(const std::string& Text);

}  // namespace ewsmock
