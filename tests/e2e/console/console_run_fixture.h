// Runs velmain /CMDL from a program directory of its own, with the real job
// process and the test system's module, against a configuration the test
// writes: mail from folders of .eml files into HTML archives.
#pragma once

#include "../run_program.h"
#include "batch_configuration.h"
#include "tmpdir_restore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;
inline const std::string kProgramDir = std::string(VELMORA_PROGRAM_DIR) + "/";

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConsoleRunTest : public testing::Test {
protected:
    void SetUp() override {
        velmora::testing::OriginalTmpdir();  // read before the case changes it
        root_ = fs::temp_directory_path() / ("velmain-run-" + std::to_string(getpid()));
        program_ = root_ / "bin";
        fs::create_directories(program_);
        fs::create_directories(root_ / "config");
        for (const char* file :
             {"velmain", "libvelcore.so", "vlod.dat", "vlproc", "veldummy.so", "velhtml.so"})
            fs::copy_file(kProgramDir + file, program_ / file);
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", root_.c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        fs::remove_all(root_);
        velmora::testing::RestoreTmpdir();
    }

    // The shared batch configuration, in this test's directory.
    std::string WriteConfiguration(int users) {
        return console_e2e::WriteBatchConfiguration(root_, users, kProgramDir);
    }
    // Each run gets a monitor of its own (/INST), since window names are
    // shared by every process of the machine and tests run side by side.
    ProgramRun Velmain(std::vector<std::string> args) {
        args.insert(args.end(), {"/INST", std::to_string(getpid())});
        return RunProgram((program_ / "velmain").string(), args, (root_ / "out.txt").string());
    }

    fs::path root_, program_;
};
