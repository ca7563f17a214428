#include "zone_table.h"

#include "text_buffer.h"

namespace velcore_intl {

namespace {

#include "windows_zones.inc"
#include "zone_aliases.inc"

// The places of a display text: what follows its "(UTC...)" prefix.
std::string_view Places(std::string_view display) {
    if (display.empty() || display.front() != '(') return display;
    const size_t close = display.find(") ");
    return close == std::string_view::npos ? display : display.substr(close + 2);
}

const WindowsZone* FindById(std::string_view id) {
    for (const WindowsZone& zone : kWindowsZones)
        if (EqualsNoCase(zone.id, id)) return &zone;
    return nullptr;
}

}  // namespace

const WindowsZone* FindWindowsZone(std::string_view name) {
    if (name.empty()) return nullptr;
    if (const WindowsZone* zone = FindById(name)) return zone;
    for (const ZoneAlias& alias : kZoneAliases)
        if (EqualsNoCase(alias.name, name)) return FindById(alias.windowsId);
    // Display texts, as Windows wrote them over the years: "(GMT-05:00) ..."
    // and "(UTC-05:00) ..." name the same zone; so do the places alone.
    const std::string_view namePlaces = Places(name);
    for (const WindowsZone& zone : kWindowsZones)
        if (EqualsNoCase(Places(zone.display), namePlaces)) return &zone;
    return nullptr;
}

const WindowsZone* FindWindowsZoneByIana(std::string_view iana) {
    for (const WindowsZone& zone : kWindowsZones)
        if (iana == zone.iana) return &zone;
    return nullptr;
}

}  // namespace velcore_intl
