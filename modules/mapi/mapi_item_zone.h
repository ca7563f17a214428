// The zone an appointment keeps its wall times in: a series' zone structure
// ([MS-OXOCAL] PidLidTimeZoneStruct), the zone definition of its start or
// end (PidLidAppointmentTimeZoneDefinitionStartDisplay/EndDisplay), or, for
// a series without either, the fixed offset its first occurrence shows.
// Nothing here looks at the machine's zone: an item reads to the same
// instants and days wherever the migration runs.
#pragma once

#include "mdat.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One yearly clock change as the zone structure holds it: Month 1-12 (0 for
// none), Week 1-5 (5 the last) of DayOfWeek (0 Sunday), at Hour:Minute of
// the clock in force before it. A nonzero Year makes Week the day of the
// month of that one year.
struct ZoneChange {
    int year = 0, month = 0, dayOfWeek = 0, week = 0, hour = 0, minute = 0;
};

// The calendar year of a count of minutes since 1601.
int YearOfMinutes(int64_t Minutes);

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

    // Minutes since 1601 of the zone's wall clock to UTC, and back. A wall
    // time a spring-forward change skips is read with the offset before
    // it.
    int64_t ToUtc(int64_t LocalMinutes) const;
    int64_t ToLocal(int64_t UtcMinutes) const;

private:
    bool InDaylight(int64_t localMinutes) const;
    int64_t ChangeAt(int year, const ZoneChange& change) const;

    std::string keyName_;
    bool fromStruct_ = false;
    int bias_ = 0, standardBias_ = 0, daylightBias_ = 0;  // UTC = local + bias + the season's bias
    ZoneChange standard_, daylight_;
};
