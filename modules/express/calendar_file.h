// Opening one calendar or task file for the readers: a mail file (".eml")
// is checked for calendar parts first, and a byte-order mark turns the UTF-8
// setting on.
#pragma once

#include "calendar_run.h"
#include "vcs_entry.h"

#include <cstdio>
#include <string>

enum class CalendarFileOpen { Ok, CannotOpen, NoCalendar };

// Opens path for reading entries and logs "<logLabel> <path>"; file gets
// the name the attendee rule wants. With NoCalendar the file was reported as
// skipped and *in is null.
CalendarFileOpen OpenCalendarFile(const std::string& path, const char* logLabel, CalendarRun& run,
                                  VcsSettings& settings, VcsFileState& file, FILE** in);

// After the file's last entry: each damage outside its entries, a calendar
// that never ended (its end and what came before it lost) and a file with
// no calendar and no entry, as a failed item with a "VL Error" naming the
// line. The record is reset.
void ReportFileDamage(const std::string& path, VcsFileState& file, const VcsLineReader& reader,
                      CalendarRun& run);

// Whether text contains pattern, any case.
bool ContainsNoCase(const std::string& text, const char* pattern);
