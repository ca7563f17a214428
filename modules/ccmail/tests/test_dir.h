// A fresh directory for the running test, named after it. It is removed
// afterwards unless the test failed, so a failure leaves its files to look at.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

class TestDir {
public:
    explicit TestDir(const std::string& prefix)
        : path_(std::filesystem::path(::testing::TempDir()) /
                (prefix + "-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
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
