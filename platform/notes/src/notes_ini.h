// The client's settings file: "name=value" lines, names without regard to
// case; a "[section]" line, a line beginning with ';' and a line without '='
// are skipped.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace notes {

struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const;
};
using IniValues = std::map<std::string, std::string, Caseless>;

// The first value of each name counts.
IniValues ParseNotesIni(std::string_view text);

}  // namespace notes
