#include "zone_name_map.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstring>
#include <string_view>
#include <strings.h>

namespace {

struct WmWindowsZone {
    const char* id;
    const char* display;
    const char* iana;
};

struct WmZoneRule {
    const char* match;
    const char* key;
    const char* id;
};

#include "workmail_windows_zones.inc"
#include "workmail_zone_rules.inc"

bool IsWindowsId(const std::string& Name) {
    for (const WmWindowsZone& zone : kWmWindowsZones)
        if (strcasecmp(zone.id, Name.c_str()) == 0) return true;
    return false;
}

bool BeginsNoCase(const std::string& Name, const char* Key) {
    return strncasecmp(Name.c_str(), Key, std::strlen(Key)) == 0;
}

// The Windows id CLDR pairs with an IANA zone ICU knows; empty for a name
// that is none.
std::string WindowsIdOfIana(const std::string& Name) {
    if (Name.find('/') == std::string::npos) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString windowsId;
    icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(Name), windowsId, status);
    if (U_FAILURE(status) || windowsId.isEmpty()) return {};
    std::string out;
    windowsId.toUTF8String(out);
    return IsWindowsId(out) ? out : std::string();
}

}  // namespace

std::string MapTimeZoneName(const std::string& Name) {
    for (const WmWindowsZone& zone : kWmWindowsZones)
        if (Name == zone.display) return zone.id;
    // Real IANA zones go by CLDR: a prefix default would put Asia/Kolkata
    // into China time.
    if (std::string id = WindowsIdOfIana(Name); !id.empty()) return id;
    // A Windows id is what the server takes; the prefix rules would turn
    // "Canada Central Standard Time" into a zone with daylight time.
    if (IsWindowsId(Name)) return Name;
    std::string out = Name;
    bool known = false;
    for (const WmZoneRule& rule : kWmZoneRules) {
        const std::string_view match = rule.match;
        if (match == "end") {
            if (BeginsNoCase(Name, rule.key)) break;
            continue;
        }
        const bool hit = match == "prefix"  ? BeginsNoCase(Name, rule.key)
                         : match == "whole" ? strcasecmp(Name.c_str(), rule.key) == 0
                                            : Name == rule.key;
        if (hit) {
            out = rule.id;
            known = true;
        }
    }
    return known ? out : std::string();
}
