#include "velcore.h"

#include "temp_dir.h"

#include <cstdlib>
#include <string>

namespace {

class RegistryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("VELMORA_CONFIG_DIR", Dir().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELMORA_CONFIG_DIR");
        TempDirTest::TearDown();
    }
};

constexpr const char* kProductKey = "SOFTWARE\\Velmora Corp.\\Velmora Migrator 12";

TEST_F(RegistryTest, StringsNumbersAndTheirKinds) {
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, kProductKey, "LastConfigFile_v12", "/jobs/a.vld;2"));
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, kProductKey, "Retries", "42"));
    char text[64];
    ASSERT_TRUE(com_GetRegString(HKEY_CURRENT_USER, kProductKey, "lastconfigfile_v12", text, sizeof text));
    EXPECT_STREQ(text, "/jobs/a.vld;2");
    ASSERT_TRUE(com_GetRegValue(HKEY_CURRENT_USER, kProductKey, "LastConfigFile_v12", text, sizeof text));
    EXPECT_STREQ(text, "/jobs/a.vld;2");
    int number = 0;
    ASSERT_TRUE(com_GetRegDword(HKEY_CURRENT_USER, kProductKey, "Retries", &number));
    EXPECT_EQ(number, 42);
    EXPECT_FALSE(com_GetRegDword(HKEY_CURRENT_USER, kProductKey, "LastConfigFile_v12", &number));
    EXPECT_FALSE(com_GetRegString(HKEY_LOCAL_MACHINE, kProductKey, "LastConfigFile_v12", text, sizeof text));
    EXPECT_FALSE(com_GetRegString(0, kProductKey, "LastConfigFile_v12", text, sizeof text));
    EXPECT_FALSE(com_SetRegValue(7, kProductKey, "x", "y"));
}

TEST_F(RegistryTest, UsersRootIsItsOwnStore) {
    constexpr const char* kIdentities = ".DEFAULT\\Identities";
    ASSERT_TRUE(com_SetRegValue(HKEY_USERS, kIdentities, "Default User ID", "{1}"));
    char text[16];
    ASSERT_TRUE(com_GetRegString(HKEY_USERS, ".default\\identities", "default user id", text, sizeof text));
    EXPECT_STREQ(text, "{1}");
    EXPECT_FALSE(com_GetRegString(HKEY_CURRENT_USER, kIdentities, "Default User ID", text, sizeof text));
    EXPECT_FALSE(com_GetRegString(HKEY_LOCAL_MACHINE, kIdentities, "Default User ID", text, sizeof text));
}

TEST_F(RegistryTest, DeleteKeyPrefixRemovesTheKey) {
    ASSERT_TRUE(com_SetRegValue(HKEY_LOCAL_MACHINE, kProductKey, "LastConfigFile_v12", "x"));
    ASSERT_TRUE(com_SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora Corp.\\Other", "v", "keep"));
    ASSERT_TRUE(com_SetRegValue(HKEY_LOCAL_MACHINE, (std::string("DELETE_KEY_") + kProductKey).c_str(), "", ""));
    char text[16];
    EXPECT_FALSE(com_GetRegValue(HKEY_LOCAL_MACHINE, kProductKey, "LastConfigFile_v12", text, sizeof text));
    EXPECT_TRUE(com_GetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora Corp.\\Other", "v", text, sizeof text));
}

TEST_F(RegistryTest, FirstKeyThatHoldsTheValue) {
    const char* keys[] = {"Software\\Office\\15.0\\Profiles", "Software\\Office\\16.0\\Profiles",
                          "Software\\Messaging\\Profiles"};
    char text[32] = "untouched";
    EXPECT_EQ(com_GetMultiRegValue(HKEY_CURRENT_USER, keys, 3, "DefaultProfile", text, sizeof text), 0);
    EXPECT_STREQ(text, "untouched");
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, keys[2], "DefaultProfile", "Outlook"));
    EXPECT_EQ(com_GetMultiRegValue(HKEY_CURRENT_USER, keys, 3, "DefaultProfile", text, sizeof text), 3);
    EXPECT_STREQ(text, "Outlook");
    // A number is not a profile name: the search goes on past it.
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, keys[0], "DefaultProfile", "dword:1"));
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, keys[1], "DefaultProfile", "Work"));
    EXPECT_EQ(com_GetMultiRegValue(HKEY_CURRENT_USER, keys, 3, "DefaultProfile", text, sizeof text), 2);
    EXPECT_STREQ(text, "Work");
    EXPECT_EQ(com_GetMultiRegValue(HKEY_CURRENT_USER, keys, 1, "DefaultProfile", text, sizeof text), 0);
    EXPECT_EQ(com_GetMultiRegValue(HKEY_CURRENT_USER, nullptr, 3, "DefaultProfile", text, sizeof text), 0);
}

TEST_F(RegistryTest, DwordTextWritesANumber) {
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, kProductKey, "PSTDisableGrow", "dword:0000001a"));
    int number = 0;
    ASSERT_TRUE(com_GetRegDword(HKEY_CURRENT_USER, kProductKey, "PSTDisableGrow", &number));
    EXPECT_EQ(number, 26);
    char text[16];
    EXPECT_FALSE(com_GetRegString(HKEY_CURRENT_USER, kProductKey, "PSTDisableGrow", text, sizeof text));
    for (const char* bad : {"dword:", "dword:xyz", "dword:-1", "dword:100000000"})
        EXPECT_FALSE(com_SetRegValue(HKEY_CURRENT_USER, kProductKey, "Bad", bad)) << bad;
}

}  // namespace
