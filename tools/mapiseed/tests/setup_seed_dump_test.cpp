// mapiseed and mapidump on whole set-ups: server mailboxes with archives,
// address books and profiles seed, dump, seed elsewhere and dump again to
// the same JSON; a set-up that fails part way leaves nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace mapitools::testing {
namespace {

constexpr char kSetup[] = R"({
  "servers": [
    {"name": "EXCH01",
     "mailboxes": [
       {"name": "ann",
        "store": {"display_name": "Mailbox - Ann Example",
                  "folders": [{"name": "Inbox", "receive": true,
                               "messages": [{"props": {"0x0037001F": "Hello"}}]}]},
        "archives": [{"guid": "6E4A1C2B-93D1-4F0A-8B7E-2C5D9F1A3B40",
                      "store": {"display_name": "Online Archive - Ann Example",
                                "folders": [{"name": "2019"}]}}]}],
     "address_book": [
       {"display_name": "Global Address List",
        "entries": [{"display_name": "Ann Example", "smtp_address": "ann@example.com",
                     "email_address": "/o=Example/ou=First/cn=Recipients/cn=ann"},
                    {"display_name": "Bob Example", "email_address": "/o=Example/ou=First/cn=Recipients/cn=bob"}]}]}
  ],
  "profiles": [
    {"name": "Outlook", "default": true,
     "services": [{"service": "MSEMS", "display_name": "Microsoft Exchange Server",
                   "section": {"0x6608001E": "EXCH01", "0x6607001E": "ann", "0x66040003": 2}},
                  {"service": "MSUPST MS", "display_name": "Personal",
                   "section": {"0x6700001E": "@PST@", "0x3001001E": "Personal"}}],
     "global": {"0x66230003": 43, "0x6622001F": "mail.example.com", "0x66270003": 2}},
    {"name": "OFFICE365", "services": [{"service": "MSEMS", "section": {"0x6608001E": "EXCH01"}}]}
  ]
})";

class SetupSeedDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "mapisetup-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        std::string setup = kSetup;
        setup.replace(setup.find("@PST@"), 5, dir_ + "personal.pst");
        Write("setup.json", setup);
    }
    void TearDown() override {
        unsetenv("VELMORA_CONFIG_DIR");
        unsetenv("VELMORA_APPDATA");
        std::filesystem::remove_all(dir_);
    }

    // Points the tools at one machine's settings and application data.
    void UseMachine(const std::string& name) {
        setenv("VELMORA_CONFIG_DIR", (dir_ + name + "/config").c_str(), 1);
        setenv("VELMORA_APPDATA", (dir_ + name + "/appdata").c_str(), 1);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + name) << text; }
    std::string Read(const std::string& name) {
        std::stringstream s;
        s << std::ifstream(dir_ + name).rdbuf();
        return s.str();
    }
    int Seed(const std::string& in) { return RunProgram({Program("mapiseed"), "--setup", dir_ + in}); }
    int Dump(const std::string& out) { return RunProgram({Program("mapidump"), "--setup", dir_ + out}); }

    std::string dir_;
};

TEST_F(SetupSeedDumpTest, ADumpSeedsAnEqualSetUp) {
    UseMachine("first");
    ASSERT_EQ(Seed("setup.json"), 0);
    ASSERT_EQ(Dump("first.json"), 0);
    UseMachine("second");
    ASSERT_EQ(Seed("first.json"), 0);
    ASSERT_EQ(Dump("second.json"), 0);
    std::string first = Read("first.json");
    EXPECT_EQ(first, Read("second.json"));
    for (const char* expected : {"\"guid\":\t\"6e4a1c2b-93d1-4f0a-8b7e-2c5d9f1a3b40\"", "Online Archive - Ann Example",
                                 "\"smtp_address\":\t\"ann@example.com\"", "\"default\":\ttrue",
                                 "\"0x6622001F\":\t\"mail.example.com\"", "\"name\":\t\"OFFICE365\"", "Hello"})
        EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
}

TEST_F(SetupSeedDumpTest, AStoreNamedInTheFaultKnobsDoesNotOpen) {
    UseMachine("first");
    ASSERT_EQ(Seed("setup.json"), 0);
    ASSERT_EQ(setenv("VELMORA_MAPI_FAULTS", "openstore=Online Archive - Ann Example", 1), 0);
    int rc = Dump("faulty.json");
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(Dump("whole.json"), 0);
}

TEST_F(SetupSeedDumpTest, AFailedSetUpLeavesNothingBehind) {
    UseMachine("bad");
    Write("bad.json", R"({"servers": [{"name": "EXCH01", "mailboxes": [{"name": "ann", "store": {}}]}],
                          "profiles": [{"name": "Outlook", "services": [{"service": "MSEMS",
                                        "section": {"0x6608001E": "EXCH01", "0x6607001E": "bob"}}]}]})");
    EXPECT_EQ(Seed("bad.json"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "bad/config/mapi-profiles"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "bad/appdata/Velmora/mapi-servers/EXCH01"));
    ASSERT_EQ(setenv("VELMORA_MAPI_FAULTS", "createprofile=1", 1), 0);
    int rc = Seed("setup.json");
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "bad/config/mapi-profiles"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "bad/appdata/Velmora/mapi-servers/EXCH01"));
    Write("unsafe.json", R"({"servers": [{"name": "../escape", "mailboxes": [{"name": "x", "store": {}}]}]})");
    EXPECT_EQ(Seed("unsafe.json"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "bad/appdata/Velmora/escape"));
}

}  // namespace
}  // namespace mapitools::testing
