// The calendar reader: every VEVENT of a calendar source (a file, a
// pattern, an HTTP URL, a CalDAV collection or a Unison file) handed to
// OutputMsg. Recurring series are held back while a file is read and handed
// on once at its end, with their changed and cancelled occurrences.
#pragma once

#include "calendar_run.h"

#include <string>

void ReadCalendar(const std::string& sourceText, CalendarRun& run, const CalendarSwitches& switches);
