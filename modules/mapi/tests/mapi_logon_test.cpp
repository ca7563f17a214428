// Logon over the MAPI stand-in: each way in, the failures and their
// extended errors, the folder list and the temporary profiles.
#include "mapi/mapi.h"
#include "mapi_machine.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mapi_testing::Collect;
using mapi_testing::kMailboxFolders;
using mapi_testing::Listed;

// SetUp resets the settings, the fault knobs, the extended error and the collected folder list. It
// points the log and base directory at the machine. TearDown logs off and clears the knobs, so a
// fault set by one test cannot fail the next one's logon.
class MapiLogonTest : public mapi_testing::SeededSuite {
protected:
    void SetUp() override {
        Settings() = MapiSettings{};
        mapi::Faults() = mapi::FaultKnobs{};
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (machine_->Dir() + "master.log").c_str());
        com_SetGlobal(GLOBAL_BASEDIR, 0, machine_->Dir().c_str());
        com_SetExtendedError(0, 0, "");
        Listed().clear();
    }
    void TearDown() override {
        Logoff(1);
        mapi::Faults() = mapi::FaultKnobs{};
    }

    // The database is copied into a member buffer because Logon may write a name back into it, as
    // the existing-profile test checks. reader selects the side: 1 reads a source and 0 opens or
    // creates a target.
    int LogOn(const std::string& database, int reader = 1, const std::string& switches = "",
              const std::string& password = "") {
        com_UpdateParams(switches.c_str());
        std::snprintf(database_, sizeof database_, "%s", database.c_str());
        return Logon("", password.c_str(), database_, "", "LogonTest", "", "", "", "", "", info_, 0,
                     1, reader, 0, "OUTLOOK", nullptr);
    }
    // Listed is cleared first, so only the names this call reports are returned.
    std::vector<std::string> Folders() {
        Listed().clear();
        GetFolderNames("", Collect);
        return Listed();
    }
    // Only the numeric code is returned; the text is read into a local buffer and dropped.
    int ExtendedError() {
        char text[512];
        return com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text);
    }
    std::string MasterLog() { return mapi_testing::ReadWhole(machine_->Dir() + "master.log"); }

    char database_[LOGON_DATABASE_CAP] = "";
    char info_[LOGON_INFO_CAP] = "";
};


// With the flag passed as 0 where LogOn passes 1, Logon returns LOGON_NOT_DONE without parsing
// switches, since /DEBUG stays off. It also leaves MAPI uninitialised.
TEST_F(MapiLogonTest, ParamZeroDoesNothing) {
    com_UpdateParams("/DEBUG^");
    char database[16] = "EXCH01!!ann";
    EXPECT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info_, 0, 0, 1, 0, "", nullptr),
              LOGON_NOT_DONE);
    EXPECT_FALSE(Settings().debug);
    EXPECT_FALSE(Session().initialised);
}

TEST_F(MapiLogonTest, AServerMailboxListsItsFolders) {
    // The password is given to Logon but must not reach the master log. The temporary profile is
    // deleted after logon, so the profile count is back to the seeded number.
    ASSERT_EQ(LogOn("EXCH01!!ann", 1, "", "s3cret-pw"), LOGON_OK);
    EXPECT_EQ(Folders(), kMailboxFolders);
    EXPECT_EQ(Session().mailboxOwner, "Ann Example");
    EXPECT_EQ(Session().inboxFolder, "Inbox");
    EXPECT_EQ(Session().contactsFolder, "Contacts");
    EXPECT_EQ(machine_->ProfileCount(), mapi_testing::kSeededProfiles) << "the temporary profile is gone";
    char path[FOLDER_NAME_CAP];
    // Index 3 returns 4 and the full path, with the store name and "^" between levels. An index
    // with no folder returns 8 and an empty path.
    EXPECT_EQ(GetTrueFolder(3, path), 4);
    EXPECT_STREQ(path, "Mailbox - Ann Example^Inbox^Projects");
    EXPECT_EQ(GetTrueFolder(99, path), 8);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(MasterLog().find("s3cret-pw"), std::string::npos);
}

TEST_F(MapiLogonTest, SortedByPathWithoutTheStoreName) {
    // With /D135 and /D150 the list is sorted by path without the store name. "Q1<Q2" keeps its
    // "<". GetTrueFolder follows that sorted order, and its path loses the store name too.
    ASSERT_EQ(LogOn("EXCH01!!ann", 1, "/D135^/D150^"), LOGON_OK);
    const std::vector<std::string> expected = {
        "Calendar {VL:0:FCLASS:2}", "Contacts {VL:0:FCLASS:1}", "Inbox {VL:2:FCLASS:0}",
        "Inbox^Projects {VL:1:FCLASS:0}", "Q1<Q2 {VL:0:FCLASS:0}", "Tasks {VL:0:FCLASS:3}"};
    EXPECT_EQ(Folders(), expected);
    char path[FOLDER_NAME_CAP];
    GetTrueFolder(2, path);
    EXPECT_STREQ(path, "Inbox");
}

TEST_F(MapiLogonTest, TheArchiveOfAMailbox) {
    // Adding a GUID after the mailbox opens the archive store instead of the mailbox.
    ASSERT_EQ(LogOn("EXCH01!!ann/guid=6E4A1C2B-93D1-4F0A-8B7E-2C5D9F1A3B40"), LOGON_OK);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"Archive Folders^2019 {VL:1:FCLASS:0}"}));
    const struct {
        void (*knob)(mapi::FaultKnobs&);
        const char* guid;
        int extendedError;
    } failures[] = {
        {[](auto& f) { f.failManageStore = 1; }, "6E4A1C2B-93D1-4F0A-8B7E-2C5D9F1A3B40", 219},
        {[](auto& f) { f.failStoreEntryId = 1; }, "6E4A1C2B-93D1-4F0A-8B7E-2C5D9F1A3B40", 220},
        {[](auto&) {}, "00000000-0000-0000-0000-000000000000", 220},
    };
    // Each row starts from clean knobs and sets at most one fault. It expects a system failure,
    // its own extended error and an uninitialised session.
    for (const auto& f : failures) {
        mapi::Faults() = mapi::FaultKnobs{};
        f.knob(mapi::Faults());
        EXPECT_EQ(LogOn(std::string("EXCH01!!ann/GUID=") + f.guid), LOGON_SYSTEM_FAILURE) << f.guid;
        EXPECT_EQ(ExtendedError(), f.extendedError) << f.guid;
        EXPECT_FALSE(Session().initialised);
    }
}

TEST_F(MapiLogonTest, AnExistingProfileIsNamedBack) {
    // Naming an existing profile logs on with it as is. The name is written back into the database
    // buffer.
    ASSERT_EQ(LogOn("Outlook"), LOGON_OK);
    EXPECT_STREQ(database_, "Outlook");
    EXPECT_EQ(Folders(), kMailboxFolders);
}

// The stores' records and the tops of their information stores; the tops
// hold no items, so no folder of theirs is offered.
std::vector<std::string> StoreRecords() {
    // Collects the store records and the tops of their stores, marked "store" or "top" in walk
    // order.
    std::vector<std::string> names;
    for (const FolderRecord& r : Session().folders.records)
        if (r.IsStore() || r.storeTop) names.push_back((r.IsStore() ? "store " : "top ") + r.name);
    return names;
}

TEST_F(MapiLogonTest, StoresOfOneNameAndPublicFolders) {
    // Two stores of one name are told apart by "(2)". Their tops hold no items, so no folder is
    // offered.
    ASSERT_EQ(LogOn("Stores"), LOGON_OK);
    EXPECT_EQ(StoreRecords(), (std::vector<std::string>{"store Archive", "top Archive", "store Archive(2)",
                                                        "top Archive(2)"}));
    EXPECT_TRUE(Folders().empty());
    // /SKIP^archive^ stops the walk of both Archive and Archive(2) whatever their case, leaving
    // them listed without a top. /D151 brings in the public folder store and its top.
    ASSERT_EQ(LogOn("Stores", 1, "/D151^/SKIP^archive^"), LOGON_OK);
    // A skipped store is listed, not walked.
    EXPECT_EQ(StoreRecords(), (std::vector<std::string>{"store Archive", "store Archive(2)", "store Public Folders",
                                                        "top Public Folders"}));
}

TEST_F(MapiLogonTest, ASourcePstListsItsFolders) {
    // A PST path as the database opens the file directly. No temporary profile is left behind.
    ASSERT_EQ(LogOn(machine_->Dir() + "saved.pst"), LOGON_OK);
    const std::vector<std::string> expected = {"Personal Folders^Saved {VL:1:FCLASS:0}"};
    EXPECT_EQ(Folders(), expected);
    EXPECT_EQ(machine_->ProfileCount(), mapi_testing::kSeededProfiles);
}

TEST_F(MapiLogonTest, ANewTargetPstGetsItsDefaultFolders) {
    // On the target side a path without an extension becomes "new.pst". /PFN names the store, and
    // the name shows in info_ after "Message Store:". The calendar, contacts and tasks folders are
    // made.
    ASSERT_EQ(LogOn(machine_->Dir() + "new", 0, "/PFN^Backup^"), LOGON_OK);
    EXPECT_TRUE(std::filesystem::exists(machine_->Dir() + "new.pst"));
    EXPECT_STREQ(info_, "Message Store:;Backup;");
    const std::vector<std::string> expected = {
        "Backup^Calendar {VL:0:FCLASS:2}",
        "Backup^Contacts {VL:0:FCLASS:1}", "Backup^Tasks {VL:0:FCLASS:3}"};
    EXPECT_EQ(Folders(), expected);
}

TEST_F(MapiLogonTest, AnAnsiPstSwitchesTheModuleToAnsi) {
    // /OLDPST keeps the given ".PST" name and switches the module to ANSI; /D32 stops the default
    // folders.
    ASSERT_EQ(LogOn(machine_->Dir() + "old.PST", 0, "/OLDPST^/D32^"), LOGON_OK);
    EXPECT_TRUE(std::filesystem::exists(machine_->Dir() + "old.PST"));
    EXPECT_TRUE(Settings().noUnicode);
    EXPECT_TRUE(Folders().empty()) << "no default folders under /D32";
}

TEST_F(MapiLogonTest, AnAnsiOnlyStoreSwitchesToAnsiWhenAFolderIsMade) {
    // The fault makes every store refuse Unicode. The module switches to ANSI when it makes the
    // first folder, and all three default folders still get made.
    mapi::Faults().ansiOnlyStores = true;
    ASSERT_EQ(LogOn(machine_->Dir() + "ansi.pst", 0), LOGON_OK);
    EXPECT_TRUE(Settings().noUnicode);
    EXPECT_EQ(Folders().size(), 3u);  // the default folders
}

// One failure row: the fault to set, the database, the switches, and the result and extended error
// expected.
struct FailureCase {
    const char* what;
    void (*knob)(mapi::FaultKnobs&);
    std::string database;  // "@" stands for the temporary directory
    const char* switches;
    int result;
    int extendedError;
};

TEST_F(MapiLogonTest, FailuresGiveTheirResultAndExtendedError) {
    // The two PST rows return 3 and the rest 4, and each extended error names the step that
    // failed. passBeforeFault = 1 lets the first call pass, so the second fails. That is how
    // "GetMsgServiceTable again" gives 215 where the first call's fault gives 212; the rows pairs
    // 213/216 and 224/225 work the same way.
    const FailureCase cases[] = {
        {"MAPIInitialize", [](auto& f) { f.failInitialize = 1; }, "EXCH01!!ann", "", 4, 202},
        {"/D89 and a PST", [](auto&) {}, "@saved.pst", "/D89^", 3, 203},
        {"missing source PST", [](auto&) {}, "@missing.pst", "", 3, 204},
        {"an unknown hosted profile", [](auto&) {}, "RACKSPACE!!ann", "", 4, 207},
        {"a hosted profile without a mailbox", [](auto&) {}, "OFFICE365!!nobody", "", 4, 207},
        {"Outlook Anywhere to an unknown server", [](auto&) {}, "EXCH99!!ann", "/OAPROXY^mail.example.com^", 4, 206},
        {"Outlook Anywhere without profiles", [](auto& f) { f.failAdminProfiles = 1; }, "EXCH01!!ann",
         "/OAPROXY^mail.example.com^", 4, 206},
        {"MAPIAdminProfiles", [](auto& f) { f.failAdminProfiles = 1; }, "EXCH01!!ann", "", 4, 208},
        {"CreateProfile", [](auto& f) { f.failCreateProfile = 1; }, "EXCH01!!ann", "", 4, 209},
        {"MAPILogonEx", [](auto& f) { f.failLogon = 1; }, "EXCH01!!ann", "", 4, 210},
        {"an unknown profile", [](auto&) {}, "Nobody", "", 4, 210},
        {"AdminServices", [](auto& f) { f.failAdminServices = 1; }, "EXCH01!!ann", "", 4, 211},
        {"GetMsgServiceTable", [](auto& f) { f.failServiceTable = 1; }, "EXCH01!!ann", "", 4, 212},
        {"the old services' rows", [](auto& f) { f.failQueryRows = 1; }, "EXCH01!!ann", "", 4, 213},
        {"CreateMsgService", [](auto& f) { f.failCreateService = 1; }, "EXCH01!!ann", "", 4, 214},
        {"GetMsgServiceTable again", [](auto& f) { f.failServiceTable = 1, f.passBeforeFault = 1; },
         "EXCH01!!ann", "", 4, 215},
        {"the new services' rows", [](auto& f) { f.failQueryRows = 1, f.passBeforeFault = 1; },
         "EXCH01!!ann", "", 4, 216},
        {"ConfigureMsgService", [](auto& f) { f.failConfigure = 1; }, "EXCH01!!ann", "", 4, 217},
        {"an unknown mailbox", [](auto&) {}, "EXCH01!!nobody", "", 4, 217},
        {"an unknown server", [](auto&) {}, "EXCH99!!ann", "", 4, 217},
        {"not a store file", [](auto&) {}, "@pst.json", "", 4, 217},
        {"/FEMS", [](auto&) {}, "EXCH01!!ann", "/FEMS^", 4, 218},
        {"an empty folder table", [](auto& f) { f.failOpenStore = "Mailbox - Ann Example"; }, "EXCH01!!ann",
         "", 4, 223},
        {"the text buffer", [](auto& f) { f.failBigAllocations = 1; }, "EXCH01!!ann", "", 4, 224},
        {"the header buffer", [](auto& f) { f.failBigAllocations = 1, f.passBeforeFault = 1; }, "EXCH01!!ann",
         "", 4, 225},
    };
    // Settings, knobs and the extended error are reset per row, so no row sees another's fault.
    // "@" is swapped for the machine directory.
    for (const FailureCase& c : cases) {
        Settings() = MapiSettings{};
        mapi::Faults() = mapi::FaultKnobs{};
        c.knob(mapi::Faults());
        com_SetExtendedError(0, 0, "");
        std::string database = c.database;
        if (database[0] == '@') database = machine_->Dir() + database.substr(1);
        // Every row passes the same password, so one search of the log afterwards covers all of
        // them.
        EXPECT_EQ(LogOn(database, 1, c.switches, "pw-never-logged"), c.result) << c.what;
        EXPECT_EQ(ExtendedError(), c.extendedError) << c.what;
        EXPECT_FALSE(Session().on) << c.what;
        EXPECT_FALSE(Session().initialised) << c.what;
    }
    const std::string log = MasterLog();
    // The CreateProfile line shows the temporary profile's name with the password masked as
    // "*****".
    EXPECT_NE(log.find("return from CreateProfile (VLTmpFromann/*****)"), std::string::npos);
    EXPECT_EQ(log.find("pw-never-logged"), std::string::npos);
    // Even the rows that fail after the profile is made leave no temporary profile behind.
    EXPECT_EQ(machine_->ProfileCount(), mapi_testing::kSeededProfiles) << "no temporary profile is left";
}

// Logoff(0) keeps the session and its folder list. Only Logoff(1) uninitialises MAPI and ends the
// session, after which no folders are listed.
TEST_F(MapiLogonTest, LogoffKeepsMapiInitialisedWhileTheSessionIsOpen) {
    ASSERT_EQ(LogOn("EXCH01!!ann"), LOGON_OK);
    Logoff(0);
    EXPECT_TRUE(Session().initialised);
    EXPECT_EQ(Folders().size(), kMailboxFolders.size());
    Logoff(1);
    EXPECT_FALSE(Session().initialised);
    EXPECT_FALSE(Session().on);
    EXPECT_TRUE(Folders().empty());
}

TEST_F(MapiLogonTest, TheDomainFileKeepsAHundredDomains) {
    std::string lines;
    // Odd lines carry "@" and even ones do not, with a blank line after each. Blank lines are
    // skipped, both forms come back with "@", and only the first 100 of the 150 domains are kept.
    for (int i = 0; i < 150; ++i) lines += (i % 2 ? "@d" : "d") + std::to_string(i) + ".example\n\n";
    std::filesystem::create_directories(machine_->Dir() + "appdata/Velmora");
    std::ofstream(machine_->Dir() + "appdata/Velmora/pstdomains.txt") << lines;
    ASSERT_EQ(LogOn("EXCH01!!ann", 1, "/D294^"), LOGON_OK);
    ASSERT_EQ(Session().domains.size(), 100u);
    EXPECT_EQ(Session().domains[0], "@d0.example");
    EXPECT_EQ(Session().domains[99], "@d99.example");
}

TEST_F(MapiLogonTest, AProfileOfMoreThanTwentyStoresIsCutWithAWarning) {
    std::string services;
    // The loop runs to kMaxStores inclusive, so the profile has one store more than the cap. The
    // first store left out is S20, as the warning says.
    for (int k = 0; k <= kMaxStores; ++k) {
        char service[256];
        // Each service is a PST entry named S plus two digits, with a comma before every entry but
        // the first.
        std::snprintf(service, sizeof service,
                      R"(%s{"service": "MSUPST MS", "section": {"0x6700001E": "%smany%02d.pst", "0x3001001E": "S%02d"}})",
                      k ? "," : "", machine_->Dir().c_str(), k, k);
        services += service;
    }
    machine_->Write("many.json", R"({"profiles": [{"name": "Many", "services": [)" + services + "]}]}");
    // mapiseed writes the profile into the machine; the logon fails the test unless it exits 0.
    ASSERT_EQ(RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", {"--setup", machine_->Dir() + "many.json"},
                         machine_->Dir() + "seed.log")
                  .exitCode,
              0);
    ASSERT_EQ(LogOn("Many"), LOGON_OK);
    EXPECT_TRUE(Session().folders.walkCut);
    EXPECT_EQ(Session().folders.storeCount, kMaxStores);
    EXPECT_NE(MasterLog().find("VL Warning: folder list cut at 20 message stores; message store S20 and the "
                               "stores after it are left out"),
              std::string::npos);
    // "Many" is not a temporary profile, so it is deleted here. Otherwise the profile count
    // checked by other tests would be one too many.
    Logoff(1);
    mapi::IProfAdmin* admin = nullptr;
    ASSERT_EQ(mapi::MAPIAdminProfiles(0, &admin), mapi::S_OK);
    EXPECT_EQ(admin->DeleteProfile("Many", 0), mapi::S_OK);
    admin->Release();
}

TEST_F(MapiLogonTest, AMissingDomainFileRefusesTheLogon) {
    std::filesystem::remove(machine_->Dir() + "appdata/Velmora/pstdomains.txt");
    EXPECT_EQ(LogOn("EXCH01!!ann", 1, "/D294^"), LOGON_BAD_DATABASE);
    EXPECT_FALSE(Session().initialised);
}

// The values last written to the global profile section, by tag.
std::map<mapi::ULONG, mapi::SPropValue> GlobalSection(mapi::ProfileSectionRecord& record) {
    std::map<mapi::ULONG, mapi::SPropValue> values;
    if (mapi::GetLastProfileSection(true, &record) != mapi::S_OK) return values;
    for (mapi::ULONG k = 0; k < record.cValues; ++k) values[record.lpProps[k].ulPropTag] = record.lpProps[k];
    return values;
}

// The source side uses /OAPROXY with auth scheme 2. The target side uses /OAPROXY2, and
// /AUTHHTTP^1 makes its scheme 1. Both sides write flags 43.
TEST_F(MapiLogonTest, OutlookAnywhereThroughTheProxyOfEachSide) {
    const struct {
        int reader;
        const char* switches;
        std::u16string proxy;
        mapi::LONG authScheme;
    } cases[] = {
        {1, "/OAPROXY^mail.example.com^/OAPROXY2^other.example.com^", u"mail.example.com", 2},
        {0, "/OAPROXY^mail.example.com^/OAPROXY2^other.example.com^/AUTHHTTP^1^", u"other.example.com", 1},
    };
    for (const auto& c : cases) {
        // Settings are reset for each row, so the second row's switches do not mix with the
        // first's.
        Settings() = MapiSettings{};
        ASSERT_EQ(LogOn("EXCH01!!ann", c.reader, c.switches), LOGON_OK) << c.switches;
        EXPECT_EQ(Folders(), kMailboxFolders);
        mapi::ProfileSectionRecord record;
        auto global = GlobalSection(record);
        // Temporary profiles start "VLTmpFrom" on the source side and "VLTmpTo" on the target
        // side, followed by the mailbox.
        EXPECT_EQ(record.profile.rfind(c.reader ? "VLTmpFromann" : "VLTmpToann", 0), 0u) << record.profile;
        EXPECT_EQ(global[mapi::PR_ROH_FLAGS].Value.l, 43);
        EXPECT_EQ(std::u16string(global[mapi::PR_ROH_PROXY_SERVER].Value.lpszW), c.proxy);
        EXPECT_EQ(global[mapi::PR_ROH_PROXY_AUTH_SCHEME].Value.l, c.authScheme);
        // The section's properties are freed here, since the record was filled from the last
        // profile section.
        mapi::MAPIFreeBuffer(record.lpProps);
        EXPECT_EQ(machine_->ProfileCount(), mapi_testing::kSeededProfiles) << "the profile is deleted";
    }
    EXPECT_NE(MasterLog().find("Starting MAPI Logon (2), Profile=VLTmpToann"), std::string::npos);
}

TEST_F(MapiLogonTest, AHostedProfileIsCopiedForTheMailbox) {
    // The hosted profile's name is matched whatever its case. A copy is made for the mailbox,
    // logged with the hosted name and user, then deleted.
    ASSERT_EQ(LogOn("office365!!ann"), LOGON_OK);
    EXPECT_EQ(Folders(), kMailboxFolders);
    EXPECT_EQ(machine_->ProfileCount(), mapi_testing::kSeededProfiles) << "the copy is deleted, the original kept";
    EXPECT_NE(MasterLog().find("At CopyBPOSProfile, Profile=VLTmpFromann, BPOSName=office365, userId=ann"),
              std::string::npos);
}

TEST_F(MapiLogonTest, AnExistingProfileGetsTheNextFreePstName) {
    // "Backup" ends in no digit, "Backup 2" in 2: the new store is "Backup 3".
    ASSERT_EQ(LogOn("Kept|" + machine_->Dir() + "k3.pst", 0, "/D117^/PFN^Backup^"), LOGON_OK);
    EXPECT_EQ(Settings().pstDisplayName, "Backup 3");
    EXPECT_TRUE(std::filesystem::exists(machine_->Dir() + "k3.pst"));
    EXPECT_EQ(std::string(info_), "Message Store:;Backup;Backup 2;Backup 3;");
    EXPECT_EQ(Session().pstStoreNumber, 3);
    const std::string log = MasterLog();
    EXPECT_NE(log.find("VL Warning: Existing local message store found, switching to Backup 3"), std::string::npos);
    EXPECT_NE(log.find("New PST Store number: 3"), std::string::npos);
    EXPECT_EQ(machine_->ProfileCount(), mapi_testing::kSeededProfiles) << "the profile itself is kept";
}

TEST_F(MapiLogonTest, ARollOverLogonKeepsTheSwitches) {
    // The first logon makes the target PST with the switches /PFN^Roll^ and /D32.
    ASSERT_EQ(LogOn(machine_->Dir() + "first", 0, "/PFN^Roll^/D32^"), LOGON_OK);
    com_UpdateParams("/PFN^Other^");
    char next[LOGON_DATABASE_CAP];
    std::snprintf(next, sizeof next, "%s", (machine_->Dir() + "second").c_str());
    // A "PSTSwitch" logon moves to the second PST without reading the switches again. /PFN^Other^
    // is ignored, and info_ still names Roll.
    ASSERT_EQ(Logon("PSTSwitch", "", next, "", "", "", "", "", "", "", info_, 0, 1, 0, 2, "OUTLOOK", nullptr),
              LOGON_OK);
    EXPECT_STREQ(info_, "Message Store:;Roll;") << "the switches are not read again";
    EXPECT_TRUE(std::filesystem::exists(machine_->Dir() + "second.pst"));
    EXPECT_EQ(Session().adrType, 2);
}

TEST_F(MapiLogonTest, ASessionKeptByD208IsReleasedAtTheNextLogon) {
    // /D208 keeps the session through Logoff(1). The AddRef lets this test hold the object after
    // the module lets go.
    ASSERT_EQ(LogOn("EXCH01!!ann", 1, "/D208^"), LOGON_OK);
    Logoff(1);
    mapi::IMAPISession* kept = Session().session;
    ASSERT_NE(kept, nullptr) << "/D208 keeps the session through Logoff";
    kept->AddRef();
    ASSERT_EQ(LogOn("EXCH01!!ann", 1, "/D208^"), LOGON_OK);
    EXPECT_NE(Session().session, kept);
    // The next logon released the module's reference. The test's own is then the last, so Release
    // returns 0.
    EXPECT_EQ(kept->Release(), 0u) << "the module gave its reference back";
    // Clearing keepSession lets TearDown's Logoff end this session instead of keeping it.
    Settings().keepSession = false;
}

TEST_F(MapiLogonTest, CharsetConvertsProfileNamesNotPaths) {
    // /CHARSET turns the UTF-8 profile name into ISO-8859-1 before the logon, as the single byte
    // in the log shows. No such profile exists, so the logon fails. A PST path is not converted
    // and still opens.
    EXPECT_EQ(LogOn("B\xC3\xBCro", 1, "/CHARSET^iso-8859-1^"), LOGON_SYSTEM_FAILURE);
    EXPECT_NE(MasterLog().find("Starting MAPI Logon (3), Profile=B\xFCro,"), std::string::npos);
    ASSERT_EQ(LogOn(machine_->Dir() + "saved.pst", 1, "/CHARSET^iso-8859-1^"), LOGON_OK);
}

TEST_F(MapiLogonTest, D217MakesOutlookTheMailClientAndLiftsThePstLimit) {
    // Before logon the mail client is set to another value, and two policy versions get
    // PSTDisableGrow 1 and 2.
    const std::string policy = "Software\\Policies\\Microsoft\\Office\\";
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, "Software\\Clients\\Mail", "", "Other Mail"));
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, (policy + "14.0\\Outlook\\PST").c_str(), "PSTDisableGrow", "dword:1"));
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, (policy + "16.0\\Outlook\\PST").c_str(), "PSTDisableGrow", "dword:2"));
    // /D217 sets the default mail client and turns PSTDisableGrow 1 into 0. It leaves 2 as it is
    // and creates no key for a version that had none.
    ASSERT_EQ(LogOn("EXCH01!!ann", 1, "/D217^"), LOGON_OK);
    char client[64] = "";
    ASSERT_TRUE(com_GetRegString(HKEY_CURRENT_USER, "Software\\Clients\\Mail", "", client, sizeof client));
    EXPECT_STREQ(client, "Microsoft Outlook");
    int grow = -1;
    ASSERT_TRUE(com_GetRegDword(HKEY_CURRENT_USER, (policy + "14.0\\Outlook\\PST").c_str(), "PSTDisableGrow", &grow));
    EXPECT_EQ(grow, 0);
    ASSERT_TRUE(com_GetRegDword(HKEY_CURRENT_USER, (policy + "16.0\\Outlook\\PST").c_str(), "PSTDisableGrow", &grow));
    EXPECT_EQ(grow, 2) << "only the value 1 is lifted";
    EXPECT_FALSE(com_GetRegDword(HKEY_CURRENT_USER, (policy + "11.0\\Outlook\\PST").c_str(), "PSTDisableGrow", &grow));
}

TEST_F(MapiLogonTest, ThePanelOfEachSide) {
    com_UpdateParams("");
    const std::string profiles = "Software\\Microsoft\\Office\\16.0\\Outlook\\Profiles";
    ASSERT_TRUE(com_SetRegValue(HKEY_CURRENT_USER, profiles.c_str(), "DefaultProfile", "Work"));
    // CheckValue starts at -1 so the check below can see that the mail target panel leaves it
    // alone.
    LogonPanel panel{};
    panel.CheckValue = -1;
    auto ask = [&](int dataType) {
        return GetLogonParameters(dataType, 0, "OUTLOOK", panel.UserIdLabel, panel.PasswordLabel,
                                  panel.DatabaseLabel, panel.MiscLabel, panel.CheckBoxLabel, panel.UserIdDefault,
                                  panel.PasswordDefault, panel.DatabaseDefault, panel.MiscDefault,
                                  panel.BrowseFilter, &panel.CheckValue, panel.CommonOptions);
    };
    std::snprintf(panel.MiscDefault, sizeof panel.MiscDefault, "kept");
    // On the mail target panel the database default comes from the registry's DefaultProfile, and
    // MiscDefault keeps its text.
    ASSERT_EQ(ask(DATATYPE_MAIL_TARGET), 0);
    EXPECT_STREQ(panel.CommonOptions, "/MAXPST;/OLDPST;/D217;/MSGSTORE;/D224;/OAPROXY2");
    EXPECT_STREQ(panel.UserIdLabel, "");
    EXPECT_STREQ(panel.PasswordLabel, "Password:");
    EXPECT_STREQ(panel.DatabaseLabel, "Profile, PST or Server Syntax:");
    EXPECT_STREQ(panel.CheckBoxLabel, "");
    EXPECT_STREQ(panel.BrowseFilter, "F,Personal Msg Store (*.pst)|*.pst");
    EXPECT_STREQ(panel.DatabaseDefault, "Work") << "from the second registry key that holds a name";
    EXPECT_STREQ(panel.MiscDefault, "kept") << "the mail panels keep their fourth field";
    EXPECT_EQ(panel.CheckValue, -1);

    std::snprintf(panel.DatabaseDefault, sizeof panel.DatabaseDefault, "typed");
    com_UpdateParams("/NOPRPW^");
    // The calendar source panel offers /CAF and an events checkbox. It clears MiscDefault but
    // keeps a database the user already typed. /NOPRPW empties the password label.
    ASSERT_EQ(ask(DATATYPE_CAL_SOURCE), 0);
    EXPECT_STREQ(panel.CommonOptions, "/CAF");
    EXPECT_STREQ(panel.CheckBoxLabel, "Upcoming events only");
    EXPECT_STREQ(panel.PasswordLabel, "") << "/NOPRPW hides the password";
    EXPECT_STREQ(panel.MiscDefault, "");
    EXPECT_STREQ(panel.DatabaseDefault, "typed") << "a typed database stays";
}

TEST_F(MapiLogonTest, InitReadNamesTheGroupFolder) {
    mdat record{};
    // ParseMapiSwitches runs after each com_UpdateParams, so InitRead sees the new values.
    // Underscores in the /GN name become spaces.
    com_UpdateParams("/GN^Old_Mail^");
    ParseMapiSwitches();
    EXPECT_EQ(InitRead(&record, 0, 0, 0, 0, 0), 0);
    EXPECT_STREQ(record.GroupFolder, "Old Mail");
    // With /SSTORE the group folder is empty. A null record is accepted and still returns 0.
    com_UpdateParams("/GN^Old_Mail^/SSTORE^");
    ParseMapiSwitches();
    EXPECT_EQ(InitRead(&record, 0, 0, 0, 0, 0), 0);
    EXPECT_STREQ(record.GroupFolder, "") << "one store keeps no group folder";
    EXPECT_EQ(InitRead(nullptr, 0, 0, 0, 0, 0), 0);
}

}  // namespace
