// Little-endian integers in the byte strings of the store's binary formats
// (compressed RTF, .msg streams, PST pages). Readers check the length first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mapi {

inline std::uint32_t Le32(const std::string& Bytes, size_t At) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At + k])) << (8 * k);
    return v;
}

inline std::uint64_t Le64(const std::string& Bytes, size_t At) {
    return Le32(Bytes, At) | static_cast<std::uint64_t>(Le32(Bytes, At + 4)) << 32;
}

inline void PutLe32(std::string& Out, std::uint32_t Value) {
    for (int k = 0; k < 4; ++k) Out += static_cast<char>((Value >> (8 * k)) & 0xFF);
}

inline void PutLe64(std::string& Out, std::uint64_t Value) {
    PutLe32(Out, static_cast<std::uint32_t>(Value));
    PutLe32(Out, static_cast<std::uint32_t>(Value >> 32));
}

}  // namespace mapi
