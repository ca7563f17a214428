// A test-side decoder of Global Object IDs as [MS-OXOCAL] lays them out,
// independent of the writer's code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mapi_testing {

struct GlobalObjectId {
    int year = 0, month = 0, day = 0;
    uint64_t creationTime = 0;
    uint32_t dataSize = 0;
    std::string data;
};

// The fields of Bytes; nothing when the class id is not the meeting one or
// the size field disagrees with the bytes that follow it.
inline std::optional<GlobalObjectId> DecodeGlobalObjectId(const std::string& Bytes) {
    static const unsigned char kClass[16] = {0x04, 0x00, 0x00, 0x00, 0x82, 0x00, 0xE0, 0x00,
                                             0x74, 0xC5, 0xB7, 0x10, 0x1A, 0x82, 0xE0, 0x08};
    if (Bytes.size() < 40 || Bytes.compare(0, 16, reinterpret_cast<const char*>(kClass), 16) != 0) return std::nullopt;
    auto u8 = [&](size_t at) { return static_cast<uint64_t>(static_cast<uint8_t>(Bytes[at])); };
    auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | u8(at + static_cast<size_t>(i));
        return v;
    };
    GlobalObjectId id;
    id.year = static_cast<int>(u8(16) << 8 | u8(17));
    id.month = static_cast<int>(u8(18));
    id.day = static_cast<int>(u8(19));
    id.creationTime = le(20, 8);
    id.dataSize = static_cast<uint32_t>(le(36, 4));
    if (Bytes.size() - 40 != id.dataSize) return std::nullopt;
    id.data = Bytes.substr(40);
    return id;
}

// Hexadecimal text of bytes, two digits a byte, in the given case.
inline std::string HexOfBytes(const std::string& Bytes, bool Upper = false) {
    const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned char c : Bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace mapi_testing
