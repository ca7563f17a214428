// Dates and durations of calendar files, turned into UTC, and the zones a
// file declares in its VTIMEZONE blocks.
#pragma once

#include "mdat.h"
#include "rule_zone.h"
#include "vcs_settings.h"

#include <map>
#include <string>

// One VTIMEZONE block as read.
struct VcsZone {
    std::string Name;  // the Windows zone id when the name is known, else the TZID
    int StandardMinutes = 0;  // offsets from UTC, east positive
    int DaylightMinutes = 0;
    bool HasDaylight = false;
    FILETIME StandardStart{};
    FILETIME DaylightStart{};
    // The block's own yearly changes (its parts' DTSTART and RRULE), for a
    // zone velcore's zone services do not know by name.
    RuleZone Rules;
    // Name is a zone defined from the block, its changes being its own.
    bool OwnRules = false;
    // The name of the zone the TZID stands for (Name before the block
    // defined one), which may keep the block's clock over an entry's years.
    std::string KnownName;
};

// The VTIMEZONE blocks of the file being read, by TZID: a block serves every
// later entry that names it.
struct VcsZoneState {
    static constexpr size_t kMaxZones = 1000;
    std::map<std::string, VcsZone> ByTzid;
};

// A zone name as a date is converted with it.
struct VcsResolvedZone {
    bool Known = false;
    int StandardMinutes = 0;
    std::string RuleName;  // the name velcore's zone services know it by, or ""
    const VcsZone* Own = nullptr;  // the file's block of that TZID, if any
};

// The zone of a TZID value: the zone table, then the file's own VTIMEZONE
// blocks, then velcore's zone services (IANA names, Windows ids). At is the
// date the offset is wanted for.
VcsResolvedZone VcsResolveZone(const std::string& Tzid, const VcsZoneState& Zones,
                               const FILETIME& At);

// Decodes the date after a property name (";TZID=Europe/Berlin:20240301T090000",
// ":20240301T093000Z", ";VALUE=DATE:20240301") into UTC: a zone's offset and
// daylight time are taken off, a floating time (or one in a zone nobody
// knows) is that wall time on the job's clock, a date-only value the job's
// local midnight beginning its day (the form whole days take in records).
// Out is cleared when the text holds no date. ZoneName (may be null) gets
// the TZID of a known zone, the job's zone for a floating value and "UTC"
// for a UTC value. Returns 1 for a date-only value, else 0.
// A wall time on the job's clock, the clock whole days are kept on, in UTC.
FILETIME VcsOnJobClock(FILETIME Wall, const VcsSettings& Settings);
int VcsDecodeDate(const char* Text, const VcsSettings& Settings, const VcsZoneState& Zones,
                  FILETIME& Out, std::string* ZoneName = nullptr);
// The minutes of a duration value ("PT15M", "-P1DT2H", "P2W"), sign ignored;
// 0 when the text has no ':' before it.
int VcsDecodeDuration(const char* Text);

// Local wall time of a UTC date in the record's zone (TimeZoneName: a zone
// velcore knows, else the file's own block of that name in Zones), else the
// machine's zone. A whole-day record's is the machine's, the clock its days
// are kept on.
struct VcsLocalTime {
    int Year, Month, Day, Hour, Minute, Weekday;  // Weekday 0 Sunday
};
VcsLocalTime VcsLocalOf(const FILETIME& Utc, const mdat& Record, const VcsSettings& Settings,
                        const VcsZoneState* Zones = nullptr);
// The wall time OffsetMinutes east of UTC.
VcsLocalTime VcsCivilOf(const FILETIME& Utc, int OffsetMinutes);
// Minutes east of UTC at Utc in the record's zone, else (and for a whole-day
// record) the machine's.
int VcsLocalOffset(const FILETIME& Utc, const mdat& Record, const VcsSettings& Settings,
                   const VcsZoneState* Zones = nullptr);
