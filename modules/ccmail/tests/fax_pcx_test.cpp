// Fax lines laid out by hand from the T.4 code tables, and PCX lines from the
// run-length rule.
#include "archive_test_files.h"
#include "fax_pcx.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// WritePcxLine writes into a temporary file; ftell gives the byte count, and the file is rewound
// and read back.
std::vector<unsigned char> EncodeLine(const std::vector<unsigned char>& line) {
    std::FILE* f = std::tmpfile();
    WritePcxLine(f, line.data(), static_cast<int>(line.size()));
    std::vector<unsigned char> out(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
    std::fclose(f);
    return out;
}

// 216 bytes of 0xFF encode as three runs of 63 (count byte C0|63 = FF, then FF) plus a run of 27
// (DB FF). Bytes of C0 or above need a C1 count even when single, and an empty line writes
// nothing.
TEST(PcxLine, RunsAndSingleBytes) {
    const struct {
        std::vector<unsigned char> line;
        std::string encoded;
    } cases[] = {
        {std::vector<unsigned char>(216, 0xFF), "FFFFFFFFFFFFDBFF"},
        {std::vector<unsigned char>(216, 0x00), "FF00FF00FF00DB00"},
        {{0x12, 0x34, 0x34}, "12C234"},
        {{0xC0, 0xFE, 0x3F}, "C1C0C1FE3F"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeLine(c.line), FromHex(c.encoded)) << c.encoded;
}

class FaxToPcxTest : public ::testing::Test {
protected:

    // Builds a header of kFaxHeaderSize bytes with byte 0 set to 10 and byte 2 set to the given
    // value. Byte 15 is set to 0x77 so the test can check it is copied into the PCX header. The
    // hex lines follow the header.
    void WritePart(unsigned char headerByte2, const std::string& linesHex) {
        std::vector<unsigned char> bytes(kFaxHeaderSize, 0);
        bytes[0] = 10;
        bytes[2] = headerByte2;
        bytes[15] = 0x77;
        const auto lines = FromHex(linesHex);
        bytes.insert(bytes.end(), lines.begin(), lines.end());
        std::ofstream(part_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }

    TestDir dir_{"fax"};
    std::string work_ = dir_.Text();
    fs::path part_ = dir_.Path() / "PRT00100.TMP";
};

// Line 1: white 1728 (make-up 010011011, terminating 00110101), padded to a
// byte. Line 2: white 0, black 1728 (make-up 0000001100101, terminating
// 0000110111). Then a byte that starts a third line and ends the input.
TEST_F(FaxToPcxTest, EachLineIsWrittenTwiceAndAPartialLineIsDropped) {
    // The PCX image replaces the part file in place, and the returned size must match that file.
    WritePart(3, "4D9A80" "3503286E" "4D");
    const int size = FaxToPcx(part_.string().c_str(), work_.c_str());
    const auto pcx = ReadAll(part_);
    ASSERT_EQ(size, static_cast<int>(pcx.size()));
    const auto white = FromHex("FFFFFFFFFFFFDBFF"), black = FromHex("FF00FF00FF00DB00");
    std::vector<unsigned char> lines;
    for (const auto* l : {&white, &white, &black, &black}) lines.insert(lines.end(), l->begin(), l->end());
    ASSERT_EQ(pcx.size(), kFaxHeaderSize + lines.size());
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), pcx.begin() + kFaxHeaderSize));
    // Per the PCX header layout: xmax 1727 gives 1728 pixels, ymax 3 gives four lines (two fax
    // lines each written twice), there is 1 plane, and 216 = 1728 / 8 bytes per line.
    const std::vector<std::pair<int, int>> fields = {
        {0, 10}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 1727 & 0xFF}, {9, 1727 >> 8},
        {10, 3}, {11, 0}, {12, 640 & 0xFF},
        {13, 640 >> 8}, {14, 200}, {15, 0x77}, {64, 0}, {65, 1}, {66, 216}};
    for (const auto& [offset, value] : fields) EXPECT_EQ(pcx[offset], value) << offset;
    // The conversion leaves no output.pcx behind in the directory.
    EXPECT_FALSE(fs::exists(dir_.Path() / "output.pcx"));
}

// Runs that add up to 1792 pixels: the line is cut at 1728 pixels, so each PCX line keeps its 216 bytes.
TEST_F(FaxToPcxTest, ALineThatOverrunsIsCutAt1728Pixels) {
    // White 1700: make-up 1664 (011000), terminating 36 (00010101). Black 92:
    // make-up 64 (0000001111), terminating 28 (000011001100).
    WritePart(3, "60540F0CC0");
    // Only a positive size is required here; the exact bytes are checked below.
    ASSERT_GT(FaxToPcx(part_.string().c_str(), work_.c_str()), 0);
    const auto pcx = ReadAll(part_);
    // 212 bytes of white, a byte of 4 white and 4 black pixels, 3 black bytes.
    const auto line = FromHex("FFFFFFFFFFFFD7FFC1F0C300");
    // Each fax line appears twice in the PCX, so the expected run is the line repeated.
    std::vector<unsigned char> lines(line);
    lines.insert(lines.end(), line.begin(), line.end());
    ASSERT_EQ(pcx.size(), kFaxHeaderSize + lines.size());
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), pcx.begin() + kFaxHeaderSize));
}

// A header byte 2 of 2 marks the part as not a fax image, and the file must stay unchanged. A
// missing path gives FAX_CANNOT_OPEN.
TEST_F(FaxToPcxTest, APartThatIsNotAFaxImageIsLeftAsItIs) {
    WritePart(2, "4D9A80");
    const auto before = ReadAll(part_);
    EXPECT_EQ(FaxToPcx(part_.string().c_str(), work_.c_str()), FAX_NOT_AN_IMAGE);
    EXPECT_EQ(ReadAll(part_), before);
    EXPECT_EQ(FaxToPcx((dir_.Path() / "missing").string().c_str(), work_.c_str()), FAX_CANNOT_OPEN);
}

// When no work file can be created, FaxToPcx fails before touching the part.
TEST_F(FaxToPcxTest, AMissingWorkDirectoryLeavesTheImageUnchanged) {
    WritePart(3, "4D9A80");
    const auto before = ReadAll(part_);
    EXPECT_EQ(FaxToPcx(part_.string().c_str(), "/nonexistent/dir/"), FAX_NO_WORK_FILE);
    EXPECT_EQ(ReadAll(part_), before);
}

}  // namespace
