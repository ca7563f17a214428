// The calendar path of WriteMsg: one t:CalendarItem per calendar record,
// with its attendees and, for a series, its recurrence and zone (for a
// whole day, the job's zone); then its file attachments, its meeting state
// and the series' changed and deleted occurrences. A change of a date the
// series does not have, or one the server refuses to move onto or past a
// neighbouring occurrence, is written as an appointment of its own.
#pragma once

#include "mdat.h"

#include <string>

// WRITE_OK when the server created the event; WRITE_ITEM_FAILED when it
// did not, or when the event was left out (meeting-response mode, not the
// iCalendar path, and the logon user is not the organizer; logged). ItemKey (empty for none) is kept
// with the event.
// Not an entry point: this module exports no calendar writer family.
int WriteCalendarEvent(mdat* Record, const std::string& WorkDir, const std::string& ItemKey);

// The UTC instant of local midnight of the date's local calendar day.
FILETIME AllDayDate(const FILETIME& Date);

// Marks the created event ItemId as a meeting; a failure is logged.
void SetAppointmentState(const std::string& WorkDir, const std::string& ItemId, const std::string& ChangeKey);
