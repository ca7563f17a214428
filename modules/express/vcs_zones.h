// The zone names of calendar files: their standard offsets and the Windows
// zones they stand for (data/calendar_zone_names.tsv, with the ids and
// display texts of data/windows_zones.tsv).
#pragma once

#include <optional>
#include <string>

struct VcsWindowsZone {
    const char* Id;
    const char* Display;
    const char* Iana;
};

struct VcsZoneAnswer {
    int OffsetMinutes = 0;                    // standard offset from UTC, east positive
    const VcsWindowsZone* Windows = nullptr;  // null when the name has none
};

// The zone table's answer for Name (compared without regard to case), or
// nothing when the table does not know it.
std::optional<VcsZoneAnswer> VcsLookupZone(const std::string& Name);
// A display text ("(UTC-05:00) Eastern Time (US & Canada)", also written
// "(GMT-05:00) ...", or beginning with the places) becomes its Windows zone
// id. True when replaced.
bool VcsZoneIdFromDisplayName(std::string& Name);
// "GMT +0100" as Outlook writes it, which stands for the Windows zone of
// central Europe.
std::string VcsZoneAlias(const std::string& Name);
