// Little-endian numbers at a place in a byte string.
#pragma once

#include <cstdint>
#include <string>

namespace oefixture {

inline void PutLe32(std::string& bytes, size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace oefixture
