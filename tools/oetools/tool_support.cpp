#include "tool_support.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace oetools {

void Check(com::HRESULT hr, const std::string& what) {
    if (com::Succeeded(hr)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw ToolError{what + " failed: " + code};
}

std::string ReadInput(const std::string& path) {
    std::stringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
        if (std::cin.bad()) throw ToolError{"cannot read the standard input"};
        return text.str();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError{"cannot read " + path};
    text << in.rdbuf();
    if (in.bad()) throw ToolError{"cannot read " + path};
    return text.str();
}

std::string Hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace oetools
