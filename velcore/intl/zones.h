// Time zones through ICU: the process zone (TZ) and zones named by Windows
// id, display text, alias or IANA id.
#pragma once

#include <unicode/basictz.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velcore_intl {

// Offsets from UTC in minutes, east positive, at one instant.
struct ZoneOffsets {
    int standardMinutes = 0;
    int daylightMinutes = 0;  // 0 outside daylight time
};

// A zone that a name resolved to.
struct NamedZone {
    std::unique_ptr<icu::BasicTimeZone> zone;
    std::string windowsId;  // empty when no Windows zone matches
};

// The named zone (the process zone for an empty name); zone is null when the
// name is unknown.
NamedZone ZoneByName(std::string_view name);

ZoneOffsets OffsetsAt(const icu::BasicTimeZone& zone, int64_t utcTicks);
ZoneOffsets ProcessZoneOffsets(int64_t utcTicks);
// The daylight shift (minutes) of the zone's rule in force at utcTicks, 0 for
// a zone without daylight time then.
int DaylightShift(const icu::BasicTimeZone& zone, int64_t utcTicks);

// Local wall time (ticks as a FILETIME counts them) to UTC; a time skipped by
// a spring-forward shift is read with the offset before it, a repeated time
// as its first occurrence.
int64_t LocalToUtc(const icu::BasicTimeZone& zone, int64_t localTicks);

}  // namespace velcore_intl
