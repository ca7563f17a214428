#include "dir_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(DirPaths, TrailingSlashIsAddedOnce) {
    EXPECT_EQ(sys::WithTrailingSlash(""), "");
    EXPECT_EQ(sys::WithTrailingSlash("/"), "/");
    EXPECT_EQ(sys::WithTrailingSlash("/srv/work"), "/srv/work/");
    EXPECT_EQ(sys::WithTrailingSlash("/srv/work/"), "/srv/work/");
}

TEST(DirPaths, ProgramDirectoryHoldsThisProgram) {
    const std::string dir = sys::ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(access((dir + "platform_sys_test").c_str(), X_OK), 0) << dir;
}

// Run in a directory of its own holding mail/ann.pst and the folder out/.
TEST(DirPaths, ARelativeDatabaseHereIsMadeAbsoluteAndOtherTextsStay) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    const fs::path here = fs::temp_directory_path() / ("dir-paths-" + std::to_string(getpid()));
    fs::create_directories(here / "mail");
    fs::create_directories(here / "out");
    std::ofstream(here / "mail/ann.pst") << "x";
    fs::current_path(here);
    const std::string at = here.string() + "/";
    const struct {
        const char* given;
        std::string expected;
    } cases[] = {
        {"mail/ann.pst", at + "mail/ann.pst"},    // an existing file
        {"./out/new.pst", at + "out/new.pst"},    // a file to create in a directory here
        {"mail", at + "mail"},                    // an existing directory
        {"out/../mail/ann.pst", at + "mail/ann.pst"},
        {"Outlook", "Outlook"},                   // a profile name
        {"EXCH01!!ann", "EXCH01!!ann"},           // a server mailbox
        {"srv!!mail/ann.nsf", "srv!!mail/ann.nsf"},
        {"notes/ann.nsf", "notes/ann.nsf"},       // below the Notes data directory
        {"https://dav.example.com/cal|ann|pw", "https://dav.example.com/cal|ann|pw"},
        {"/srv/mail", "/srv/mail"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::AnchoredDatabasePath(c.given), c.expected) << c.given;
    fs::current_path(before);
    fs::remove_all(here);
}

}  // namespace
