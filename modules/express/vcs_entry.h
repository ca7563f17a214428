// The calendar entry parser: reads one VEVENT or VTODO of a vCalendar 1.0 or
// iCalendar file into the cleared message record.
#pragma once

#include "mdat.h"
#include "vcs_dates.h"
#include "vcs_line_reader.h"
#include "vcs_settings.h"

#include <string>
#include <vector>

// What one entry gives besides the record.
struct VcsEntry {
    std::string Uid;     // cut at '@'
    std::string Fuid;    // the UID of the series a changed occurrence belongs to
    std::string Prodid;
    int TodoMarker = 0;  // 0 none, 1 VTODO, 99 cancelled
    bool TodoAlarm = false;  // a VALARM outside a VEVENT
    bool MAlarm = false;
    FILETIME MAlarmTime{};
    FILETIME Created{};
    FILETIME RecurrenceId{};
    std::string Notes;   // the description
    // Occurrences the record's one rule cannot hold: each RDATE value as a
    // date text the date decoder takes (";TZID=...:value" or ":value"), and
    // the RRULE values after the first.
    std::vector<std::string> RDates;
    std::vector<std::string> ExtraRules;
    // The entry ended without its END line: the file ended, its calendar
    // did, or the next entry began. What was read is in the record; the
    // rest of the entry is lost.
    bool Cut = false;
};

inline constexpr int kVcsTodo = 1;
inline constexpr int kVcsCancelled = 99;

// What lasts from one entry of a file to the next.
struct VcsFileState {
    VcsZoneState Zones;
    // EXDATE values of the entries read so far, each after a ';', and the
    // first zone they named; the calendar reader takes and clears them.
    std::string ExDates;
    std::string ExDateZone;
    std::string SourceBase;  // the file's name without directory and extension
};

// Reads from the reader's position up to and including the end line of the
// next VEVENT or VTODO; an entry whose END line is missing ends before the
// next entry's BEGIN line (left for the next call) and is marked Cut.
// Returns 0 when an entry was read, 1 at the end of the file with none.
// FirstPass allows the /LSUB title line.
int parse_vcs_entry(VcsLineReader& Reader, mdat* Record, const char* WorkDir, VcsEntry& Entry,
                    VcsFileState& File, VcsSettings& Settings, bool FirstPass);
