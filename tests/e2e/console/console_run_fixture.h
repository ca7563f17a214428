// Runs velmain /CMDL from a program directory of its own, with the real job
// process and the test system's module, against a configuration the test
// writes: mail from folders of .eml files into HTML archives.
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
        for (const char* file :
             {"velmain", "libvelcore.so", "vlod.dat", "vlproc", "veldummy.so", "velhtml.so"})
            fs::copy_file(kProgramDir + file, program_ / file);
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", root_.c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A batch configuration of `users` rows. Row n's $VAR1 names its mail
    // folder "user <n> & co" (texts the reports must escape); row 2 has no
    // mail folder, so its logon is refused; row 3's $VAR2 makes the test
    // system fall silent. With no rows, a single migration of "single".
    std::string WriteConfiguration(int users) {
        Configuration configuration;
        configuration.enable[0] = true;
        configuration.pages[0].code = "DUMMY";
        configuration.pages[0].database = (root_ / "data").string() + "/$VAR1";
        configuration.pages[1].code = "HTML";
        configuration.pages[1].database = (root_ / "archive").string() + "/$VAR1";
        for (int i = 1; i <= users; ++i) {
            BatchRow row;
            row.vars[0] = "user <" + std::to_string(i) + "> & co";
            row.vars[1] = i == 3 ? "1" : "0";
            configuration.batch.push_back(row);
            if (i != 2) AddMailFolder(row.vars[0]);
        }
        if (users == 0) {
            configuration.pages[0].database = (root_ / "data/single").string();
            configuration.pages[1].database = (root_ / "archive/single").string();
            AddMailFolder("single");
        }
        OptionTable options;
        options.Load(kProgramDir + "vlod.dat");
        if (const OptionRow* freeText = options.FreeTextRow())
            options.SetOption(options.IndexOf(*freeText), true, "/DUMMYSTALL $VAR2");
        const std::string path = (root_ / "batch.vld").string();
        std::ofstream out(path, std::ios::binary);
        WriteConfigurationText(out, configuration, options, "");
        return path;
    }
    void AddMailFolder(const std::string& user) {
        const fs::path inbox = root_ / "data" / user / "Inbox";
        fs::create_directories(inbox);
        fs::create_directories(root_ / "archive" / user);
        for (int n = 1; n <= 2; ++n)
            std::ofstream(inbox / ("m" + std::to_string(n) + ".eml"), std::ios::binary)
                << "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Note " << n
                << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nText.\r\n";
    }
    // Each run gets a monitor of its own (/INST), since window names are
    // shared by every process of the machine and tests run side by side.
    ProgramRun Velmain(std::vector<std::string> args) {
        args.insert(args.end(), {"/INST", std::to_string(getpid())});
        return RunProgram((program_ / "velmain").string(), args, (root_ / "out.txt").string());
    }

    fs::path root_, program_;
};
