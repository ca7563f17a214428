/*
 * Tests ReplaceFile and ReplacingFile against a directory made for each test from the process id
 * and the test name, and removed afterwards. The tests check that the whole content is replaced
 * and the asked mode applied. They check that a directory standing at the target is kept, with a
 * "cannot replace" problem text, and that a write never committed leaves the old content. They
 * also check that a missing parent directory is reported. Counting the directory entries after
 * each step shows that no temporary file is left behind.
 */
#include "file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("velmora-replace-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir;
};

TEST_F(FileReplace, ReplacesTheWholeFileWithTheAskedMode) {
    const fs::path file = dir / "config.ini";
    ASSERT_EQ(ReplaceFile(file, "first, longer text"), "");
    // Replacing a file that already exists with 0600 must apply that mode; only the permission
    // bits are compared.
    ASSERT_EQ(ReplaceFile(file, "second", 0600), "");
    EXPECT_EQ(Contents(file), "second");
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Exactly one entry, so no temporary file remains beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileReplace, FailedRenameLeavesTheTargetAndNoTemporary) {
    // A directory in the file's place cannot be replaced, not even by root.
    const fs::path target = dir / "config.ini";
    fs::create_directories(target / "inside");
    EXPECT_NE(ReplaceFile(target, "new").find("cannot replace"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // The directory is the only entry, so the temporary file was removed after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileReplace, UncommittedWriteLeavesNothingBehind) {
    const fs::path file = dir / "config.ini";
    ASSERT_EQ(ReplaceFile(file, "old"), "");
    {
        // Opened and written to, but the scope ends without committing, as when writing stops half
        // way.
        ReplacingFile replacing;
        ASSERT_EQ(replacing.Open(file), "");
        replacing.stream() << "half of the new text";
    }  // as when writing stops half way
    EXPECT_EQ(Contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileReplace, MissingDirectoryIsReported) {
    // The parent directory "no" does not exist, so creating the temporary file itself fails.
    EXPECT_NE(ReplaceFile(dir / "no" / "file", "x").find("cannot create a temporary file for"),
              std::string::npos);
}

}  // namespace
