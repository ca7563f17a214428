// Message DBX files for tests, laid out as the public notes on the format
// describe them: a 0x24BC-byte file header (signature, item count at 0xC4,
// root of the message index tree at 0xE4, used length at 0x7C), the index
// tree (0x27C-byte nodes of up to 51 entries), one message-info record per
// message (an indexed-info object whose index 4 names the message's first
// block) and the message blocks: a 16-byte header (own offset, 512, bytes
// used, next block or 0) over a 512-byte data area.
//
// Faults the readers must meet: a chosen file order of a message's blocks,
// a chain whose next block is missing or that loops back to its start, and a
// last block cut by the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oefixture {

enum class ChainFault {
    None,
    Missing,  // the chain's second block is blanked (zeros): its offset holds no block
    Loop,     // the last block's next offset is the first block (a reader that
              // takes only full or last blocks as blocks sees this one when the
              // message fills its last block)
};

struct DbxMessage {
    std::string bytes;
    // The file order of the message's blocks by chain position, from 1: {1, 3, 2}
    // lays the first block, then the third, then the second. Empty: chain order.
    std::vector<int> blockOrder;
    ChainFault fault = ChainFault::None;
};

inline constexpr std::uint32_t kDbxHeaderSize = 0x24BC;
inline constexpr std::uint32_t kTreeNodeSize = 0x27C;
inline constexpr std::uint32_t kTreeNodeEntries = 51;
inline constexpr std::uint32_t kBlockHeaderSize = 16;
inline constexpr std::uint32_t kBlockDataSize = 512;

// The whole file. cutLastBlock ends the file halfway through the data of the
// last block laid. Throws std::invalid_argument for a block order that is not
// a permutation of the message's blocks, std::length_error for a file that
// would reach 16 MiB.
std::string BuildDbx(const std::vector<DbxMessage>& messages, bool cutLastBlock = false);

}  // namespace oefixture
