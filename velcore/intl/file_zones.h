// Zones calendar files define in their own VTIMEZONE blocks, where these
// differ from the zone their name stands for: known to this process's zone
// services under a name of their own, so that every reader and writer of
// an item places its times by the rules the file gave. Zones of one yearly
// rule are named by that rule, and any process knows them by the name.
#pragma once

#include <unicode/basictz.h>

#include <memory>
#include <string>
#include <string_view>

namespace velcore_intl {

// The zone defined under Name, or null.
std::unique_ptr<icu::BasicTimeZone> FileZone(std::string_view name);
// The VTIMEZONE block of a zone defined under Name, with that name as TZID,
// all of its parts kept; false for a name not defined.
bool FileZoneBlock(std::string_view name, std::string& block);

}  // namespace velcore_intl
