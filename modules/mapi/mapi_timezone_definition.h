// The time-zone definition written with an appointment: the published
// [MS-OXOCAL] TZDEFINITION of the appointment's zone with its one rule in
// effect, and the zone's display text from a fixed table of Windows zone
// keys.
#pragma once

#include "mdat.h"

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

// The zone the definition describes: the record's own zone when it carries
// one (TimeZoneName and TZStdDate), else the machine's zone now; the name is
// the record's TimeZoneName whenever it is set.
struct ZoneDefinitionValues {
    std::string name;
    int bias = 0, standardBias = 0, daylightBias = 0;
    // SYSTEMTIME fields in order: year, month, day of week, day, hour,
    // minute, second, milliseconds.
    unsigned short standardDate[8] = {}, daylightDate[8] = {};
};
ZoneDefinitionValues ZoneDefinitionOf(const mdat& Record);

// The definition blob of Values: 76 bytes and two per character of the name.
std::string TimeZoneDefinitionBlob(const ZoneDefinitionValues& Values);

// The record's definition as hexadecimal text, and its display text (empty
// when the zone's name is not in the table).
void BuildTimeZoneDefinition(const mdat& Record, std::string& DefinitionHex, std::string& Display);
