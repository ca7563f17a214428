// How near a mistyped name is to a name it may have meant: a system tag, a
// section header of the configuration file.
#pragma once

#include <cstddef>
#include <string_view>

// The letters put in, left out or changed that turn one text into the
// other, ignoring the case of ASCII letters.
size_t EditDistanceNoCase(std::string_view a, std::string_view b);

// Within the two edits a slip of the fingers makes.
inline bool IsNearName(std::string_view typed, std::string_view meant) { return EditDistanceNoCase(typed, meant) <= 2; }
