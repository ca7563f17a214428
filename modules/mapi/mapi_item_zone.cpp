#include "mapi_item_zone.h"

#include "filetime_ticks.h"
#include "velcore.h"

#include <chrono>
#include <cstring>

namespace {

constexpr int64_t kDayMinutes = 1440;
constexpr uint64_t kTicksPerMinute = 600000000ULL;
constexpr int kMaxBiasMinutes = 16 * 60;
constexpr size_t kStructBytes = 48;
// A definition: version, header size, then the header (reserved, key name
// length, key name, rule count) and rules of 66 bytes, each with its year
// at 6 and the structure's fields (less the two years) from 22 on.
constexpr size_t kDefinitionHead = 4;
constexpr size_t kRuleBytes = 66;
constexpr size_t kRuleYear = 6;
constexpr size_t kRuleBiases = 22;
constexpr size_t kRuleStandardDate = 34;
constexpr size_t kRuleDaylightDate = 50;
constexpr size_t kDateBytes = 16;

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// A SYSTEMTIME of the structure: year, month, day of week, day, hour, minute.
ZoneChange ChangeOf(const uint8_t* p) {
    return {Le16(p), Le16(p + 2), Le16(p + 4), Le16(p + 6), Le16(p + 8), Le16(p + 10)};
}

using std::chrono::days;
using std::chrono::sys_days;

const sys_days kEpoch1601 = sys_days{std::chrono::year{1601} / std::chrono::January / 1};

int64_t MinutesOf(sys_days day) { return static_cast<int64_t>((day - kEpoch1601).count()) * kDayMinutes; }

bool Valid(const ZoneChange& c) {
    return c.month >= 1 && c.month <= 12 && c.dayOfWeek >= 0 && c.dayOfWeek <= 6 && c.week >= 1 && c.week <= 31 &&
           c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60;
}

}  // namespace

int YearOfMinutes(int64_t Minutes) {
    const sys_days day = kEpoch1601 + days{Minutes / kDayMinutes};
    return static_cast<int>(std::chrono::year_month_day{day}.year());
}

bool ItemZone::ReadStruct(const uint8_t* Blob, size_t Length) {
    if (!Blob || Length < kStructBytes) return false;
    const int bias = Le32(Blob), standardBias = Le32(Blob + 4), daylightBias = Le32(Blob + 8);
    for (int b : {bias, bias + standardBias, bias + daylightBias})
        if (b < -kMaxBiasMinutes || b > kMaxBiasMinutes) return false;
    bias_ = bias;
    standardBias_ = standardBias;
    daylightBias_ = daylightBias;
    standard_ = ChangeOf(Blob + 14);
    daylight_ = ChangeOf(Blob + 32);
    fromStruct_ = true;
    return true;
}

bool ItemZone::ReadDefinition(const uint8_t* Blob, size_t Length, int Year) {
    if (!Blob || Length < kDefinitionHead) return false;
    const size_t header = static_cast<size_t>(Le16(Blob + 2));
    if (header < 2 || Length < kDefinitionHead + header) return false;
    const size_t rules = static_cast<size_t>(Le16(Blob + kDefinitionHead + header - 2));
    const uint8_t* first = Blob + kDefinitionHead + header;
    const size_t available = (Length - kDefinitionHead - header) / kRuleBytes;
    if (rules == 0 || available == 0) return false;
    const uint8_t* chosen = first;
    for (size_t i = 0; i < rules && i < available; ++i) {
        const uint8_t* rule = first + i * kRuleBytes;
        if (Le16(rule + kRuleYear) <= Year) chosen = rule;
    }
    std::string key;
    const size_t keyLength = static_cast<size_t>(Le16(Blob + 6));
    if (8 + 2 * keyLength <= kDefinitionHead + header)
        for (size_t i = 0; i < keyLength; ++i) {
            const int c = Le16(Blob + 8 + 2 * i);
            key += c > 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
        }
    // The rule as a zone structure: biases, then each date after its year.
    uint8_t structure[kStructBytes] = {};
    for (size_t i = 0; i < 12; ++i) structure[i] = chosen[kRuleBiases + i];
    for (size_t i = 0; i < kDateBytes; ++i) {
        structure[14 + i] = chosen[kRuleStandardDate + i];
        structure[32 + i] = chosen[kRuleDaylightDate + i];
    }
    if (!ReadStruct(structure, sizeof structure)) return false;
    keyName_ = key;
    return true;
}

void ItemZone::FillRecord(mdat& Record, const std::string& Name, int Year) const {
    com_strncpy(Record.TimeZoneName, Name.c_str(), sizeof Record.TimeZoneName - 1);
    Record.TZBias = bias_;
    Record.TZStdBias = standardBias_;
    Record.TZDstBias = daylightBias_;
    const bool changes = Valid(standard_) && Valid(daylight_) && daylightBias_ != standardBias_;
    const int64_t toStandard = changes ? ChangeAt(Year, standard_) : -1;
    const int64_t toDaylight = changes ? ChangeAt(Year, daylight_) : -1;
    const auto wall = [](int64_t minutes) { return TicksToFileTime(static_cast<uint64_t>(minutes) * kTicksPerMinute); };
    const bool both = toStandard > 0 && toDaylight > 0;
    const sys_days newYear{std::chrono::year{Year} / std::chrono::January / 1};
    Record.TZStdDate = wall(both ? toStandard : MinutesOf(newYear));
    Record.TZDstDate = both ? wall(toDaylight) : FILETIME{};
}

void ItemZone::SetFixedOffset(int Minutes) {
    *this = ItemZone();
    bias_ = -Minutes;
}

// The wall time (minutes since 1601) of a change in the given year; -1 when
// the change cannot happen in it.
int64_t ItemZone::ChangeAt(int year, const ZoneChange& change) const {
    using namespace std::chrono;
    if (change.year != 0) {
        if (change.year != year) return -1;
        const year_month_day date{std::chrono::year{year}, month{static_cast<unsigned>(change.month)},
                                  day{static_cast<unsigned>(change.week)}};
        if (!date.ok()) return -1;
        return MinutesOf(sys_days{date}) + change.hour * 60 + change.minute;
    }
    if (change.week > 5) return -1;
    const std::chrono::year_month first{std::chrono::year{year}, month{static_cast<unsigned>(change.month)}};
    const weekday wanted{static_cast<unsigned>(change.dayOfWeek)};
    sys_days day = sys_days{first / 1} + (wanted - weekday{sys_days{first / 1}});
    day += days{7 * (change.week - 1)};
    while (day >= sys_days{first / last} + days{1}) day -= days{7};
    return MinutesOf(day) + change.hour * 60 + change.minute;
}

// Daylight time runs from the daylight change (on the standard clock) to
// the standard change (on the daylight clock); south of the equator that
// span wraps the turn of the year.
bool ItemZone::InDaylight(int64_t localMinutes) const {
    if (!fromStruct_ || !Valid(standard_) || !Valid(daylight_) || daylightBias_ == standardBias_) return false;
    const int year = YearOfMinutes(localMinutes);
    const int64_t toDaylight = ChangeAt(year, daylight_), toStandard = ChangeAt(year, standard_);
    if (toDaylight < 0 || toStandard < 0) return false;
    if (toDaylight < toStandard) return localMinutes >= toDaylight && localMinutes < toStandard;
    return localMinutes >= toDaylight || localMinutes < toStandard;
}

int64_t ItemZone::ToUtc(int64_t LocalMinutes) const {
    const int64_t shift = standardBias_ - daylightBias_;
    const bool daylight = InDaylight(LocalMinutes) && InDaylight(LocalMinutes - shift);
    return LocalMinutes + bias_ + (daylight ? daylightBias_ : standardBias_);
}

int64_t ItemZone::ToLocal(int64_t UtcMinutes) const {
    const int64_t daylight = UtcMinutes - bias_ - daylightBias_;
    return ToUtc(daylight) == UtcMinutes ? daylight : UtcMinutes - bias_ - standardBias_;
}
