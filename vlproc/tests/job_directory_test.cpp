// Which configuration is the console's copy, and the job's own directory for
// one that is not.
#include "job_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(JobDirectory, OnlyTheCopyInAConsoleJobDirectoryIsTheConsoles) {
    const struct {
        const char* path;
        const char* name;
        bool consoleCopy;
    } cases[] = {
        {"/tmp/x/VLProc3/day.vld", "day.vld", true},
        {"/tmp/x/VLProc0/day.vld", "day.vld", true},
        {"/tmp/x/VLProc12345/day.vld", "day.vld", true},
        {"/home/ann/configs/day.vld", "day.vld", false},
        {"/tmp/x/VLProc/day.vld", "day.vld", false},
        {"/tmp/x/VLProc3x/day.vld", "day.vld", false},
        {"/tmp/x/MyVLProc3/day.vld", "day.vld", false},
        {"/tmp/x/VLProc3/other.vld", "day.vld", false},
        {"/tmp/x/VLProc3/day.vld", "", false},
        {"day.vld", "day.vld", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsConsoleJobCopy(c.path, c.name), c.consoleCopy) << c.path;
}

class JobDirectoryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("job-directory-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "configs");
        fs::create_directories(root_ / "VLProc2");
        const char* old = std::getenv("TMPDIR");
        oldTemp_ = old ? old : "";
        hadTemp_ = old != nullptr;
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (hadTemp_) setenv("TMPDIR", oldTemp_.c_str(), 1);
        else unsetenv("TMPDIR");
        if (!HasFailure()) fs::remove_all(root_);
    }
    fs::path root_;
    std::string oldTemp_;
    bool hadTemp_ = false;
};

// Run on a user's configuration, the job works in a directory of its own and
// removes nothing beside the configuration; in the console's job directory
// it works there and removes what is there.
TEST_F(JobDirectoryFiles, TheJobRemovesOnlyWhatItMade) {
    const fs::path user = root_ / "configs/day.vld";
    std::ofstream(user) << "configuration";
    std::ofstream(root_ / "configs/notes.txt") << "the user's";
    const JobDirectory byHand(user.string(), "day.vld");
    ASSERT_TRUE(byHand.Error().empty()) << byHand.Error();
    EXPECT_FALSE(byHand.ConsoleCopy());
    EXPECT_EQ(byHand.ResultDirectory(), (root_ / "configs").string() + "/");
    ASSERT_EQ(fs::path(byHand.WorkDirectory()).parent_path().parent_path(), root_ / "tmp");
    std::ofstream(byHand.WorkDirectory() + "part1") << "a part";
    byHand.RemoveConfigurationCopy(user.string());
    byHand.RemoveLeftovers();
    EXPECT_TRUE(fs::exists(user));
    EXPECT_TRUE(fs::exists(root_ / "configs/notes.txt"));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));

    const fs::path copy = root_ / "VLProc2/day.vld";
    std::ofstream(copy) << "configuration";
    std::ofstream(root_ / "VLProc2/temp.id") << "an ID file";
    std::ofstream(root_ / "VLProc2/job1.dat") << "results";
    const JobDirectory console(copy.string(), "day.vld");
    EXPECT_TRUE(console.ConsoleCopy());
    EXPECT_EQ(console.WorkDirectory(), (root_ / "VLProc2").string() + "/");
    EXPECT_EQ(console.ResultDirectory(), console.WorkDirectory());
    console.RemoveConfigurationCopy(copy.string());
    EXPECT_FALSE(fs::exists(copy));
    console.RemoveLeftovers();
    EXPECT_FALSE(fs::exists(root_ / "VLProc2/temp.id"));
    EXPECT_TRUE(fs::exists(root_ / "VLProc2/job1.dat")) << "the console's report reads it";
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

}  // namespace
