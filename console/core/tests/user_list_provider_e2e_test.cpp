// The console's provider table over a user-list module: a library exporting
// GetUserList stands under the modules' file names in a program directory,
// and a match goes through it to the batch grid.
#include "entity_match.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompter::Kind;

// Collects into a string whatever the callable writes to a FILE. The stream is closed before the
// buffer is read, because open_memstream updates the text pointer and size only on flush or close.
std::string Printed(const std::function<void(std::FILE*)>& print) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print(out);
    std::fclose(out);
    std::string printed(text, size);
    std::free(text);
    return printed;
}

TEST(UserListProviders, MatchThroughTheModulesGetUserList) {
    const fs::path root = fs::path(testing::TempDir()) / "user_list_providers";
    // Leftovers from an earlier run are removed first, since create_symlink fails when the link
    // already exists.
    fs::remove_all(root);
    const fs::path program = root / "program", temp = root / "temp";
    fs::create_directories(program);
    fs::create_directories(temp);
    for (std::string_view module : {kNotesUsersModule, kGroupWiseUsersModule})
        fs::create_symlink(USER_LIST_LIBRARY, program / module);
    const fs::path names = root / "names.txt";
    std::ofstream(names) << "gw.one@example.org;notes1;N One\nzed@example.org;notes2;Zed\n";

    const UserListProviders providers =
        ConsoleUserListProviders(program.string() + "/", [](const std::string& key, std::string& value) {
            if (key != "SOFTWARE\\Lotus\\Notes\\8.0") return false;
            value = "/opt/test-notes";
            return true;
        });
    ScriptedPrompter prompter;
    prompter.Expect(Kind::kConfirm, "2 source users, 1 target users, 1 matches.\nPerform import?", "yes");
    Configuration configuration;
    BatchGridModel grid(configuration, [] {});
    const EntityMatchContext context{providers, prompter, temp.string() + "/", nullptr, nullptr};
    ASSERT_TRUE(MatchEntities({static_cast<int>(UserSystem::kNotes), static_cast<int>(UserSystem::kGroupWise),
                               names.string(), ""},
                              context, configuration.batch, grid));
    ASSERT_GE(configuration.batch.size(), 2u);
    // A matched row holds both sides' ids, while the unmatched "zed" gets an empty target id.
    EXPECT_EQ(configuration.batch[0].vars[0], "notes1");
    EXPECT_EQ(configuration.batch[0].vars[1], "gwone");
    EXPECT_EQ(configuration.batch[1].vars[0], "notes2");
    EXPECT_EQ(configuration.batch[1].vars[1], "");
    EXPECT_NE(std::string(std::getenv("PATH")).find(":/opt/test-notes"), std::string::npos);

    // The Office 365 module is absent from this program directory.
    prompter.Expect(Kind::kWarn, std::string(kNoSourceUsers));
    // With no Office 365 module in the directory, the source side warns and the match fails.
    EXPECT_FALSE(MatchEntities({static_cast<int>(UserSystem::kOffice365), 0, names.string(), ""}, context,
                               configuration.batch, grid));
}

// The Exchange side reads the domain directory: one the client settings name
// but that cannot be reached fails the target side, and the grid keeps its rows.
TEST(UserListProviders, UnreachableDirectoryFailsTheExchangeSide) {
    const fs::path root = fs::path(testing::TempDir()) / "user_list_directory";
    fs::remove_all(root);
    fs::create_directories(root / "program");
    fs::create_directories(root / "temp");
    std::ofstream(root / "ldap.conf").flush();
    // The OpenLDAP client reads these variables. They point it at an empty config, a nonexistent
    // rc file and a local port, so no system LDAP settings leak in.
    setenv("LDAPCONF", (root / "ldap.conf").c_str(), 1);
    setenv("LDAPRC", "velmora-no-ldaprc", 1);
    setenv("LDAPURI", "ldap://127.0.0.1:1", 1);
    fs::create_symlink(USER_LIST_LIBRARY, root / "program" / kGroupWiseUsersModule);
    const UserListProviders providers =
        ConsoleUserListProviders((root / "program").string() + "/",
                                 [](const std::string&, std::string&) { return false; });

    ScriptedPrompter prompter;
    prompter.Expect(Kind::kWarn, std::string(kNoTargetUsers));
    Configuration configuration;
    BatchGridModel grid(configuration, [] {});
    const EntityMatchContext context{providers, prompter, (root / "temp").string() + "/", nullptr, nullptr};
    const size_t rows = configuration.batch.size();
    EXPECT_FALSE(MatchEntities(
        {static_cast<int>(UserSystem::kGroupWise), static_cast<int>(UserSystem::kExchange), "", ""}, context,
        configuration.batch, grid));
    // A failed match leaves the batch rows as they were.
    EXPECT_EQ(configuration.batch.size(), rows);
}

TEST(UserListProviders, ModuleFailuresArePrinted) {
    const fs::path out = fs::path(testing::TempDir()) / "module_user_list.txt";
    EXPECT_EQ(Printed([&](std::FILE* report) {
                  // A missing library is reported by its file name alone, without the directory.
                  EXPECT_EQ(ModuleUserList("/nonexistent/velgroupwise.so", "", out.string(), report), 0);
              }),
              "Cannot load velgroupwise.so\n");
    EXPECT_EQ(Printed([&](std::FILE* report) {
                  // This library loads but exports no GetUserList.
                  EXPECT_EQ(ModuleUserList(NO_USER_LIST_LIBRARY, "", out.string(), report), 0);
              }),
              "Cannot locate GetUserList\n");
    // An unreadable Source makes the module return 0, and a null report stream prints nothing.
    EXPECT_EQ(ModuleUserList(USER_LIST_LIBRARY, "/nonexistent/list", out.string(), nullptr), 0);
}

}  // namespace
