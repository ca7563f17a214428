#include "text_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(TextUtil, QuotedPrintableDecodesInPlace) {
    const struct {
        const char* in;
        bool underscoreIsBlank;
        const char* out;
    } cases[] = {
        {"caf=C3=A9", false, "caf\xC3\xA9"},
        {"=3d=3D", false, "=="},
        {"a=4", false, "a=4"},      // cut short: stays
        {"a=ZZb", false, "a=ZZb"},  // not hex: stays
        {"=41", false, "A"},
        {"a_b=5F", false, "a_b_"},
        {"a_b=5F", true, "a b_"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        text.resize(velcore::DecodeQuotedPrintable(text.data(), text.size(), c.underscoreIsBlank));
        EXPECT_EQ(text, c.out) << c.in;
    }
    EXPECT_EQ(velcore::HexDigitValue('f'), 15);
    EXPECT_EQ(velcore::HexDigitValue('G'), -1);
}

TEST(TextUtil, FileNamesAreCutBetweenCharactersKeepingTheirExtension) {
    const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
    const struct {
        std::string name;
        size_t max;
        std::string cut;
    } cases[] = {
        {"short.txt", 9, "short.txt"},
        {smile + smile + smile + ".txt", 14, smile + smile + ".txt"},
        {smile + smile + smile + ".txt", 11, smile + ".txt"},
        {"Report 2024 . draft.txt", 17, "Report 2024.txt"},  // the base loses the blanks and dots of its cut end
        {smile + smile, 7, smile},                            // no extension: the name itself, cut
        {"notes.a long tail", 8, "notes.a"},                   // a blank after the dot: no extension
        {std::string(30, 'n') + "." + std::string(20, 'e'), 20, std::string(20, 'n')},  // too long to be one
    };
    for (const auto& c : cases) EXPECT_EQ(velcore::CutFileName(c.name, c.max), c.cut) << c.name << " " << c.max;
}

TEST(TextUtil, PercentEncodingRoundTrips) {
    const struct {
        const char* text;
        const char* keep;
        const char* encoded;
    } cases[] = {
        {"Az09-._~", "", "Az09-._~"},
        {"a b/c#d?e%f", "", "a%20b%2Fc%23d%3Fe%25f"},
        {"a b/c#d?e%f", "/", "a%20b/c%23d%3Fe%25f"},
        {"\"><\xC3\xBC\x01", "", "%22%3E%3C%C3%BC%01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velcore::PercentEncoded(c.text, c.keep), c.encoded) << c.text;
        EXPECT_EQ(velcore::PercentDecoded(c.encoded), c.text) << c.encoded;
    }
    EXPECT_EQ(velcore::PercentDecoded("%c3%bc"), "\xC3\xBC");  // lower-case hex too
    EXPECT_EQ(velcore::PercentDecoded("100%"), "100%");          // cut short: stays
    EXPECT_EQ(velcore::PercentDecoded("%4"), "%4");
    EXPECT_EQ(velcore::PercentDecoded("%zz%41"), "%zzA");        // not hex: stays
}

}  // namespace

namespace fs_test {

std::string Slurp(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void Put(const std::string& path, const char* bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(bytes, f);
    ASSERT_EQ(std::fclose(f), 0);
}

}  // namespace fs_test

// The new file takes the old one's place, across file systems too; when it
// cannot, the old file keeps its bytes and no file is left aside.
TEST(TextUtil, ReplaceFileNeverLosesTheOldBytes) {
    using fs_test::Put;
    using fs_test::Slurp;
    const std::string dir = ::testing::TempDir() + "replace_file_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    const std::string to = dir + "part", from = dir + "work";

    Put(to, "old");
    Put(from, "new");
    EXPECT_TRUE(velcore::ReplaceFile(from.c_str(), to.c_str()));
    EXPECT_EQ(Slurp(to), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_FALSE(std::filesystem::exists(to + ".old"));

    std::filesystem::remove(to);
    Put(from, "first");
    EXPECT_TRUE(velcore::ReplaceFile(from.c_str(), to.c_str()));
    EXPECT_EQ(Slurp(to), "first");

    EXPECT_FALSE(velcore::ReplaceFile((dir + "missing").c_str(), to.c_str()));
    EXPECT_EQ(Slurp(to), "first");
    EXPECT_FALSE(std::filesystem::exists(to + ".old"));

    struct stat here {}, shm {};
    if (stat(dir.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
        const std::string other = "/dev/shm/replace_file_" + std::to_string(getpid());
        Put(other, "elsewhere");
        EXPECT_TRUE(velcore::ReplaceFile(other.c_str(), to.c_str()));
        EXPECT_EQ(Slurp(to), "elsewhere");
        EXPECT_FALSE(std::filesystem::exists(to + ".old"));
        std::filesystem::remove(other);
    }
    std::filesystem::remove_all(dir);
}
