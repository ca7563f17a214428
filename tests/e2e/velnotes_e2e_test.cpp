// velnotes through velcore's loader as a job and the console reach it:
// logons against seeded databases (password through the client's hook, an
// ID file carried in the password, refusals, a database that is none, a
// client that cannot start), the logon panel, the user list, and the
// database check the console loads with dlopen.
#include "program_dir.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kSystemNotes = 5;
constexpr int kSystemArchive = 12;
constexpr const char* kPassword = "e2e notes pass";
constexpr const char* kIdPassword = "carried id pass";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A mail file, a reservations database, a file that is no Notes database, a
// directory with three people, and a client whose add-in is this module.
std::string Seed() {
    return R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" +
           std::string(kPassword) + R"(", "ini": {"EXTMGR_ADDINS": ")" + kProgramPrefix + R"(velnotes.so"}},
 "databases": [
  {"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"},
  {"path": "rooms.nsf", "mail": true, "info": "Rooms\n\n\nRaumRes Reservations"},
  {"path": "blank.nsf", "info": "\n\n\n"},
  {"path": "names.nsf", "mail": true, "info": "Directory\n\n\nStdR85AddressBook",
   "notes": [
    {"items": [{"name": "Form", "type": 1280, "text": "Person"}, {"name": "Type", "type": 1280, "text": "Person"},
               {"name": "FullName", "type": 1280, "text": "CN=J\u00fcrgen M\u00fcller/O=Acme"},
               {"name": "InternetAddress", "type": 1280, "text": "jm@acme.example"},
               {"name": "MailFile", "type": 1280, "text": "mail\\jmuller.nsf"}]},
    {"items": [{"name": "Form", "type": 1280, "text": "Person"}, {"name": "Type", "type": 1280, "text": "Person"},
               {"name": "FullName", "type": 1280, "text": "Ann; Second\nLine"},
               {"name": "MailAddress", "type": 1280, "text": "ann@acme.example"},
               {"name": "MailFile", "type": 1280, "text": "ann.nsf"}]},
    {"items": [{"name": "Form", "type": 1280, "text": "Person"}, {"name": "Type", "type": 1280, "text": "Group"},
               {"name": "FullName", "type": 1280, "text": "Not a person"}]}]}]})";
}

class VelnotesE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX of the buffer in place, so pattern itself becomes the unique
        // directory's path; a null result means no directory was made.
        std::string pattern = (fs::temp_directory_path() / "velnotes-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        work_ = dir_ + "work/";
        fs::create_directories(work_);
        SeedInto(dir_, Seed());
        client_ = dir_ + "client/";
    }
    void TearDown() override {
        // Logoff and terminate run even when a test has already logged off or never logged on, so
        // each test leaves the loader closed before its files go.
        com_Logoff(1);
        com_Terminate();
        fs::remove_all(dir_);
    }

    void SeedInto(const std::string& base, const std::string& json) {
        std::ofstream(base + "seed.json") << json;
        const ProgramRun run = RunProgram(kProgramPrefix + "nsfseed", {base + "seed.json", base}, base + "seed.out");
        ASSERT_EQ(run.exitCode, 0) << ReadWhole(base + "seed.out");
    }

    void Start(const std::string& switches) {
        com_Initialize(work_.c_str(), work_.c_str(), switches.c_str(), kProgramPrefix.c_str());
        // A failed ASSERT inside this void helper returns only from Start, not from the calling
        // test, which then goes on to its logon.
        ASSERT_EQ(com_LoadLibraries(kSystemNotes, kSystemArchive), 0);
    }
    // The database name is copied into the fixture's own buffer, cut at LOGON_DATABASE_CAP by
    // snprintf, because com_Logon takes a writable char array; info_ is passed alongside it.
    int Logon(const std::string& database, const std::string& password, int param = 1) {
        std::snprintf(database_, sizeof database_, "%s", database.c_str());
        return com_Logon(1, "", password.c_str(), database_, "", "", "", "", "", "", "", info_, 0, param, 0,
                         "NOTES", nullptr);
    }
    // A log that does not exist yet reads as an empty string through ReadWhole, so searches in it
    // simply find nothing.
    std::string MasterLog() { return ReadWhole(work_ + "vlmaster.log"); }
    // Every file of the work directory, the log among them, as one text.
    std::string WorkFiles() {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(work_))
            if (entry.is_regular_file()) all += ReadWhole(entry.path().string());
        return all;
    }

    std::string dir_, work_, client_;
    char database_[LOGON_DATABASE_CAP] = "";
    char info_[LOGON_INFO_CAP] = "";
};

// With param 0 the logon must return LOGON_NOT_DONE and leave no "Notes logon" line in the master
// log.
TEST_F(VelnotesE2eTest, ParamZeroTouchesNothing) {
    Start("/NOTES^" + client_ + "^");
    EXPECT_EQ(Logon(dir_ + "mail.nsf", kPassword, 0), LOGON_NOT_DONE);
    EXPECT_EQ(MasterLog().find("Notes logon"), std::string::npos);
}

TEST_F(VelnotesE2eTest, LogonAnswersByTheDatabaseAndThePassword) {
    Start("/NOTES^" + client_ + "^");
    struct Case {
        std::string database, password;
        int result;
    } const cases[] = {
        {dir_ + "mail.nsf", kPassword, LOGON_OK},
        {dir_ + "mail.nsf", "wrong", LOGON_REFUSED},
        {dir_ + "missing.nsf", kPassword, LOGON_BAD_DATABASE},
        {dir_ + "blank.nsf", kPassword, LOGON_SYSTEM_FAILURE},
        {dir_ + "rooms.nsf", kPassword, LOGON_OK},
    };
    // Each case logs off after its logon, failed or not, so the next case starts without an open
    // session.
    for (const Case& c : cases) {
        EXPECT_EQ(Logon(c.database, c.password), c.result) << c.database << " " << c.password;
        com_Logoff(1);
    }
    const std::string log = MasterLog();
    // The log must name the opened database and its template, report blank.nsf as invalid, and
    // convert rooms.nsf as a reservations database. It must show the password masked as
    // "Password=*****", never as the right or the wrong text.
    EXPECT_NE(log.find("Opened database Jane's Mail, template StdR85Mail"), std::string::npos);
    EXPECT_NE(log.find("VL Error: invalid Notes database"), std::string::npos);
    EXPECT_NE(log.find("Converting Reservations database"), std::string::npos);
    EXPECT_NE(log.find("Password=*****"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(VelnotesE2eTest, AnInvalidDatabaseGivesItsExtendedError) {
    Start("/NOTES^" + client_ + "^");
    EXPECT_EQ(Logon(dir_ + "blank.nsf", kPassword), LOGON_SYSTEM_FAILURE);
    char text[512] = "";
    // com_GetGlobal returns the extended error code; an invalid database gives 706.
    EXPECT_EQ(com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text), 706);
}

TEST_F(VelnotesE2eTest, AClientThatCannotStartGivesMinusFour) {
    fs::create_directories(dir_ + "noclient");
    // The client directory exists but is empty, so the client cannot start: the logon gives
    // LOGON_RUNTIME_FAILED and the extended error 701.
    Start("/NOTES^" + dir_ + "noclient^");
    EXPECT_EQ(Logon(dir_ + "mail.nsf", kPassword), LOGON_RUNTIME_FAILED);
    char text[512] = "";
    EXPECT_EQ(com_GetGlobal(GLOBAL_EXTERROR, text, sizeof text), 701);
}

TEST_F(VelnotesE2eTest, AnIdFileInThePasswordIsUsedAndRemoved) {
    // Another user's ID file, handed over base64 after the password; the
    // client is told to use the file Logon writes.
    const std::string other = dir_ + "other/";
    fs::create_directories(other);
    // A second client, seeded with kIdPassword, supplies the user.id that is carried in the
    // password.
    SeedInto(other, R"({"client": {"directory": "c", "user": "CN=Carried Person Of Some Length/OU=Migration Tests/O=Acme Example Incorporated", "password": ")" +
                        std::string(kIdPassword) + R"("}})");
    // base64 -w0 writes the whole ID as one unwrapped line, so it can follow the password after a
    // single ';'.
    const ProgramRun encoded = RunProgram("/usr/bin/base64", {"-w0", other + "c/user.id"}, dir_ + "id.b64");
    ASSERT_EQ(encoded.exitCode, 0);
    const std::string idText = ReadWhole(dir_ + "id.b64");
    ASSERT_GT(idText.size(), 256u);
    std::string ini = ReadWhole(client_ + "notes.ini");
    const size_t key = ini.find("KeyFileName=");
    ASSERT_NE(key, std::string::npos);
    // The KeyFileName line is replaced up to its newline; if it were the last line without one,
    // find returns npos and replace clamps the count to the end of the text.
    ini.replace(key, ini.find('\n', key) - key, "KeyFileName=" + work_ + "temp.id");
    std::ofstream(client_ + "notes.ini") << ini;

    Start("/NOTES^" + client_ + "^");
    EXPECT_EQ(Logon(dir_ + "mail.nsf", std::string(kIdPassword) + ";" + idText), LOGON_OK);
    // The written ID file must be readable and writable by its owner only, mode 0600, with no
    // group or other bits.
    EXPECT_EQ(fs::status(work_ + "temp.id").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    com_Logoff(1);
    // Logoff deletes temp.id. Neither the ID password, the first 64 base64 characters nor the
    // first 40 raw bytes of the ID may remain in any work file, the log included.
    EXPECT_FALSE(fs::exists(work_ + "temp.id"));
    const std::string files = WorkFiles();
    EXPECT_EQ(files.find(kIdPassword), std::string::npos);
    EXPECT_EQ(files.find(idText.substr(0, 64)), std::string::npos);
    EXPECT_EQ(files.find(ReadWhole(other + "c/user.id").substr(0, 40)), std::string::npos);
}

TEST_F(VelnotesE2eTest, AnIdFileAKilledJobLeftGoesAtTheNextLogon) {
    // A temp.id already in the work directory is removed at the next logon, even when that logon
    // carries no ID.
    std::ofstream(work_ + "temp.id") << "left by a killed job";
    Start("/NOTES^" + client_ + "^");
    EXPECT_EQ(Logon(dir_ + "mail.nsf", kPassword), LOGON_OK);
    EXPECT_FALSE(fs::exists(work_ + "temp.id"));
}

TEST_F(VelnotesE2eTest, ATextAfterThePasswordThatIsNoBase64WritesNothing) {
    Start("/NOTES^" + client_ + "^");
    // After ';' come 300 '!' characters, which are not base64: the logon still succeeds with the
    // part before ';', no ID file is written, and the log says why.
    EXPECT_EQ(Logon(dir_ + "mail.nsf", std::string(kPassword) + ";" + std::string(300, '!')), LOGON_OK);
    EXPECT_FALSE(fs::exists(work_ + "temp.id"));
    EXPECT_NE(MasterLog().find("is not base64; no ID file was written"), std::string::npos);
}

TEST_F(VelnotesE2eTest, APasswordLongerThanTheClientTakesIsRefused) {
    Start("/NOTES^" + client_ + "^");
    // A 300-character password is refused before it reaches the client, and the log gives the
    // length as the reason.
    EXPECT_EQ(Logon(dir_ + "mail.nsf", std::string(300, 'p')), LOGON_REFUSED);
    EXPECT_NE(MasterLog().find("longer than the Notes client accepts"), std::string::npos);
}

// Run with VELMORA_NOTES_FAULTS=locked=3,nosleep=1 (its own CTest entry).
TEST_F(VelnotesE2eTest, LockedIdFileIsTriedThreeTimes) {
    const char* faults = std::getenv("VELMORA_NOTES_FAULTS");
    // The test only does its work when VELMORA_NOTES_FAULTS contains "locked"; otherwise it is
    // skipped, not failed.
    if (!faults || !std::strstr(faults, "locked")) GTEST_SKIP() << "runs with the locked-ID fault knob";
    Start("/NOTES^" + client_ + "^");
    EXPECT_EQ(Logon(dir_ + "mail.nsf", kPassword), LOGON_SYSTEM_FAILURE);
    const std::string log = MasterLog();
    size_t retries = 0;
    // Each match restarts the search one character past the last, so every "retrying" line is
    // counted once. Three tries give two retries before the logon fails with Notes error 6022.
    for (size_t at = log.find("ID file is locked - retrying"); at != std::string::npos;
         at = log.find("ID file is locked - retrying", at + 1))
        ++retries;
    EXPECT_EQ(retries, 2u);
    EXPECT_NE(log.find("Notes error 6022 at NSFDbOpen"), std::string::npos);
}

TEST_F(VelnotesE2eTest, LogonPanelProposesTheDirectoryAndUser) {
    // Only initialized, with no libraries loaded, before the logon parameters are asked for.
    com_Initialize(work_.c_str(), work_.c_str(), ("/NOTES^" + client_ + "^").c_str(), kProgramPrefix.c_str());
    char labels[5][LOGON_LABEL_CAP] = {};
    char user[LOGON_DEFAULT_CAP] = "", password[LOGON_DEFAULT_CAP] = "", misc[LOGON_DEFAULT_CAP] = "";
    char database[LOGON_DATABASE_CAP] = "", filter[LOGON_FILTER_CAP] = "", options[LOGON_OPTIONS_CAP] = "";
    int check = 0;
    ASSERT_EQ(com_GetLogonParameters(kSystemNotes, 2, 0, "NOTES", labels[0], labels[1], labels[2], labels[3],
                                     labels[4], user, password, database, misc, filter, &check, options),
              0);
    // The panel's third label is "Name Database:", the options are "/NOGROUPS", and the proposed
    // database and user come from the client directory and its seeded user.
    EXPECT_STREQ(labels[2], "Name Database:");
    EXPECT_STREQ(options, "/NOGROUPS");
    EXPECT_EQ(std::string(database), client_ + "names.nsf");
    EXPECT_STREQ(user, "CN=Jane Doe/O=Acme");
}

// The console's view: the module loaded by itself, with dlopen.
class ConsoleCheckTest : public VelnotesE2eTest {
protected:
    void SetUp() override {
        VelnotesE2eTest::SetUp();
        // The console's client lives in the application data directory.
        setenv("VELMORA_APPDATA", (dir_ + "appdata").c_str(), 1);
        fs::create_directories(dir_ + "appdata");
        // No password on the console's ID, nobody to answer a prompt.
        SeedInto(dir_ + "appdata/", R"({"client": {"directory": "Velmora/Notes", "user": "CN=Console/O=Acme"}})");
        // RTLD_NOW resolves every symbol of the module at load, so a missing one fails here with
        // dlerror's text rather than at the first call.
        module_ = dlopen((kProgramPrefix + "velnotes.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        // The module is closed and the variable removed before the base TearDown logs off,
        // terminates and removes the directory.
        if (module_) dlclose(module_);
        unsetenv("VELMORA_APPDATA");
        VelnotesE2eTest::TearDown();
    }
    void* module_ = nullptr;
};

TEST_F(ConsoleCheckTest, CheckTellsMailFilesFromAddressBooks) {
    using Check = int (*)(const char*, int, int);
    // By these cases, flags (1,0) accept the mail file and reject the address book, (0,1) the
    // reverse. A missing file gives 0 for either flag, and an empty path with (2,0) gives 0.
    auto check = reinterpret_cast<Check>(dlsym(module_, "com_NSFCheck"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check("", 2, 0), 0);
    const std::string mail = dir_ + "mail.nsf", names = dir_ + "names.nsf", missing = dir_ + "none.nsf";
    EXPECT_EQ(check(mail.c_str(), 1, 0), 1);
    EXPECT_EQ(check(mail.c_str(), 0, 1), 0);
    EXPECT_EQ(check(names.c_str(), 0, 1), 1);
    EXPECT_EQ(check(names.c_str(), 1, 0), 0);
    EXPECT_EQ(check(missing.c_str(), 1, 1), 0);
}

TEST_F(ConsoleCheckTest, UserListHasOneLinePerPerson) {
    using UserList = int (*)(const char*, const char*);
    // GetUserList returns 1 and writes one line per Person note and none for the Group. Each line
    // is address;mail file;name: the path is cut to its last part, "mail\\jmuller.nsf" to
    // "jmuller.nsf". The name loses its CN= and /O= parts, and ';' and the newline in "Ann;
    // Second\nLine" become spaces. A missing database returns 0.
    auto list = reinterpret_cast<UserList>(dlsym(module_, "GetUserList"));
    ASSERT_NE(list, nullptr);
    const std::string out = dir_ + "users.txt";
    ASSERT_EQ(list((dir_ + "names.nsf").c_str(), out.c_str()), 1);
    EXPECT_EQ(ReadWhole(out),
              "jm@acme.example;jmuller.nsf;J\xC3\xBCrgen M\xC3\xBCller\n"
              "ann@acme.example;ann.nsf;Ann  Second Line\n");
    EXPECT_EQ(list((dir_ + "none.nsf").c_str(), out.c_str()), 0);
}

}  // namespace
