/*
 * Turns the binary zone forms an appointment can carry into a RuleZone and writes that zone onto a
 * record. ReadDefinition picks one rule for a year, rearranges it into the 48-byte structure
 * layout and passes it to ReadStruct, so both forms share a single bias check. A read either
 * replaces the zone entirely or leaves it as it was, while SetFixedOffset resets everything.
 * FillRecord then takes the biases and that year's change instants from the zone.
 */
#include "mapi_item_zone.h"

#include "filetime_ticks.h"
#include "little_endian.h"
#include "velcore.h"

#include <cstring>

namespace {

// The limit is 16 hours on either side, in minutes.
constexpr int kMaxBiasMinutes = 16 * 60;
constexpr size_t kStructBytes = 48;
// A definition: version, header size, then the header (reserved, key name
// length, key name, rule count) and rules of 66 bytes, each with its year
// at 6 and the structure's fields (less the two years) from 22 on.
constexpr size_t kDefinitionHead = 4;
constexpr size_t kRuleBytes = 66;
constexpr size_t kRuleYearOffset = 6;
constexpr size_t kRuleBiases = 22;
constexpr size_t kRuleStandardDate = 34;
constexpr size_t kRuleDaylightDate = 50;
constexpr size_t kDateBytes = 16;

int32_t Le32(const uint8_t* p) { return static_cast<int32_t>(ReadLe32(p)); }
int Le16(const uint8_t* p) { return ReadLe16(p); }

// A SYSTEMTIME of the structure: year, month, day of week, day, hour, minute.
ZoneChange ChangeOf(const uint8_t* p) {
    return {Le16(p), Le16(p + 2), Le16(p + 4), Le16(p + 6), Le16(p + 8), Le16(p + 10)};
}

}  // namespace

bool ItemZone::ReadStruct(const uint8_t* Blob, size_t Length) {
    if (!Blob || Length < kStructBytes) return false;
    // The three biases lie at 0, 4 and 8, and each effective offset is checked. For example, bias
    // 300 with daylight bias -60 gives 240, which is within ±960.
    const int bias = Le32(Blob), standardBias = Le32(Blob + 4), daylightBias = Le32(Blob + 8);
    for (int b : {bias, bias + standardBias, bias + daylightBias})
        if (b < -kMaxBiasMinutes || b > kMaxBiasMinutes) return false;
    zone_ = RuleZone{bias, standardBias, daylightBias, ChangeOf(Blob + 14), ChangeOf(Blob + 32)};
    // Also set when the zone comes from a definition, since ReadDefinition goes through here.
    fromStruct_ = true;
    return true;
}

bool ItemZone::ReadDefinition(const uint8_t* Blob, size_t Length, int Year) {
    if (!Blob || Length < kDefinitionHead) return false;
    // The header length is at offset 2, and the rule count is in the header's last two bytes.
    const size_t header = static_cast<size_t>(Le16(Blob + 2));
    if (header < 2 || Length < kDefinitionHead + header) return false;
    const size_t rules = static_cast<size_t>(Le16(Blob + kDefinitionHead + header - 2));
    const uint8_t* first = Blob + kDefinitionHead + header;
    // Counts whole 66-byte rules after the header; a partial trailing rule is ignored.
    const size_t available = (Length - kDefinitionHead - header) / kRuleBytes;
    if (rules == 0 || available == 0) return false;
    const uint8_t* chosen = first;
    // Keeps the last rule whose year is at most Year, reading no further than both the declared
    // and the available count. With rules for 2007, 2010 and 2020 and Year 2015, the 2010 rule is
    // chosen.
    for (size_t i = 0; i < rules && i < available; ++i) {
        const uint8_t* rule = first + i * kRuleBytes;
        if (Le16(rule + kRuleYearOffset) <= Year) chosen = rule;
    }
    std::string key;
    // The key name is read as UTF-16 units from offset 8, and only when it fits inside the header.
    // Units outside printable ASCII become spaces.
    const size_t keyLength = static_cast<size_t>(Le16(Blob + 6));
    if (8 + 2 * keyLength <= kDefinitionHead + header)
        for (size_t i = 0; i < keyLength; ++i) {
            const int c = Le16(Blob + 8 + 2 * i);
            key += c > 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
        }
    // The rule as a zone structure: biases, then each date after its year.
    uint8_t structure[kStructBytes] = {};
    // Bytes the rule has no field for stay zero.
    for (size_t i = 0; i < 12; ++i) structure[i] = chosen[kRuleBiases + i];
    for (size_t i = 0; i < kDateBytes; ++i) {
        structure[14 + i] = chosen[kRuleStandardDate + i];
        structure[32 + i] = chosen[kRuleDaylightDate + i];
    }
    if (!ReadStruct(structure, sizeof structure)) return false;
    // The key name is kept only when the biases pass.
    keyName_ = key;
    return true;
}

void ItemZone::FillRecord(mdat& Record, const std::string& Name, int Year) const {
    com_strncpy(Record.TimeZoneName, Name.c_str(), sizeof Record.TimeZoneName - 1);
    Record.TZBias = zone_.bias;
    Record.TZStdBias = zone_.standardBias;
    Record.TZDstBias = zone_.daylightBias;
    // A zone without changes gives -1, and the dates are written only when both instants are
    // positive. Otherwise TZStdDate is 1 January of Year and TZDstDate is zero.
    const int64_t toStandard = zone_.HasChanges() ? zone_.ChangeAt(Year, zone_.standard) : -1;
    const int64_t toDaylight = zone_.HasChanges() ? zone_.ChangeAt(Year, zone_.daylight) : -1;
    const auto wall = [](int64_t minutes) {
        return TicksToFileTime(static_cast<uint64_t>(minutes) * kTicksPerMinute);
    };
    const bool both = toStandard > 0 && toDaylight > 0;
    Record.TZStdDate = wall(both ? toStandard : MinutesOfDate(Year, 1, 1));
    Record.TZDstDate = both ? wall(toDaylight) : FILETIME{};
}

void ItemZone::SetFixedOffset(int Minutes) {
    *this = ItemZone();
    // The bias is the negated offset, so 120 minutes east is stored as -120.
    zone_.bias = -Minutes;
}
