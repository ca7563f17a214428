// The Windows zone table compiled in from data/: Windows zone ids, their
// display texts and IANA zones, and the other names that stand for them.
#pragma once

#include <string>
#include <string_view>

namespace velcore_intl {

struct WindowsZone {
    const char* id;
    const char* display;
    const char* iana;
};

struct ZoneAlias {
    const char* name;
    const char* windowsId;
};

// The row of a Windows id, an alias, or a display text (also written
// "(GMT...)" or without its offset), or null.
const WindowsZone* FindWindowsZone(std::string_view name);
// The first row whose IANA zone is iana, or null.
const WindowsZone* FindWindowsZoneByIana(std::string_view iana);

}  // namespace velcore_intl
