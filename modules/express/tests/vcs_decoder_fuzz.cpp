// The date, duration and repeat-rule decoders on arbitrary text: no crash or
// read outside the text. The first byte picks the zone a record carries.
#include "vcs_rules.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kZones[] = {"", "Eastern Standard Time", "Asia/Kolkata", "Nowhere"};
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    VcsSettings settings;
    VcsZoneState zones;
    zones.ByTzid["Own"] = VcsZone{"Own", -300, -240, true, {}, {}, {}, false, {}};
    FILETIME date{};
    VcsDecodeDate(text.c_str(), settings, zones, date);
    VcsDecodeDuration(text.c_str());
    auto record = std::make_unique<mdat>();
    com_strncpy(record->TimeZoneName, kZones[data[0] % 4], 99);
    com_Create_FileTime(3, 1, 2024, 14, 0, 0, &record->StartDate);
    record->EndDate = record->StartDate;
    VcsDecodeRule(text.c_str(), *record, settings, zones);
    VcsDecodeVcs10Rule(text.c_str(), *record, settings);
    bool malarm = data[0] & 4;
    VcsDetectAllDay(*record, malarm, date, settings);
    return 0;
}
