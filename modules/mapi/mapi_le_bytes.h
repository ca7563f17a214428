// Little-endian integers appended to the byte strings of the binary
// properties the writers build (recurrence patterns, zone definitions,
// Global Object IDs).
#pragma once

#include <cstdint>
#include <string>

inline void PutLe16(std::string& Out, uint32_t Value) {
    Out += static_cast<char>(Value & 0xFF);
    Out += static_cast<char>(Value >> 8 & 0xFF);
}
inline void PutLe32(std::string& Out, uint32_t Value) {
    PutLe16(Out, Value & 0xFFFF);
    PutLe16(Out, Value >> 16);
}
