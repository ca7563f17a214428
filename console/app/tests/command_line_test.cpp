/*
 * Tests the command-line helpers. WalkCommandLine runs over a table of argument lists, and each
 * list is checked for the extra-argument string it leaves and the state it sets. Further tests
 * cover /UNINSTALL, the hiding of secrets in shown and raw arguments, and ChooseConfiguration's
 * choice between the stored value, /F and the default, using files made in a temporary directory.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A row holds the arguments, the exact extraArguments expected and a check of the state they set;
// rows with nothing else to check pass an empty lambda.
struct WalkCase {
    const char* name;
    std::vector<std::string> args;
    std::string extraArguments;
    void (*check)(const ConsoleState&);
};

// In the expected strings, each passed-on token follows a '^'. /CONCURRENT and /MAXSTALL pass only
// their value, /BATCHDATA and /F only one token, /LOGON its value without the password, and /D217,
// /HPW, /XMLSKIPPED, /XMLDEBUG and /NOXMLREPORT nothing.
const WalkCase kWalkCases[] = {
    {"WorkDirectoryGetsSlashAndBothTokensPassOn", {"/S", "/srv/work"}, "^/S^/srv/work",
     [](const ConsoleState& s) { EXPECT_EQ(s.workDirectory, "/srv/work/"); }},
    {"TempDirectory", {"/d", "/srv/tmp/"}, "^/d^/srv/tmp/",
     [](const ConsoleState& s) { EXPECT_EQ(s.tempDirectory, "/srv/tmp/"); }},
    {"WorkDirectoryIsProgramDirectory", {"/SE"}, "^/SE",
     [](const ConsoleState& s) { EXPECT_EQ(s.workDirectory, "/opt/velmora/"); }},
    {"ConcurrencyValueOnlyPassesOn", {"/CONCURRENT", "4"}, "^4",
     [](const ConsoleState& s) { EXPECT_EQ(s.settings.concurrency, 4); }},
    {"CommandLineRunBeforeAnotherSwitchHasNoBits", {"/CMDL", "/BATCHDATA", "rows.txt"},
     "^/CMDL^rows.txt",
     [](const ConsoleState& s) {
         // A switch right after /CMDL is not taken as its bits, so runBits stays 0 and /BATCHDATA
         // is still read.
         EXPECT_TRUE(s.commandLineRun);
         EXPECT_EQ(s.runBits, 0);
         EXPECT_EQ(s.batchDataFile, "rows.txt");
     }},
    {"CommandLineRunBits", {"/cmdl", "9"}, "^/cmdl^9",
     [](const ConsoleState& s) {
         EXPECT_TRUE(s.commandLineRun);
         // 9 is 1 + 8: ignore Migrated marks and show the completion report.
         EXPECT_EQ(s.runBits, kRunIgnoreMigrated | kRunShowCompletion);
     }},
    {"ConfigurationPathIsNotAnExtraArgument", {"/F", "/CFG/A.VLD"}, "^/F",
     [](const ConsoleState&) {}},
    {"PasswordNeverPassesOn", {"/LOGON", "ann:corp:s3:cret"}, "^/LOGON^ann:corp:",
     [](const ConsoleState& s) {
         EXPECT_EQ(s.account.user, "ann");
         EXPECT_EQ(s.account.domain, "corp");
         // Only the first two ':' split the value, so the password keeps its own colon.
         EXPECT_EQ(s.account.password, "s3:cret");
     }},
    {"InventoryAndDebugActAndPassOn", {"/noinventory", "/Debug"}, "^/noinventory^/Debug",
     [](const ConsoleState& s) {
         EXPECT_TRUE(s.settings.noItemProgress);
         EXPECT_TRUE(s.settings.debug);
     }},
    {"D217IsKeptBack", {"/D217"}, "", [](const ConsoleState&) {}},
    {"StallLimitTakesAnyValue", {"/MAXSTALL", "0"}, "^0",
     [](const ConsoleState& s) { EXPECT_EQ(s.settings.stallSeconds, 0); }},
    {"InstanceNumber", {"/INST", "3"}, "^/INST^3",
     [](const ConsoleState& s) { EXPECT_EQ(s.instance, 3); }},
    {"ReportAndPanelSwitches", {"/XMLSKIPPED", "/xmldebug", "/HPW", "/SCREENTEST", "/NOXMLREPORT"},
     "^/SCREENTEST",
     [](const ConsoleState& s) {
         EXPECT_TRUE(s.xmlSkipped);
         EXPECT_TRUE(s.xmlDebug);
         EXPECT_EQ(s.settings.passwordMask, '*');
         EXPECT_TRUE(s.genericLogonCaptions);
         EXPECT_FALSE(s.settings.xmlReport);
     }},
    {"UnknownArgumentsPassOnUnchanged", {"/SSL", "Value With Blanks"}, "^/SSL^Value With Blanks",
     [](const ConsoleState&) {}},
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkCommandLineTest : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkCommandLineTest, SetsStateAndExtraArguments) {
    const WalkCase& c = GetParam();
    ConsoleState state;
    state.programDirectory = "/opt/velmora/";
    // The callback fails the test if reached, since no row gives /UNINSTALL.
    WalkCommandLine(c.args, "/cfg/a.vld", state, [](bool) { FAIL() << "no /UNINSTALL given"; });
    EXPECT_EQ(state.extraArguments, c.extraArguments);
    c.check(state);
}

// Names each instance after its row, so a failure shows which row failed.
INSTANTIATE_TEST_SUITE_P(Cases, WalkCommandLineTest, testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WalkCommandLine, UninstallUsesTheRootInForceWhenReached) {
    std::vector<bool> roots;
    ConsoleState state;
    const std::vector<std::string> args = {"/UNINSTALL", "/D203", "/uninstall"};
    WalkCommandLine(args, "", state, [&](bool machine) { roots.push_back(machine); });
    // Each /UNINSTALL uses the root in force when it is reached: the user root first, then the
    // machine root once /D203 has been seen.
    EXPECT_EQ(roots, (std::vector<bool>{false, true}));
    EXPECT_TRUE(state.endRequested);
    EXPECT_EQ(state.extraArguments, "");
}

// Only the text after the second ':' is cut; the trailing /LOGON without a value is kept
// unchanged.
TEST(ArgumentsWithoutSecrets, DropsOnlyThePassword) {
    const std::vector<std::string> args = {"/LOGON", "ann:corp:pw", "/LOGON"};
    EXPECT_EQ(ArgumentsWithoutSecrets(args),
              (std::vector<std::string>{"/LOGON", "ann:corp:", "/LOGON"}));
}

// Secrets are overwritten in argv's own buffers, keeping their length. /LOGON keeps its user and
// domain, the /PROXY, /smime and /AUTHAMZD2 values become all stars, and /CMDL's value and a final
// /PROXY without a value are untouched.
TEST(HideSecretArguments, OverwritesEverySecretValueInPlace) {
    char program[] = "velmain", logon[] = "/logon", account[] = "ann:corp:pw";
    char proxy[] = "/PROXY", proxyValue[] = "host:8080:password=pp";
    char smime[] = "/smime", smimeValue[] = "cert.p12|pw", amz[] = "/AUTHAMZD2", amzValue[] = "k";
    char cmdl[] = "/CMDL", bits[] = "8", last[] = "/PROXY";
    char* argv[] = {program, logon, account, proxy, proxyValue, smime, smimeValue,
                    amz,     amzValue, cmdl,  bits,       last};
    HideSecretArguments(std::size(argv), argv);
    EXPECT_STREQ(account, "ann:corp:**");
    EXPECT_STREQ(proxyValue, "*********************");
    EXPECT_STREQ(smimeValue, "***********");
    EXPECT_STREQ(amzValue, "*");
    EXPECT_STREQ(bits, "8");
    EXPECT_STREQ(last, "/PROXY");
}

class ChooseConfigurationTest : public testing::Test {
protected:
    // Each process gets its own directory, with a.vld inside work_ and b.vld beside it, so
    // relative stored names resolve under work_.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("velmain-choose-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "work");
        work_ = (dir_ / "work").string() + "/";
        Touch(work_ + "a.vld");
        Touch((dir_ / "b.vld").string());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

    std::filesystem::path dir_;
    std::string work_;
};

TEST_F(ChooseConfigurationTest, StoredValueAndF) {
    const std::string b = (dir_ / "b.vld").string();
    struct Case {
        std::vector<std::string> args;
        std::string stored;
        std::string path;
        bool usedDefault;
        std::string unreadable = {};
    };
    // A stored value is path;page, and a relative path is taken under the work directory. No
    // stored file, or one that is gone, falls back to default_v12.vld with usedDefault set. A bare
    // /F is ignored, an unreadable /F file keeps the stored choice and is reported, and the first
    // /F with a value wins.
    const Case cases[] = {
        {{}, "a.vld;0", work_ + "a.vld", false},
        {{}, b + ";2", b, false},
        {{}, "", work_ + "default_v12.vld", true},
        {{}, "gone.vld;1", work_ + "default_v12.vld", true},
        {{"/F"}, "a.vld;0", work_ + "a.vld", false},
        {{"/f", work_ + "missing.vld"}, "a.vld;0", work_ + "a.vld", false, work_ + "missing.vld"},
        {{"/F", b}, "", b, false},
        {{"/x", "/F", b, "/F", work_ + "a.vld"}, "", b, false},
    };
    for (const Case& c : cases) {
        const ConfigurationChoice choice = ChooseConfiguration(c.args, c.stored, work_);
        EXPECT_EQ(choice.path, c.path) << c.stored;
        EXPECT_EQ(choice.usedDefault, c.usedDefault) << c.stored;
        EXPECT_EQ(choice.unreadableFile, c.unreadable) << c.stored;
    }
}

}  // namespace
