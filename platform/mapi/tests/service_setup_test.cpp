// Message services set up the way a module's logon does: a temporary
// profile, a session on it, a service added and configured through the
// session, then the profile deleted while the session goes on.
#include <filesystem>
#include <fstream>
#include <functional>

#include "profile_fixture.h"

namespace mapi::testing {
namespace {

// Uses the profile fixture as it is, so the tests below can reset it between cases with TearDown
// and SetUp.
class ServiceSetUpTest : public ProfileFixture {};

// A case with a server takes the MSEMS path with server and mailbox names. A case without one
// takes the PST path with a file, a remembered password and a display name.
struct SetUpCase {
    const char* name;
    std::function<void(ProfileFixture&)> before;  // the state the set-up meets
    const char* service;
    const char* displayName;
    std::string pstFile;   // relative to the test directory; empty for MSEMS
    const char* server;    // MSEMS
    const char* mailbox;   // MSEMS
    const char* password;  // given as old and new PST password, or nullptr
    HRESULT expected;
    const char* storeOrText;  // the store's name, or a piece of the error text
    // Only the ANSI case sets this, and it means the opened store's support mask must lack
    // STORE_UNICODE_OK.
    bool ansiOnly = false;
};

// Makes the store through a separate temporary logon, so the case's own set-up meets a file that
// already exists. With a password, the store is locked through PR_PST_PW_SZ_NEW.
void MakeStore(ProfileFixture& f, const char* file, const char* password) {
    Ref<IMAPISession> session;
    ASSERT_EQ(f.TempLogon("maker", nullptr, session), S_OK);
    std::string path = f.dir_ + file;
    std::vector<SPropValue> props = {Text(PR_PST_PATH, path.c_str())};
    if (password) props.push_back(Text(PR_PST_PW_SZ_NEW, password));
    ASSERT_EQ(f.AddService(session.get(), "MSUPST MS", "Made before", props), S_OK);
}

TEST_F(ServiceSetUpTest, ServicesOpenMakeOrRefuseTheirStores) {
    // The three password cases lock the same file with s3cret. Only the matching password opens
    // it, and a wrong or absent one gives MAPI_E_LOGON_FAILED without any error text.
    const SetUpCase cases[] = {
        {"new Unicode PST", nullptr, "MSUPST MS", "Archive 2024", "new.pst", nullptr, nullptr, nullptr, S_OK,
         "Archive 2024"},
        {"new ANSI PST", nullptr, "MSPST MS", "Old Archive", "old.pst", nullptr, nullptr, nullptr, S_OK, "Old Archive",
         true},
        {"existing store", [](ProfileFixture& f) { MakeStore(f, "kept.pst", nullptr); }, "MSUPST MS", "Kept",
         "kept.pst", nullptr, nullptr, nullptr, S_OK, "Kept"},
        {"right password", [](ProfileFixture& f) { MakeStore(f, "locked.pst", "s3cret"); }, "MSUPST MS", "Locked",
         "locked.pst", nullptr, nullptr, "s3cret", S_OK, "Locked"},
        {"wrong password", [](ProfileFixture& f) { MakeStore(f, "locked.pst", "s3cret"); }, "MSUPST MS", "Locked",
         "locked.pst", nullptr, nullptr, "guess", MAPI_E_LOGON_FAILED, ""},
        {"no password for a locked store", [](ProfileFixture& f) { MakeStore(f, "locked.pst", "s3cret"); },
         "MSUPST MS", "Locked", "locked.pst", nullptr, nullptr, nullptr, MAPI_E_LOGON_FAILED, ""},
        {"missing directory", nullptr, "MSUPST MS", "Lost", "nowhere/lost.pst", nullptr, nullptr, nullptr,
         MAPI_E_EXTENDED_ERROR, "nowhere/lost.pst"},
        {"real PST file",
         [](ProfileFixture& f) { std::ofstream(f.dir_ + "real.pst") << "!BDN" << std::string(60, '\0'); },
         "MSUPST MS", "Real", "real.pst", nullptr, nullptr, nullptr, MAPI_E_EXTENDED_ERROR, "real.pst cannot be read"},
        {"some other file", [](ProfileFixture& f) { std::ofstream(f.dir_ + "notes.txt") << "hello"; }, "MSUPST MS",
         "Other", "notes.txt", nullptr, nullptr, nullptr, MAPI_E_EXTENDED_ERROR, "notes.txt is not"},
        {"known mailbox", [](ProfileFixture& f) { f.SeedMailbox("EXCH01", "ann", "Mailbox - Ann Example"); }, "MSEMS",
         "Microsoft Exchange Server", "", "exch01", "Ann", nullptr, S_OK, "Mailbox - Ann Example"},
        {"unknown mailbox", [](ProfileFixture& f) { f.SeedMailbox("EXCH01", "ann", "Mailbox - Ann Example"); },
         "MSEMS", "Microsoft Exchange Server", "", "EXCH01", "bob", nullptr, MAPI_E_EXTENDED_ERROR,
         "mailbox bob is not known on the server EXCH01"},
        {"unknown server", nullptr, "MSEMS", "Microsoft Exchange Server", "", "EXCH02", "ann", nullptr,
         MAPI_E_EXTENDED_ERROR, "not known"},
        {"mailbox outside its server", [](ProfileFixture& f) { f.SeedMailbox("EXCH01", "ann", "Mailbox - Ann"); },
         "MSEMS", "Microsoft Exchange Server", "", "EXCH01", "../EXCH01/ann", nullptr, MAPI_E_EXTENDED_ERROR,
         "is not a mailbox name"},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one test, so tearing down and setting up again gives each case fresh
        // fixture state before its before step runs.
        TearDown();
        SetUp();
        if (c.before) c.before(*this);
        Ref<IMAPISession> session;
        ASSERT_EQ(TempLogon("VLTmpFromCase", nullptr, session), S_OK);
        std::vector<SPropValue> props;
        std::string path = dir_ + c.pstFile;
        // The known mailbox case gives exch01 and Ann while EXCH01 and ann were seeded, and it
        // expects S_OK. The lookup therefore has to match both names without regard to case.
        if (c.server) {
            props = {Text(PR_PROFILE_UNRESOLVED_NAME, c.mailbox), Text(PR_PROFILE_UNRESOLVED_SERVER, c.server)};
        } else {
            props = {Text(PR_PST_PATH, path.c_str()), Long(PR_PST_REMEMBER_PW, 1),
                     Text(PR_DISPLAY_NAME_A, c.displayName)};
            if (c.password) {
                // The same password as old and new opens an existing locked store without changing
                // its password.
                props.push_back(Text(PR_PST_PW_SZ_OLD, c.password));
                props.push_back(Text(PR_PST_PW_SZ_NEW, c.password));
            }
        }
        std::string text;
        EXPECT_EQ(AddService(session.get(), c.service, c.displayName, props, &text), c.expected);
        // Only extended errors carry text to search. The logon failures give an empty storeOrText,
        // which is not checked.
        if (c.expected == MAPI_E_EXTENDED_ERROR) {
            EXPECT_NE(text.find(c.storeOrText), std::string::npos) << text;
        }
        // A failed set-up must leave the session with no stores, and must not leave a directory
        // for the unknown server EXCH02 on disk.
        if (Failed(c.expected)) {
            EXPECT_TRUE(StoreNames(session.get()).empty());
            EXPECT_FALSE(std::filesystem::exists(dir_ + "appdata/Velmora/mapi-servers/EXCH02"));
            continue;
        }
        // A success must show exactly one store, named as the case expects.
        EXPECT_EQ(StoreNames(session.get()), std::vector<std::string>{c.storeOrText});
        Ref<IMsgStore> store;
        ASSERT_EQ(OpenStoreNamed(session.get(), c.storeOrText, store), S_OK);
        SPropValue* mask = nullptr;
        ASSERT_EQ(HrGetOneProp(store.get(), PR_STORE_SUPPORT_MASK, &mask), S_OK);
        // The support mask tells the ANSI store apart. For example, the MSPST MS case expects
        // STORE_UNICODE_OK to be clear.
        EXPECT_EQ((mask->Value.l & STORE_UNICODE_OK) == 0, c.ansiOnly);
        MAPIFreeBuffer(mask);
    }
}

TEST_F(ServiceSetUpTest, ASecondPstServiceIsFoundByItsUid) {
    Ref<IMAPISession> session;
    ASSERT_EQ(TempLogon("VLTmpToTwo", nullptr, session), S_OK);
    // All three services come from the same provider, so each store can only be told apart by its
    // own service UID.
    for (const char* name : {"One", "Two", "Three"}) {
        std::string path = dir_ + name + ".pst";
        ASSERT_EQ(AddService(session.get(), "MSUPST MS", name,
                             {Text(PR_PST_PATH, path.c_str()), Text(PR_DISPLAY_NAME_A, name)}),
                  S_OK);
    }
    EXPECT_EQ(StoreNames(session.get()), (std::vector<std::string>{"One", "Two", "Three"}));
}

// Builds the profile through the profile admin instead of a session. The proxy values go into the
// global profile section, and the mailbox values go into the service.
TEST_F(ServiceSetUpTest, OutlookAnywhereProfileKeepsItsProxyValues) {
    SeedMailbox("EXCH01", "ann", "Mailbox - Ann Example");
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    ASSERT_EQ(admin->CreateProfile("VLTmpFromOA", "", 0, 0), S_OK);
    // Declared outside the block because roh[1] points into this string until the checks at the
    // end compare against it.
    std::u16string proxy = u"mail.example.com";
    {
        Ref<IMsgServiceAdmin> services;
        ASSERT_EQ(admin->AdminServices("VLTmpFromOA", "", 0, 0, services.put()), S_OK);
        ASSERT_EQ(services->CreateMsgService("MSEMS", nullptr, 0, 0), S_OK);
        Ref<IMAPITable> table;
        ASSERT_EQ(services->GetMsgServiceTable(0, table.put()), S_OK);
        SPropValue name = Text(PR_SERVICE_NAME_A, "MSEMS");
        SRestriction byName{};
        byName.rt = RES_CONTENT;
        // FL_FULLSTRING keeps only rows whose service name is exactly MSEMS, and exactly one such
        // row is expected.
        byName.res.resContent = {FL_FULLSTRING, PR_SERVICE_NAME_A, &name};
        AllRows rows(table.get(), {PR_SERVICE_NAME_A, PR_SERVICE_UID}, &byName);
        ASSERT_EQ(rows.size(), 1u);
        // The UID from the matched row is what ConfigureMsgService needs to find the service.
        MAPIUID uid = UidOf(rows.at(0, 1));
        SPropValue props[] = {Text(PR_PROFILE_UNRESOLVED_SERVER, "EXCH01"), Text(PR_PROFILE_UNRESOLVED_NAME, "ann"),
                              Long(PR_PROFILE_CONNECT_FLAGS, 2)};
        Ref<IProfSect> global;
        ASSERT_EQ(services->OpenProfileSection(&pbGlobalProfileSectionGuid, nullptr, MAPI_MODIFY, global.put()), S_OK);
        // The middle slot is left empty and filled below, because the proxy server is a wide
        // string given by pointer.
        SPropValue roh[3] = {Long(PR_ROH_FLAGS, 43), {}, Long(PR_ROH_PROXY_AUTH_SCHEME, 2)};
        roh[1].ulPropTag = PR_ROH_PROXY_SERVER;
        roh[1].Value.lpszW = proxy.data();
        ASSERT_EQ(global->SetProps(3, roh, nullptr), S_OK);
        ASSERT_EQ(services->ConfigureMsgService(&uid, 0, 0, 3, props), S_OK);
    }
    Ref<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, "VLTmpFromOA", nullptr, 0x9001, session.put()), S_OK);
    // The profile is deleted right after logon, yet the session must still list the mailbox.
    ASSERT_EQ(admin->DeleteProfile("VLTmpFromOA", 0), S_OK);
    EXPECT_EQ(StoreNames(session.get()), std::vector<std::string>{"Mailbox - Ann Example"});

    // Passing true fetches the last global section record and false the last service section
    // record. The checks rely on the global one naming no service and the service one naming
    // MSEMS.
    ProfileSectionRecord global, service;
    ASSERT_EQ(GetLastProfileSection(true, &global), S_OK);
    ASSERT_EQ(GetLastProfileSection(false, &service), S_OK);
    BufferGuard g{global.lpProps}, s{service.lpProps};
    EXPECT_EQ(global.profile, "VLTmpFromOA");
    EXPECT_EQ(global.service, "");
    ASSERT_EQ(global.cValues, 3u);
    // The values come back in another order than they were set. They were set as flags, server,
    // scheme and are read as server, flags, scheme.
    EXPECT_EQ(global.lpProps[0].ulPropTag, PR_ROH_PROXY_SERVER);
    EXPECT_EQ(std::u16string(global.lpProps[0].Value.lpszW), proxy);
    EXPECT_EQ(global.lpProps[1].Value.l, 43);
    EXPECT_EQ(global.lpProps[2].Value.l, 2);
    EXPECT_EQ(service.service, "MSEMS");
    bool connectFlags = false;
    // The service record's values are searched because the connect flags hold no fixed position in
    // it.
    for (ULONG k = 0; k < service.cValues; ++k)
        connectFlags = connectFlags || (service.lpProps[k].ulPropTag == PR_PROFILE_CONNECT_FLAGS &&
                                        service.lpProps[k].Value.l == 2);
    EXPECT_TRUE(connectFlags);
}

TEST_F(ServiceSetUpTest, ACopiedHostedProfileGetsItsMailboxAndLeavesTheOriginal) {
    SeedMailbox("outlook.office365.com", "ann@example.com", "Mailbox - Ann Example");
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    // Sets one value in the only service of a profile (added first when asked).
    auto configureFirst = [&](const char* profile, SPropValue value, bool addService) {
        Ref<IMsgServiceAdmin> services;
        ASSERT_EQ(admin->AdminServices(profile, "", 0, 0, services.put()), S_OK);
        HRESULT added = addService ? services->CreateMsgService("MSEMS", "Microsoft Exchange Server", 0, 0) : S_OK;
        ASSERT_EQ(added, S_OK);
        Ref<IMAPITable> table;
        ASSERT_EQ(services->GetMsgServiceTable(0, table.put()), S_OK);
        AllRows rows(table.get(), {PR_SERVICE_UID});
        ASSERT_EQ(rows.size(), 1u);
        MAPIUID uid = UidOf(rows.at(0, 0));
        ASSERT_EQ(services->ConfigureMsgService(&uid, 0, 0, 1, &value), S_OK);
    };
    ASSERT_EQ(admin->CreateProfile("OFFICE365", nullptr, 0, 0), S_OK);
    configureFirst("OFFICE365", Text(PR_PROFILE_UNRESOLVED_SERVER, "outlook.office365.com"), true);
    // The module names the profile in whatever case the job gave.
    ASSERT_EQ(admin->CopyProfile("office365", "", "VLTmpFromann@example.com", 0, 0), S_OK);
    // The copy gets only the mailbox name. Its server must come from the original through
    // CopyProfile.
    configureFirst("VLTmpFromann@example.com", Text(PR_PROFILE_UNRESOLVED_NAME, "ann@example.com"), false);
    Ref<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, "VLTmpFromann@example.com", nullptr, 0x9001, session.put()), S_OK);
    ASSERT_EQ(admin->DeleteProfile("VLTmpFromann@example.com", 0), S_OK);
    EXPECT_EQ(StoreNames(session.get()), std::vector<std::string>{"Mailbox - Ann Example"});

    Ref<IMAPISession> original;
    // The original profile never got a mailbox name, so logging on to it must still work but show
    // no store.
    ASSERT_EQ(MAPILogonEx(0, "OFFICE365", nullptr, 0, original.put()), S_OK);
    EXPECT_TRUE(StoreNames(original.get()).empty());  // still waiting for its user
}

TEST_F(ServiceSetUpTest, ASessionOutlivesItsProfileAndNamesItInTheStatusTable) {
    SeedMailbox("EXCH01", "ann", "Mailbox - Ann Example");
    Ref<IMAPISession> session;
    ASSERT_EQ(TempLogon("VLTmpFrom4711", nullptr, session), S_OK);
    ASSERT_EQ(AddService(session.get(), "MSEMS", "Microsoft Exchange Server",
                         {Text(PR_PROFILE_UNRESOLVED_NAME, "ann"), Text(PR_PROFILE_UNRESOLVED_SERVER, "EXCH01")}),
              S_OK);
    Ref<IProfAdmin> admin;
    ASSERT_EQ(MAPIAdminProfiles(0, admin.put()), S_OK);
    ASSERT_EQ(admin->DeleteProfile("VLTmpFrom4711", 0), S_OK);
    // Deleting the profile must leave the profile directory empty even though the session is still
    // open.
    EXPECT_TRUE(std::filesystem::is_empty(ProfileDir()));

    // A service added after the deletion still joins the session, and no
    // profile file comes back.
    std::string pst = dir_ + "later.pst";
    // Added after the deletion, the new service must still join the session and write no profile
    // file.
    ASSERT_EQ(AddService(session.get(), "MSUPST MS", "Later", {Text(PR_PST_PATH, pst.c_str())}), S_OK);
    EXPECT_EQ(StoreNames(session.get()), (std::vector<std::string>{"Mailbox - Ann Example", "Later"}));
    EXPECT_TRUE(std::filesystem::is_empty(ProfileDir()));
    Ref<IMsgStore> store;
    EXPECT_EQ(OpenStoreNamed(session.get(), "Mailbox - Ann Example", store), S_OK);

    Ref<IMAPITable> status;
    ASSERT_EQ(session->GetStatusTable(0, status.put()), S_OK);
    AllRows rows(status.get(), {PR_DISPLAY_NAME_A, PR_OBJECT_TYPE, PR_RESOURCE_TYPE});
    // Three status rows are expected. Row 0 is a store provider, and row 2 is the session's own
    // status row, which still carries the deleted profile's name.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at(0, 2).Value.l, static_cast<LONG>(MAPI_STORE_PROVIDER));
    EXPECT_STREQ(rows.at(2, 0).Value.lpszA, "VLTmpFrom4711");
    EXPECT_EQ(rows.at(2, 1).Value.l, static_cast<LONG>(MAPI_STATUS));
    EXPECT_EQ(rows.at(2, 2).Value.l, 39);
}

}  // namespace
}  // namespace mapi::testing
