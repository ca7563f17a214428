// Logon against the test post office: the ways in, and each way it fails
// with its extended error.
#include "gw_module_fixture.h"

#include <fstream>

namespace gw_testing {
namespace {

// A marker value used as the trusted-application key. The tests search the log for it and expect
// to find it nowhere.
constexpr char kKey[] = "k3y-Th4t-Must-N0t-Show";

// `database` is the GroupWise user id, with "X for Y" asking to proxy to Y. `checkValue` is the
// archive check box, `tag` is the source tag, and `faults` arms the post office's failure knobs. A
// failing case has `listedFolder` set to nullptr.
struct LogonCase {
    const char* name;
    const char* switches;
    const char* database;
    const char* password;
    int checkValue;
    const char* tag;
    void (*faults)(gw::FaultKnobs&);
    int answer;
    int extendedError;              // 0: none recorded
    std::vector<const char*> logs;  // lines the log holds
    const char* listedFolder;       // a folder text the list holds after a logon
};

// Leaves every knob at its default.
void NoFaults(gw::FaultKnobs&) {}

// Codes 602 to 607 each come from one failing step; 601 is tested on its own below. The proxy row
// lists "Bobs Folder", so that list comes from the proxied mailbox. Both archive rows list
// "Archived". The API-version-1 row warns, ignores the check box and opens the mailbox.
const LogonCase kLogonCases[] = {
    {"direct", "", "ann", "ann-pw", 0, "GROUPWISE", NoFaults, LOGON_OK, 0,
     {"Multilogin enabled", "Login successful", "Account owner name=Ann Example, email=ann@example.org"},
     "Mailbox {VL:2:FCLASS:0}"},
    {"default user", "", "Default", "", 0, "GROUPWISE", NoFaults, LOGON_OK, 0,
     {"Login successful"}, "Mailbox {VL:2:FCLASS:0}"},
    {"proxy", "", "ann for bob", "ann-pw", 0, "GROUPWISE", NoFaults, LOGON_OK, 0,
     {"MultiLogin NOT enabled", "userid=ann, proxy=bob", "Attempting to proxy to bob"},
     "Bobs Folder {VL:0:FCLASS:0}"},
    {"multi-login falls back", "/DEBUG", "ann", "ann-pw", 0, "GROUPWISE",
     [](gw::FaultKnobs& f) { f.multiLoginFails = true; }, LOGON_OK, 0,
     {"MultiLogin failed, trying Login", "Login ret=0", "Login successful"}, "D {VL:0:FCLASS:0}"},
    {"archive by the check box", "", "ann", "ann-pw", 1, "GROUPWISE", NoFaults, LOGON_OK, 0,
     {"Use Archive: 1"}, "Archived {VL:1:FCLASS:0}"},
    {"archive by the tag", "", "ann", "ann-pw", 0, "groupwisea", NoFaults, LOGON_OK, 0,
     {"Use Archive: 1"}, "Archived {VL:1:FCLASS:0}"},
    {"API version 1 opens the mailbox", "", "ann", "ann-pw", 1, "GROUPWISE",
     [](gw::FaultKnobs& f) { f.apiMajor = 1; }, LOGON_OK, 0,
     {"GW API version: 1.", "VL Warning: Version 5.5+ of GroupWise required for Archive access"},
     "Mailbox {VL:2:FCLASS:0}"},
    {"trusted without a key file", "/TRUSTED^/GWAPPKEY^/nonexistent/gwappkey.dat", "ann", "ann-pw", 0,
     "GROUPWISE", NoFaults, LOGON_OK, 0,
     {"VL Error: Cannot open trusted app key file /nonexistent/gwappkey.dat, error=2"}, "D {VL:0:FCLASS:0}"},
    {"602 wrong password", "", "ann", "wrong", 0, "GROUPWISE", NoFaults, LOGON_SYSTEM_FAILURE, 602,
     {"VL Error: Unable to Login: error=2147799297: the post office refused the user id \"ann\" or its password"},
     nullptr},
    {"602 a path for the user", "", "/srv/po", "ann-pw", 0, "GROUPWISE", NoFaults, LOGON_SYSTEM_FAILURE, 602,
     {"the user id \"/srv/po\" or its password; the database field (\"GroupWise User:\") holds a user id such "
      "as ann, not a path: the post office is the directory the environment variable VELMORA_GW_POSTOFFICE names"},
     nullptr},
    {"603 proxy refused", "", "ann for bob", "ann-pw", 0, "GROUPWISE",
     [](gw::FaultKnobs& f) { f.refuseProxy = true; }, LOGON_SYSTEM_FAILURE, 603,
     {"VL Error: Unable to proxy to account bob, error=2147799298: bob grants ann no proxy rights"}, nullptr},
    {"604 no account", "", "ann", "ann-pw", 0, "GROUPWISE", [](gw::FaultKnobs& f) { f.failAccount = 1; },
     LOGON_SYSTEM_FAILURE, 604, {"VL Error: QueryInterface on root"}, nullptr},
    {"605 no archive", "", "ann", "ann-pw", 1, "GROUPWISE", [](gw::FaultKnobs& f) { f.failArchive = 1; },
     LOGON_SYSTEM_FAILURE, 605, {"VL Error: Unable to locate archive: "}, nullptr},
    {"606 no archive account", "", "ann", "ann-pw", 1, "GROUPWISE",
     [](gw::FaultKnobs& f) { f.failArchiveAccount = 1; }, LOGON_SYSTEM_FAILURE, 606,
     {"VL Error: Unable to get archive interface"}, nullptr},
    {"607 no root folder", "", "ann", "ann-pw", 0, "GROUPWISE", [](gw::FaultKnobs& f) { f.failRootFolder = 1; },
     LOGON_SYSTEM_FAILURE, 607, {"VL Error: Unable to find GW root folder"}, nullptr},
};

class LogonTableTest : public GroupWiseTest, public ::testing::WithParamInterface<LogonCase> {};

TEST_P(LogonTableTest, AnswersAndRecords) {
    const LogonCase& c = GetParam();
    Switches(c.switches);
    // Faults are armed after the switches and before the logon they act on.
    c.faults(gw::Faults());
    EXPECT_EQ(LogOn(c.database, c.password, ADRTYPE_MAIL, c.checkValue, c.tag), c.answer);
    char text[512] = "";
    // com_GetGlobal returns the recorded extended error, or 0 when none is recorded.
    EXPECT_EQ(com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text), c.extendedError);
    const std::string log = Log();
    // Each expected line is a substring of the log; on failure the whole log is printed.
    for (const char* line : c.logs) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    if (c.listedFolder) {
        const auto folders = FolderTexts();
        EXPECT_NE(std::find(folders.begin(), folders.end(), c.listedFolder), folders.end()) << c.listedFolder;
    }
}

INSTANTIATE_TEST_SUITE_P(Logons, LogonTableTest, ::testing::ValuesIn(kLogonCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The post office comes from the environment, not the logon fields: the
// failure names the variable, and what it names when that holds none.
TEST_F(GroupWiseTest, NoPostOfficeIsError601NamingTheVariable) {
    // Clearing the post office set by the fixture leaves the environment variable as the only
    // source.
    gw::SetPostOffice("");
    // A path under TempDir that the test never fills, so it holds no post office.
    const std::string empty = ::testing::TempDir() + "gw-no-post-office";
    const struct {
        const char* value;  // nullptr: unset
        std::string told;
    } cases[] = {
        {nullptr, "VL Error: Unable to find GroupWise on this system: the environment variable "
                  "VELMORA_GW_POSTOFFICE is not set; set it to the post-office directory"},
        {empty.c_str(), "VL Error: Unable to find GroupWise on this system: the environment variable "
                        "VELMORA_GW_POSTOFFICE names " + empty + ", which holds no post office"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        // setenv's third argument 1 overwrites any value left by the case before.
        if (c.value) setenv("VELMORA_GW_POSTOFFICE", c.value, 1);
        else unsetenv("VELMORA_GW_POSTOFFICE");
        EXPECT_EQ(LogOn("ann", "ann-pw"), LOGON_SYSTEM_FAILURE);
        char text[512] = "";
        EXPECT_EQ(com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text), 601);
        EXPECT_NE(Log().find(c.told), std::string::npos) << Log();
    }
    // Unset again so later tests do not inherit the variable.
    unsetenv("VELMORA_GW_POSTOFFICE");
}

TEST_F(GroupWiseTest, AskingOnlyTouchesNoSession) {
    char db[LOGON_DATABASE_CAP] = "ann";
    char info[LOGON_INFO_CAP] = "";
    // This call returns LOGON_NOT_DONE, leaves no session and still logs what it was given.
    EXPECT_EQ(Logon("", "ann-pw", db, "", "", "", "", "", "", "", info, 0, 0, 1, 0, "GROUPWISE", nullptr),
              LOGON_NOT_DONE);
    EXPECT_FALSE(Session().session);
    EXPECT_NE(Log().find("GW login (0), userid=, database=ann, adrtype=0"), std::string::npos);
}

// The key reaches no log line, whether it comes from the key file or from
// the Password field.
TEST_F(GroupWiseTest, TrustedByKeyFileKeepsTheKeyOutOfTheLog) {
    // The key file holds the application name and then the key, each ending in CRLF. It sits in
    // Dir() and no /GWAPPKEY switch is given, yet the log shows it being opened there.
    std::ofstream(Dir() + "gwappkey.dat", std::ios::binary) << "VelmoraApp\r\n" << kKey << "\r\n";
    Switches("/TRUSTED^/NOML");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    const std::string log = Log();
    EXPECT_NE(log.find("Attempting to open trusted mode key file " + Dir() + "gwappkey.dat"), std::string::npos);
    EXPECT_NE(log.find("Running as trusted application"), std::string::npos);
    EXPECT_NE(log.find("Multilogin enabled"), std::string::npos);
    // The parsed key and application name are held in Settings(), but the key must not reach the
    // log.
    EXPECT_EQ(Settings().appKey, kKey);
    EXPECT_EQ(Settings().trustedApp, "VelmoraApp");
    EXPECT_EQ(log.find(kKey), std::string::npos);
}

TEST_F(GroupWiseTest, TrustedByPasswordFieldKeepsTheKeyOutOfTheLog) {
    // base64 of "VelmoraApp with a long name for the test\r\n<key>\r\n", over 80 characters.
    const std::string plain = std::string("VelmoraApp with a long name for the test\r\n") + kKey + "\r\n";
    // Python produces the base64 text, so the expected value is built independently of the module
    // under test.
    const ProgramRun encoded = RunProgram("/usr/bin/env", {"python3", "-c",
        "import base64,sys; sys.stdout.write(base64.b64encode(sys.argv[1].encode()).decode())", plain},
        Dir() + "b64.txt");
    ASSERT_EQ(encoded.exitCode, 0);
    // The encoded value must be longer than 80 characters, as this case requires.
    ASSERT_GT(encoded.output.size(), 80u);
    Switches("/TRUSTED");
    ASSERT_EQ(LogOn("Default", encoded.output), LOGON_OK);
    EXPECT_EQ(Settings().trustedApp, "VelmoraApp with a long name for the test");
    EXPECT_EQ(Settings().appKey, kKey);
    const std::string log = Log();
    // The application name is logged in full and the key as asterisks. No key file is opened, and
    // neither the key nor its base64 text appears in the log.
    EXPECT_NE(log.find("gGWTrustedApp=VelmoraApp with a long name for the test, gGWAppKey=*****"),
              std::string::npos);
    EXPECT_NE(log.find("Running as trusted application"), std::string::npos);
    EXPECT_EQ(log.find("Attempting to open trusted mode key file"), std::string::npos);
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_EQ(log.find(encoded.output), std::string::npos);
}

TEST_F(GroupWiseTest, PanelDescribesTheSourceAndTheAddressBook) {
    LogonPanel p{};
    p.CheckValue = -1;
    // The name after "/D276^" becomes the user-id default shown on the panel.
    Switches("/D276^My_Book");
    GetLogonParameters(DATATYPE_ADDR_SOURCE, 1, "GROUPWISE", p.UserIdLabel, p.PasswordLabel, p.DatabaseLabel,
                       p.MiscLabel, p.CheckBoxLabel, p.UserIdDefault, p.PasswordDefault, p.DatabaseDefault,
                       p.MiscDefault, p.BrowseFilter, &p.CheckValue, p.CommonOptions);
    EXPECT_STREQ(p.UserIdLabel, "");
    EXPECT_STREQ(p.PasswordLabel, "Password:");
    EXPECT_STREQ(p.DatabaseLabel, "GroupWise User:");
    EXPECT_STREQ(p.CheckBoxLabel, "Use Archive (GW client 5.5 or greater)");
    // The common options list both switches the panel uses, separated by ';'.
    EXPECT_STREQ(p.CommonOptions, "/D112;/D276");
    EXPECT_STREQ(p.UserIdDefault, "My_Book");
    EXPECT_STREQ(p.DatabaseDefault, "Default");
}

}  // namespace
}  // namespace gw_testing
