/*
 * Writes and reads the registry store through its public functions in a scratch settings
 * directory, checking round trips of awkward texts, separate roots, case-blind matching, subkey
 * deletion, file modes and recovery from damaged lines.
 */
#include "config_paths.h"
#include "registry_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace sys;

namespace {

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A directory per pid under the temp directory, cleared first in case an earlier run left
        // it; the environment variable set next points the store's settings directory into it.
        dir_ = fs::temp_directory_path() / ("velmora-reg-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        setenv("VELMORA_CONFIG_DIR", (dir_ / "cfg").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMORA_CONFIG_DIR");
        fs::remove_all(dir_);
    }
    // The default kind is String, so only the text needs setting.
    static RegistryValue Text(std::string text) {
        RegistryValue v;
        v.text = std::move(text);
        return v;
    }
    fs::path dir_;
};

TEST_F(RegistryStoreTest, ValuesReadBackAsWritten) {
    struct Case { const char* key; const char* name; std::string text; };
    // Covers a quote and '=' in a name, newline, CR, tab and backslash escapes, a control byte
    // written as \xHH, and an empty text.
    const Case cases[] = {
        {"SOFTWARE\\Velmora Corp.\\Velmora Migrator 12", "LastConfigFile_v12", "/home/a b/x.vld;3"},
        {"Software\\A", "quotes \"and\" = signs", "line one\nline two\r\ttab \\ back"},
        {"Software\\A", "control", std::string("bell\x07" "end")},
        {"Software\\A", "empty", ""},
    };
    for (const Case& c : cases) ASSERT_TRUE(RegistryWrite(RegistryRoot::CurrentUser, c.key, c.name, Text(c.text)));
    for (const Case& c : cases) {
        auto v = RegistryRead(RegistryRoot::CurrentUser, c.key, c.name);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->kind, RegistryValue::Kind::String);
        EXPECT_EQ(v->text, c.text) << c.name;
    }
    // Roots are separate stores.
    EXPECT_FALSE(RegistryRead(RegistryRoot::LocalMachine, cases[0].key, cases[0].name));
    // Each root is its own file, so a value is absent from the other roots until it is written
    // there.
    EXPECT_FALSE(RegistryRead(RegistryRoot::Users, cases[0].key, cases[0].name));
    ASSERT_TRUE(RegistryWrite(RegistryRoot::Users, cases[0].key, cases[0].name, Text("users")));
    EXPECT_EQ(RegistryRead(RegistryRoot::Users, cases[0].key, cases[0].name)->text, "users");
    EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, cases[0].key, cases[0].name)->text, cases[0].text);
}

TEST_F(RegistryStoreTest, KeysAndNamesMatchWithoutCaseAndExtraSeparators) {
    RegistryValue n;
    n.kind = RegistryValue::Kind::Dword;
    // A number with the top bits set checks that all 32 bits survive %08x on the way out and
    // strtoul on the way in.
    n.number = 0xfffffffeu;
    ASSERT_TRUE(RegistryWrite(RegistryRoot::LocalMachine, "Software\\Mail\\Policy", "Count", n));
    // Leading, doubled and trailing separators and a different case still find the key.
    auto v = RegistryRead(RegistryRoot::LocalMachine, "\\SOFTWARE\\\\mail\\POLICY\\", "count");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, RegistryValue::Kind::Dword);
    EXPECT_EQ(v->number, 0xfffffffeu);
    // Overwriting keeps one value.
    ASSERT_TRUE(RegistryWrite(RegistryRoot::LocalMachine, "software\\mail\\policy", "COUNT", Text("x")));
    std::ifstream in(RegistryFilePath(RegistryRoot::LocalMachine));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // No dword left in the file shows that the write replaced the value rather than adding a
    // second one.
    EXPECT_EQ(all.find("dword"), std::string::npos) << all;
    EXPECT_EQ(RegistryRead(RegistryRoot::LocalMachine, "Software\\Mail\\Policy", "Count")->text, "x");
}

TEST_F(RegistryStoreTest, DeleteKeyTakesSubkeysButNotNeighbours) {
    // Software\PX shares the text prefix of Software\P but is a neighbour, not a subkey.
    for (const char* key : {"Software\\P", "Software\\P\\Sub", "Software\\PX"})
        ASSERT_TRUE(RegistryWrite(RegistryRoot::CurrentUser, key, "v", Text(key)));
    ASSERT_TRUE(RegistryDeleteKey(RegistryRoot::CurrentUser, "software\\p"));
    EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, "Software\\P", "v"));
    EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, "Software\\P\\Sub", "v"));
    EXPECT_TRUE(RegistryRead(RegistryRoot::CurrentUser, "Software\\PX", "v"));
    // Deleting an absent key still reports success.
    EXPECT_TRUE(RegistryDeleteKey(RegistryRoot::CurrentUser, "Software\\Absent"));
}

TEST_F(RegistryStoreTest, StoreIsPrivate) {
    ASSERT_TRUE(RegistryWrite(RegistryRoot::CurrentUser, "Software\\A", "secret", Text("s")));
    struct stat st {};
    ASSERT_EQ(stat(RegistryFilePath(RegistryRoot::CurrentUser).c_str(), &st), 0);
    // The 0600 comes from the mode Save creates its temporary file with, which the rename keeps.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(ConfigDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryStoreTest, DamagedLinesDoNotHideTheRest) {
    ASSERT_TRUE(MakePrivateDirs(ConfigDir()));
    // Lines in order: a value before any section, a bad dword, an unclosed quote, a short \x
    // escape, plain text, then a good value ending in CRLF.
    std::ofstream(RegistryFilePath(RegistryRoot::CurrentUser))
        << "\"orphan\"=\"before any key\"\n[Software\\A]\n\"bad\"=dword:zz\n"
           "\"open\"=\"no close\n\"hex\"=\"\\x4\"\nnot a value line\n\"good\"=\"yes\"\r\n";
    EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, "Software\\A", "bad"));
    EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, "Software\\A", "open"));
    EXPECT_FALSE(RegistryRead(RegistryRoot::CurrentUser, "Software\\A", "hex"));
    // The CRLF line still parses because Load strips the carriage return.
    EXPECT_EQ(RegistryRead(RegistryRoot::CurrentUser, "Software\\A", "good")->text, "yes");
}

}  // namespace
