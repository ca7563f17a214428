// uconv's LMBCS-1 against our text conversion, both ways, on texts of many
// scripts and on a part file longer than every buffer.
#include "notes_text.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The expected bytes for each text always come from uconv, so no LMBCS form is written out in this
// file; a text with a newline or a limit is not tried here.
const std::string kTexts[] = {
    "plain ASCII, digits 0123456789",
    "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, \xC3\xA7\xC3\xA0 et l\xC3\xA0",
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCE\xB1\xCE\xB2\xCE\xB3",
    "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE4\xB8\xAD\xE6\x96\x87 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
    "\xE2\x82\xAC 5, \xE2\x84\xA2, \xE2\x80\x94, \xE2\x86\x92, \xE2\x99\xA5",
};

class UconvPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // FAIL in SetUp ends the test before dir_ is set, so TearDown's empty check keeps it from
        // removing anything.
        if (!fs::exists("/usr/bin/uconv")) FAIL() << "uconv (icu-devtools) is not installed";
        std::string pattern = (fs::temp_directory_path() / "notes-uconv-XXXXXX").string();
        // mkdtemp rewrites the trailing six X's inside pattern's own buffer, so pattern names the
        // created directory afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        SetTextDirection(TextDirection::None);
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string Uconv(const std::string& from, const std::string& to, const std::string& bytes) {
        // The temporary ofstream is flushed and closed at the end of this statement, before uconv
        // is started on the file.
        std::ofstream(dir_ + "in", std::ios::binary) << bytes;
        // The result is read back from the path handed to RunProgram. A non-zero exit is recorded
        // with run.output, but the comparison still runs.
        const ProgramRun run = RunProgram("/usr/bin/uconv", {"-f", from, "-t", to, dir_ + "in"}, dir_ + "out");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return Read(dir_ + "out");
    }
    std::string Ours(const std::string& text) {
        // ConvertText works in place, so the buffer allows three bytes per input byte plus a
        // zeroed terminator. A 10-byte text gives a 31-byte buffer and a limit of 30.
        std::vector<char> buffer(text.size() * 3 + 1, '\0');
        std::memcpy(buffer.data(), text.data(), text.size());
        ConvertText(buffer.data(), buffer.size() - 1);
        // Taken up to the first NUL; the zero fill guarantees one after the converted bytes.
        return buffer.data();
    }
    std::string dir_;
};

TEST_F(UconvPeer, TextsConvertAsUconvConverts) {
    for (const std::string& text : kTexts) {
        const std::string lmbcs = Uconv("utf-8", "LMBCS-1", text);
        // The direction is global state read by ConvertText: Write turns UTF-8 into LMBCS and Read
        // turns it back. TearDown returns it to None.
        SetTextDirection(TextDirection::Write);
        EXPECT_EQ(Ours(text), lmbcs) << text;
        SetTextDirection(TextDirection::Read);
        EXPECT_EQ(Ours(lmbcs), text) << text;
    }
}

TEST_F(UconvPeer, ALongPartFileConvertsAsUconvConverts) {
    std::string text;
    // The texts cycle in order, and every third one (i = 0, 3, 6, ...) ends with a line feed
    // instead of a space. Building stops at the first size of 50000 bytes or more.
    for (int i = 0; text.size() < 50000; ++i) text += kTexts[i % std::size(kTexts)] + (i % 3 ? " " : "\n");
    const std::string part = dir_ + "PRT00100.TMP";
    std::ofstream(part, std::ios::binary) << text;
    SetTextDirection(TextDirection::Write);
    // The part file is rewritten in place, and 1 means success; the empty third argument names no
    // character set.
    ASSERT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), ""), 1);
    const std::string lmbcs = Read(part);
    EXPECT_EQ(lmbcs, Uconv("utf-8", "LMBCS-1", text));
    SetTextDirection(TextDirection::Read);
    ASSERT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), ""), 1);
    // The reverse run is checked against uconv's reading of the converted file, not against the
    // starting text.
    EXPECT_EQ(Read(part), Uconv("LMBCS-1", "utf-8", lmbcs));
}

}  // namespace
