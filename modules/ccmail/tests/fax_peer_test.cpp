// Fax pages coded by libtiff (through Pillow's "tiff_ccitt" writer) and our
// PCX output read back by Pillow, compared pixel by pixel.
#include "archive_test_files.h"
#include "fax_pcx.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string kPython = "/usr/bin/python3";
const std::string kFixture = std::string(VELMORA_SOURCE_DIR) + "/modules/ccmail/tests/fax_fixture.py";

// Pages shorter and longer than a standard page: the image is as tall as the
// lines written, however many the page has.
TEST(FaxPeer, PagesCodedByLibtiffComeBackWholePixelForPixel) {
    const TestDir testDir("fax-peer");
    const fs::path& dir = testDir.Path();
    const std::string log = (dir / "python.log").string();
    if (RunProgram(kPython, {"-c", "import PIL"}, log).exitCode != 0)
        FAIL() << "python3-pil is not installed (scripts/install-deps.sh installs it)";
    for (const int lines : {300, 2200}) {
        SCOPED_TRACE(lines);
        const std::string part = (dir / "PRT00101.TMP").string(), png = (dir / "page.png").string();
        const ProgramRun make = RunProgram(kPython, {kFixture, "make", part, png, std::to_string(lines)}, log);
        ASSERT_EQ(make.exitCode, 0) << make.output;

        const int size = FaxToPcx(part.c_str(), testDir.Text().c_str());
        ASSERT_GT(size, kFaxHeaderSize);
        EXPECT_EQ(static_cast<uintmax_t>(size), fs::file_size(part));

        const ProgramRun check = RunProgram(kPython, {kFixture, "check", part, png}, log);
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

}  // namespace
