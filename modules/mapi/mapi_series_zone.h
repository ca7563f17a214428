// The zone a recurring appointment's pattern keeps its wall times in: the
// appointment's own zone structure ([MS-OXOCAL] PidLidTimeZoneStruct), or,
// for an item without one, the fixed offset its first occurrence shows.
// Nothing here looks at the machine's zone: a series reads to the same
// instants wherever the migration runs.
#pragma once

#include <cstddef>
#include <cstdint>

// One yearly clock change as the zone structure holds it: Month 1-12 (0 for
// none), Week 1-5 (5 the last) of DayOfWeek (0 Sunday), at Hour:Minute of
// the clock in force before it. A nonzero Year makes Week the day of the
// month of that one year.
struct SeriesZoneChange {
    int year = 0, month = 0, dayOfWeek = 0, week = 0, hour = 0, minute = 0;
};

class SeriesZone {
public:
    // The zone of a 48-byte zone structure; false (the zone left as it
    // was) when the blob is shorter or its biases lie beyond any zone.
    bool ReadStruct(const uint8_t* Blob, size_t Length);
    // A zone without clock changes, Minutes east of UTC.
    void SetFixedOffset(int Minutes);
    bool HasStruct() const { return fromStruct_; }

    // Minutes since 1601 of the zone's wall clock to UTC, and back. A wall
    // time a spring-forward change skips is read with the offset before
    // it.
    int64_t ToUtc(int64_t LocalMinutes) const;
    int64_t ToLocal(int64_t UtcMinutes) const;

private:
    bool InDaylight(int64_t localMinutes) const;
    int64_t ChangeAt(int year, const SeriesZoneChange& change) const;

    bool fromStruct_ = false;
    int bias_ = 0, standardBias_ = 0, daylightBias_ = 0;  // UTC = local + bias + the season's bias
    SeriesZoneChange standard_, daylight_;
};
