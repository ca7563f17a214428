// What the WorkMail tests share: a private work directory that velcore logs
// into, a fake clock for the transport, and the EWS answers of the public
// documentation samples.
#pragma once

#include "ews_clock.h"
#include "ews_session.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

class FakeClock : public EwsClock {
public:
    int64_t now = 1'700'000'000;
    std::vector<int> waits;
    int64_t Now() override { return now; }
    void Wait(int seconds) override {
        waits.push_back(seconds);
        now += seconds;
    }
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The EWS documentation samples (tests/data/ews-ms-docs), or an empty path
// when they are absent.
inline std::filesystem::path EwsSamplesDir() {
    const std::filesystem::path dir =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "ews-ms-docs";
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

// The answers (not the requests) among the samples, sorted by path.
inline std::vector<std::filesystem::path> EwsSampleAnswers() {
    std::vector<std::filesystem::path> answers;
    const std::filesystem::path dir = EwsSamplesDir();
    if (dir.empty()) return answers;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".xml" &&
            ReadWholeFile(entry.path().string()).find("ResponseClass") != std::string::npos)
            answers.push_back(entry.path());
    std::sort(answers.begin(), answers.end());
    return answers;
}

// A fresh work directory per test; velcore's logs go to its vlmaster.log.
class WorkDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("workmail-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_UpdateParams("");
        gWorkDir = Dir();
        SetClock(&clock_);
    }
    void TearDown() override {
        SetClock(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::string Dir() const { return dir_.string() + "/"; }
    std::string Log() const { return ReadWholeFile(Dir() + "vlmaster.log"); }

    FakeClock clock_;

private:
    std::filesystem::path dir_;
};
