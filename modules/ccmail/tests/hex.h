// Hex texts of hand-laid fixtures.
#pragma once

#include <string>
#include <vector>

// Reads two digits at a time, so a trailing odd digit is dropped; std::stoi throws on a non-hex
// pair.
inline std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
