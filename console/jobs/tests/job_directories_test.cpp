#include "job_directories.h"

#include "job_leftovers.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The job user a killed run leaves its traces for.
constexpr uid_t kJobUser = 65534;

// The list of `type` on `path` in short numeric form; "" without one.
std::string AclText(const std::string& path, acl_type_t type = ACL_TYPE_ACCESS) {
    acl_t acl = acl_get_file(path.c_str(), type);
    if (!acl) return "?";
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    std::string result = text ? text : "?";
    acl_free(text);
    acl_free(acl);
    return result;
}

void SetAcl(const std::string& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
    acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr) << text;
    EXPECT_EQ(acl_set_file(path.c_str(), type, acl), 0) << text << ": " << std::strerror(errno);
    acl_free(acl);
}

uid_t OwnerOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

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

TEST_F(JobDirectoriesTest, PreparedPrivateWithoutCopiesThenEmptiedButLastuser) {
    // What a killed console left in its job directory: a configuration copy,
    // an ID file.
    fs::create_directories(JobDirectory(temp_, 7));
    ASSERT_TRUE(sys::MarkJobDirectory(JobDirectory(temp_, 7)));
    for (const std::string& d : {temp_, JobDirectory(temp_, 7)})
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(JobDirectory(temp_, 7) + "cfg.vld") << "old copy";
    std::ofstream(JobDirectory(temp_, 7) + "temp.id") << "old ID file";
    int copies = 0;
    const std::string log = root_.string() + "/work/cfg/";
    ASSERT_EQ(PrepareJobDirectories(temp_, [&](const std::string& dir) {
        std::ofstream(dir + "cfg.vld") << "copy";
        return ++copies > 0;
    }, log, 3), "");
    // One trial copy, removed again: each job gets its own as it starts.
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(fs::is_directory(log));
    // Each holds only the mark by which its jobs know it as the console's.
    for (int n : JobDirectoryNumbers(3)) {
        const std::vector<fs::path> entries(fs::directory_iterator(JobDirectory(temp_, n)), {});
        EXPECT_EQ(entries, std::vector<fs::path>{JobDirectory(temp_, n) + sys::kJobDirectoryMark}) << n;
    }
    const std::string dir = JobDirectory(temp_, 40);
    EXPECT_EQ(dir, temp_ + "VLProc40/");
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ofstream(dir + "cfg.vld") << "copy";

    std::ofstream(dir + "job3.dat") << "x";
    std::ofstream(dir + "lastuser.txt") << "x";
    fs::create_directory(dir + "sub");
    fs::create_symlink(root_, dir + "link");
    CleanJobDirectories(temp_, 0, false);
    EXPECT_FALSE(fs::exists(dir + "cfg.vld"));
    EXPECT_FALSE(fs::exists(dir + "job3.dat"));
    EXPECT_FALSE(fs::is_symlink(dir + "link"));
    EXPECT_TRUE(fs::exists(dir + "lastuser.txt"));
    EXPECT_TRUE(sys::IsMarkedJobDirectory(dir));
    EXPECT_TRUE(fs::is_directory(dir + "sub"));
    EXPECT_TRUE(fs::exists(root_));
}

TEST_F(JobDirectoriesTest, OpenOrForeignDirectoriesAreRefused) {
    fs::create_directories(temp_ + "VLProc1");
    ASSERT_TRUE(sys::MarkJobDirectory(temp_ + "VLProc1"));
    chmod((temp_ + "VLProc1").c_str(), 0777);
    const std::string problem = PrepareJobDirectories(temp_, [](const std::string&) { return true; }, "", 0);
    EXPECT_EQ(problem, "Job directory not usable: " + temp_ + "VLProc1/ is open to other users");

    fs::remove_all(temp_);
    fs::create_directories(root_ / "elsewhere");
    fs::create_directories(temp_);
    fs::create_directory_symlink(root_ / "elsewhere", temp_ + "VLProc1");
    EXPECT_NE(PrepareJobDirectories(temp_, [](const std::string&) { return true; }, "", 0), "");
}

// A user's own directory named like a job directory, or one copied from a
// job directory (its mark names another path): the run is refused naming it
// before any directory is emptied, and cleaning passes it over.
TEST_F(JobDirectoriesTest, ADirectoryTheConsoleDidNotMakeIsRefusedAndKept) {
    const std::string theirs = JobDirectory(temp_, 2);
    const std::string ours = JobDirectory(temp_, 1);
    const std::string copied = JobDirectory(temp_, 3);
    for (const std::string& d : {temp_, ours}) fs::create_directories(d);
    fs::permissions(temp_, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(ours, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(sys::MarkJobDirectory(ours));
    std::ofstream(ours + "cfg.vld") << "left by a killed run";
    const auto prepare = [&] {
        return PrepareJobDirectories(temp_, [](const std::string&) { return true; }, "", 0);
    };
    const auto refusal = [](const std::string& directory) {
        return "Job directory not usable: " + directory +
               " was not made by this console (it holds no mark of the console naming it), so nothing in it is "
               "touched: move it away or choose another temporary directory (/D).";
    };

    fs::create_directories(theirs);
    for (const char* file : {"report.docx", "thesis.odt"}) std::ofstream(theirs + file) << "the user's";
    EXPECT_EQ(prepare(), refusal(theirs));
    EXPECT_TRUE(fs::exists(ours + "cfg.vld"));  // the refused run emptied nothing
    CleanJobDirectories(temp_, 0, false);
    for (const char* file : {"report.docx", "thesis.odt"}) EXPECT_TRUE(fs::exists(theirs + file)) << file;
    EXPECT_FALSE(sys::IsMarkedJobDirectory(theirs));
    fs::remove_all(theirs);

    fs::copy(ours, copied);
    std::ofstream(copied + "notes.txt") << "the user's";
    EXPECT_EQ(prepare(), refusal(copied));
    CleanJobDirectories(temp_, 0, false);
    EXPECT_TRUE(fs::exists(copied + "notes.txt"));
    fs::remove_all(copied);

    EXPECT_FALSE(fs::exists(ours + "cfg.vld"));
    EXPECT_EQ(prepare(), "");
}

// With /XMLDEBUG the result files stay for the user to save.
TEST_F(JobDirectoriesTest, ResultFilesStayWhenAsked) {
    ASSERT_EQ(PrepareJobDirectories(temp_, [](const std::string&) { return true; }, "", 0), "");
    const std::string dir = JobDirectory(temp_, 4);
    for (const char* file : {"job4.dat", "cfg.vld"}) std::ofstream(dir + file) << "x";
    CleanJobDirectories(temp_, 0, true);
    EXPECT_TRUE(fs::exists(dir + "job4.dat"));
    EXPECT_FALSE(fs::exists(dir + "cfg.vld"));
}

TEST_F(JobDirectoriesTest, InstanceAboveFortyHasItsOwnDirectory) {
    ASSERT_EQ(PrepareJobDirectories(temp_, [&](const std::string&) { return true; }, "", 77), "");
    EXPECT_TRUE(fs::is_directory(JobDirectory(temp_, 77)));
    std::ofstream(JobDirectory(temp_, 77) + "job0.dat") << "x";
    CleanJobDirectories(temp_, 77, false);
    EXPECT_FALSE(fs::exists(JobDirectory(temp_, 77) + "job0.dat"));
}

// What a console killed during a run with a job user leaves on its private
// directories, and whether the next start may clean it up and go on.
TEST_F(JobDirectoriesTest, LeftoverJobUserEntriesAreDroppedOnlyWhenNothingElseOpens) {
    const struct {
        const char* acl;
        bool usable;
    } cases[] = {
        {"u::rwx,u:65534:--x,g::---,m::--x,o::---", true},
        {"u::rwx,u:65534:--x,u:65533:--x,g::---,m::--x,o::---", true},  // two cut-short runs
        {"u::rwx,u:65534:rwx,g::---,m::rwx,o::---", false},             // more than we give
        {"u::rwx,u:65534:--x,g:65534:--x,g::---,m::--x,o::---", false},  // a named group
        {"u::rwx,u:65534:--x,g::r-x,m::r-x,o::---", false},             // the group itself
        {"u::rwx,u:65534:--x,g::---,m::--x,o::--x", false},             // everybody
        {"u::rwx,g::r-x,o::---", false},                                 // plain group bits
    };
    for (const auto& leftover : cases) {
        SCOPED_TRACE(leftover.acl);
        fs::create_directories(temp_);
        SetAcl(temp_, leftover.acl);
        const std::string before = AclText(temp_);
        std::string why;
        EXPECT_EQ(EnsurePrivateDirectory(temp_, &why), leftover.usable) << why;
        if (leftover.usable) {
            EXPECT_EQ(AclText(temp_).find("65534"), std::string::npos);
            EXPECT_EQ(fs::status(temp_).permissions() & fs::perms::all, fs::perms::owner_all);
        } else {
            EXPECT_EQ(why, temp_ + " is open to other users");
            EXPECT_EQ(AclText(temp_), before);
        }
        fs::remove_all(temp_);
    }
}

// Job directories a killed run left with the job user come back to us inside
// our own private temporary directory, and nowhere else.
TEST_F(JobDirectoriesTest, JobDirectoriesLeftWithTheJobUserAreTakenBackOnlyWhereOurs) {
    if (geteuid() != 0) GTEST_SKIP() << "handing job directories to another user needs root";
    const std::string job = JobDirectory(temp_, 1);
    // Our private temporary directory with job directory 1 left as the job
    // user had it.
    const auto leaveWithJobUser = [&](mode_t mode) {
        fs::create_directories(job);
        ASSERT_EQ(chmod(temp_.c_str(), 0700), 0);
        ASSERT_TRUE(sys::MarkJobDirectory(job));
        std::ofstream(job + "job0.dat") << "x";
        ASSERT_EQ(lchown((job + "job0.dat").c_str(), kJobUser, kJobUser), 0);
        ASSERT_EQ(lchown(job.c_str(), kJobUser, kJobUser), 0);
        ASSERT_EQ(chmod(job.c_str(), mode), 0);
    };
    const auto prepare = [&] {
        return PrepareJobDirectories(temp_, [](const std::string& dir) {
            return static_cast<bool>(std::ofstream(dir + "cfg.vld") << "copy");
        }, "", 0);
    };
    const struct {
        const char* name;
        mode_t mode;
        const char* tempAcl;      // left on the temporary directory
        const char* inheritable;  // set by the job user on its directory
    } cases[] = {
        {"as handed over", 0700, nullptr, nullptr},
        {"with the temporary directory's entry", 0700, "u::rwx,u:65534:--x,g::---,m::--x,o::---", nullptr},
        {"opened by the job user", 0777, nullptr, nullptr},
        {"passing on to others", 0700, nullptr, "u::rwx,u:65533:rwx,g::---,m::rwx,o::---"},
    };
    for (const auto& leftover : cases) {
        SCOPED_TRACE(leftover.name);
        leaveWithJobUser(leftover.mode);
        if (leftover.tempAcl) SetAcl(temp_, leftover.tempAcl);
        if (leftover.inheritable) SetAcl(job, leftover.inheritable, ACL_TYPE_DEFAULT);
        EXPECT_EQ(prepare(), "");
        EXPECT_EQ(OwnerOf(job), geteuid());
        EXPECT_FALSE(fs::exists(job + "job0.dat"));  // what the cut-short run left goes
        EXPECT_EQ(fs::status(job).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(AclText(job, ACL_TYPE_DEFAULT), "");
        fs::remove_all(root_);
    }

    // Not ours to take back: a temporary directory open to others or
    // belonging to another user, or a link to a job user's directory.
    const auto refusedUntouched = [&](const std::string& why, const std::string& owned) {
        EXPECT_EQ(prepare(), "Job directory not usable: " + why);
        EXPECT_EQ(OwnerOf(owned), kJobUser);
        fs::remove_all(root_);
    };
    leaveWithJobUser(0700);
    ASSERT_EQ(chmod(temp_.c_str(), 0755), 0);
    refusedUntouched(job + " belongs to another user", job);

    leaveWithJobUser(0700);
    ASSERT_EQ(chown(temp_.c_str(), kJobUser, kJobUser), 0);
    refusedUntouched(job + " belongs to another user", job);

    fs::create_directories(temp_);
    fs::create_directories(root_ / "theirs");
    ASSERT_EQ(lchown((root_ / "theirs").c_str(), kJobUser, kJobUser), 0);
    fs::create_directory_symlink(root_ / "theirs", temp_ + "VLProc1");
    refusedUntouched(job + " is not a directory", (root_ / "theirs").string());
}

TEST(RunLogDirectory, CutAtTheExtension) {
    EXPECT_EQ(RunLogDirectory("/w/", "cfg.vld"), "/w/cfg/");
    EXPECT_EQ(RunLogDirectory("/w/", "CFG.VLD"), "/w/CFG/");
    EXPECT_EQ(RunLogDirectory("/w/", "a.vld.vld"), "/w/a/");
}

}  // namespace
