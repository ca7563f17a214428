// The zone names a calendar item is written with: every Windows display text
// gives its id, every IANA zone CLDR pairs with a Windows zone gives one with
// the same offsets in January and July, and names nobody knows the local zone.
#include "workmail_settings.h"
#include "zone_name_map.h"

#include "filetime_ticks.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Shifts Unix seconds onto the FILETIME tick scale: AtUnix adds kUnixEpochSeconds, then multiplies
// by kTicksPerSecond before handing the count to TicksToFileTime.
constexpr int64_t kUnixEpochSeconds = 11644473600LL;

FILETIME AtUnix(int64_t seconds) {
    return TicksToFileTime(static_cast<uint64_t>(seconds + kUnixEpochSeconds) * kTicksPerSecond);
}

// The Windows zone's offset east of UTC at the instant, in minutes.
int WindowsOffset(const std::string& id, int64_t seconds) {
    const FILETIME at = AtUnix(seconds);
    int bias = 0, daylightBias = 0, standardBias = 0, daylightOffset = 0, known = 0;
    // 100000 minutes matches no real IANA offset, so a mapped name that com_GetTZInfo does not
    // know fails the comparison instead of passing by accident.
    if (!com_GetTZInfo(id.c_str(), &bias, &daylightBias, &standardBias, &at)) return 100000;
    const int dst = com_TZDateIsDST(&at, id.c_str(), &daylightOffset, &known);
    // standardBias is read but never added; only the daylight bias is added, and only when the
    // date is in daylight time. Example: bias 300, daylightBias -60, DST on gives -(300 - 60) =
    // -240.
    return -(bias + (dst ? daylightBias : 0));
}

int IanaOffset(const icu::TimeZone& zone, int64_t seconds) {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // UDate counts milliseconds, hence the factor of 1000. Passing false means the time is read as
    // UTC. The status is never checked, so on failure raw and dst stay 0 and the result is 0.
    zone.getOffset(static_cast<UDate>(seconds) * 1000.0, false, raw, dst, status);
    // Standard plus daylight offset, converted from milliseconds to minutes. Example: 19800000 ms
    // becomes 330.
    return (raw + dst) / 60000;
}

// Noon UTC on the 15th of the given 0-based month of the current year; timegm rebuilds the instant
// from the edited fields.
int64_t MidMonth(int month) {
    std::tm tm{};
    const std::time_t now = std::time(nullptr);
    gmtime_r(&now, &tm);
    tm.tm_mon = month;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    return timegm(&tm);
}

TEST(MapTimeZoneName, EveryDisplayTextGivesItsId) {
    std::ifstream table(std::string(VELMORA_SOURCE_DIR) + "/data/windows_zones.tsv");
    ASSERT_TRUE(table) << "data/windows_zones.tsv";
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        // Blank lines and lines starting with '#' are not rows. Every other line is read as the
        // Windows id, a tab, then the display text.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, display;
        std::getline(fields, id, '\t');
        std::getline(fields, display, '\t');
        EXPECT_EQ(MapTimeZoneName(display), id) << display;
        ++rows;
    }
    // Requiring more than 100 rows makes an empty or cut-off table fail rather than pass with
    // nothing checked.
    EXPECT_GT(rows, 100);
}

TEST(MapTimeZoneName, EveryClDrZoneKeepsItsOffsets) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> zones(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    ASSERT_TRUE(U_SUCCESS(status));
    const int64_t january = MidMonth(0), july = MidMonth(6);
    int checked = 0;
    while (const icu::UnicodeString* id = zones->snext(status)) {
        icu::UnicodeString windowsId;
        UErrorCode lookup = U_ZERO_ERROR;
        icu::TimeZone::getWindowsID(*id, windowsId, lookup);
        // Only zones that ICU can pair with a Windows id are checked; all other canonical zones
        // are skipped.
        if (U_FAILURE(lookup) || windowsId.isEmpty()) continue;
        std::string iana;
        id->toUTF8String(iana);
        const std::string mapped = MapTimeZoneName(iana);
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(*id));
        // January and July catch a mapping that is right in one season but wrong in the other,
        // since a zone with daylight saving differs between them.
        for (const int64_t at : {january, july})
            EXPECT_EQ(WindowsOffset(mapped, at), IanaOffset(*zone, at)) << iana << " as " << mapped;
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

TEST(MapTimeZoneName, NamesByRule) {
    // The local zone is set before the cases run, yet unknown names are still expected to map to
    // "". The EXPECTs do not return early, so the clear below always runs and later tests start
    // with an empty local zone.
    gWm.localZoneName = "Tokyo Standard Time";
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"(UTC-05:00) Eastern Time (US & Canada)", "Eastern Standard Time"},
        {"Europe/Paris", "Romance Standard Time"},
        {"Asia/Kolkata", "India Standard Time"},
        {"Europe/Athens", "GTB Standard Time"},
        {"Europe/Edinburgh", "GMT Standard Time"},   // no IANA zone: the city rule
        {"Europe/Nowhere", "W. Europe Standard Time"},  // the place-name default
        {"America/Bosie", "Mountain Standard Time"},
        {"Asia/Hanoi", "SE Asia Standard Time"},
        {"India/Mumbai", "India Standard Time"},
        {"GMT+5:45 Kathmandu", "Nepal Standard Time"},
        {"(GMT+01:00) Somewhere", "W. Europe Standard Time"},
        {"canada/pacific", ""},  // the one key compared with its case
        {"Canada/Pacific", "Pacific Standard Time"},
        {"Antarctica (Casey)", "W. Australia Standard Time"},
        {"Antarctica/Nowhere", "GMT Standard Time"},
        {"Canada Central Standard Time", "Canada Central Standard Time"},  // a Windows id stays
        {"No Such Zone", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MapTimeZoneName(c.name), c.id) << c.name;
    gWm.localZoneName.clear();
}

}  // namespace
