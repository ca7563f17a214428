/*
 * Tests StartUp and ExitConsole against the built velcore library, each case inside its own
 * directory tree under the temp directory. SetUp points the configuration, application-data and
 * TMPDIR variables into that tree, so the work directory, the master log, the registry values read
 * back and the console's temp directory all land there; TearDown removes the tree and puts TMPDIR
 * back. Start builds a fresh Console on every call, so a second start in one case sees nothing
 * left from the first. The cases cover the derived directories and switch strings, where exit
 * stores the last configuration, the /LOGON account check and the warning for an unreadable /F
 * file.
 */
#include "startup.h"

#include "headless_prompter.h"
#include "registry_store.h"
#include "tmpdir_restore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using sys::RegistryRead;
using sys::RegistryRoot;

class StartUpTest : public testing::Test {
protected:
    void SetUp() override {
        // RestoreTmpdir in TearDown can only put back a value read here, before the setenv of
        // TMPDIR below.
        velmora::testing::OriginalTmpdir();  // read before the case changes it
        // The process id in the name keeps test processes that run at the same time out of each
        // other's trees.
        root_ = fs::temp_directory_path() / ("velmain-startup-" + std::to_string(getpid()));
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "tmp");
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", root_.c_str(), 1);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        // The work directory is expected as the Velmora folder under the application-data root,
        // written with a trailing slash.
        work_ = (root_ / "Velmora").string() + "/";
        // A fatal failure in SetUp keeps the test body from running, so no case starts without a
        // bound library.
        ASSERT_TRUE(velcore_.ok()) << velcore_.message();
    }
    void TearDown() override {
        fs::remove_all(root_);
        velmora::testing::RestoreTmpdir();
    }

    std::string Start(std::vector<std::string> args) {
        console_ = std::make_unique<Console>();
        return StartUp(args, "/opt/velmora/", velcore_.api(), *console_, prompter_);
    }
    uint32_t Dword(RegistryRoot root, const char* key, const char* name) {
        auto value = RegistryRead(root, key, name);
        // A missing value reads as 99, which no expected value equals, so an absent value fails
        // the check instead of passing as 0.
        return value ? value->number : 99;
    }
    std::string MasterLog() {
        // The log is read anew on each call; a file that is not there gives an empty text, so a
        // find on it fails instead of throwing.
        std::ifstream in(work_ + "vlmaster.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root_;
    std::string work_;
    VelcoreBinding velcore_{std::string(VELMORA_PROGRAM_DIR) + "/" + std::string(kVelcoreLibrary)};
    HeadlessPrompter prompter_;
    std::unique_ptr<Console> console_;
};

TEST_F(StartUpTest, DefaultConfigurationDirectoriesAndSwitchStrings) {
    ASSERT_EQ(Start({"/CONCURRENT", "2", "/LOGON", "root::secret"}), "");
    const ConsoleState& s = console_->state;
    EXPECT_EQ(console_->session->path(), work_ + "default_v12.vld");
    EXPECT_EQ(s.workDirectory, work_);
    EXPECT_EQ(s.tempDirectory, (root_ / "tmp").string() + "/velmora-" + std::to_string(geteuid()) + "/");
    // The console's own temp directory must be open to its owner alone.
    EXPECT_EQ(fs::status(s.tempDirectory).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(s.helpDirectory, "/opt/velmora/help/");
    // The switch strings use '^' between arguments, and the /LOGON value in them stops before the
    // password, which is kept only in account.password.
    EXPECT_EQ(s.startSwitches, "/CONCURRENT^2^/LOGON^root::^/VLGUI^");
    EXPECT_EQ(s.commandLinePrefix, "/VLGUI^/CONCURRENT^2^/LOGON^root::^");
    EXPECT_EQ(s.extraArguments, "^2^/LOGON^root::");
    EXPECT_EQ(s.account.password, "secret");
    EXPECT_NE(MasterLog().find("No migration data file " + work_ + "default_v12.vld"),
              std::string::npos);
    // The password given on the command line must never reach the master log.
    EXPECT_EQ(MasterLog().find("secret"), std::string::npos);
    EXPECT_EQ(Dword(RegistryRoot::LocalMachine, "SYSTEM\\ControlSet001\\Control\\Windows", "ErrorMode"), 2u);
    EXPECT_EQ(Dword(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\Windows Error Reporting",
                    "Disabled"), 1u);
}

TEST_F(StartUpTest, ExitUnderMachineRootWhileStartReadsUserRoot) {
    ASSERT_EQ(Start({"/D203"}), "");
    // The 2 passed to ExitConsole is what ends the stored value after its ';'.
    ASSERT_TRUE(ExitConsole(*console_, velcore_.api(), 2));
    auto machine = RegistryRead(RegistryRoot::LocalMachine, ProductKey(), kLastConfigValue);
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->text, work_ + "default_v12.vld;2");
    // Exit writes the last configuration under the machine root only; the user's root stays
    // without it.
    EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, ProductKey(), kLastConfigValue));
    EXPECT_EQ(Dword(RegistryRoot::LocalMachine, "SYSTEM\\ControlSet001\\Control\\Windows", "ErrorMode"), 0u);
    EXPECT_EQ(Dword(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\Windows Error Reporting",
                    "DontShowUI"), 0u);

    // A value under the user's root is what the next start reads.
    std::ofstream(work_ + "a.vld") << "not a configuration\n";
    // The value names a file relative to the work directory and is set through velcore's own call,
    // so the next start must read it from the user's root and resolve it even though the file
    // holds no configuration.
    velcore_.api().SetRegValue(HKEY_CURRENT_USER, ProductKey().c_str(), "LastConfigFile_v12", "a.vld;0");
    ASSERT_EQ(Start({}), "");
    EXPECT_EQ(console_->session->path(), work_ + "a.vld");
}

TEST_F(StartUpTest, JobAccountIsChecked) {
    // The expected refusal depends on the effective user: as root the unknown user is named,
    // otherwise the switch itself is refused.
    const std::string refused = Start({"/LOGON", "nosuchuser-velmora:x:pw"});
    if (geteuid() == 0)
        EXPECT_EQ(refused, "/LOGON names an unknown user: nosuchuser-velmora");
    else
        EXPECT_EQ(refused, "Starting jobs as another user (/LOGON) needs the console to run as root.");
}

// The windows open the default configuration when the /F file cannot be
// read, and say so: the user would take it for the file they named.
TEST_F(StartUpTest, AnUnreadableConfigurationIsToldInTheWindowsToo) {
    const std::string missing = (root_ / "missing.vld").string();
    // Only what Start writes to stderr is captured.
    testing::internal::CaptureStderr();
    ASSERT_EQ(Start({"/F", missing}), "");
    const std::string warned = testing::internal::GetCapturedStderr();
    // The same text must show on stderr and, after "VL Error: ", in the master log.
    const std::string message =
        "Cannot open configuration file " + missing + "; opening " + work_ + "default_v12.vld instead.";
    EXPECT_NE(warned.find(message), std::string::npos) << warned;
    EXPECT_NE(MasterLog().find("VL Error: " + message), std::string::npos) << MasterLog();
}

}  // namespace
