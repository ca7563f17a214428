// Notes bitmaps: the checks on each record, the four codes and where their
// pixels land, and bitmaps inside rendered rich text.
#include "notes_bitmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "notes/notes_cd_layout.h"
#include "notes_bitmap_fixture.h"
#include "rich_text_html_fixture.h"

namespace {

using namespace notes;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Feeds the records; answers the first nonzero result (0 when none).
int Feed(std::unique_ptr<BitmapState>& state, const Records& records, const char* path = "/nonexistent/x.jpg") {
    for (const std::string& r : records) {
        // The first byte of the record is its type, widened to a WORD.
        const WORD type = static_cast<WORD>(static_cast<std::uint8_t>(r[0]));
        // Feeding stops at the first refusal, because a refused record frees the state and later
        // records would have none to feed.
        if (int result = FeedBitmapRecord(state, type, r.data(), static_cast<DWORD>(r.size()), path, 6)) return result;
    }
    return 0;
}

TEST(NotesBitmap, RecordChecksGiveTheirErrors) {
    // Six bytes make two colour entries, which is right for a header announcing two colours and
    // wrong for one announcing three.
    const std::string colours2 = BitmapTable(SIG_CD_COLORTABLE, Bytes(6, 1));
    const std::string segment = BitmapSegment("\x01\x00");
    const struct {
        const char* name;
        Records records;
        int result;
    } cases[] = {
        {"header longer than its structure", {BitmapHeader(2, 2, 8, 8, 2) + "xx"}, kBitmapHeaderSize},
        {"depth 4/4", {BitmapHeader(2, 2, 4, 4, 2)}, kBitmapDepth},
        {"300 colours", {BitmapHeader(2, 2, 8, 8, 300)}, kBitmapColours},
        {"65 patterns", {BitmapHeader(2, 2, 8, 8, 2, 65)}, kBitmapPatterns},
        {"no pixels", {BitmapHeader(0, 2, 8, 8, 2)}, kBitmapTooLarge},
        {"a buffer past the bound", {BitmapHeader(65535, 65535, 8, 8, 2)}, kBitmapTooLarge},
        {"colour table of the wrong size", {BitmapHeader(2, 2, 8, 8, 3), colours2}, kBitmapColourTableSize},
        {"pattern table of the wrong size",
         {BitmapHeader(2, 2, 8, 8, 2, 1), BitmapTable(SIG_CD_PATTERNTABLE, Bytes(23))}, kBitmapPatternTableSize},
        {"table before the header", {colours2}, kBitmapTableFirst},
        {"header twice", {BitmapHeader(2, 2, 8, 8, 2), BitmapHeader(2, 2, 8, 8, 2)}, kBitmapTwice},
        {"colour table twice", {BitmapHeader(2, 2, 8, 8, 2), colours2, colours2}, kBitmapTwice},
        {"16-bit passes the header", {BitmapHeader(2, 2, 16, 5, 0), segment}, 0},
    };
    // Every case starts from a fresh state, so no header or table carries over between cases.
    for (const auto& c : cases) {
        auto state = std::make_unique<BitmapState>();
        EXPECT_EQ(Feed(state, c.records), c.result) << c.name;
        EXPECT_EQ(state == nullptr, c.result != 0) << c.name;  // a refusal frees the state
    }
}

// Records that each pass their own checks can still be refused when the type-0 record finishes the
// bitmap.
TEST(NotesBitmap, FinishRefusesIncompleteBitmaps) {
    const struct {
        const char* name;
        Records records;
        int result;
    } cases[] = {
        {"no header", {BitmapSegment("\x01\x00")}, kBitmapIncomplete},
        {"no segments", {BitmapHeader(2, 2, 8, 8, 0)}, kBitmapIncomplete},
        {"colours announced, no table", {BitmapHeader(2, 2, 8, 8, 2), BitmapSegment("\x01\x00")}, kBitmapIncomplete},
        {"patterns announced, no table", {BitmapHeader(2, 2, 1, 1, 0, 1), BitmapSegment("\x01\x00")},
         kBitmapIncomplete},
        {"16 bits per pixel", {BitmapHeader(2, 2, 16, 5, 0), BitmapSegment("\x01\x00")}, kBitmapDepth},
    };
    for (const auto& c : cases) {
        auto state = std::make_unique<BitmapState>();
        // Feeding must succeed for every case; the refusal comes only from the finishing call.
        ASSERT_EQ(Feed(state, c.records), 0) << c.name;
        EXPECT_EQ(FeedBitmapRecord(state, 0, nullptr, 0, "/nonexistent/x.jpg", 6), c.result) << c.name;
        // Every case here ends in a refusal, so finishing leaves no state behind.
        EXPECT_EQ(state, nullptr) << c.name;
    }
    std::unique_ptr<BitmapState> none;
    // Decoding with an empty pointer answers kBitmapNoState.
    EXPECT_EQ(DecodeNotesBitmap(none, 0, nullptr, 0, "x", 6), kBitmapNoState);
}

// Width 4, height 2, 8 bits, 8 colours, 2 patterns (entry 1: 10..17): the
// buffer rows bottom-up, stride 4.
Bytes Decode8(const std::string& codes, WORD colours = 8) {
    // The 48 bytes fit the header's two patterns. Bytes 24 to 31, where entry 1 begins, hold 0 to
    // 7, and every other byte is 0.
    Bytes patterns(48, 0);
    for (int i = 0; i < 8; ++i) patterns[24 + i] = static_cast<std::uint8_t>(i);
    auto state = std::make_unique<BitmapState>();
    // The colour table is all zeros, so only its size matters here: the colour count decides which
    // pixel values are accepted.
    EXPECT_EQ(Feed(state, {BitmapHeader(4, 2, 8, 8, colours, 2), BitmapTable(SIG_CD_COLORTABLE, Bytes(colours * 3u)),
                           BitmapTable(SIG_CD_PATTERNTABLE, patterns), BitmapSegment(codes)}),
              0);
    // A refused feed frees the state, which leaves an empty buffer for the comparison.
    return state ? DecodeBitmapPixels(*state) : Bytes();
}

// Three traces: 0xC3 0x07 is a short run of three 7s in the picture's top row, which sits at
// buffer offset 4. 0x80 0x05 0x03 is a long run of five 3s: four fill the top row and one fills
// the bottom row's first pixel. 0x40 0x01 0x01 lays pattern 1's values 0 to 7 over both rows, top
// row first.
TEST(NotesBitmap, CodesFillRowsFromTheBottomUp) {
    const struct {
        const char* name;
        std::string codes;
        Bytes pixels;  // buffer order: the bottom row (the picture's last) first
    } cases[] = {
        {"short run", std::string("\xC3\x07", 2), {0, 0, 0, 0, 7, 7, 7, 0}},
        {"literal", std::string("\x02\x05\x06", 3), {0, 0, 0, 0, 5, 6, 0, 0}},
        {"long run into the next row", std::string("\x80\x05\x03", 3), {3, 0, 0, 0, 3, 3, 3, 3}},
        {"pattern", std::string("\x40\x01\x01", 3), {4, 5, 6, 7, 0, 1, 2, 3}},
        {"pattern past the table", std::string("\x40\x01\x09\x01\x02", 5), {2, 0, 0, 0, 0, 0, 0, 0}},
        {"value past the colours", std::string("\x02\x08\x02", 3), {0, 0, 0, 0, 0, 2, 0, 0}},
        {"literal cut by the segment's end", std::string("\x05\x01\x02", 3), {0, 0, 0, 0, 1, 2, 0, 0}},
        {"run code without its value", std::string("\x01\x04\xC3", 3), {0, 0, 0, 0, 4, 0, 0, 0}},
        {"more pixels than the buffer stay in row 0", std::string("\xC9\x01\x01\x02", 4), {1, 2, 1, 1, 1, 1, 1, 1}},
    };
    // The edge cases trace as follows. A value of 8 against 8 colours writes 0. A literal or run
    // cut off by the end of the segment writes only the values present. After the unknown pattern
    // index 9, the next literal's 2 lands at buffer index 0, past all eight pixels. A ninth run
    // pixel wraps to index 0, and the literal's 2 goes to index 1.
    for (const auto& c : cases) EXPECT_EQ(Decode8(c.codes), c.pixels) << c.name;
}

TEST(NotesBitmap, OneBitRowsAreBytesOfEightPixels) {
    auto state = std::make_unique<BitmapState>();
    ASSERT_EQ(Feed(state, {BitmapHeader(10, 2, 1, 1, 0), BitmapSegment(EncodeBitmapCodes({0xF0, 0x80, 0x0F, 0x40}))}),
              0);
    // A 10-pixel row needs two bytes, and here it is padded to a stride of 4.
    EXPECT_EQ(BitmapStride(*state), 4u);
    // The first two encoded bytes are the top row, so they land at offset 4; the bottom row's two
    // bytes land at offset 0.
    EXPECT_EQ(DecodeBitmapPixels(*state), (Bytes{0x0F, 0x40, 0, 0, 0xF0, 0x80, 0, 0}));
}

TEST(NotesBitmap, RenderedBitmapsBecomeJpegFilesWhenTheyEnd) {
    std::string dir = (fs::temp_directory_path() / "notes-bitmap-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir += "/";
    const Records bitmap = {BitmapHeader(4, 2, 8, 8, 1), BitmapTable(SIG_CD_COLORTABLE, {255, 0, 0}),
                            BitmapSegment(EncodeBitmapCodes(Bytes(8, 0)))};
    Records records = bitmap;
    records.push_back(Text(""));  // an empty run leaves it pending
    records.push_back(MakeCdRecord(SIG_CD_PARAGRAPH, {}));
    records.push_back(BitmapHeader(4, 2, 8, 8, 300));  // refused: a tag, no file
    records.insert(records.end(), bitmap.begin(), bitmap.end());  // finished by the end of the item
    RichTextHtml state;
    // Render emits one img tag per bitmap, numbered in order from image_0, including the refused
    // one.
    const std::string html = Render(records, &state, dir);
    // Every tag carries height 2 and width 4 from its header, even the tag for the refused bitmap.
    const std::string tag = "@01C77B50.1E294610\" height=\"2\" width=\"4\" border=\"0\">\n";
    EXPECT_EQ(html, "<img src=\"cid:image_0.jpg" + tag + "<img src=\"cid:image_1.jpg" + tag +
                        "<img src=\"cid:image_2.jpg" + tag);
    EXPECT_GT(fs::file_size(dir + "image_0.jpg"), 0u);
    // The refused bitmap takes index 1 in its tag but writes no file, so the numbering still moves
    // past it.
    EXPECT_FALSE(fs::exists(dir + "image_1.jpg"));
    EXPECT_GT(fs::file_size(dir + "image_2.jpg"), 0u);
    EXPECT_EQ(state.imageKinds, (std::vector<int>{1, 1, 1}));
    // No bitmap state remains once rendering has reached the end of the records.
    EXPECT_EQ(state.bitmap, nullptr);
    fs::remove_all(dir);
}

}  // namespace
