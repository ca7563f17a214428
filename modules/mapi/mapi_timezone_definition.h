// The time-zone definition written with an appointment: the published
// [MS-OXOCAL] TZDEFINITION of the appointment's zone with its one rule in
// effect, and the zone's display text from a fixed table of Windows zone
// keys.
#pragma once

#include "mdat.h"
#include "velcore_intl.h"

#include <cstdint>
#include <span>
#include <string>

struct ZoneDisplayRow {
    const char* Key;
    const char* Display;
};
// The display table in its order (a key may occur more than once).
std::span<const ZoneDisplayRow> ZoneDisplayRows();
// The display text of the first row whose key equals Key without regard to
// case; empty when no row does.
std::string ZoneDisplayText(const std::string& Key);

// The Windows zone id of a zone name: a zone velcore knows by its rule
// ("Eastern Standard Time~...", a calendar file's own rules) is named by the
// part before the '~'; its rules travel in the definition.
std::string ZoneKeyName(const std::string& Name);
// The key of the first row whose display text names the same places as
// Display ("(UTC-05:00) Eastern Time (US & Canada)", or the "(GMT-05:00)"
// form of older writers); empty when no row does.
std::string ZoneKeyOfDisplay(const std::string& Display);

// The record's own zone as Windows describes a zone: its biases and the
// yearly rules of its two changes, taken from the wall times of the changes
// the record gives (TimeZoneName and TZStdDate set; Month 0 for a zone
// without daylight time), or a zone without daylight time the record names
// alone ("UTC", as calendar files give times in UTC). False, Zone
// untouched, for a record without a zone of its own.
bool RecordZoneInfo(const mdat& Record, WindowsZoneInfo& Zone);

// The zone the definition describes: the record's own zone when it carries
// one (TimeZoneName and TZStdDate), else the machine's zone now; the name is
// the Windows zone id of the record's TimeZoneName whenever it is set.
struct ZoneDefinitionValues {
    std::string name;
    int bias = 0, standardBias = 0, daylightBias = 0;
    // SYSTEMTIME fields in order: year, month, day of week, day, hour,
    // minute, second, milliseconds.
    unsigned short standardDate[8] = {}, daylightDate[8] = {};
};
ZoneDefinitionValues ZoneDefinitionOf(const mdat& Record);
// The job's zone (the machine's now), under its own name.
ZoneDefinitionValues JobZoneDefinition();

// TZRuleFlags of a definition's rule: the rule in effect, and the rule a
// series' zone structure holds (set in the series' definition only).
inline constexpr uint16_t kZoneRuleEffective = 0x0002;
inline constexpr uint16_t kZoneRuleOfSeries = 0x0001;

// The definition blob of Values: 76 bytes and two per character of the name.
std::string TimeZoneDefinitionBlob(const ZoneDefinitionValues& Values, uint16_t RuleFlags = kZoneRuleEffective);

// The record's definition as hexadecimal text, and its display text (empty
// when the zone's name is not in the table).
void BuildTimeZoneDefinition(const mdat& Record, std::string& DefinitionHex, std::string& Display);
