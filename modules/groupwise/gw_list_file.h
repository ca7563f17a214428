// The list file of the address-book writer: one line per distribution list,
// noted while the contacts are written and turned into groups once they all
// exist. A line is "name;count;member name;member address;...;" with '\',
// ';', CR and LF inside a text escaped as "\\", "\;", "\r" and "\n".
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct GwListLine {
    std::string name;
    int count = 0;  // the member count the list had
    std::vector<std::pair<std::string, std::string>> members;  // name, address
};

// The line of List, line end included.
std::string FormatListLine(const GwListLine& List);

// The list of a line (its line end left off): false when the line has no
// ';' after the name. Members follow while a name and an address each end
// in ';'; a count that is no number reads as 0.
bool ParseListLine(std::string_view Line, GwListLine* Out);

// The next line of File whatever its length, without its line end; nothing
// at the end of the file or on a read error (ferror tells).
std::optional<std::string> ReadListLine(std::FILE* File);
