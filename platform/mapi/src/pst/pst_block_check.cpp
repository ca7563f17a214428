/*
 * Checks a personal folders file's structure by reading it directly, not through libpff. It reads
 * the 512-byte header and picks the narrow or wide layout from the version at offset 10. It then
 * walks the block B-tree and after it the node B-tree from the root references in the header. Walk
 * recurses through branch pages, checks each page's trailer and entry counts, and for each
 * block-tree leaf entry reads the block and checks its trailer. Each mismatch adds one line to the
 * caller's list and ends the check of that page or block, not the walk.
 */
#include "pst_block_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "../lzfu.h"

namespace mapi::pst {
namespace {

constexpr std::uint64_t kPageSize = 512;
constexpr std::uint64_t kBlockAlign = 64;
constexpr std::uint64_t kLargestBlock = 8192;
constexpr std::uint8_t kBlockTreePage = 0x80;
constexpr std::uint8_t kNodeTreePage = 0x81;
constexpr int kDeepestTree = 8;
// The lowest bit of a block id is not part of the id.
constexpr std::uint64_t kBidReservedBit = 1;

// Where the two layouts differ: field widths and the places of the header's
// tree roots and of the trailers' fields.
struct Layout {
    bool wide;                 // 64-bit ids and offsets
    std::uint64_t nodeRoot;    // header offset of the node B-tree's root reference
    std::uint64_t blockRoot;   // ... and the block B-tree's
    std::uint64_t entryBytes;  // a B-tree page's entries end here; its counts follow
    // Bytes of a page covered by its CRC; the page trailer starts here. Narrow: 500 plus a 12-byte
    // trailer is 512; wide: 496 plus 16 is 512.
    std::uint64_t pageCrcBytes;
    // Size of a block's trailer, which ends the block's 64-byte-aligned length.
    std::uint64_t blockTrailer;
    // A reference is a block id followed by an offset, so it is twice an id's width.
    std::uint64_t ref() const { return wide ? 16 : 8; }
    std::uint64_t id() const { return wide ? 8 : 4; }
};

constexpr Layout kAnsi{false, 0xB8, 0xC0, 496, 500, 12};
constexpr Layout kUnicode{true, 0xD8, 0xE8, 488, 496, 16};

// Reads width bytes (at most 8) little-endian from b starting at at; the caller keeps the range
// inside b.
std::uint64_t Le(const std::string& b, std::uint64_t at, std::uint64_t width) {
    std::uint64_t v = 0;
    for (std::uint64_t k = 0; k < width; ++k) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return v;
}

// The signature of a block or page: its offset and id folded into 16 bits.
std::uint16_t Signature(std::uint64_t offset, std::uint64_t bid) {
    // Example: offset 0x12345678 and bid 0x10 give v = 0x12345668; v >> 16 is 0x1234, and the xor
    // cut to 16 bits is 0x445C.
    const std::uint64_t v = offset ^ bid;
    return static_cast<std::uint16_t>((v >> 16) ^ v);
}

std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIX64, v);
    return text;
}

// Walks one file. seen_ records every page offset visited across both trees, and block_ is the one
// buffer reused for each block read.
class Walk {
public:
    Walk(int fd, std::uint64_t size, const Layout& layout, std::vector<std::string>& found)
        : fd_(fd), size_(size), l_(layout), found_(found) {}

    // A root accepts any level; each child must then sit exactly one level below its parent.
    void Tree(std::uint64_t bid, std::uint64_t offset, std::uint8_t type) { Page(bid, offset, type, -1); }

private:
    bool Read(std::uint64_t offset, std::uint64_t length, std::string& into) {
        // The test is written as length > size_ - offset so a huge offset or length cannot wrap
        // around. pread may return short, so reading loops until done and fails on an error or end
        // of file.
        if (offset > size_ || length > size_ - offset) return false;
        into.resize(length);
        std::uint64_t done = 0;
        while (done < length) {
            const ssize_t got = pread(fd_, into.data() + done, length - done, static_cast<off_t>(offset + done));
            if (got <= 0) return false;
            done += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    void Damaged(const char* what, std::uint64_t bid, std::uint64_t offset, const char* why) {
        found_.push_back(std::string(what) + " " + Hex(bid) + " at offset " + std::to_string(offset) + ": " + why);
    }

    // level: the level the parent expects, -1 for a root.
    void Page(std::uint64_t bid, std::uint64_t offset, std::uint8_t type, int level) {
        const char* what = type == kBlockTreePage ? "block B-tree page" : "node B-tree page";
        // A page reached a second time is reported and not descended, which also ends any cycle in
        // the tree.
        if (!seen_.insert(offset).second) return Damaged(what, bid, offset, "it is referred to twice");
        std::string page;
        if (!Read(offset, kPageSize, page)) return Damaged(what, bid, offset, "it lies beyond the end of the file");
        const std::uint64_t t = l_.pageCrcBytes;
        // The trailer holds the type twice, then the signature, then the CRC and block id in an
        // order that differs by layout. Wide puts the CRC at t+4 and an 8-byte id at t+8; narrow
        // puts a 4-byte id at t+4 and the CRC at t+8.
        const auto ptype = static_cast<std::uint8_t>(page[t]), repeat = static_cast<std::uint8_t>(page[t + 1]);
        const auto sig = static_cast<std::uint16_t>(Le(page, t + 2, 2));
        const std::uint32_t crc = static_cast<std::uint32_t>(l_.wide ? Le(page, t + 4, 4) : Le(page, t + 8, 4));
        const std::uint64_t pageBid = l_.wide ? Le(page, t + 8, 8) : Le(page, t + 4, 4);
        // The checks run in this order, and only the first mismatch is reported for the page.
        if (ptype != type || repeat != type) return Damaged(what, bid, offset, "its page type does not match");
        if (pageBid != bid) return Damaged(what, bid, offset, "its trailer names another block id");
        if (sig != Signature(offset, bid)) return Damaged(what, bid, offset, "its signature does not match");
        if (crc != LzfuCrc(page, 0, t)) return Damaged(what, bid, offset, "its CRC does not match");
        // The counts follow the entry area: the entry count, the entry size two bytes on, and the
        // page level three bytes on.
        const std::uint64_t entries = static_cast<std::uint8_t>(page[l_.entryBytes]);
        const std::uint64_t entrySize = static_cast<std::uint8_t>(page[l_.entryBytes + 2]);
        const int pageLevel = static_cast<std::uint8_t>(page[l_.entryBytes + 3]);
        // A branch entry is a key and a reference; a leaf of the block tree a
        // reference, a size and a count.
        const std::uint64_t needed = pageLevel > 0 ? l_.id() + l_.ref() : (type == kBlockTreePage ? l_.ref() + 4 : l_.id());
        // Keeps every entry read inside the entry area. For example, wide branch entries need 8 +
        // 16 = 24 bytes, so at most 488 / 24 = 20 fit. Since each level drops by one from a root
        // of at most kDeepestTree, recursion stays shallow.
        if ((level >= 0 && pageLevel != level) || pageLevel > kDeepestTree || entrySize < needed ||
            entries * entrySize > l_.entryBytes)
            return Damaged(what, bid, offset, "its entry counts are out of bounds");
        for (std::uint64_t k = 0; k < entries; ++k) {
            const std::uint64_t at = k * entrySize;
            if (pageLevel > 0) {
                // A branch entry is its key, then the child's block id, then the child's offset.
                Page(Le(page, at + l_.id(), l_.id()), Le(page, at + 2 * l_.id(), l_.id()), type, pageLevel - 1);
            } else if (type == kBlockTreePage) {
                const std::uint64_t blockBid = Le(page, at, l_.id()), blockOffset = Le(page, at + l_.id(), l_.id());
                Block(blockBid, blockOffset, Le(page, at + l_.ref(), 2));
            }
        }
    }

    void Block(std::uint64_t bid, std::uint64_t offset, std::uint64_t cb) {
        bid &= ~kBidReservedBit;
        // The stored length is the data plus trailer rounded up to 64. For example, cb 100 with
        // the 12-byte narrow trailer gives 112, read as 128. With the 16-byte wide trailer, cb
        // 8176 gives exactly 8192, and cb 8180 gives 8256 and is rejected.
        const std::uint64_t length = (cb + l_.blockTrailer + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
        if (length > kLargestBlock) return Damaged("block", bid, offset, "its size is out of bounds");
        if (!Read(offset, length, block_)) return Damaged("block", bid, offset, "it lies beyond the end of the file");
        // The trailer sits at the end of the padded length, not right after the data.
        const std::uint64_t t = length - l_.blockTrailer;
        const std::uint64_t trailerCb = Le(block_, t, 2);
        const auto sig = static_cast<std::uint16_t>(Le(block_, t + 2, 2));
        const std::uint32_t crc = static_cast<std::uint32_t>(l_.wide ? Le(block_, t + 4, 4) : Le(block_, t + 8, 4));
        // The reserved bit is cleared on both ids before they are compared and used in the
        // signature.
        const std::uint64_t trailerBid = (l_.wide ? Le(block_, t + 8, 8) : Le(block_, t + 4, 4)) & ~kBidReservedBit;
        if (trailerCb != cb) return Damaged("block", bid, offset, "its trailer gives another size");
        if (trailerBid != bid) return Damaged("block", bid, offset, "its trailer names another block id");
        if (sig != Signature(offset, bid)) return Damaged("block", bid, offset, "its signature does not match");
        // The CRC covers only the cb data bytes, not the padding.
        if (crc != LzfuCrc(block_, 0, cb)) return Damaged("block", bid, offset, "its CRC does not match");
    }

    int fd_;
    std::uint64_t size_;
    const Layout& l_;
    std::vector<std::string>& found_;
    std::unordered_set<std::uint64_t> seen_;
    std::string block_;
};

}  // namespace

std::vector<std::string> CheckBlocks(const std::string& path) {
    std::vector<std::string> found;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened, sized or read to a full header yields an empty list, as a
    // sound file does.
    if (fd < 0) return found;
    struct stat st {};
    std::string header(kPageSize, '\0');
    if (fstat(fd, &st) == 0 && pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size())) {
        const std::uint64_t version = Le(header, 10, 2);
        // Versions 14 and 15 take the narrow layout and 23 the wide one; any other version is not
        // walked and the list stays empty.
        const Layout* layout = version == 14 || version == 15 ? &kAnsi : version == 23 ? &kUnicode : nullptr;
        if (layout) {
            Walk walk(fd, static_cast<std::uint64_t>(st.st_size), *layout, found);
            const std::uint64_t w = layout->id();
            // Each root reference is a block id followed by an offset. The block tree is walked
            // first and seen_ spans both walks, so a page offset used by both trees is reported
            // during the node-tree walk.
            walk.Tree(Le(header, layout->blockRoot, w), Le(header, layout->blockRoot + w, w), kBlockTreePage);
            walk.Tree(Le(header, layout->nodeRoot, w), Le(header, layout->nodeRoot + w, w), kNodeTreePage);
        }
    }
    // The descriptor is closed on every path once it has been opened.
    close(fd);
    return found;
}

}  // namespace mapi::pst
