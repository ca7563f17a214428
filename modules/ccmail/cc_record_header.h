// The 32-byte header that begins every record of a cc:Mail archive.
#pragma once

#include <cstdint>

inline constexpr int kCcHeaderSize = 32;
inline constexpr int kCcMaxHeadBlock = 5000;

struct CcRecordHeader {
    int32_t length = 0;   // the whole record, header included
    int alen = 0;         // header and head block
    bool deleted = false;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;  // year less 1900
    int descriptors = 0;  // part descriptors in the head block
    bool reservedZero = false;  // bytes 27, 29 and 31 hold 0, as in every archive
};

// The header from its stored (transposed) bytes.
CcRecordHeader ParseCcRecordHeader(const unsigned char* Stored);
