// Our JPEG files of Notes bitmaps opened by Pillow: the header's size, the
// colour table's colours where the pixels put them (top row first), 1-bit
// pixels black on white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "notes_bitmap.h"
#include "notes_bitmap_fixture.h"
#include "run_program.h"

namespace {

using namespace notes;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One colour read back from the script's output, each channel an integer as the script prints it.
struct Rgb {
    int r, g, b;
};

class BitmapPeer : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, and a missing python3 fails the test instead of
    // skipping it.
    void SetUp() override {
        if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
        std::string pattern = (fs::temp_directory_path() / "notes-jpeg-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the pattern's own buffer is passed and
        // afterwards holds the created directory's name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        // SetUp can stop before dir_ is set, and the empty check keeps remove_all away from an
        // empty path.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Saves the records' bitmap and reads the colours at the points back.
    std::vector<Rgb> SaveAndRead(const std::vector<std::string>& records, const std::string& points, int* width,
                                 int* height) {
        const std::string path = dir_ + "image.jpg";
        auto state = std::make_unique<BitmapState>();
        // The first byte of each record is passed as its type.
        for (const std::string& r : records)
            EXPECT_EQ(FeedBitmapRecord(state, static_cast<std::uint8_t>(r[0]), r.data(), static_cast<DWORD>(r.size()),
                                       path.c_str(), 12),
                      0);
        // A type-0 record with no data ends the bitmap, and only at that point is the JPEG file at
        // path written.
        EXPECT_EQ(FeedBitmapRecord(state, 0, nullptr, 0, path.c_str(), 12), 0);
        const std::string script = std::string(VELMORA_SOURCE_DIR) + "/modules/notes/tests/notes_bitmap_peer.py";
        std::vector<std::string> args = {script, path};
        std::istringstream split(points);
        // Each whitespace-separated "x,y" point becomes a separate argument to the script.
        for (std::string p; split >> p;) args.push_back(p);
        ProgramRun run = RunProgram("/usr/bin/python3", args, dir_ + "out");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::istringstream lines(run.output);
        // The output begins with the image's width and height, followed by one r g b triple per
        // point in the order the points were given.
        lines >> *width >> *height;
        std::vector<Rgb> colours;
        // Reading stops at the end of the output or at the first non-number, so callers check the
        // count before indexing.
        for (Rgb c; lines >> c.r >> c.g >> c.b;) colours.push_back(c);
        return colours;
    }

    std::string dir_;
};

void ExpectNear(const Rgb& got, const Rgb& want, const char* what) {
    // JPEG is lossy, so each channel may differ from the table colour by up to 40.
    constexpr int kJpegTolerance = 40;
    EXPECT_NEAR(got.r, want.r, kJpegTolerance) << what;
    EXPECT_NEAR(got.g, want.g, kJpegTolerance) << what;
    EXPECT_NEAR(got.b, want.b, kJpegTolerance) << what;
}

TEST_F(BitmapPeer, EightBitPixelsTakeTheColourTable) {
    Bytes values(24 * 16, 0);  // top half entry 0, bottom half entry 1, right third entry 2
    for (size_t y = 0; y < 16; ++y)
        for (size_t x = 0; x < 24; ++x) values[y * 24 + x] = x >= 16 ? 2 : y >= 8 ? 1 : 0;
    int width = 0, height = 0;
    // The nine table bytes are the three entries in order: red, blue, then green (0, 160, 0).
    const auto colours = SaveAndRead({BitmapHeader(24, 16, 8, 8, 3),
                                      BitmapTable(SIG_CD_COLORTABLE, {255, 0, 0, 0, 0, 255, 0, 160, 0}),
                                      BitmapSegment(EncodeBitmapCodes(values))},
                                     "4,3 4,12 20,3 20,12", &width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    ASSERT_EQ(colours.size(), 4u);
    ExpectNear(colours[0], {255, 0, 0}, "top left red");
    ExpectNear(colours[1], {0, 0, 255}, "bottom left blue");
    ExpectNear(colours[2], {0, 160, 0}, "top right green");
    ExpectNear(colours[3], {0, 160, 0}, "bottom right green");
}

TEST_F(BitmapPeer, OneBitPixelsAreBlackOnWhite) {
    Bytes rows;
    // Each row is two bytes holding eight 1-bit pixels each, and 0xFF sets all of the left eight.
    for (int y = 0; y < 16; ++y) rows.insert(rows.end(), {0xFF, 0x00});  // left 8 pixels set
    int width = 0, height = 0;
    const auto colours =
        SaveAndRead({BitmapHeader(16, 16, 1, 1, 0), BitmapSegment(EncodeBitmapCodes(rows))}, "2,8 13,8", &width, &height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    ASSERT_EQ(colours.size(), 2u);
    ExpectNear(colours[0], {0, 0, 0}, "set bit black");
    ExpectNear(colours[1], {255, 255, 255}, "clear bit white");
}

}  // namespace
