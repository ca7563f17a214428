// The run time: start counting, notes.ini, server paths confined to their
// directory, the ID file's password through hooks, statuses and their texts.
#include <sys/stat.h>

#include <cstring>

#include "notes/notes_faults.h"
#include "notes_fixture.h"

namespace notes::testing {
namespace {

using RunTime = ClientFixture;

// Before any start, these calls answer ERR_NOT_INITIALIZED and the environment lookup gives false.
TEST_F(RunTime, CallsWithoutAStartedClientAnswerAStatus) {
    DBHANDLE db = nullptr;
    EXPECT_EQ(NSFDBOpenExtended("/x.nsf", 128, nullptr, nullptr, &db), ERR_NOT_INITIALIZED);
    char name[64];
    EXPECT_EQ(SECKFMGetUserName(name, sizeof name), ERR_NOT_INITIALIZED);
    EXPECT_FALSE(OSGetEnvironmentString("MailFile", name, sizeof name));
    Start();
    const char* argv[] = {dir_.c_str()};
    ASSERT_EQ(NotesInitExtended(1, argv), NOERROR);
    NotesTerm();  // one start of two ended: still running
    // The lookup ignores case, so MailFile is found as mailfile.
    EXPECT_TRUE(OSGetEnvironmentString("mailfile", name, sizeof name));
    EXPECT_STREQ(name, "mail.nsf");
    // A 9-byte buffer holds 8 characters and the NUL, so the name is cut to CN=Jane with its
    // trailing space.
    EXPECT_EQ(SECKFMGetUserName(name, 9), NOERROR);
    EXPECT_STREQ(name, "CN=Jane ");
    NotesTerm();
    // After the second NotesTerm no start is left, and the notes.ini values can no longer be read.
    EXPECT_FALSE(OSGetEnvironmentString("MailFile", name, sizeof name));
}

TEST_F(RunTime, NotesIniComesFromTheEqualsArgument) {
    Write("other.ini", "MailServer=Mail1/Acme\n");
    // An argument that begins with = names the notes.ini to read.
    std::string ini = "=" + dir_ + "other.ini";
    const char* argv[] = {"", ini.c_str()};
    ASSERT_EQ(NotesInitExtended(2, argv), NOERROR);
    char value[32];
    ASSERT_TRUE(OSGetEnvironmentString("MailServer", value, sizeof value));
    EXPECT_STREQ(value, "Mail1/Acme");
    NotesTerm();
    const char* missing[] = {"", "=/nonexistent/notes.ini"};
    EXPECT_EQ(NotesInitExtended(2, missing), ERR_NO_SUCH_FILE);
}

TEST_F(RunTime, ServerPathsStayInTheServersDirectory) {
    ASSERT_EQ(mkdir((dir_ + "servers").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir_ + "servers/Mail1_Acme").c_str(), 0700), 0);
    Start("ServerRoot=" + dir_ + "servers\n");
    CreateDatabase("servers/Mail1_Acme/jane.nsf", true);
    CreateDatabase("outside.nsf", false);
    char path[256];
    // Server and file are joined with !!. The server Mail1/Acme is served from servers/Mail1_Acme
    // under ServerRoot, where the database was created.
    ASSERT_EQ(OSPathNetConstruct(nullptr, "Mail1/Acme", "jane.nsf", path, sizeof path), NOERROR);
    EXPECT_STREQ(path, "Mail1/Acme!!jane.nsf");
    DBHANDLE db = Open("servers/Mail1_Acme/jane.nsf");  // unlocks the ID file
    ASSERT_NE(db, nullptr);
    DatabaseClose(db);
    ASSERT_EQ(NSFDBOpenExtended(path, 128, nullptr, nullptr, &db), NOERROR);
    DatabaseClose(db);
    // Paths that climb out of the server's directory with backslashes or .., and absolute paths,
    // get the same ERR_NO_SUCH_FILE as a missing file. A server named .. or one with no directory
    // is unreachable.
    const std::pair<const char*, STATUS> cases[] = {
        {"Mail1/Acme!!..\\..\\outside.nsf", ERR_NO_SUCH_FILE},
        {"Mail1/Acme!!/etc/passwd", ERR_NO_SUCH_FILE},
        {"Mail1/Acme!!sub/../../outside.nsf", ERR_NO_SUCH_FILE},
        {"..!!outside.nsf", ERR_SERVER_UNREACHABLE},
        {"Mail2!!jane.nsf", ERR_SERVER_UNREACHABLE},
        {"Mail1/Acme!!missing.nsf", ERR_NO_SUCH_FILE},
    };
    for (const auto& [p, status] : cases) EXPECT_EQ(NSFDBOpenExtended(p, 128, nullptr, nullptr, &db), status) << p;
}

// Treats Ap as the hook's argument list. It writes the 5 bytes of guess into the buffer at args[2]
// and 5 into the length at args[1], then answers ERR_BSAFE_EXTERNAL_PASSWORD.
STATUS WrongPassword(EMRECORD* record) {
    void** args = static_cast<void**>(record->Ap);
    std::memcpy(args[2], "guess", 5);
    *static_cast<DWORD*>(args[1]) = 5;
    return ERR_BSAFE_EXTERNAL_PASSWORD;
}

STATUS OverlongLength(EMRECORD* record) {
    void** args = static_cast<void**>(record->Ap);
    *static_cast<DWORD*>(args[1]) = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(args[0]) + 1);
    return ERR_BSAFE_EXTERNAL_PASSWORD;
}

// Declines with ERR_EM_CONTINUE, so the open gets no password from it.
STATUS NotMine(EMRECORD*) { return ERR_EM_CONTINUE; }

TEST_F(RunTime, ThePasswordComesOnlyFromAHookAndMustBeRight) {
    Start();
    CreateDatabase("mail.nsf", true);
    std::string path = dir_ + "mail.nsf";
    DBHANDLE db = nullptr;
    // With no hook registered, the open has no source for the password.
    EXPECT_EQ(NSFDBOpenExtended(path.c_str(), 128, nullptr, nullptr, &db), ERR_NO_PASSWORD);
    for (EMHANDLER handler : {NotMine, WrongPassword, OverlongLength}) {
        HEMREGISTRATION h = 0;
        ASSERT_EQ(ExtensionRegister(EM_GETPASSWORD, EM_REG_BEFORE, handler, &h), NOERROR);
        STATUS s = NSFDBOpenExtended(path.c_str(), 128, nullptr, nullptr, &db);
        // None of the three hooks gets the database open. Each is deregistered before the next is
        // tried, so only one is active at a time.
        EXPECT_TRUE(s == ERR_WRONG_PASSWORD || s == ERR_NO_PASSWORD) << s;
        ExtensionDeregister(h);
    }
    // The fixture's Open gets the database open where the hooks above could not.
    db = Open("mail.nsf");
    ASSERT_NE(db, nullptr);
    DatabaseClose(db);
    // Unlocked for the rest of the run time.
    ASSERT_EQ(NSFDBOpenExtended(path.c_str(), 128, nullptr, nullptr, &db), NOERROR);
    DatabaseClose(db);
}

TEST_F(RunTime, EveryStatusHasItsText) {
    char text[128];
    for (STATUS s : {ERR_BUSY, ERR_SERVER_UNREACHABLE, ERR_ID_LOCKED, ERR_COMPACTING, ERR_WRONG_PASSWORD,
                     ERR_NO_PASSWORD, ERR_NO_SUCH_FILE, ERR_NOT_FOUND, ERR_FOLDER_EXISTS, ERR_NOT_ENCRYPTED,
                     ERR_EXTRACT_FAILED, ERR_SEARCH_FAILED}) {
        // Every listed status has a non-empty text that does not contain Unknown.
        ASSERT_GT(ErrorTextGet(s, text, sizeof text), 0) << s;
        EXPECT_EQ(std::string(text).find("Unknown"), std::string::npos) << s;
    }
    // With a 7-byte buffer, six characters are written, leaving room for the NUL.
    EXPECT_EQ(ErrorTextGet(ERR_BUSY | 0x4000, text, 7), 6);
    // Statuses are compared by their low 11 bits, as the store tests do with & 0x7FF.
    EXPECT_EQ(ERR_NOT_FOUND & 0x7FF, 0x404);
}

TEST_F(RunTime, TimeTextFollowsTheDateOrderInTheProcessZone) {
    // Set before Start so that the run time takes Europe/Berlin as the process zone.
    setenv("TZ", "Europe/Berlin", 1);
    Start("DateOrder=YMD\n");
    INTLFORMAT intl;
    InternationalSettingsGet(&intl);
    EXPECT_EQ(intl.Flags, DATE_YMD);
    TIMEDATE t;
    ASSERT_EQ(TextToTime("2024/3/5 14:7", &t), NOERROR);
    TIME parts;
    parts.GM = t;
    ASSERT_EQ(TimeToParts(&parts), NOERROR);
    // In March, Berlin is one hour ahead without daylight time, so 14:07 local is 13:07 UTC.
    EXPECT_EQ(parts.zone, 60);
    EXPECT_FALSE(parts.dst);
    // Innards[0] holds the UTC time of day in hundredths of a second: (13 * 60 + 7) minutes * 6000
    // = 4,722,000.
    EXPECT_EQ(t.Innards[0], (13 * 60 + 7) * 6000u);
    ASSERT_EQ(TextToTime("2024/7/5 14:7", &t), NOERROR);
    // A July date falls in daylight time, and the top bit of Innards[1] is set for it.
    EXPECT_TRUE(t.Innards[1] >> 31);
    char text[32];
    WORD n = 0;
    ASSERT_EQ(TimeToText(&t, text, sizeof text, &n), NOERROR);
    // The text comes back in local time, year first, zero-padded and with seconds.
    EXPECT_STREQ(text, "2024/07/05 14:07:00");
    EXPECT_EQ(TextToTime("yesterday", &t), ERR_BAD_VALUE);
    // Clears the zone so that later tests do not run in it.
    unsetenv("TZ");
}

}  // namespace
}  // namespace notes::testing

namespace notes::testing {
namespace {

// The add-in named in EXTMGR_ADDINS registers a password hook at start. That is why this open
// succeeds without the fixture's Open unlocking the ID file first.
TEST_F(ClientFixture, TheAddInsOfNotesIniRegisterTheirPasswordHook) {
    Start(std::string("EXTMGR_ADDINS=") + NOTES_TEST_ADDIN + "\n");
    CreateDatabase("mail.nsf", true);
    DBHANDLE db = nullptr;
    ASSERT_EQ(NSFDBOpenExtended((dir_ + "mail.nsf").c_str(), 128, nullptr, nullptr, &db), NOERROR);
    DatabaseClose(db);
}

}  // namespace
}  // namespace notes::testing
