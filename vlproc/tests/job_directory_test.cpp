// Which configuration is the console's copy, and the job's own directory for
// one that is not.
#include "job_directory.h"

#include "job_leftovers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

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

// The console's copy is known by its job directory's name and by the mark
// the console leaves there: a user's directory named like a job directory
// is still the user's.
TEST_F(JobDirectoryFiles, OnlyTheCopyInAMarkedConsoleJobDirectoryIsTheConsoles) {
    const struct {
        const char* directory;
        bool marked;
        const char* configuration;
        const char* name;
        bool consoleCopy;
    } cases[] = {
        {"VLProc3", true, "day.vld", "day.vld", true},
        {"VLProc0", true, "day.vld", "day.vld", true},
        {"VLProc12345", true, "day.vld", "day.vld", true},
        {"VLProc4", false, "day.vld", "day.vld", false},  // a user's directory of that name
        {"configs", true, "day.vld", "day.vld", false},
        {"VLProc", true, "day.vld", "day.vld", false},
        {"VLProc3x", true, "day.vld", "day.vld", false},
        {"MyVLProc3", true, "day.vld", "day.vld", false},
        {"VLProc3", true, "other.vld", "day.vld", false},
        {"VLProc3", true, "day.vld", "", false},
    };
    for (const auto& c : cases) {
        const fs::path directory = root_ / c.directory;
        fs::create_directories(directory);
        if (c.marked) {
            ASSERT_TRUE(sys::MarkJobDirectory(directory.string()));
        }
        EXPECT_EQ(IsConsoleJobCopy((directory / c.configuration).string(), c.name), c.consoleCopy)
            << c.directory << "/" << c.configuration;
        fs::remove_all(directory);
    }
    EXPECT_FALSE(IsConsoleJobCopy("day.vld", "day.vld"));
    // A link in the mark's place is no mark.
    fs::create_directories(root_ / "VLProc5");
    fs::create_symlink(root_ / "VLProc2", root_ / "VLProc5" / sys::kJobDirectoryMark);
    EXPECT_FALSE(IsConsoleJobCopy((root_ / "VLProc5/day.vld").string(), "day.vld"));
}

// A job directory copied by a user, a link to one, or a directory reached
// through a linked parent holds or shows a mark that names another path:
// the configuration there is the user's, and none of its files go.
TEST_F(JobDirectoryFiles, ACopiedOrLinkedJobDirectoryIsNotTheConsoles) {
    ASSERT_TRUE(sys::MarkJobDirectory((root_ / "VLProc2").string()));
    std::ofstream(root_ / "VLProc2/day.vld") << "configuration";
    EXPECT_TRUE(IsConsoleJobCopy((root_ / "VLProc2/day.vld").string(), "day.vld"));
    EXPECT_TRUE(IsConsoleJobCopy((root_ / "configs/../VLProc2/day.vld").string(), "day.vld"));

    fs::create_directories(root_ / "configs/users");
    fs::copy(root_ / "VLProc2", root_ / "configs/users/VLProc7", fs::copy_options::recursive);
    fs::create_directory_symlink(root_ / "VLProc2", root_ / "configs/VLProc8");
    fs::create_directory_symlink(root_, root_ / "configs/linked");
    std::ofstream(root_ / "configs/users/VLProc7/notes.txt") << "the user's";
    for (const fs::path& copy : {root_ / "configs/users/VLProc7/day.vld", root_ / "configs/VLProc8/day.vld",
                                 root_ / "configs/linked/VLProc2/day.vld"}) {
        SCOPED_TRACE(copy.string());
        const JobDirectory job(copy.string(), "day.vld");
        EXPECT_FALSE(job.ConsoleCopy());
        job.RemoveConfigurationCopy(copy.string());
        job.RemoveLeftovers();
        EXPECT_TRUE(fs::exists(copy));
    }
    EXPECT_TRUE(fs::exists(root_ / "configs/users/VLProc7/notes.txt"));
    EXPECT_TRUE(fs::exists(root_ / "VLProc2/day.vld"));
}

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

    ASSERT_TRUE(sys::MarkJobDirectory((root_ / "VLProc2").string()));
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
    EXPECT_TRUE(sys::IsMarkedJobDirectory((root_ / "VLProc2").string())) << "the next job's too";
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

}  // namespace
