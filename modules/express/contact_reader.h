// The contacts folder of a source: an Outlook nickname cache (a path holding
// ".nk2" or ".dat", in any case) or a contact CSV file, which may first be
// downloaded from an HTTP source ("URL|user|password").
#pragma once

#include "calendar_run.h"
#include "contact_switches.h"

#include <string>

// Whether the source is read as a nickname cache.
bool IsNk2Source(const std::string& sourceText);

// Hands every contact of the source to OutputMsg. 0, or 1 when the source
// cannot be used (it does not open or download, or a CSV file has no usable
// header). download gives the HTTP settings (/CABUNDLE, /CURLDEBUG).
int ReadContacts(const std::string& sourceText, CalendarRun& run, ContactSwitches& switches,
                 const CalendarSwitches& download);

// The contacts the folder list shows for a local source: the used rows of a
// nickname cache, else the CSV file's data rows.
int CountContacts(const std::string& sourceText);
