// Lines of TAB-separated fields, as the configuration file's grid sections
// and the catalogue's source table hold them.
#pragma once

#include <string_view>
#include <vector>

// The pieces between TABs, empty ones included: "a\t\tb" gives a, "", b.
inline std::vector<std::string_view> SplitAtTabs(std::string_view line) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        pieces.push_back(line.substr(start, tab - start));
    pieces.push_back(line.substr(start));
    return pieces;
}
