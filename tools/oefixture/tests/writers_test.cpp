// The fixture writers against hand-laid files and the format's own rules:
// DBX edge cases equal their hex fixtures byte for byte, big DBX files get
// an index tree whose every value is reachable once, MBX files and
// folders.nch lay their records where the readers look for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>

#include "dbx_writer.h"
#include "hex_fixture.h"
#include "mbx_writer.h"

namespace oefixture::testing {
namespace {

const std::string kFixtures = std::string(VELMORA_SOURCE_DIR) + "/tools/oefixture/tests/fixtures/";

// Builds the value from byte at+3 down to byte at, so it reads little-endian. bytes.at throws on a
// read past the end.
std::uint32_t Le32(const std::string& bytes, size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

struct HexCase {
    const char* fixture;
    DbxMessage message;
    bool cut;
};

// The 25 header bytes plus 487 fill the first 512-byte block exactly, the b run fills the second,
// and 100 bytes go into a third: 1124 bytes, three blocks.
const std::string kThreeBlocks = "Subject: three blocks\r\n\r\n" + std::string(487, 'a') + std::string(512, 'b') +
                                 std::string(100, 'c');
// 17 header bytes plus 500 make 517: two blocks, the second holding 5 bytes.
const std::string kTwoBlocks = "Subject: loop\r\n\r\n" + std::string(500, 'l');
// 17 plus 1007 make 1024, so both blocks are full and the looping last block is a full one.
const std::string kTwoFullBlocks = "Subject: loop\r\n\r\n" + std::string(1007, 'l');

TEST(DbxWriterTest, EdgeCasesEqualTheirHandLaidFiles) {
    const HexCase cases[] = {
        {"dbx_order_132.hex", {kThreeBlocks, {1, 3, 2}, ChainFault::None}, false},
        {"dbx_loop.hex", {kTwoFullBlocks, {}, ChainFault::Loop}, false},
        {"dbx_missing.hex", {kTwoBlocks, {}, ChainFault::Missing}, false},
        {"dbx_cut.hex", {"Subject: cut\r\n\r\nshort body\r\n", {}, ChainFault::None}, true},
    };
    for (const HexCase& c : cases) {
        std::string expected = ReadHexFixture(kFixtures + c.fixture);
        std::string built = BuildDbx({c.message}, c.cut);
        // Sizes are compared first, so the byte loop never indexes past either string.
        ASSERT_EQ(built.size(), expected.size()) << c.fixture;
        for (size_t i = 0; i < built.size(); ++i)
            ASSERT_EQ(built[i], expected[i]) << c.fixture << " differs at 0x" << std::hex << i;
    }
}

// Walks the index tree as a reader does (node child, then each entry's value
// and child) and follows each message's chain.
void CollectTree(const std::string& f, std::uint32_t node, std::vector<std::uint32_t>& values, int depth = 0) {
    // The depth cap stops a tree whose child offsets cycle from recursing without end.
    ASSERT_LT(depth, 8);
    if (node == 0) return;
    // Each node starts with its own offset, which catches a child offset that lands anywhere else.
    ASSERT_EQ(Le32(f, node), node);
    // Visiting the node's child before its entries gives an in-order walk, so values come out in
    // message order.
    CollectTree(f, Le32(f, node + 8), values, depth + 1);
    const unsigned entries = static_cast<unsigned char>(f.at(node + 0x11));
    ASSERT_LE(entries, kTreeNodeEntries);
    for (unsigned e = 0; e < entries; ++e) {
        values.push_back(Le32(f, node + 0x18 + e * 12));
        CollectTree(f, Le32(f, node + 0x18 + e * 12 + 4), values, depth + 1);
    }
}

TEST(DbxWriterTest, ManyMessagesMakeAnIndexTreeThatReachesEachOnce) {
    std::vector<DbxMessage> messages;
    // 3000 one-block messages need far more than the 51 values one node holds, so the tree gets
    // several levels.
    for (int i = 0; i < 3000; ++i) messages.push_back({"Subject: " + std::to_string(i) + "\r\n\r\nx", {}, {}});
    std::string f = BuildDbx(messages);
    EXPECT_EQ(Le32(f, 0xC4), 3000u);
    EXPECT_EQ(Le32(f, 0x7C), f.size());
    std::vector<std::uint32_t> values;
    CollectTree(f, Le32(f, 0xE4), values);
    ASSERT_EQ(values.size(), messages.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t info = values[i];
        ASSERT_EQ(Le32(f, info), info);
        // Message number i + 1 sits above the 0x80 tag, so the i-th value reached must be message
        // i + 1.
        ASSERT_EQ(Le32(f, info + 12), 0x80u | ((i + 1) << 8)) << "message numbers come in order";
        // Shifting out the low byte drops the 0x84 tag and leaves the 24-bit first-block offset.
        const std::uint32_t block = Le32(f, info + 20) >> 8;
        ASSERT_EQ(Le32(f, block), block);
        // The used count at +8 bounds the data, which starts after the 16-byte block header.
        EXPECT_EQ(f.substr(block + 16, Le32(f, block + 8)), messages[i].bytes);
    }
}

TEST(DbxWriterTest, BadBlockOrdersAreRefused) {
    // Too few entries, a duplicate, a zero, and a position past the three blocks.
    for (std::vector<int> order : {std::vector<int>{1, 2}, {1, 1, 2}, {0, 1, 2}, {2, 3, 4}})
        EXPECT_THROW(BuildDbx({{kThreeBlocks, order, {}}}), std::invalid_argument);
}

TEST(MbxWriterTest, SeparatorsAndTheOptionalHeader) {
    // The second message has no final newline, so it gains a CR LF before the end.
    std::string plain = BuildMbx({"Subject: a\r\n\r\none\r\n", "Subject: b\n\nno line end"}, false);
    EXPECT_EQ(plain,
              "From - Mon Jan 01 00:00:00 2001\r\nSubject: a\r\n\r\none\r\n"
              "From - Mon Jan 01 00:00:00 2001\r\nSubject: b\n\nno line end\r\n");
    std::string withHeader = BuildMbx({"Subject: a\r\n\r\none\r\n", "Subject: b\n\nno line end"}, true);
    // The header only prepends its 100 bytes and leaves the rest equal to the plain file.
    ASSERT_EQ(withHeader.size(), kMbxHeaderSize + plain.size());
    EXPECT_EQ(withHeader.substr(0, 4), "JMF6");
    EXPECT_EQ(withHeader.substr(kMbxHeaderSize), plain);
}

TEST(FoldersNchWriterTest, RecordsAndACutTail) {
    std::string f = BuildFoldersNch({{"Inbox", "Inbox.dbx"}, {"Sent Items", "Sent Items.dbx"}, {"x", "x.mbx"}}, 100);
    ASSERT_EQ(f.size(), kNchHeaderSize + 3 * kNchRecordSize + 100);
    const size_t second = kNchHeaderSize + kNchRecordSize;
    // STREQ stops at the first NUL, so this also checks that the name is NUL-terminated.
    EXPECT_STREQ(f.c_str() + second, "Sent Items");
    EXPECT_STREQ(f.c_str() + second + kNchFileNameAt, "Sent Items.dbx");
    // A 259-byte name would run into byte 259, where the file name starts. 258 bytes are the most
    // that fit.
    EXPECT_THROW(BuildFoldersNch({{std::string(259, 'n'), "f"}}), std::invalid_argument);
    EXPECT_EQ(BuildFoldersNch({{std::string(258, 'n'), "f"}}).size(), kNchHeaderSize + kNchRecordSize);
}

}  // namespace
}  // namespace oefixture::testing
