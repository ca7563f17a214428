// Tells a content line of a calendar file that cannot be what its writer
// wrote: a damaged byte in a property name, a date or a repeat rule would
// otherwise make the parser pass the line over or read another value from
// it without a word.
#pragma once

// A property line: a name of letters, digits, '-', '_' or '.', then
// parameters or the value after a ':'. Empty lines pass.
bool VcsLineReadable(const char* Line);
// The date value after a property name (";TZID=...:20240301T090000",
// ":20240301T093000Z", ";VALUE=DATE:20240301"): eight digits, or eight
// digits, 'T', four digits or more and an optional 'Z'.
bool VcsDateReadable(const char* Text);
// Whether the parameters of a property line (between its name and the ':'
// that begins the value) are printable ASCII.
bool VcsParamsPrintable(const char* Line);
// An iCalendar RRULE value (FREQ and the other parts RFC 5545 names, each
// once) or a vCalendar 1.0 rule (printable ASCII).
bool VcsRuleReadable(const char* Value);
