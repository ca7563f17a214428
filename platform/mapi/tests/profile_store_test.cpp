// Profiles on disk: shared between processes, named safely, refused when
// damaged, and never holding a password.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "profile_fixture.h"
#include "registry_store.h"

namespace mapi::testing {
namespace {

// Adds raw file reading and a list of profile-table display names to the profile fixture.
class ProfileStoreTest : public ProfileFixture {
protected:
    std::string ReadFile(const std::string& path) {
        std::stringstream s;
        // Reads the whole file in binary mode; a file that cannot be opened yields empty text.
        s << std::ifstream(path, std::ios::binary).rdbuf();
        return s.str();
    }
    std::vector<std::string> ProfileNames() {
        std::vector<std::string> names;
        Ref<IProfAdmin> admin;
        EXPECT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
        Ref<IMAPITable> table;
        EXPECT_EQ(admin->GetProfileTable(0, table.put()), S_OK);
        AllRows rows(table.get(), {PR_DISPLAY_NAME_A});
        for (ULONG r = 0; r < rows.size(); ++r) names.emplace_back(rows.at(r, 0).Value.lpszA);
        return names;
    }
};

// Runs body in a child process; its result is the child's exit code.
template <typename F>
pid_t InChild(F body) {
    // The child leaves through _exit with body's result, skipping the atexit handlers and static
    // destructors it inherited. The parent gets the pid to wait on.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    // A failed wait or an abnormal exit becomes -1, a value none of the bodies here return.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProfileStoreTest, AProfileMadeByOneProcessServesAnother) {
    std::string pst = dir_ + "shared.pst";
    // The profile is made, set as default and configured in a child, so the parent can see it only
    // through what was written to disk and the registry.
    pid_t child = InChild([&] {
        Ref<IProfAdmin> admin;
        Ref<IMsgServiceAdmin> services;
        Ref<IMAPITable> table;
        if (MAPIAdminProfiles(0, admin.put()) != S_OK || admin->CreateProfile("Outlook", nullptr, 0, 0) != S_OK ||
            admin->SetDefaultProfile("Outlook", 0) != S_OK ||
            admin->AdminServices("Outlook", nullptr, 0, 0, services.put()) != S_OK ||
            services->CreateMsgService("MSUPST MS", "Shared", 0, 0) != S_OK ||
            services->GetMsgServiceTable(0, table.put()) != S_OK)
            return 1;
        SRowSet* rows = nullptr;
        ULONG cols[] = {PR_SERVICE_UID};
        SPropTagArray columns{1, cols};
        // Exactly one service row is expected: the one just created.
        if (HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rows) != S_OK || rows->cRows != 1) return 2;
        MAPIUID uid = UidOf(rows->aRow[0].lpProps[0]);
        FreeProws(rows);
        // The store password set here is the text searched for in every file below.
        SPropValue props[] = {Text(PR_PST_PATH, pst.c_str()), Text(PR_PST_PW_SZ_NEW, "open sesame")};
        return services->ConfigureMsgService(&uid, 0, 0, 2, props) == S_OK ? 0 : 3;
    });
    ASSERT_EQ(ExitCode(child), 0);

    // The default profile is the registry value the module reads.
    auto value = sys::RegistryRead(sys::RegistryRoot::CurrentUser,
                                   "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
                                   "Subsystem\\Profiles",
                                   "DefaultProfile");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, "Outlook");

    Ref<IMAPISession> session;
    // An empty profile name logs on to the default profile.
    ASSERT_EQ(MAPILogonEx(0, "", "open sesame", 0, session.put()), S_OK);
    EXPECT_EQ(StoreNames(session.get()), std::vector<std::string>{"Shared"});
    Ref<IMsgStore> store;
    EXPECT_EQ(OpenStoreNamed(session.get(), "Shared", store), S_OK);

    // Without the password the profile opens but its store does not.
    Ref<IMAPISession> other;
    // OUTLOOK opens the profile created as Outlook, and the wrong password is only refused when
    // the store is opened.
    ASSERT_EQ(MAPILogonEx(0, "OUTLOOK", "wrong", 0, other.put()), S_OK);
    EXPECT_EQ(OpenStoreNamed(other.get(), "Shared", store), MAPI_E_LOGON_FAILED);

    // The password is kept nowhere in the clear.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
        if (entry.is_regular_file()) {
            // Every regular file under the test directory, profiles and store alike, is searched
            // for the password text.
            EXPECT_EQ(ReadFile(entry.path().string()).find("open sesame"), std::string::npos) << entry.path();
        }
}

TEST_F(ProfileStoreTest, TwoProcessesMakeAndDeleteTemporaryProfilesAtOnce) {
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    ASSERT_EQ(admin->CreateProfile("Shared", nullptr, 0, 0), S_OK);
    constexpr int kRounds = 15;
    auto worker = [&](const std::string& side) {
        // Each child runs kRounds rounds with names unique to its side, so the two children never
        // share a temporary profile.
        return InChild([&, side] {
            for (int k = 0; k < kRounds; ++k) {
                std::string name = "VLTmp" + side + std::to_string(k);
                std::string pst = dir_ + name + ".pst";
                Ref<IMAPISession> session;
                if (TempLogon(name, nullptr, session) != S_OK) return 1;
                if (AddService(session.get(), "MSUPST MS", name.c_str(), {Text(PR_PST_PATH, pst.c_str())}) != S_OK)
                    return 2;
                Ref<IProfAdmin> own;
                // The temporary profile is deleted while its session is still open, and the
                // session must still see its one store afterwards.
                if (MAPIAdminProfiles(0, own.put()) != S_OK || own->DeleteProfile(name.c_str(), 0) != S_OK) return 3;
                if (StoreNames(session.get()) != std::vector<std::string>{name}) return 4;
                Ref<IMsgServiceAdmin> shared;
                // Each round both children also add a service to the one shared profile, so their
                // writes to it overlap.
                if (own->AdminServices("Shared", nullptr, 0, 0, shared.put()) != S_OK ||
                    shared->CreateMsgService("MSEMS", name.c_str(), 0, 0) != S_OK)
                    return 5;
            }
            return 0;
        });
    };
    pid_t from = worker("From"), to = worker("To");
    EXPECT_EQ(ExitCode(from), 0);
    EXPECT_EQ(ExitCode(to), 0);
    // Every temporary profile is gone and only Shared remains.
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{"Shared"});
    // Both processes' services reached the shared profile: none was lost.
    Ref<IMsgServiceAdmin> shared;
    ASSERT_EQ(admin->AdminServices("Shared", nullptr, 0, 0, shared.put()), S_OK);
    Ref<IMAPITable> table;
    ASSERT_EQ(shared->GetMsgServiceTable(0, table.put()), S_OK);
    // 2 children × 15 rounds gives 30 services in Shared.
    EXPECT_EQ(TableRows(table.get()), 2u * kRounds);
}

TEST_F(ProfileStoreTest, NamesFromLogonFieldsStayInsideTheProfileDirectory) {
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    // Each name is refused at creation and refused at logon. The empty name is sent to logon as
    // "none", because an empty name would select the default profile.
    for (const char* bad : {"", "../escape", "a/b", "..", ".hidden", "tab\there", "line\nbreak"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(admin->CreateProfile(bad, nullptr, 0, 0), MAPI_E_INVALID_PARAMETER);
        Ref<IMAPISession> session;
        EXPECT_EQ(MAPILogonEx(0, bad[0] ? bad : "none", nullptr, 0, session.put()), MAPI_E_LOGON_FAILED);
    }
    // The ../escape attempt left nothing outside the profile directory.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "config/escape"));
    // A backslash, as in DOMAIN\user, is a plain character here.
    EXPECT_EQ(admin->CreateProfile("VLTmpFromCORP\\ann", nullptr, 0, 0), S_OK);
    // The backslash name is kept as a single file whose name contains the backslash.
    EXPECT_TRUE(std::filesystem::exists(ProfileDir() + "VLTmpFromCORP\\ann"));
    // A name differing only in case matches the existing profile and is refused with
    // MAPI_E_NO_ACCESS.
    EXPECT_EQ(admin->CreateProfile("vltmpfromcorp\\ANN", nullptr, 0, 0), MAPI_E_NO_ACCESS);
    EXPECT_EQ(admin->DeleteProfile("Nobody", 0), MAPI_E_NOT_FOUND);

    struct stat st {};
    ASSERT_EQ(stat(ProfileDir().c_str(), &st), 0);
    // The profile directory is owner-only (0700), and each profile file is owner read and write
    // only (0600).
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((ProfileDir() + "VLTmpFromCORP\\ann").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileStoreTest, ADamagedProfileIsRefusedByNameAndTheOthersStayUsable) {
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    ASSERT_EQ(admin->CreateProfile("Good", nullptr, 0, 0), S_OK);
    ASSERT_EQ(admin->CreateProfile("Broken", nullptr, 0, 0), S_OK);
    // Truncating the file and writing half a JSON object damages Broken while Good stays intact.
    std::ofstream(ProfileDir() + "Broken", std::ios::trunc) << "{\"name\": \"Broken\", \"serv";

    Ref<IMsgServiceAdmin> services;
    EXPECT_EQ(admin->AdminServices("Broken", nullptr, 0, 0, services.put()), MAPI_E_CORRUPT_DATA);
    Ref<IMAPISession> session;
    EXPECT_EQ(MAPILogonEx(0, "Broken", nullptr, 0, session.put()), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(MAPILogonEx(0, "Missing", nullptr, 0, session.put()), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(MAPILogonEx(0, "Good", nullptr, 0, session.put()), S_OK);
    // The damaged profile is left out of the profile table.
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{"Good"});
    EXPECT_EQ(admin->DeleteProfile("Broken", 0), S_OK);  // a damaged profile can still go
}

TEST_F(ProfileStoreTest, LogonTakesTheFlagsOfEveryWayInAndRefusesOthers) {
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    ASSERT_EQ(admin->CreateProfile("Outlook", nullptr, 0, 0), S_OK);
    // Each row pairs a flag set with the HRESULT MAPILogonEx must return for it; the last row is a
    // bit outside the accepted set.
    const struct {
        ULONG flags;
        HRESULT expected;
    } cases[] = {
        {0, S_OK},
        {MAPI_NO_MAIL | MAPI_FORCE_DOWNLOAD | MAPI_LOGON_UI, S_OK},
        {MAPI_NO_MAIL | MAPI_FORCE_DOWNLOAD | MAPI_NEW_SESSION, S_OK},
        {MAPI_NT_SERVICE | MAPI_NO_MAIL | MAPI_NEW_SESSION, S_OK},
        {0x00400000, MAPI_E_UNKNOWN_FLAGS},
    };
    for (const auto& c : cases) {
        Ref<IMAPISession> session;
        EXPECT_EQ(MAPILogonEx(0, "Outlook", nullptr, c.flags, session.put()), c.expected) << std::hex << c.flags;
    }
}

TEST_F(ProfileStoreTest, AStoreFileLogonChecksTheStorePassword) {
    Ref<IMAPISession> session;
    ASSERT_EQ(TempLogon("maker", nullptr, session), S_OK);
    std::string pst = dir_ + "locked.pst";
    ASSERT_EQ(AddService(session.get(), "MSUPST MS", "Locked",
                         {Text(PR_PST_PATH, pst.c_str()), Text(PR_PST_PW_SZ_NEW, "pw")}),
              S_OK);
    Ref<IMAPISession> byPath;
    // A store file path can be given in place of a profile name. Unlike a profile logon, the store
    // password is checked at logon, so a wrong one fails there.
    EXPECT_EQ(MAPILogonEx(0, pst.c_str(), "nope", 0, byPath.put()), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(MAPILogonEx(0, pst.c_str(), "pw", 0, byPath.put()), S_OK);
    Ref<IMsgStore> store;
    EXPECT_EQ(OpenStoreNamed(byPath.get(), "Locked", store), S_OK);
}

}  // namespace
}  // namespace mapi::testing
