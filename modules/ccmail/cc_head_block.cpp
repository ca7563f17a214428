#include "cc_head_block.h"

#include "cc_bytes.h"
#include "mdat.h"

#include <algorithm>

namespace {

enum : unsigned char { BLOCK_FORWARD = 0x13, BLOCK_EXTRA = 0x37, BLOCK_MARK = 0x12 };

}  // namespace

CcHeadBlock ParseCcHeadBlock(const unsigned char* Head, size_t Size, int Descriptors,
                             bool Undelete) {
    CcHeadBlock b;
    size_t at = 0;
    for (int i = 0; i < Descriptors && at + kCcDescriptorSize <= Size; ++i) {
        const unsigned char* d = Head + at;
        at += kCcDescriptorSize;
        const uint32_t size = ReadLe32(d + 12);
        if (size == 0) continue;
        if (Undelete && size > kCcUndeleteSanityLimit) {
            b.sanityFailed = true;
            break;
        }
        b.partsTotal += size;
        if (b.parts.size() == kCcMaxRememberedParts) break;
        const CcPartDescriptor part{ReadLe16(d + 2), static_cast<int16_t>(ReadLe16(d + 4)),
                                    ReadLe16(d + 10) != 0, size};
        b.parts.push_back(part);
        if (part.partNumber < MAX_PARTS) b.highestPart = std::max(b.highestPart, part.partNumber);
    }
    for (; at + kCcDescriptorSize <= Size; at += kCcDescriptorSize) {
        const unsigned char* d = Head + at;
        if (d[1] != BLOCK_MARK || (d[0] != BLOCK_FORWARD && d[0] != BLOCK_EXTRA)) break;
        const uint32_t size = ReadLe32(d + 12);
        if (d[0] == BLOCK_EXTRA) b.extraSize += size;
        else b.forwardSizes.push_back(size);
    }
    b.itemsStart = at;
    return b;
}
