// Time-zone definitions: the blob against its published layout, the display
// table against ICU's offsets of every zone, and the definitions of Tokyo and
// New York against those Outlook wrote into public .msg files.
#include "hex_bytes.h"
#include "mapi_timezone_definition.h"
#include "process_zone.h"
#include "velcore_intl.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The root of the source tree, fixed at build time; the data tables and the .msg corpus are read
// from below it.
const std::string kSource = VELMORA_SOURCE_DIR;

// Reads a tab-separated table into a map from key to column valueColumn, where 1 is the first
// field after the key. Empty lines and lines starting with '#' are skipped. For duplicate keys the
// first one wins, and a file that cannot be opened gives an empty map.
std::map<std::string, std::string> ReadColumns(const std::string& path, int valueColumn) {
    std::map<std::string, std::string> table;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key, value;
        std::getline(fields, key, '\t');
        for (int i = 0; i < valueColumn; ++i) std::getline(fields, value, '\t');
        table.emplace(key, value);
    }
    return table;
}

// "(UTC+05:30) ..." -> 330; "(UTC) ..." -> 0.
int OffsetOfDisplay(const std::string& display) {
    // Reads only the hours and minutes at fixed positions. In "(UTC+05:30)" the sign is at index
    // 4, "05" at 5 and "30" at 8, giving 5*60+30 = 330; "(UTC-08:00)" gives -480.
    if (display.rfind("(UTC)", 0) == 0) return 0;
    EXPECT_EQ(display.rfind("(UTC", 0), 0u) << display;
    const int sign = display[4] == '-' ? -1 : 1;
    return sign * (std::atoi(display.substr(5, 2).c_str()) * 60 + std::atoi(display.substr(8, 2).c_str()));
}

// A test-side reader of the definition blob's fields.
struct Definition {
    std::string key;
    int bias = 0, standardBias = 0, daylightBias = 0;
    int flags = 0, year = 0, rules = 0;
    uint16_t standardDate[8] = {}, daylightDate[8] = {};
};
// Reads little-endian, starting from the last byte: the bytes 0x30 0x00 at offset 2 give 48.
uint32_t At(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}
// Walks the blob by fixed offsets after the key. The key is k 16-bit units starting at byte 8, the
// header size at byte 2 must be 2k+6, and the rule starts at r = 8+2k. For "Pacific Standard
// Time", k = 21, so the header size is 48, r = 50 and the blob must be r+68 = 118 bytes.
Definition Decode(const std::string& b) {
    Definition d;
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 1);
    const size_t k = At(b, 6, 2);
    EXPECT_EQ(At(b, 2, 2), 2 * k + 6);
    // Each unit keeps only its low byte, so keys are compared as plain ASCII text.
    for (size_t i = 0; i < k; ++i) d.key += static_cast<char>(At(b, 8 + 2 * i, 2));
    const size_t r = 8 + 2 * k;
    d.rules = static_cast<int>(At(b, r, 2));
    d.flags = static_cast<int>(At(b, r + 6, 2));
    d.year = static_cast<int>(At(b, r + 8, 2));
    // Casting the 32-bit value to int32_t turns a stored negative bias such as -330 back into a
    // negative number.
    d.bias = static_cast<int32_t>(At(b, r + 24, 4));
    d.standardBias = static_cast<int32_t>(At(b, r + 28, 4));
    d.daylightBias = static_cast<int32_t>(At(b, r + 32, 4));
    for (size_t i = 0; i < 8; ++i) {
        d.standardDate[i] = static_cast<uint16_t>(At(b, r + 36 + 2 * i, 2));
        d.daylightDate[i] = static_cast<uint16_t>(At(b, r + 52 + 2 * i, 2));
    }
    EXPECT_EQ(b.size(), r + 68);
    return d;
}

// Builds the definition for a record, hands back its display text when asked for it, and decodes
// the hex the builder returns.
Definition Built(const mdat& record, std::string* display = nullptr) {
    std::string hex, text;
    BuildTimeZoneDefinition(record, hex, text);
    if (display) *display = text;
    return Decode(FromHex(hex));
}

TEST(ZoneDisplayTable, EveryRowGivesItsZonesStandardOffset) {
    const auto windows = ReadColumns(kSource + "/data/windows_zones.tsv", 2);
    const auto aliases = ReadColumns(kSource + "/data/zone_aliases.tsv", 1);
    ASSERT_FALSE(windows.empty());
    // The table must hold exactly 105 rows, so adding or removing a row also means changing this
    // count.
    EXPECT_EQ(ZoneDisplayRows().size(), 105u);
    for (const ZoneDisplayRow& row : ZoneDisplayRows()) {
        std::string key = row.Key;
        // Keys of the display table that are not Windows zone names are first mapped through the
        // alias table. A key found in neither table fails the test.
        if (!windows.count(key) && aliases.count(key)) key = aliases.at(key);
        ASSERT_TRUE(windows.count(key)) << row.Key << " is no Windows zone";
        std::unique_ptr<icu::TimeZone> zone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(windows.at(key))));
        // getRawOffset gives the standard offset in milliseconds, and dividing by 60000 gives
        // minutes to compare with the "(UTC±hh:mm)" prefix. Daylight saving plays no part in this
        // check.
        EXPECT_EQ(OffsetOfDisplay(row.Display), zone->getRawOffset() / 60000) << row.Key << ": " << row.Display;
    }
}

TEST(ZoneDisplayTable, LookupIgnoresCaseAndTakesTheFirstRow) {
    // Lookups ignore case, and an unknown key gives an empty text.
    EXPECT_EQ(ZoneDisplayText("pacific standard time"), "(UTC-08:00) Pacific Time (US & Canada)");
    EXPECT_EQ(ZoneDisplayText("SA Western Standard Time"), "(UTC-04:00) Caracas");
    EXPECT_EQ(ZoneDisplayText("GMT Standard Time"), "(UTC) Dublin, Edinburgh, Lisbon, London");
    EXPECT_EQ(ZoneDisplayText("Pakistan Standard Time"), "(UTC+05:00) Islamabad, Karachi");
    EXPECT_EQ(ZoneDisplayText("Nowhere Standard Time"), "");
}

TEST(TimeZoneDefinition, MachineZoneOfPacificIsThe118ByteBlob) {
    ScopedProcessZone zone("America/Los_Angeles");
    mdat record{};
    std::string hex, display;
    // An empty record takes its zone from the process zone set above.
    BuildTimeZoneDefinition(record, hex, display);
    const std::string blob = FromHex(hex);
    ASSERT_EQ(blob.size(), 118u);
    EXPECT_EQ(At(blob, 2, 2), 48u);
    EXPECT_EQ(display, "(UTC-08:00) Pacific Time (US & Canada)");
    const Definition d = Decode(blob);
    EXPECT_EQ(d.key, "Pacific Standard Time");
    EXPECT_EQ(d.rules, 1);
    EXPECT_EQ(d.flags, 2);
    EXPECT_EQ(d.year, 1601);
    EXPECT_EQ(d.bias, 480);
    EXPECT_EQ(d.daylightBias, -60);
}

TEST(TimeZoneDefinition, UnknownRecordZoneKeepsItsNameAndTheMachinesValues) {
    ScopedProcessZone zone("Asia/Kolkata");
    mdat record{};
    std::strcpy(record.TimeZoneName, "Nowhere Standard Time");
    record.TZBias = 123;  // ignored: no TZStdDate
    std::string display;
    const Definition d = Built(record, &display);
    EXPECT_EQ(display, "");
    EXPECT_EQ(d.key, "Nowhere Standard Time");
    // The bias comes from the machine's Kolkata zone: UTC+05:30 is stored with the opposite sign,
    // as -330 minutes.
    EXPECT_EQ(d.bias, -330);
}

TEST(TimeZoneDefinition, RecordZoneGivesItsOwnValues) {
    ScopedProcessZone zone("Asia/Kolkata");
    mdat record{};
    std::strcpy(record.TimeZoneName, "pakistan standard time");
    record.TZBias = -300;
    record.TZDstBias = -60;
    // March 2 and November 1, 2001 both fall in the first week of their month, which is why both
    // expected rules below say day 1.
    com_Create_FileTime(3, 2, 2001, 2, 0, 0, &record.TZDstDate);  // a Friday
    com_Create_FileTime(11, 1, 2001, 3, 0, 0, &record.TZStdDate);
    std::string display;
    const Definition d = Built(record, &display);
    EXPECT_EQ(display, "(UTC+05:00) Islamabad, Karachi");
    EXPECT_EQ(d.bias, -300);
    EXPECT_EQ(d.daylightBias, -60);
    // The changes as yearly rules (no year): the first Friday of March at
    // 2:00, the first Thursday of November at 3:00.
    const uint16_t daylight[8] = {0, 3, 5, 1, 2, 0, 0, 0}, standard[8] = {0, 11, 4, 1, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(d.daylightDate, daylight, sizeof daylight), 0);
    EXPECT_EQ(std::memcmp(d.standardDate, standard, sizeof standard), 0);
}

// A zone velcore knows by a calendar file's own rule is named by its
// Windows id; a display text leads back to its key, in the form of older
// writers too.
TEST(TimeZoneDefinition, KeyNamesOfRuleZonesAndDisplayTexts) {
    mdat record{};
    // The name carries a rule after '~'. Only the part before it becomes the key, and the display
    // text is looked up by that key.
    std::strcpy(record.TimeZoneName, "Mountain Standard Time~420/60/3.2.0.2:00/11.1.0.2:00");
    record.TZBias = 420;
    com_Create_FileTime(11, 5, 2006, 2, 0, 0, &record.TZStdDate);
    std::string display;
    EXPECT_EQ(Built(record, &display).key, "Mountain Standard Time");
    EXPECT_EQ(display, ZoneDisplayText("Mountain Standard Time"));
    // Both the "(UTC" prefix and the older "(GMT" prefix lead back to a key. An offset alone, or a
    // name with no offset, gives an empty key.
    EXPECT_EQ(ZoneKeyOfDisplay("(UTC-05:00) Eastern Time (US & Canada)"), "Eastern Standard Time");
    EXPECT_EQ(ZoneKeyOfDisplay("(GMT-08:00) Pacific Time (US & Canada)"), "Pacific Standard Time");
    EXPECT_EQ(ZoneKeyOfDisplay("(UTC-08:00)"), "");
    EXPECT_EQ(ZoneKeyOfDisplay("Pacific Time"), "");
}

// Outlook's own definitions of Tokyo and New York, as msgreader decoded
// them from public .msg files.
TEST(TimeZoneDefinition, MatchesOutlooksDefinitions) {
    const std::string dir = kSource + "/tests/data/msg/";
    // A missing corpus fails the test instead of skipping it.
    if (!std::filesystem::exists(dir)) FAIL() << "tests/data/msg is absent";
    const struct {
        const char* file;
        const char* zone;
    } cases[] = {{"A daily 1.json", "Asia/Tokyo"}, {"Appointment sample EST.json", "America/New_York"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(dir + c.file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(text.c_str()), cJSON_Delete);
        ASSERT_TRUE(json);
        const cJSON* def = cJSON_GetObjectItem(json.get(), "apptTZDefStartDisplay");
        const cJSON* rule = cJSON_GetArrayItem(cJSON_GetObjectItem(def, "rules"), 0);
        ScopedProcessZone zone(c.zone);
        std::string display;
        // The definition is built from an empty record, so it comes from the process zone alone.
        // It is compared with the first rule Outlook wrote for that zone.
        const Definition d = Built(mdat{}, &display);
        EXPECT_EQ(d.key, cJSON_GetObjectItem(def, "keyName")->valuestring);
        EXPECT_EQ(display, ZoneDisplayText(d.key));
        EXPECT_FALSE(display.empty());
        EXPECT_EQ(d.flags, cJSON_GetObjectItem(rule, "flags")->valueint);
        EXPECT_EQ(d.bias, cJSON_GetObjectItem(rule, "bias")->valueint);
        EXPECT_EQ(d.standardBias, cJSON_GetObjectItem(rule, "standardBias")->valueint);
        EXPECT_EQ(d.daylightBias, cJSON_GetObjectItem(rule, "daylightBias")->valueint);
        // Only the first six of the eight date fields are compared; the last two are not checked.
        const char* fields[] = {"year", "month", "dayOfWeek", "day", "hour", "minute"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(d.standardDate[i], cJSON_GetObjectItem(cJSON_GetObjectItem(rule, "standardDate"), fields[i])->valueint)
                << fields[i];
            EXPECT_EQ(d.daylightDate[i], cJSON_GetObjectItem(cJSON_GetObjectItem(rule, "daylightDate"), fields[i])->valueint)
                << fields[i];
        }
    }
}

}  // namespace
