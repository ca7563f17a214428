#include "job_directories.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class JobDirectoriesTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmora-jobdirs-" + std::to_string(getpid()));
        temp_ = root_.string() + "/tmp/";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
    std::string temp_;
};

TEST_F(JobDirectoriesTest, PreparedPrivateWithCopiesThenEmptiedButLastuser) {
    int copies = 0;
    const std::string log = root_.string() + "/work/cfg/";
    ASSERT_EQ(PrepareJobDirectories(temp_, [&](const std::string& dir) {
        std::ofstream(dir + "cfg.vld") << "copy";
        return ++copies > 0;
    }, log, 3), "");
    EXPECT_EQ(copies, 40);
    EXPECT_TRUE(fs::is_directory(log));
    const std::string dir = JobDirectory(temp_, 40);
    EXPECT_EQ(dir, temp_ + "VLProc40/");
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

    std::ofstream(dir + "job3.dat") << "x";
    std::ofstream(dir + "lastuser.txt") << "x";
    fs::create_directory(dir + "sub");
    fs::create_symlink(root_, dir + "link");
    CleanJobDirectories(temp_, 0);
    EXPECT_FALSE(fs::exists(dir + "cfg.vld"));
    EXPECT_FALSE(fs::exists(dir + "job3.dat"));
    EXPECT_FALSE(fs::is_symlink(dir + "link"));
    EXPECT_TRUE(fs::exists(dir + "lastuser.txt"));
    EXPECT_TRUE(fs::is_directory(dir + "sub"));
    EXPECT_TRUE(fs::exists(root_));
}

TEST_F(JobDirectoriesTest, OpenOrForeignDirectoriesAreRefused) {
    fs::create_directories(temp_ + "VLProc1");
    chmod((temp_ + "VLProc1").c_str(), 0777);
    const std::string problem = PrepareJobDirectories(temp_, [](const std::string&) { return true; }, "", 0);
    EXPECT_EQ(problem, "Job directory not usable: " + temp_ + "VLProc1/ is open to other users");

    fs::remove_all(temp_);
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(temp_);
    fs::create_directory_symlink(root_ / "elsewhere", temp_ + "VLProc1");
    EXPECT_NE(PrepareJobDirectories(temp_, [](const std::string&) { return true; }, "", 0), "");
}

TEST_F(JobDirectoriesTest, InstanceAboveFortyHasItsOwnDirectory) {
    int copies = 0;
    ASSERT_EQ(PrepareJobDirectories(temp_, [&](const std::string&) { return ++copies > 0; }, "", 77), "");
    EXPECT_EQ(copies, 41);
    EXPECT_TRUE(fs::is_directory(JobDirectory(temp_, 77)));
    std::ofstream(JobDirectory(temp_, 77) + "job0.dat") << "x";
    CleanJobDirectories(temp_, 77);
    EXPECT_FALSE(fs::exists(JobDirectory(temp_, 77) + "job0.dat"));
}

TEST(RunLogDirectory, CutAtTheExtension) {
    EXPECT_EQ(RunLogDirectory("/w/", "cfg.vld"), "/w/cfg/");
    EXPECT_EQ(RunLogDirectory("/w/", "CFG.VLD"), "/w/CFG/");
    EXPECT_EQ(RunLogDirectory("/w/", "a.vld.vld"), "/w/a/");
}

}  // namespace
