// The plain head block of a record: part descriptors, block descriptors and
// the head items after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kCcDescriptorSize = 20;
inline constexpr int kCcMaxRememberedParts = 500;
inline constexpr uint32_t kCcUndeleteSanityLimit = 5000000;

struct CcPartDescriptor {
    int partNumber;
    int kind;  // 1 text, 4 fax image, other: file
    bool skip;  // any nonzero flag: the data is passed over
    uint32_t size;
};

enum : int { CC_KIND_TEXT = 1, CC_KIND_FAX = 4 };

struct CcHeadBlock {
    std::vector<CcPartDescriptor> parts;  // those with data, in the order stored
    int highestPart = 0;  // among those the part list can hold
    int64_t partsTotal = 0;  // every descriptor's size
    int64_t extraSize = 0;   // the 0x37 block descriptors
    std::vector<uint32_t> forwardSizes;  // the 0x13 block descriptors, in order
    size_t itemsStart = 0;   // where the head items begin
    bool sanityFailed = false;
    // Why the part descriptors cannot be the record's own (null when they
    // can): a part named twice or beyond the record's count of descriptors,
    // or a fax image too short for its image header. Such a record's parts
    // would take one another's data.
    const char* damage = nullptr;
};

// Walks the descriptors of Head[0, Size). Undelete applies the sanity limit
// on part sizes that reading deleted records needs. Each part has one
// descriptor, numbered from 0 or 1.
CcHeadBlock ParseCcHeadBlock(const unsigned char* Head, size_t Size, int Descriptors,
                             bool Undelete);
