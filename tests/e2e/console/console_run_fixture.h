// Runs velmain /CMDL from a program directory of its own, with the stand-in
// job program as vlproc, against a batch configuration the test writes.
#pragma once

#include "../run_program.h"

#include "configuration.h"
#include "configuration_file.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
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
        root_ = fs::temp_directory_path() / ("velmain-run-" + std::to_string(getpid()));
        program_ = root_ / "bin";
        fs::create_directories(program_);
        fs::create_directories(root_ / "config");
        for (const char* file : {"velmain", "libvelcore.so", "vlod.dat"})
            fs::copy_file(kProgramDir + file, program_ / file);
        fs::copy_file(kProgramDir + "fake_vlproc", program_ / "vlproc");
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", root_.c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A configuration whose mail page reads `database` (with $VAR1 a batch
    // migration), with `users` batch rows.
    std::string WriteConfiguration(int users, const std::string& database = "/data/$VAR1") {
        Configuration configuration;
        configuration.enable[0] = true;
        configuration.pages[0].code = "DUMMY";
        configuration.pages[0].database = database;
        configuration.pages[1].code = "HTML";
        configuration.pages[1].database = "/archive";
        for (int i = 1; i <= users; ++i) {
            BatchRow row;
            row.vars[0] = "user" + std::to_string(i);
            configuration.batch.push_back(row);
        }
        const std::string path = (root_ / "batch.vld").string();
        std::ofstream out(path, std::ios::binary);
        WriteConfigurationText(out, configuration, OptionTable{}, "");
        return path;
    }
    // Each run gets a monitor of its own (/INST), since window names are
    // shared by every process of the machine and tests run side by side.
    ProgramRun Velmain(std::vector<std::string> args) {
        args.insert(args.end(), {"/INST", std::to_string(getpid())});
        return RunProgram((program_ / "velmain").string(), args, (root_ / "out.txt").string());
    }

    fs::path root_, program_;
};
