// The contact CSV reader: every row of a CSV file whose header names the
// contact columns becomes a contact or distribution-list record handed to
// OutputMsg; and the record count of the folder list.
#pragma once

#include "calendar_run.h"
#include "contact_switches.h"

#include <string>

// 0, or 1 when the file cannot be used: it does not open, its header line is
// missing or under 20 characters, or no e-mail, name, company or list column
// is found (each logged with the file's path). The label file, when there is
// one, is read first.
int ReadContactCsv(const std::string& path, CalendarRun& run, ContactSwitches& switches);

// The data rows: line ends outside double quotes, less the header line (a
// last line without a line end counts); never below 0, 0 when the file does
// not open.
int CountCsvRecords(const std::string& path);
