#include "user_list.h"

#include "delimited_file.h"

#include <fstream>
#include <string_view>

namespace {

// At most kUserFieldCap bytes of the field, never half a UTF-8 character.
std::string Field(std::string_view text) {
    if (text.size() <= kUserFieldCap) return std::string(text);
    size_t end = kUserFieldCap;
    // Step back over the continuation bytes of the character cut (at most
    // three in a character).
    for (int k = 0; k < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++k) --end;
    return std::string(text.substr(0, end));
}

}  // namespace

void ReadUserList(std::istream& in, std::vector<UserRecord>& users) {
    std::string line;
    while (ReadTextLine(in, line)) {
        const size_t first = line.find(';');
        if (first == std::string::npos) return;
        const size_t second = line.find(';', first + 1);
        if (second == std::string::npos) return;
        const std::string_view text(line);
        users.push_back({Field(text.substr(0, first)), Field(text.substr(first + 1, second - first - 1)),
                         Field(text.substr(second + 1))});
    }
}

bool ReadUserList(const std::string& path, std::vector<UserRecord>& users) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    ReadUserList(in, users);
    return true;
}
