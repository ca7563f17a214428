/*
 * Turns a failed COM result into a ToolError that carries the hex code, reads a whole file or the
 * standard input as bytes, and hex-encodes byte buffers through sys::HexText.
 */
#include "tool_support.h"

#include "hex_text.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace oetools {

void Check(com::HRESULT hr, const std::string& what) {
    if (com::Succeeded(hr)) return;
    char code[16];
    // The cast to unsigned prints a negative HRESULT as eight hex digits: -2147467259 gives
    // "0x80004005".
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
    // An unopenable file and a failed read give the same text; an empty file is not an error and
    // returns "".
    if (in.bad()) throw ToolError{"cannot read " + path};
    return text.str();
}

std::string Hex(const unsigned char* bytes, size_t size) {
    return sys::HexText(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace oetools
