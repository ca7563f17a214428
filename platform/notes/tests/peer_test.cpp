// Independent checks: uconv's LMBCS-1 bytes for our stored texts, Python's
// datetime for the Julian days and zone bits of our time values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "notes/notes_api.h"
#include "notes/notes_lmbcs.h"
#include "run_program.h"

namespace notes {
namespace {

namespace fs = std::filesystem;

// A fresh temporary directory per test, with no client started.
class Peer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "notes-peer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(Peer, StoredTextsAreTheBytesUconvGives) {
    // FAIL rather than a skip, so a missing uconv counts as a failure.
    if (!fs::exists("/usr/bin/uconv")) FAIL() << "uconv (icu-devtools) is not installed";
    const std::string texts[] = {"plain ASCII", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "\xE2\x82\xAC 5",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                 "\xCE\xB1\xCE\xB2\xCE\xB3", "tab\there"};
    for (const std::string& text : texts) {
        std::ofstream(dir_ + "in.txt", std::ios::binary) << text;
        // uconv converts the file from UTF-8 to LMBCS-1 and its output is captured. Utf8ToLmbcs
        // must produce exactly those bytes for each text, including the non-ASCII ones and the
        // tab.
        ProgramRun run = RunProgram("/usr/bin/uconv", {"-f", "utf-8", "-t", "LMBCS-1", dir_ + "in.txt"}, dir_ + "out");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string ours;
        ASSERT_TRUE(Utf8ToLmbcs(text, &ours));
        EXPECT_EQ(ours, run.output) << text;
    }
}

TEST_F(Peer, JulianDaysAndZoneBitsMatchPythonDatetime) {
    if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
    struct Row {
        int year, month, day, hour, minute, zone;
        bool dst;
    };
    // The zone values have both signs, and dst is both set and unset; the dates run from 1601 to
    // 9999.
    const Row rows[] = {
        {1970, 1, 1, 0, 0, 0, false},     {2000, 2, 29, 23, 59, 60, false}, {1999, 12, 31, 23, 0, -120, false},
        {2024, 3, 5, 12, 0, 330, false},  {2023, 7, 14, 1, 0, -300, true}, {1900, 3, 1, 6, 15, 345, false},
        {2038, 1, 19, 3, 14, -210, true}, {1601, 1, 1, 0, 0, 0, false},   {9999, 12, 31, 12, 0, 585, true},
    };
    std::ostringstream input;
    // One row per line with seven space-separated fields; the bool streams as 0 or 1.
    for (const Row& r : rows)
        input << r.year << ' ' << r.month << ' ' << r.day << ' ' << r.hour << ' ' << r.minute << ' ' << r.zone << ' '
              << r.dst << '\n';
    std::ofstream(dir_ + "rows.txt") << input.str();
    std::string script = std::string(VELMORA_SOURCE_DIR) + "/platform/notes/tests/time_peer.py";
    ProgramRun run = RunProgram("/usr/bin/python3", {script, dir_ + "rows.txt"}, dir_ + "out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The script answers two numbers per row, in row order, compared below with Innards[0] and
    // Innards[1].
    std::istringstream lines(run.output);
    for (const Row& r : rows) {
        unsigned long hundredths = 0, second = 0;
        ASSERT_TRUE(lines >> hundredths >> second);
        TIME p;
        p.year = r.year, p.month = r.month, p.day = r.day, p.hour = r.hour, p.minute = r.minute, p.zone = r.zone,
        p.dst = r.dst;
        // TimeFromParts fills GM from the parts; the zone and dst must affect the second number
        // the way the script computes them.
        ASSERT_EQ(TimeFromParts(&p), NOERROR);
        EXPECT_EQ(p.GM.Innards[0], hundredths) << r.year << "-" << r.month << "-" << r.day;
        EXPECT_EQ(p.GM.Innards[1], second) << r.year << "-" << r.month << "-" << r.day;
    }
}

}  // namespace
}  // namespace notes
