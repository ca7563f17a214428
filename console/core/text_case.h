// Comparing texts without regard to letter case, as switches and batch
// variable names are compared in several places.
#pragma once

#include <string_view>
#include <strings.h>

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
