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
    // Why the entry is not what its writer wrote, naming the line ("" when
    // it is whole): it ended without its END line (the file ended, its
    // calendar did, or the next entry began), a line of it cannot be read,
    // or an event has no start. What was read is in the record; the rest
    // of the entry is lost.
    std::string Damage;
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
    // Damage outside the entries (a line that cannot be read, a VTIMEZONE
    // block without its end), each naming its line; the readers report them.
    std::vector<std::string> Damage;
    // The file's lines outside the entries are mail (a calendar sent as mail):
    // they are not calendar lines.
    bool Mail = false;
    // A BEGIN:VCALENDAR came and its END:VCALENDAR has not yet.
    bool CalendarOpen = false;
    bool CalendarEnded = false;  // an END:VCALENDAR came
    bool EntrySeen = false;      // a BEGIN:VEVENT or BEGIN:VTODO came
    // The METHOD of the calendar being read (a scheduling message's), or "".
    std::string Method;
};

// Reads from the reader's position up to and including the end line of the
// next VEVENT or VTODO; an entry whose END line is missing ends before the
// next entry's BEGIN line (left for the next call); it and an entry with a
// line that cannot be read get their Damage.
// Returns 0 when an entry was read, 1 at the end of the file with none.
// FirstPass allows the /LSUB title line.
int parse_vcs_entry(VcsLineReader& Reader, mdat* Record, const char* WorkDir, VcsEntry& Entry,
                    VcsFileState& File, VcsSettings& Settings, bool FirstPass);
