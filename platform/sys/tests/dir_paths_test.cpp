#include "dir_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
