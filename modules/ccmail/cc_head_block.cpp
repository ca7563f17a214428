/*
 * Parses a record's head block in two passes. The first pass reads the part descriptors, keeps
 * those with data and checks their numbers. The second pass reads the block descriptors that
 * follow, which must carry mark 0x12 and type 0x13 or 0x37. The offset where that run stops
 * becomes itemsStart.
 */
#include "cc_head_block.h"

#include "cc_bytes.h"
#include "fax_pcx.h"

#include <algorithm>

namespace {

enum : unsigned char { BLOCK_FORWARD = 0x13, BLOCK_EXTRA = 0x37, BLOCK_MARK = 0x12 };

}  // namespace

CcHeadBlock ParseCcHeadBlock(const unsigned char* Head, size_t Size, int Descriptors,
                             bool Undelete) {
    CcHeadBlock b;
    // Parts are numbered from 0, or from 1 when the text part 0 has no
    // descriptor of its own.
    std::vector<bool> named(static_cast<size_t>(std::max(Descriptors, 0)) + 1, false);
    size_t at = 0;
    // A Head too short for all Descriptors ends the pass early; at then marks where the
    // block-descriptor pass begins.
    for (int i = 0; i < Descriptors && at + kCcDescriptorSize <= Size; ++i) {
        const unsigned char* d = Head + at;
        at += kCcDescriptorSize;
        const uint32_t size = ReadLe32(d + 12);
        // Empty parts are neither counted in partsTotal nor checked.
        if (size == 0) continue;
        if (Undelete && size > kCcUndeleteSanityLimit) {
            b.sanityFailed = true;
            break;
        }
        b.partsTotal += size;
        // Once 500 parts are remembered, the next part's size is still added to partsTotal before
        // the loop stops.
        if (b.parts.size() == kCcMaxRememberedParts) break;
        const int number = ReadLe16(d + 2);
        const uint16_t skip = ReadLe16(d + 10);
        const int kind = static_cast<int16_t>(ReadLe16(d + 4));
        // number may equal Descriptors, because numbering can start from 1; named has Descriptors
        // + 1 slots for that case.
        if (number > Descriptors) b.damage = "a part descriptor names a part beyond the record's count";
        else if (named[static_cast<size_t>(number)]) b.damage = "two part descriptors name the same part";
        else if (kind == CC_KIND_FAX && size < kFaxHeaderSize) b.damage = "a fax image part is shorter than its image header";
        if (b.damage) break;
        named[static_cast<size_t>(number)] = true;
        b.parts.push_back({number, kind, skip != 0, size});
        b.highestPart = std::max(b.highestPart, number);
    }
    for (; at + kCcDescriptorSize <= Size; at += kCcDescriptorSize) {
        const unsigned char* d = Head + at;
        // The first descriptor that is not a forward or extra block ends the run, and the head
        // items start there.
        if (d[1] != BLOCK_MARK || (d[0] != BLOCK_FORWARD && d[0] != BLOCK_EXTRA)) break;
        const uint32_t size = ReadLe32(d + 12);
        if (d[0] == BLOCK_EXTRA) b.extraSize += size;
        else b.forwardSizes.push_back(size);
    }
    b.itemsStart = at;
    return b;
}
