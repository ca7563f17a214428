// The zone an appointment keeps its wall times in: a series' zone structure
// ([MS-OXOCAL] PidLidTimeZoneStruct), the zone definition of its start or
// end (PidLidAppointmentTimeZoneDefinitionStartDisplay/EndDisplay), or, for
// a series without either, the fixed offset its first occurrence shows.
// Nothing here looks at the machine's zone: an item reads to the same
// instants and days wherever the migration runs.
#pragma once

#include "mdat.h"
#include "rule_zone.h"

#include <cstddef>
#include <cstdint>
#include <string>

// FILETIME ticks (100 ns) in a minute.
inline constexpr uint64_t kTicksPerMinute = 600000000ULL;

class ItemZone {
public:
    // The zone of a 48-byte zone structure; false (the zone left as it
    // was) when the blob is shorter or its biases lie beyond any zone.
    bool ReadStruct(const uint8_t* Blob, size_t Length);
    // The zone of a zone definition: of its rules, the last one that starts
    // in Year or before (the first when none does). False, the zone left as
    // it was, for a definition that ends early or holds no rule.
    bool ReadDefinition(const uint8_t* Blob, size_t Length, int Year);
    // A zone without clock changes, Minutes east of UTC.
    void SetFixedOffset(int Minutes);
    // Whether the zone came from the item's zone structure or definition.
    bool HasStruct() const { return fromStruct_; }
    // The Windows zone id a definition names; empty for other zones.
    const std::string& KeyName() const { return keyName_; }
    // Gives the record this zone as the writers take a record's own zone:
    // TimeZoneName (Name), the biases and the wall times of Year's clock
    // changes (TZStdDate set, TZDstDate left empty, for a zone without
    // daylight time).
    void FillRecord(mdat& Record, const std::string& Name, int Year) const;

    // Minutes since 1601 of the zone's wall clock to UTC, and back.
    int64_t ToUtc(int64_t LocalMinutes) const { return zone_.ToUtc(LocalMinutes); }
    int64_t ToLocal(int64_t UtcMinutes) const { return zone_.ToWall(UtcMinutes); }

private:
    RuleZone zone_;
    std::string keyName_;
    bool fromStruct_ = false;
};
