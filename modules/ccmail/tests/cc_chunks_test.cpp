// Stored chunks and record headers against bytes laid out by hand from the
// column order, so the test encoder cannot share a misreading with the reader.
#include "cc_chunks.h"
#include "cc_record_header.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Plain byte p of a 32-byte chunk holds the value p; these are the stored bytes.
const std::vector<unsigned char> kStored32 = {9, 26, 4,  21, 5,  22, 13, 30, 12, 29, 11,
                                              28, 1, 18, 7, 24, 10, 27, 3,  20, 2,  19,
                                              16, 8, 25, 15, 0, 17, 14, 31, 6,  23};

TEST(CcChunks, ThirtyTwoBytesComeBackInPlainOrder) {
    unsigned char plain[33];
    DetransposeChunk(kStored32.data(), plain, 32);
    for (int p = 0; p < 32; ++p) EXPECT_EQ(plain[p], p) << p;
    EXPECT_EQ(plain[32], 0);
}

// Fewer than 17 bytes: columns at or above n are empty, so the stored order
// is the column order with those columns left out.
TEST(CcChunks, ShortChunkLeavesHighColumnsEmpty) {
    const std::vector<unsigned char> stored = {9, 4, 5, 1, 7, 3, 2, 8, 0, 6};
    unsigned char plain[11];
    DetransposeChunk(stored.data(), plain, 10);
    for (int p = 0; p < 10; ++p) EXPECT_EQ(plain[p], p) << p;
}

TEST(CcChunks, BlockTransposesEach512ByteChunkByItself) {
    // 544 bytes: one full chunk, then one of 32 laid out as above.
    std::vector<unsigned char> stored(544);
    unsigned char first[513];
    std::iota(stored.begin(), stored.begin() + 512, 0);
    DetransposeChunk(stored.data(), first, 512);
    std::copy(kStored32.begin(), kStored32.end(), stored.begin() + 512);
    std::vector<unsigned char> plain(545);
    DetransposeBlock(stored.data(), plain.data(), 544);
    EXPECT_TRUE(std::equal(first, first + 512, plain.begin()));
    for (int p = 0; p < 32; ++p) EXPECT_EQ(plain[512 + p], p);
    EXPECT_EQ(plain[544], 0);
}

// Length 100, alen 32, deleted, 12 May 1997 10:30, two descriptors.
TEST(CcRecordHeader, FieldsFromAHandLaidHeader) {
    const auto stored = FromHex("000000000000" "FF00FF000002" "000C000A" "00000061"
                                "00050020" "00006400" "0000001E");
    ASSERT_EQ(stored.size(), 32u);
    const CcRecordHeader h = ParseCcRecordHeader(stored.data());
    EXPECT_EQ(h.length, 100);
    EXPECT_EQ(h.alen, 32);
    EXPECT_TRUE(h.deleted);
    EXPECT_EQ(h.day, 12);
    EXPECT_EQ(h.month, 5);
    EXPECT_EQ(h.year, 97);
    EXPECT_EQ(h.hour, 10);
    EXPECT_EQ(h.minute, 30);
    EXPECT_EQ(h.descriptors, 2);
    EXPECT_TRUE(h.reservedZero);
}

}  // namespace
