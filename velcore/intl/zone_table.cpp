#include "zone_table.h"

#include "text_buffer.h"

namespace velcore_intl {

namespace {

#include "windows_zones.inc"
#include "zone_aliases.inc"

// The places of a display text: what follows its "(UTC...)" prefix.
std::string_view Places(std::string_view Display) {
    if (Display.empty() || Display.front() != '(') return Display;
    const size_t Close = Display.find(") ");
    return Close == std::string_view::npos ? Display : Display.substr(Close + 2);
}

const WindowsZone* FindById(std::string_view Id) {
    for (const WindowsZone& Zone : kWindowsZones)
        if (EqualsNoCase(Zone.Id, Id)) return &Zone;
    return nullptr;
}

}  // namespace

const WindowsZone* FindWindowsZone(std::string_view Name) {
    if (Name.empty()) return nullptr;
    if (const WindowsZone* Zone = FindById(Name)) return Zone;
    for (const ZoneAlias& Alias : kZoneAliases)
        if (EqualsNoCase(Alias.Name, Name)) return FindById(Alias.WindowsId);
    // Display texts, as Windows wrote them over the years: "(GMT-05:00) ..."
    // and "(UTC-05:00) ..." name the same zone; so do the places alone.
    const std::string_view NamePlaces = Places(Name);
    for (const WindowsZone& Zone : kWindowsZones)
        if (EqualsNoCase(Places(Zone.Display), NamePlaces)) return &Zone;
    return nullptr;
}

const WindowsZone* FindWindowsZoneByIana(std::string_view Iana) {
    for (const WindowsZone& Zone : kWindowsZones)
        if (Iana == Zone.Iana) return &Zone;
    return nullptr;
}

}  // namespace velcore_intl
