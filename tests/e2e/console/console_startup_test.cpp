// velmain as a user starts it: the switch help, a program directory whose
// velcore lacks one of the names the console binds, and no display for the
// windows.
#include "console_run_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(ConsoleStartup, HelpListsTheSwitches) {
    const std::string out = fs::temp_directory_path() / ("velmain-help-" + std::to_string(getpid()));
    for (const char* ask : {"--help", "/?"}) {
        const ProgramRun run = RunProgram(kProgramDir + "velmain", {ask}, out);
        EXPECT_EQ(run.exitCode, 0);
        for (const char* name : {"/CMDL", "/BATCHDATA", "/LOGON", "/CONCURRENT", "/MAXSTALL", "/F ",
                                 "free-text option row", "(like /ZZZ2) starts a new switch", "/MAILDATES FROM,TO",
                                 "/SEARCHRECIPIENT", "/SKIPSUBS TEXT;TEXT", "/MAXATTACHSIZE KB"})
            EXPECT_NE(run.output.find(name), std::string::npos) << name;
    }
    fs::remove(out);
}

TEST(ConsoleStartup, VelcoreMissingANameStopsWithItsPosition) {
    const fs::path dir = fs::temp_directory_path() / ("velmain-missing-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(kProgramDir + "velmain", dir / "velmain");
    fs::copy_file(kProgramDir + "missing_entry_velcore.so", dir / "libvelcore.so");
    const ProgramRun run = RunProgram((dir / "velmain").string(), {"/CMDL"}, (dir / "out").string());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "Unable to load procedure 7 from DLL\n");
    fs::remove_all(dir);
}

TEST(ConsoleStartup, WithoutADisplayTheWindowsAreRefusedPlainly) {
    const std::string out = fs::temp_directory_path() / ("velmain-nodisplay-" + std::to_string(getpid()));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    const ProgramRun run = RunProgram(kProgramDir + "velmain", {"/F", "none.vld"}, out);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(/CMDL) needs none"), std::string::npos) << run.output;
    fs::remove(out);
}

}  // namespace
