// BuildTimeZoneDefinition and the zone display table.
#include "mapi_timezone_definition.h"

#include "filetime_ticks.h"
#include "mapi_item_zone.h"
#include "mapi_le_bytes.h"
#include "mapi_named_props.h"
#include "mapi_write_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

#include "mapi_zone_display.inc"

// Year written into the single rule's year field by TimeZoneDefinitionBlob.
constexpr uint16_t kFirstRuleYear = 1601;
constexpr uint16_t kRuleReserved = 0x003E;
constexpr uint16_t kHeaderReserved = 0x0002;


// A yearly change as the rule of one year's wall time of it: its month,
// weekday and week (the last when no later such weekday is in the month).
WindowsZoneRule RuleOfWallDate(const FILETIME& wall) {
    using namespace std::chrono;
    // FILETIME counts 100-nanosecond ticks from 1601-01-01, so this is whole minutes since then;
    // the day and the time of day both come from it.
    const uint64_t minutes = FileTimeTicks(wall) / kTicksPerMinute;
    const sys_days day = sys_days{year{1601} / January / 1} + days{static_cast<long>(minutes / 1440)};
    const year_month_day civil{day};
    const unsigned dayOfMonth = static_cast<unsigned>(civil.day());
    const unsigned monthDays = static_cast<unsigned>((civil.year() / civil.month() / last).day());
    // Week is the weekday's ordinal in the month, or 5 when no later same weekday fits: in a
    // 31-day month day 25 gives 32>31, so 5; day 24 gives 31, so (23/7)+1=4; day 10 gives 2.
    const int week = dayOfMonth + 7 > monthDays ? 5 : static_cast<int>((dayOfMonth - 1) / 7 + 1);
    return {static_cast<int>(static_cast<unsigned>(civil.month())), week,
            static_cast<int>(weekday{day}.c_encoding()), static_cast<int>(minutes % 1440 / 60),
            static_cast<int>(minutes % 60)};
}

// The places a display text names: what follows its bracketed offset.
std::string PlacesOf(const std::string& display) {
    // Example: "(UTC-05:00) Eastern Time (US & Canada)" has its first ')' at index 10; the spaces
    // after it are skipped and "Eastern Time (US & Canada)" is returned. Text not opening with '('
    // gives empty.
    const size_t close = display.find(')');
    if (display.empty() || display[0] != '(' || close == std::string::npos) return "";
    size_t from = close + 1;
    while (from < display.size() && display[from] == ' ') ++from;
    return display.substr(from);
}

// Fills the SYSTEMTIME in its relative form: year, second and milliseconds stay 0, and the day
// slot takes the rule's Week (5 for the last), not a day of the month.
void SystemTimeOf(const WindowsZoneRule& rule, unsigned short out[8]) {
    const unsigned short fields[8] = {0,
                                      static_cast<unsigned short>(rule.Month),
                                      static_cast<unsigned short>(rule.DayOfWeek),
                                      static_cast<unsigned short>(rule.Week),
                                      static_cast<unsigned short>(rule.Hour),
                                      static_cast<unsigned short>(rule.Minute),
                                      0,
                                      0};
    std::copy(std::begin(fields), std::end(fields), out);
}

}  // namespace

std::span<const ZoneDisplayRow> ZoneDisplayRows() { return kZoneDisplayRows; }

// First match wins, so a key repeated lower in the table never returns its later display text
// here.
std::string ZoneDisplayText(const std::string& Key) {
    for (const ZoneDisplayRow& row : kZoneDisplayRows)
        if (!strcasecmp(row.Key, Key.c_str())) return row.Display;
    return "";
}

// With no '~', find returns npos and the whole name is kept: "Eastern Standard Time~x" gives
// "Eastern Standard Time".
std::string ZoneKeyName(const std::string& Name) { return Name.substr(0, Name.find('~')); }

// Only the places are compared, so an older "(GMT-05:00) ..." text matches a "(UTC-05:00) ..." row
// naming the same places; a display without places never matches.
std::string ZoneKeyOfDisplay(const std::string& Display) {
    const std::string places = PlacesOf(Display);
    if (places.empty()) return "";
    for (const ZoneDisplayRow& row : kZoneDisplayRows)
        if (!strcasecmp(PlacesOf(row.Display).c_str(), places.c_str())) return row.Key;
    return "";
}

bool RecordZoneInfo(const mdat& Record, WindowsZoneInfo& Zone) {
    if (!Record.TimeZoneName[0]) return false;
    // Without a standard-change date, the named zone is looked up at the record's StartDate. It is
    // accepted only with no daylight bias, and the reset leaves both rules at month 0.
    if (com_DateIsNull(&Record.TZStdDate)) {
        int bias = 0, daylightBias = 0;
        if (!com_GetTZInfo(Record.TimeZoneName, &bias, &daylightBias, nullptr, &Record.StartDate) || daylightBias != 0)
            return false;
        Zone = WindowsZoneInfo{};
        Zone.Bias = bias;
        return true;
    }
    Zone = WindowsZoneInfo{};
    // Daylight is kept relative to standard: TZBias 300, TZStdBias 0 and TZDstBias -60 give Bias
    // 300 and DaylightBias -60.
    Zone.Bias = Record.TZBias + Record.TZStdBias;
    Zone.DaylightBias = Record.TZDstBias - Record.TZStdBias;
    if (!com_DateIsNull(&Record.TZDstDate)) {
        Zone.StandardDate = RuleOfWallDate(Record.TZStdDate);
        Zone.DaylightDate = RuleOfWallDate(Record.TZDstDate);
    } else {
        Zone.DaylightBias = 0;
    }
    return true;
}

namespace {

ZoneDefinitionValues DefinitionValuesOf(const WindowsZoneInfo& Zone) {
    ZoneDefinitionValues v;
    v.bias = Zone.Bias;
    v.daylightBias = Zone.DaylightBias;
    SystemTimeOf(Zone.StandardDate, v.standardDate);
    SystemTimeOf(Zone.DaylightDate, v.daylightDate);
    return v;
}

}  // namespace

ZoneDefinitionValues JobZoneDefinition() {
    WindowsZoneInfo zone{};
    com_GetProcessZoneInfo(&zone, nullptr);
    ZoneDefinitionValues v = DefinitionValuesOf(zone);
    v.name = zone.StandardName;
    return v;
}

// When the record has no zone of its own, the machine's biases and rules are used, but a set
// TimeZoneName still gives the name, cut at '~'.
ZoneDefinitionValues ZoneDefinitionOf(const mdat& Record) {
    WindowsZoneInfo zone{};
    ZoneDefinitionValues v = RecordZoneInfo(Record, zone) ? DefinitionValuesOf(zone) : JobZoneDefinition();
    if (Record.TimeZoneName[0]) v.name = ZoneKeyName(Record.TimeZoneName);
    return v;
}

// All integers are little-endian. The header holds version bytes, a size counting the 2k+6 bytes
// after it, a reserved word, the name length k with its k UTF-16 units, and the rule count. The
// rule then holds version bytes, a reserved word, flags, the year, 14 zero bytes, three 32-bit
// biases and two SYSTEMTIMEs. "UTC" gives k=3 and 82 bytes.
std::string TimeZoneDefinitionBlob(const ZoneDefinitionValues& Values, uint16_t RuleFlags) {
    const std::u16string key = WideText(Values.name, Values.name.size());
    const uint32_t k = static_cast<uint32_t>(key.size());
    std::string out;
    out += '\x02';
    out += '\x01';
    PutLe16(out, 2 * k + 6);
    PutLe16(out, kHeaderReserved);
    PutLe16(out, k);
    for (char16_t c : key) PutLe16(out, c);
    PutLe16(out, 1);  // one rule
    out += '\x02';
    out += '\x01';
    PutLe16(out, kRuleReserved);
    PutLe16(out, RuleFlags);
    PutLe16(out, kFirstRuleYear);
    out.append(14, '\0');
    PutLe32(out, static_cast<uint32_t>(Values.bias));
    PutLe32(out, static_cast<uint32_t>(Values.standardBias));
    PutLe32(out, static_cast<uint32_t>(Values.daylightBias));
    for (unsigned short field : Values.standardDate) PutLe16(out, field);
    for (unsigned short field : Values.daylightDate) PutLe16(out, field);
    return out;
}

void BuildTimeZoneDefinition(const mdat& Record, std::string& DefinitionHex, std::string& Display) {
    const ZoneDefinitionValues values = ZoneDefinitionOf(Record);
    DefinitionHex = BytesToHexText(TimeZoneDefinitionBlob(values));
    Display = ZoneDisplayText(values.name);
}
