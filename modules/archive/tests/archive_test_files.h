// Files for the archive modules' tests: a fresh directory per test and whole
// files read back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// An empty directory below the test temp directory, named after the process
// and the running test.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) /
        (prefix + "-" + std::to_string(getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Directory Name below Root, created; as a directory text, ending in '/'.
inline std::string TestSubDir(const std::filesystem::path& Root, const std::string& Name) {
    std::filesystem::create_directories(Root / Name);
    return (Root / Name).string() + "/";
}

// A fresh directory for the running test that is removed afterwards unless
// the test failed, so a failure leaves its files to look at.
class TestDir {
public:
    explicit TestDir(const std::string& prefix) : path_(FreshTestDir(prefix)) {}
    ~TestDir() {
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(path_);
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The directory as a directory text, ending in '/'.
    std::string Text() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
