// BuildTimeZoneDefinition and the zone display table.
#include "mapi_timezone_definition.h"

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

constexpr uint16_t kRuleInEffect = 0x0002;
constexpr uint16_t kRuleYear = 1601;
constexpr uint16_t kRuleReserved = 0x003E;
constexpr uint16_t kHeaderReserved = 0x0002;
constexpr uint64_t kTicksPerMilli = 10000;


// FileTimeToSystemTime: the calendar fields of a FILETIME.
void SystemTimeOf(const FILETIME& date, unsigned short out[8]) {
    using namespace std::chrono;
    const uint64_t ticks = (static_cast<uint64_t>(date.dwHighDateTime) << 32) | date.dwLowDateTime;
    const uint64_t millis = ticks / kTicksPerMilli;
    const sys_days epoch = sys_days{year{1601} / January / 1};
    const auto day = epoch + days{static_cast<long>(millis / 86400000)};
    const year_month_day civil{day};
    const uint64_t inDay = millis % 86400000;
    out[0] = static_cast<unsigned short>(static_cast<int>(civil.year()));
    out[1] = static_cast<unsigned short>(static_cast<unsigned>(civil.month()));
    out[2] = static_cast<unsigned short>(weekday{day}.c_encoding());
    out[3] = static_cast<unsigned short>(static_cast<unsigned>(civil.day()));
    out[4] = static_cast<unsigned short>(inDay / 3600000);
    out[5] = static_cast<unsigned short>(inDay / 60000 % 60);
    out[6] = static_cast<unsigned short>(inDay / 1000 % 60);
    out[7] = static_cast<unsigned short>(inDay % 1000);
}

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

std::string ZoneDisplayText(const std::string& Key) {
    for (const ZoneDisplayRow& row : kZoneDisplayRows)
        if (!strcasecmp(row.Key, Key.c_str())) return row.Display;
    return "";
}

ZoneDefinitionValues ZoneDefinitionOf(const mdat& Record) {
    ZoneDefinitionValues v;
    if (Record.TimeZoneName[0] && !com_DateIsNull(&Record.TZStdDate)) {
        v.bias = Record.TZBias;
        v.standardBias = Record.TZStdBias;
        v.daylightBias = Record.TZDstBias;
        // A zone without daylight time has no change dates.
        if (!com_DateIsNull(&Record.TZDstDate)) {
            SystemTimeOf(Record.TZStdDate, v.standardDate);
            SystemTimeOf(Record.TZDstDate, v.daylightDate);
        }
    } else {
        WindowsZoneInfo zone{};
        com_GetProcessZoneInfo(&zone, nullptr);
        v.bias = zone.Bias;
        v.daylightBias = zone.DaylightBias;
        SystemTimeOf(zone.StandardDate, v.standardDate);
        SystemTimeOf(zone.DaylightDate, v.daylightDate);
        v.name = zone.StandardName;
    }
    if (Record.TimeZoneName[0]) v.name = Record.TimeZoneName;
    return v;
}

std::string TimeZoneDefinitionBlob(const ZoneDefinitionValues& Values) {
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
    PutLe16(out, kRuleInEffect);
    PutLe16(out, kRuleYear);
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
