#include "dbx_writer.h"

#include <algorithm>
#include <stdexcept>

#include "le_bytes.h"

namespace oefixture {
namespace {

// The signature of a message database: the file magic, then the class id
// of message databases.
constexpr unsigned char kSignature[] = {0xCF, 0xAD, 0x12, 0xFE, 0xC5, 0xFD, 0x74, 0x6F, 0x66, 0xE3,
                                        0xD1, 0x11, 0x9A, 0x4E, 0x00, 0xC0, 0x4F, 0xA3, 0x09, 0xD4};
constexpr std::uint32_t kUsedLengthAt = 0x7C;
constexpr std::uint32_t kItemCountAt = 0xC4;
constexpr std::uint32_t kTreeRootAt = 0xE4;

// Message-info record: a 12-byte indexed-info header, then three index
// entries stored directly (bit 0x80): 0 the message number, 1 the flags, 4
// the offset of the first block.
constexpr std::uint32_t kInfoSize = 12 + 3 * 4;

size_t BlocksOf(const std::string& bytes) {
    return std::max<size_t>(1, (bytes.size() + kBlockDataSize - 1) / kBlockDataSize);
}

// The index tree as it is laid out: values go in message order.
struct TreeLayout {
    std::vector<std::uint32_t> values;  // message-info offsets, in message order
    std::uint32_t base = 0;             // offset of the first node
    std::string nodes;                  // the nodes laid so far
};

// Lays the values [lo, hi) as a subtree whose root comes next in layout;
// returns the root's offset, 0 for an empty range.
std::uint32_t LayTree(TreeLayout& t, size_t lo, size_t hi, std::uint32_t parent) {
    if (lo >= hi) return 0;
    const std::uint32_t self = t.base + static_cast<std::uint32_t>(t.nodes.size());
    const size_t at = t.nodes.size();
    t.nodes.append(kTreeNodeSize, '\0');
    const size_t n = hi - lo;
    // A node holds up to 51 values; what is left is spread over the 52
    // subtrees around them (before the first value, and after each value).
    const size_t entries = std::min<size_t>(n, kTreeNodeEntries);
    const size_t rest = n - entries;
    const size_t slots = entries + 1;
    std::vector<size_t> sizes(slots, rest / slots);
    for (size_t i = 0; i < rest % slots; ++i) ++sizes[i];

    size_t next = lo;
    std::uint32_t child = LayTree(t, next, next + sizes[0], self);
    PutLe32(t.nodes, at + 0x00, self);
    PutLe32(t.nodes, at + 0x08, child);
    PutLe32(t.nodes, at + 0x0C, parent);
    t.nodes[at + 0x11] = static_cast<char>(entries);
    PutLe32(t.nodes, at + 0x14, static_cast<std::uint32_t>(sizes[0]));
    next += sizes[0];
    for (size_t e = 0; e < entries; ++e) {
        const std::uint32_t value = t.values[next++];
        const std::uint32_t sub = LayTree(t, next, next + sizes[e + 1], self);
        const size_t entry = at + 0x18 + e * 12;
        PutLe32(t.nodes, entry, value);
        PutLe32(t.nodes, entry + 4, sub);
        PutLe32(t.nodes, entry + 8, static_cast<std::uint32_t>(sizes[e + 1]));
        next += sizes[e + 1];
    }
    return self;
}

std::uint32_t TreeNodesFor(size_t n) {
    if (n == 0) return 0;
    const size_t entries = std::min<size_t>(n, kTreeNodeEntries);
    const size_t rest = n - entries, slots = entries + 1;
    std::uint32_t nodes = 1;
    for (size_t i = 0; i < slots; ++i) nodes += TreeNodesFor(rest / slots + (i < rest % slots ? 1 : 0));
    return nodes;
}

std::vector<int> FileOrder(const DbxMessage& m, size_t blocks) {
    std::vector<int> order = m.blockOrder;
    if (order.empty()) {
        for (size_t i = 1; i <= blocks; ++i) order.push_back(static_cast<int>(i));
        return order;
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted.size() != blocks || sorted[i] != static_cast<int>(i + 1))
            throw std::invalid_argument("block order is not a permutation of the message's " +
                                        std::to_string(blocks) + " blocks");
    return order;
}

}  // namespace

std::string BuildDbx(const std::vector<DbxMessage>& messages, bool cutLastBlock) {
    const auto count = static_cast<std::uint32_t>(messages.size());
    const std::uint32_t treeAt = kDbxHeaderSize;
    const std::uint32_t infoAt = treeAt + TreeNodesFor(count) * kTreeNodeSize;
    std::uint32_t blockAt = infoAt + count * kInfoSize;

    std::string file(blockAt, '\0');
    std::copy(std::begin(kSignature), std::end(kSignature), file.begin());

    TreeLayout tree;
    tree.base = treeAt;
    for (std::uint32_t i = 0; i < count; ++i) tree.values.push_back(infoAt + i * kInfoSize);
    std::uint32_t root = LayTree(tree, 0, count, 0);
    file.replace(treeAt, tree.nodes.size(), tree.nodes);
    PutLe32(file, kItemCountAt, count);
    PutLe32(file, kTreeRootAt, root);

    for (std::uint32_t i = 0; i < count; ++i) {
        const DbxMessage& m = messages[i];
        const size_t blocks = BlocksOf(m.bytes);
        const std::vector<int> order = FileOrder(m, blocks);
        // Offsets by chain position; a missing block still takes its slot.
        std::vector<std::uint32_t> at(blocks + 1, 0);
        size_t slots = blocks;
        for (size_t k = 0; k < order.size(); ++k)
            at[order[k]] = blockAt + static_cast<std::uint32_t>(k) * (kBlockHeaderSize + kBlockDataSize);
        if (m.fault == ChainFault::Missing && blocks == 1) ++slots;  // the blank slot the chain points to
        const std::uint32_t blankSlot = blockAt + static_cast<std::uint32_t>(blocks) * (kBlockHeaderSize + kBlockDataSize);
        file.append(slots * (kBlockHeaderSize + kBlockDataSize), '\0');

        // The first block's offset is stored directly in three bytes.
        if (at[1] >= (1u << 24)) throw std::length_error("DBX fixtures end below 16 MiB");
        const size_t info = infoAt + i * kInfoSize;
        PutLe32(file, info + 0, static_cast<std::uint32_t>(info));
        PutLe32(file, info + 4, kInfoSize - 12);
        file[info + 10] = 3;  // index entries
        PutLe32(file, info + 12, 0x80 | ((i + 1) << 8));
        PutLe32(file, info + 16, 0x81);
        PutLe32(file, info + 20, 0x84 | (at[1] << 8));

        for (size_t c = 1; c <= blocks; ++c) {
            if (m.fault == ChainFault::Missing && c == 2) continue;  // left blank
            const size_t from = (c - 1) * kBlockDataSize;
            const size_t used = std::min<size_t>(kBlockDataSize, m.bytes.size() - std::min(from, m.bytes.size()));
            std::uint32_t next = c < blocks ? at[c + 1] : 0;
            if (m.fault == ChainFault::Missing && c == 1 && blocks == 1) next = blankSlot;
            if (m.fault == ChainFault::Loop && c == blocks) next = at[1];
            PutLe32(file, at[c] + 0, at[c]);
            PutLe32(file, at[c] + 4, kBlockDataSize);
            PutLe32(file, at[c] + 8, static_cast<std::uint32_t>(used));
            PutLe32(file, at[c] + 12, next);
            file.replace(at[c] + kBlockHeaderSize, used, m.bytes, from, used);
        }
        blockAt += static_cast<std::uint32_t>(slots) * (kBlockHeaderSize + kBlockDataSize);
    }
    if (cutLastBlock && count > 0) file.resize(file.size() - kBlockDataSize / 2);
    PutLe32(file, kUsedLengthAt, static_cast<std::uint32_t>(file.size()));
    return file;
}

}  // namespace oefixture
