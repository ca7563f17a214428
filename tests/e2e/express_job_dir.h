// What the velexpress jobs share: where the programs and the shared test
// data are, file helpers, and a fresh directory per test whose registry and
// application data the store API stand-in finds its store through.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace express_e2e {

namespace fs = std::filesystem;

inline const std::string kProgramDir = VELMORA_PROGRAM_DIR;
inline const std::string kSource = VELMORA_SOURCE_DIR;
inline const std::string kData = kSource + "/tests/data/";
inline const std::string kOracle = kSource + "/tests/peers/mime_oracle.py";

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class JobDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) /
                ("velexpress-e2e-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", (root_ / "appdata").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMORA_CONFIG_DIR");
        unsetenv("VELMORA_APPDATA");
        unsetenv("VELMORA_OEAPI_FAULTS");
        if (!HasFailure()) fs::remove_all(root_);
    }

    fs::path root_;
};

}  // namespace express_e2e
