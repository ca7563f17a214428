// The module through its entry points: switches, logon panels, Logon by
// source kind, the folder lists and the mail folders' hand-on.
#include "codec_options.h"
#include "express_entry_test.h"
#include "express_settings.h"
#include "kerio_scan.h"
#include "mbx_writer.h"
#include "module.h"
#include "temp_dir.h"
#include "velcore.h"
#include "zimbra_folders.h"

#include "oeapi/oeapi.h"
#include "oeapi/oeapi_faults.h"
#include "oeapi/oeapi_source.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds every folder text GetFolderNames hands to TakeFolder. FolderTexts clears it before each
// listing, so it holds only the latest listing.
std::vector<std::string> gFolderTexts;
int TakeFolder(const char* text) {
    gFolderTexts.push_back(text);
    return 0;
}

// What the conversion callbacks saw, one entry per call in call order. HandOutput pushes subjects
// and unread together, so their indexes match; HandStatus fills statuses on its own.
struct Handed {
    std::vector<std::string> subjects;
    std::vector<int> statuses;
    std::vector<int> unread;
    std::vector<int> answers;  // OutputMsg's answers in turn; 0 past the end
};
// Points at the fixture's handed_ from SetUp to TearDown. The free callbacks given to
// ConvertFolder capture nothing, so they reach the record through this pointer, and they must only
// run while it is set.
Handed* gHanded = nullptr;

// Takes the subject and unread flag, then answers with the entry of answers at this call's index.
// For example, with answers {0, OUTPUT_NOT_WRITTEN, OUTPUT_STOP_JOB, 0}, the third call gets
// OUTPUT_STOP_JOB, and a call past the vector's end gets 0.
int HandOutput(mdat* record, const char*, const char*, int) {
    gHanded->subjects.push_back(record->Subject);
    gHanded->unread.push_back(record->MsgUnRead);
    const size_t at = gHanded->subjects.size() - 1;
    return at < gHanded->answers.size() ? gHanded->answers[at] : 0;
}

// Keeps only the status of each call, in order; the other arguments are ignored.
int HandStatus(mdat*, const char*, int status, int*, int*, int*) {
    gHanded->statuses.push_back(status);
    return 0;
}

// A small mail whose subject and body name it, so the handed-on subjects show which message came
// and in what order.
std::string Message(const std::string& subject) {
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: " + subject +
           "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nBody of " + subject + "\r\n";
}

class ExpressModuleTest : public ExpressEntryTest {
protected:
    // The globals outlive a test, so the hand-on pointer is set and old folder texts are dropped
    // before any step lists or converts.
    void SetUp() override {
        ExpressEntryTest::SetUp();
        gFolderTexts.clear();
        gHanded = &handed_;
    }
    // The pointer is cleared before the base TearDown logs off, so nothing later writes into a
    // handed_ that is going away.
    void TearDown() override {
        gHanded = nullptr;
        ExpressEntryTest::TearDown();
    }

    // Runs a fresh listing for the current logon and returns a copy of its texts.
    std::vector<std::string> FolderTexts() {
        gFolderTexts.clear();
        GetFolderNames("", TakeFolder);
        return gFolderTexts;
    }

    // Converts the folder at the given listing index, keeps the item count in items_ for the test
    // to check, and drops the attachment count.
    int Convert(int folder) {
        int items = 0, attachments = 0;
        const int result = ConvertFolder(record_.get(), HandOutput, folder, "", "", "", "", 0, 5000, nullptr,
                                         Dir().c_str(), &items, &attachments, HandStatus);
        items_ = items;
        return result;
    }

    Handed handed_;
    int items_ = 0;
};

// /OEDX is not /OED, so oed stays false. The /ZFOLDERS value is a bare name and comes back under
// the executable's directory. The second switch string has no /DEDUP, and gHexMessageId is 0 after
// it.
TEST_F(ExpressModuleTest, SwitchesAreComparedExactlyAndTakeTheirValues) {
    ExpressSettings s;
    com_UpdateParams("/OEDX^/GN^Top^/ZFOLDERS^zf.txt^/DEDUP^/DSTOFFSET^-30^");
    ParseExpressSwitches(s);
    EXPECT_FALSE(s.oed);
    EXPECT_EQ(s.rootName, "Top");
    char exe[4096] = "";
    com_GetGlobal(GLOBAL_EXEDIR, exe, sizeof exe);
    EXPECT_EQ(s.zimbraFolders, std::string(exe) + "zf.txt");
    EXPECT_EQ(gHexMessageId, 1);
    EXPECT_EQ(CodecVariant, VARIANT_EXPRESS);
    EXPECT_TRUE(s.dstOffsetGiven);
    EXPECT_EQ(s.dstOffset, -30);
    // The token after /D153 that is not "1" is read as a switch as well.
    com_UpdateParams("/D153^/OED^/GN^/SSTORE^");
    ParseExpressSwitches(s);
    EXPECT_TRUE(s.oed);
    EXPECT_TRUE(s.singleStore);
    EXPECT_EQ(s.rootName, "root");  // /GN followed by a switch has no value
    EXPECT_EQ(gHexMessageId, 0);
}

TEST_F(ExpressModuleTest, LogonPanelsBySourceKind) {
    struct Panel {
        int dataType, adrType;
        const char* tag;
        const char* label;
        const char* defaultEnd;
        const char* checkBox;
        const char* filterStart;
    } panels[] = {
        {DATATYPE_MAIL_SOURCE, ADRTYPE_MAIL, "", "User Name", "Default user only", "", ""},
        {DATATYPE_ADDR_SOURCE, 2, "", "CSV or NK2 file:", "addrlist.csv", "", "F,Comma"},
        {DATATYPE_ADDR_TARGET, 2, "", "CSV file:", "addrlist.csv", "", "F,Comma"},
        {DATATYPE_ADDR_SOURCE, 2, "CSVZ", "Zimbra URL:", "contacts?fmt=csv|admin|password", "", "F,Comma"},
        {DATATYPE_CAL_SOURCE, ADRTYPE_CALENDAR, "", "VCS File:", "calendar.vcs", "Upcoming events only", "F,vCal"},
        {DATATYPE_CAL_TARGET, ADRTYPE_CALENDAR, "VCSK", "VCS/ICS File:", "servername\\username", "", "F,vCal"},
        {DATATYPE_CAL_SOURCE, ADRTYPE_CALENDAR, "VCSK", "Kerio User Dir:", "servername\\username",
         "Upcoming events only", "F,vCal"},
        {DATATYPE_CAL_SOURCE, ADRTYPE_CALENDAR, "VCSG", "GoDaddy URL:", "/calendar.ics", "Upcoming events only",
         "F,vCal"},
        {DATATYPE_TASK_SOURCE, ADRTYPE_TASKS, "VCSZ", "Zimbra URL:", "tasks?fmt=ics|admin|password", "", "F,vCal"},
    };
    // Each row gives a source kind, tag and address type with the label, the ending of the
    // default, the check box label and the start of the browse filter that the panel must show.
    for (const Panel& p : panels) {
        // Zeroed, so a field the call leaves alone compares as an empty string.
        LogonPanel panel{};
        GetLogonParameters(p.dataType, p.adrType, p.tag, panel.UserIdLabel, panel.PasswordLabel,
                           panel.DatabaseLabel, panel.MiscLabel, panel.CheckBoxLabel, panel.UserIdDefault,
                           panel.PasswordDefault, panel.DatabaseDefault, panel.MiscDefault, panel.BrowseFilter,
                           &panel.CheckValue, panel.CommonOptions);
        const std::string what = std::to_string(p.dataType) + "/" + p.tag;
        EXPECT_STREQ(panel.DatabaseLabel, p.label) << what;
        const std::string def = panel.DatabaseDefault;
        // The length test comes first: size minus a longer ending would wrap round as a size_t and
        // make compare throw.
        EXPECT_TRUE(def.size() >= std::strlen(p.defaultEnd) &&
                    def.compare(def.size() - std::strlen(p.defaultEnd), std::string::npos, p.defaultEnd) == 0)
            << what << ": " << def;
        EXPECT_STREQ(panel.CheckBoxLabel, p.checkBox) << what;
        // rfind from position 0 only finds a match at the very start, so this is a starts-with
        // test.
        EXPECT_EQ(std::string(panel.BrowseFilter).rfind(p.filterStart, 0), 0u) << what;
        // Only address sources get the /UTF8 common option; every other kind leaves it empty.
        EXPECT_STREQ(panel.CommonOptions, p.dataType == DATATYPE_ADDR_SOURCE ? "/UTF8" : "") << what;
    }
    // With /OED the mail source is a directory, by default the registered store.
    ASSERT_TRUE(oeapi::RegisterStoreRoot(Dir() + "store/"));
    com_UpdateParams("/OED^");
    LogonPanel panel{};
    // The panel comes in holding the plain default; under /OED it must be replaced by the
    // registered store root.
    std::strcpy(panel.DatabaseDefault, "Default user only");
    GetLogonParameters(DATATYPE_MAIL_SOURCE, ADRTYPE_MAIL, "", panel.UserIdLabel, panel.PasswordLabel,
                       panel.DatabaseLabel, panel.MiscLabel, panel.CheckBoxLabel, panel.UserIdDefault,
                       panel.PasswordDefault, panel.DatabaseDefault, panel.MiscDefault, panel.BrowseFilter,
                       &panel.CheckValue, panel.CommonOptions);
    EXPECT_STREQ(panel.DatabaseLabel, "OE Mail Directory:");
    EXPECT_EQ(std::string(panel.DatabaseDefault), Dir() + "store/");
    EXPECT_STREQ(panel.BrowseFilter, "D");
}

TEST_F(ExpressModuleTest, StoreDirectoryLogonListsItsFilesWhateverTheirCase) {
    fs::create_directories(Dir() + "oe");
    WriteFile(Dir() + "oe/note.eml", Message("alone"));
    // A directory holding only an .eml file is refused; the .mbx files are what make it a store.
    EXPECT_EQ(LogonTo("/OED^", Dir() + "oe", ADRTYPE_MAIL), LOGON_BAD_DATABASE);
    WriteFile(Dir() + "oe/Sent.MBX", oefixture::BuildMbx({Message("one")}, true));
    WriteFile(Dir() + "oe/inbox.mbx", oefixture::BuildMbx({Message("a"), Message("b")}, true));
    ASSERT_EQ(LogonTo("/OED^", Dir() + "oe", ADRTYPE_MAIL), LOGON_OK);
    // Each text carries the name and message count as {VL:count:FCLASS:class}. Sent.MBX counts
    // although its extension is upper case, and inbox.mbx is shown as "OE Inbox".
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Sent {VL:1:FCLASS:0}", "OE Inbox {VL:2:FCLASS:0}"}));
    char name[FOLDER_NAME_CAP];
    // Index 1 is the second listed folder, whose name is "OE Inbox".
    GetTrueFolder(1, name);
    EXPECT_STREQ(name, "OE Inbox");
    // /NOINVENTORY leaves the files uncounted.
    ASSERT_EQ(LogonTo("/OED^/NOINVENTORY^", Dir() + "oe", ADRTYPE_MAIL), LOGON_OK);
    EXPECT_EQ(FolderTexts()[1], "OE Inbox {VL:0:FCLASS:0}");
}

TEST_F(ExpressModuleTest, UnwrittenItemsAreReportedSkippedAndAStopEndsTheFolder) {
    fs::create_directories(Dir() + "oe");
    WriteFile(Dir() + "oe/Inbox.mbx",
              oefixture::BuildMbx({Message("m1"), Message("m2"), Message("m3"), Message("m4")}, true));
    ASSERT_EQ(LogonTo("/OED^/LOGUUID^", Dir() + "oe", ADRTYPE_MAIL), LOGON_OK);
    FolderTexts();
    // The trace runs as follows. m1 is answered 0 and converted. m2 is answered OUTPUT_NOT_WRITTEN
    // and skipped. m3 is answered OUTPUT_STOP_JOB, is skipped and ends the folder, so m4 is never
    // handed on. The conversion still returns 0.
    handed_.answers = {0, OUTPUT_NOT_WRITTEN, OUTPUT_STOP_JOB, 0};
    EXPECT_EQ(Convert(0), 0);
    EXPECT_EQ(handed_.subjects, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(handed_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_SKIPPED, ITEM_SKIPPED}));
    // The folder's total counts all four messages, not just the three handed on.
    EXPECT_EQ(record_->FolderTotal, 4);
    EXPECT_NE(Log().find("[UUID:START]"), std::string::npos);
    EXPECT_EQ(Convert(7), 1);  // no such folder
}

TEST_F(ExpressModuleTest, StoreApiFoldersAreWalkedAndTheirMessagesRead) {
    ASSERT_TRUE(oeapi::RegisterStoreRoot(Dir() + "store/"));
    {
        ASSERT_FALSE(com::Failed(com::CoInitialize(nullptr)));
        com::Ref<oeapi::IStore> store;
        ASSERT_FALSE(com::Failed(oeapi::OpenStore(Dir() + "store/", &store.p)));
        com::LONG inbox = 0, sub = 0;
        com::Bstr inboxName(com::SysAllocStringLen(u"Inbox", 5));
        // Four UTF-16 units, which come back in the listing as UTF-8 and joined to the parent name
        // by "^".
        com::Bstr subName(com::SysAllocStringLen(u"K\u00e4se", 4));
        ASSERT_FALSE(com::Failed(store->CreateFolder(oeapi::OE_ROOT_FOLDER, inboxName.p, &inbox)));
        ASSERT_FALSE(com::Failed(store->CreateFolder(inbox, subName.p, &sub)));
        com::Ref<oeapi::IFolder> folder;
        ASSERT_FALSE(com::Failed(store->GetFolder(sub, &folder.p)));
        for (const char* subject : {"read", "unread"}) {
            com::BSTR source = oeapi::SourceFromBytes(Message(subject));
            com::Ref<oeapi::IMessage> message;
            // Only the "unread" message is created unread, so the unread flags handed on must be 0
            // then 1.
            ASSERT_FALSE(com::Failed(folder->CreateMessage(source, std::strcmp(subject, "unread") == 0, &message.p)));
            com::SysFreeString(source);
            com::LONG done = 0;
            ASSERT_FALSE(com::Failed(message->Commit(&done)));
        }
        com::CoUninitialize();
    }
    // "Default user only" makes the logon read the registered store root.
    ASSERT_EQ(LogonTo("", "Default user only", ADRTYPE_MAIL), LOGON_OK);
    EXPECT_EQ(FolderTexts(),
              (std::vector<std::string>{"Inbox {VL:0:FCLASS:0}", "Inbox^K\xC3\xA4se {VL:2:FCLASS:0}"}));
    // Index 1 is the subfolder, which holds both messages; Inbox itself holds none.
    EXPECT_EQ(Convert(1), 0);
    EXPECT_EQ(handed_.subjects, (std::vector<std::string>{"read", "unread"}));
    EXPECT_EQ(handed_.unread, (std::vector<int>{0, 1}));
    EXPECT_EQ(items_, 2);

    // A message the store does not give is logged, reported failed and not
    // handed on, half or empty; the next one still is.
    handed_ = Handed{};
    // With this fault set, the first message's read fails: it gets ITEM_FAILED and the log names
    // it message 1, while the second still converts.
    oeapi::Faults().failChunkAt = 1;
    EXPECT_EQ(Convert(1), 0);
    // The faults are reset straight away, so no later store read in this process is failed.
    oeapi::ResetFaults();
    EXPECT_EQ(handed_.subjects, (std::vector<std::string>{"unread"}));
    EXPECT_EQ(handed_.statuses, (std::vector<int>{ITEM_FAILED, ITEM_CONVERTED}));
    EXPECT_NE(Log().find("VL Error: message 1 of folder Inbox^K\xC3\xA4se cannot be read from the store"),
              std::string::npos)
        << Log();
}

TEST_F(ExpressModuleTest, LogonLineMasksThePasswordOfAnHttpSource) {
    // The logon fails, and the line it logs shows the password field after the second "|" as five
    // stars; the password text appears nowhere in the log.
    EXPECT_EQ(LogonTo("", "http://127.0.0.1:1/cal.ics|user|secret", ADRTYPE_CALENDAR), LOGON_BAD_DATABASE);
    const std::string log = Log();
    EXPECT_NE(log.find("DB=http://127.0.0.1:1/cal.ics|user|*****"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(ExpressModuleTest, SourceAndTargetPathsAreChecked) {
    // A missing source is refused, and the log carries the system's reason.
    EXPECT_EQ(LogonTo("", Dir() + "missing/cal.vcs", ADRTYPE_CALENDAR), LOGON_BAD_DATABASE);
    EXPECT_NE(Log().find("VL Error: the source " + Dir() + "missing/cal.vcs cannot be read: No such file or directory"),
              std::string::npos);
    EXPECT_EQ(LogonTo("", Dir() + "missing/*.vcs", ADRTYPE_CALENDAR), LOGON_BAD_DATABASE);
    // The wildcard source is logged with its pattern widened to "*.*".
    EXPECT_NE(Log().find("VL Error: invalid source specification: " + Dir() + "missing/*.*"), std::string::npos);
    // A source that is there and holds no entry is a source with nothing to
    // migrate; a directory is none.
    WriteFile(Dir() + "empty.ics", "");
    EXPECT_EQ(LogonTo("", Dir() + "empty.ics", ADRTYPE_CALENDAR), LOGON_OK);
    EXPECT_EQ(LogonTo("", Dir(), ADRTYPE_CALENDAR), LOGON_BAD_DATABASE);
    EXPECT_NE(Log().find("cannot be read: a directory, not a file"), std::string::npos) << Log();
    // A target's directory is made; a file there that is no calendar is
    // refused, named, and stays as it is.
    EXPECT_EQ(LogonTo("", Dir() + "out/new/cal.vcs", ADRTYPE_CALENDAR, "", 0), LOGON_OK);
    EXPECT_TRUE(fs::is_directory(Dir() + "out/new"));
    WriteFile(Dir() + "out/new/cal.vcs", "old");
    // A file already there that is not a calendar is refused, left as it was, and its first bytes
    // are quoted in the log.
    EXPECT_EQ(LogonTo("", Dir() + "out/new/cal.vcs", ADRTYPE_CALENDAR, "", 0), LOGON_BAD_DATABASE);
    EXPECT_EQ(ReadFile(Dir() + "out/new/cal.vcs"), "old");
    EXPECT_NE(Log().find(Dir() + "out/new/cal.vcs begins with \"old\""), std::string::npos) << Log();
}

TEST_F(ExpressModuleTest, ContactFoldersForTypesTwoAndTenAndUnderCsvz) {
    WriteFile(Dir() + "book.csv", "First Name,Last Name,E-mail Address\nAnn,Lee,ann@example.com\n");
    // Type 2 lists one Contacts folder; its count of 1 matches the single row below the header
    // line.
    ASSERT_EQ(LogonTo("", Dir() + "book.csv", 2), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Contacts {VL:1:FCLASS:1}"}));
    ASSERT_EQ(LogonTo("", Dir() + "book.csv", 5), LOGON_OK);
    // Type 5 lists nothing on its own, but the CSVZ tag gives it the Contacts folder.
    EXPECT_TRUE(FolderTexts().empty());
    ASSERT_EQ(LogonTo("", Dir() + "book.csv", 5, "CSVZ"), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Contacts {VL:1:FCLASS:1}"}));
}

TEST_F(ExpressModuleTest, CalendarTaskAndZimbraFolderTexts) {
    WriteFile(Dir() + "cal.ics",
              "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\n"
              "END:VEVENT\r\nBEGIN:VTODO\r\nUID:c\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    // The file has two VEVENTs and one VTODO. A calendar logon counts the two events as class 2,
    // and a task logon counts the one to-do as class 3.
    ASSERT_EQ(LogonTo("", Dir() + "cal.ics", ADRTYPE_CALENDAR), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Calendar {VL:2:FCLASS:2}"}));
    ASSERT_EQ(LogonTo("", Dir() + "cal.ics", ADRTYPE_TASKS), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Tasks {VL:1:FCLASS:3}"}));
    // A Zimbra folder list names the folders of its class instead.
    WriteFile(Dir() + "zf.txt", "Folders:\nWork Cal^=4=2\nTodo^=2=3\nPeople^=7=1\n");
    ASSERT_EQ(LogonTo("/ZFOLDERS^" + Dir() + "zf.txt^", Dir() + "cal.ics", ADRTYPE_CALENDAR), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Work Cal {VL:4:FCLASS:2}"}));
    ASSERT_EQ(LogonTo("/ZFOLDERS^" + Dir() + "zf.txt^", Dir() + "cal.ics", 2), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"People {VL:7:FCLASS:1}"}));
}

// The file's own extension tells a Unison file: ".txt" elsewhere in the
// path (a folder "exports.txt.d", a file "team.txt.ics") says nothing, and
// a ".txt" that begins as iCalendar is read as one. A ".txt" of no Unison
// record is named in a warning.
TEST_F(ExpressModuleTest, ACalendarFileIsToldByItsOwnExtension) {
    // One event, so each file that is read as a calendar must list and convert exactly one item.
    const std::string event = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20240401T100000Z\r\n"
                              "DTEND:20240401T110000Z\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::filesystem::create_directory(Dir() + "exports.txt.d");
    WriteFile(Dir() + "exports.txt.d/cal.ics", event);
    WriteFile(Dir() + "team.txt.ics", event);
    // Upper-case .TXT still marks a Unison file; this one holds one entry.
    WriteFile(Dir() + "unison.TXT", "S 17280000\nD 60\nT Unison entry\n\n");
    WriteFile(Dir() + "saved.txt", event);
    for (const char* name : {"exports.txt.d/cal.ics", "team.txt.ics", "unison.TXT", "saved.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(LogonTo("", Dir() + name, ADRTYPE_CALENDAR), LOGON_OK);
        EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Calendar {VL:1:FCLASS:2}"}));
        EXPECT_EQ(Convert(0), 0);
        EXPECT_EQ(items_, 1);
    }
    WriteFile(Dir() + "notes.txt", "a plain note, no calendar\n");
    // A .txt file with no Unison entry still logs on, but it lists and converts nothing and leaves
    // a warning.
    ASSERT_EQ(LogonTo("", Dir() + "notes.txt", ADRTYPE_CALENDAR), LOGON_OK);
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{"Calendar {VL:0:FCLASS:2}"}));
    EXPECT_EQ(Convert(0), 0);
    EXPECT_EQ(items_, 0);
    EXPECT_NE(Log().find("VL Warning: no Unison entry was found in " + Dir() + "notes.txt"), std::string::npos)
        << Log();
}

TEST_F(ExpressModuleTest, KerioStoreIsScannedAtLogon) {
    const std::string root = Dir() + "kerio/";
    // Makes the folder and its #msgs directory, writes status.fld only when a status is given, and
    // writes each mail as a numbered .eml file.
    const auto folder = [&](const std::string& path, const char* status, const std::vector<std::string>& mails) {
        fs::create_directories(root + path + "/#msgs");
        if (status) WriteFile(root + path + "/status.fld", status);
        for (size_t i = 0; i < mails.size(); ++i)
            WriteFile(root + path + "/#msgs/" + std::to_string(i) + ".eml", mails[i]);
    };
    folder("Calendar", "x WIPF.Appointment", {"Content-Type: text/calendar;\r\n component=VEVENT\r\n\r\n"});
    folder("Contacts", "WIPF.Contact", {});
    folder("Sent", "WIPF.Task", {"Content-Type: text/html\r\n\r\n<p>"});
    folder("Calendar/&AMQ-rger", "WIPF.Task", {});
    folder("A&-B", "WIPF.Note", {});
    folder("#deleted", "WIPF.Task", {});
    folder("__hidden", "WIPF.Task", {});
    folder("Unknown", nullptr, {});
    fs::create_directories(Dir() + "outside/Tasks/#msgs");
    WriteFile(Dir() + "outside/Tasks/status.fld", "WIPF.Task");
    // A link from inside the store to a folder outside it.
    fs::create_directory_symlink(Dir() + "outside/Tasks", root + "Linked");
    ASSERT_EQ(LogonTo("", root, ADRTYPE_CALENDAR, "VCSK"), LOGON_OK);
    // The linked folder, #deleted, __hidden and the folder without status.fld are absent. "x
    // WIPF.Appointment" still gives class 2, nested names join with "^" and have their &-runs
    // decoded, and Sent is listed as class 0 with one item despite its WIPF.Task status.
    EXPECT_EQ(FolderTexts(), (std::vector<std::string>{
                                 "A&B {VL:0:FCLASS:0}", "Calendar {VL:1:FCLASS:2}",
                                 "Calendar^\xC3\x84rger {VL:0:FCLASS:3}", "Contacts {VL:0:FCLASS:1}",
                                 "Sent {VL:1:FCLASS:0}"}));
}

TEST_F(ExpressModuleTest, AFullKerioTableStopsTheScanAndSaysWhatWasLeftOut) {
    const std::string root = Dir() + "kerio/";
    for (const char* name : {"a", "b", "c", "d"}) {
        fs::create_directories(root + name);
        WriteFile(root + name + "/status.fld", "WIPF.Note");
    }
    // Room for three folders only, so the fourth folder, d, does not fit.
    ExpressFolderTable table(3);
    // The scan reports failure yet keeps the folders it had already taken.
    EXPECT_FALSE(ScanKerioStore(root, table));
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_NE(Log().find("the folder table is full (3 folders); d and every folder after it are left out"),
              std::string::npos);
}

TEST(KerioNames, ModifiedUtf7RunsAreDecoded) {
    // "&AMQ-" decodes to an A with umlaut and "&-" to a plain "&". A run with a space, with no
    // closing "-", or with bytes outside the alphabet stays as written, and text after a run is
    // kept.
    const std::pair<const char*, const char*> names[] = {
        {"&AMQ-", "\xC3\x84"},       {"A&-B", "A&B"},     {"a&b", "a&b"},
        {"x&AM Q-y", "x&AM Q-y"},    {"&AMQ", "&AMQ"},    {"&!!-", "&!!-"},
        {"&ZeVnLIqe-^b", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E^b"},
    };
    for (const auto& [name, decoded] : names) EXPECT_EQ(DecodeKerioName(name), decoded) << name;
}

TEST(ZimbraFolderList, FoldersAfterTheMarkerLineWithClassOneToThree) {
    // The Contacts line before "Folders:" is ignored. A trailing CR is dropped, and lines with
    // class 0, with no caret or with no class are left out, which leaves three folders.
    const char text[] =
        "Contacts^=1=1\nFolders:\nContacts^n=12=1\r\nWork Cal^=3=2\nTasks/Q&A^=1=3\nMail^=9=0\n"
        "no caret\nBad^=5\n";
    // The length leaves out the array's terminating NUL, so the stream ends at the last newline.
    FILE* in = fmemopen(const_cast<char*>(text), sizeof text - 1, "rb");
    const std::vector<ZimbraFolder> folders = ReadZimbraFolders(in);
    std::fclose(in);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].name, "Contacts");
    EXPECT_EQ(folders[0].count, 12);
    EXPECT_EQ(folders[1].name, "Work Cal");
    EXPECT_EQ(folders[1].folderClass, 2);
    EXPECT_EQ(folders[2].name, "Tasks/Q&A");
    // The last path segment is replaced by the folder name, with the space, "/" and "&"
    // percent-encoded; the query and the "|admin|pw" tail are kept.
    EXPECT_EQ(ZimbraFolderUrl("https://z:7071/user/u/calendar?FMT=ics|admin|pw", "Work Cal/Q&A"),
              "https://z:7071/user/u/Work%20Cal%2FQ%26A?FMT=ics|admin|pw");
}

// gQuestions counts how often the asker was called, and gQuestion keeps the last title and text
// joined by "|".
int gQuestions = 0;
std::string gQuestion;
int AnswerYes(const char* title, const char* text) {
    ++gQuestions;
    gQuestion = std::string(title) + "|" + text;
    return ANSWER_YES;
}

TEST_F(ExpressModuleTest, TestFileAsksAboutAStoreDirectory) {
    com_SetQuestionAsker(AnswerYes);
    char dir[FOLDER_NAME_CAP] = "";
    // A Folders.NCH path asks whether to use its directory, and on yes the directory comes back
    // with its trailing slash.
    EXPECT_EQ(TestFile("/data/oe/Folders.NCH", dir), ANSWER_YES);
    EXPECT_STREQ(dir, "/data/oe/");
    EXPECT_EQ(gQuestion, "Outlook Express Search|Possible match in:\n\n/data/oe/\n\nUse this directory?");
    // A .dbx path answers 0 without asking: the count stays at one.
    EXPECT_EQ(TestFile("/data/oe/sent.dbx", dir), 0);
    EXPECT_EQ(gQuestions, 1);
    com_SetQuestionAsker(nullptr);
    // With the asker removed, the answer is ANSWER_NO.
    EXPECT_EQ(TestFile("/data/oe/inbox.dbx", dir), ANSWER_NO);
}

// The writing side's files through the entry points: the switches reach the
// files, a record is taken until the close syncs it, a file that does not
// open makes InitWrite answer 1, and a record without its file open fails.
TEST_F(ExpressModuleTest, OutputFilesThroughTheWriteEntryPoints) {
    const std::string path = Dir() + "out/cal.vcs";
    // /CSVTASK adds a cal.CSV file beside the calendar target, and that file gets the
    // appointment's title.
    ASSERT_EQ(LogonTo("/CSVTASK^/XIMIAN^", path, ADRTYPE_CALENDAR, "", 0), LOGON_OK);
    ASSERT_EQ(InitWrite(record_.get(), "Calendar", 0, FCLASS_CALENDAR), INITWRITE_READY);
    record_->ObjectType = OBJ_APPT;
    std::strcpy(record_->ApptTitle, "Review");
    // Taken: durable once the folder's close has synced it.
    EXPECT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 0), WRITE_TAKEN);
    record_->ObjectType = OBJ_TASK;
    EXPECT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 1), WRITE_ITEM_FAILED);  // no task file open
    record_->ObjectType = OBJ_SKIP;
    EXPECT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 2), WRITE_OK);
    EXPECT_EQ(CloseWrite(FCLASS_CALENDAR), CLOSE_OK);
    EXPECT_TRUE(ReadFile(path).starts_with("BEGIN:VCALENDAR\nCALSCALE:GREGORIAN\n"));
    EXPECT_NE(ReadFile(Dir() + "out/cal.CSV").find("\"Review\","), std::string::npos);

    // The companion file cannot be opened: the folder is not written.
    fs::remove(path);
    ASSERT_EQ(LogonTo("/CSVTASK^", path, ADRTYPE_CALENDAR, "", 0), LOGON_OK);
    fs::remove(Dir() + "out/cal.CSV");
    // A directory now stands where the companion file would be opened.
    fs::create_directory(Dir() + "out/cal.CSV");
    EXPECT_EQ(InitWrite(record_.get(), "Calendar", 0, FCLASS_CALENDAR), INITWRITE_FAILED);
    // Nor a task or contact file whose directory went away.
    ASSERT_EQ(LogonTo("", Dir() + "gone/tasks.vcs", ADRTYPE_TASKS, "", 0), LOGON_OK);
    // The target's directory is removed after the logon, so opening the file fails.
    fs::remove_all(Dir() + "gone");
    EXPECT_EQ(InitWrite(record_.get(), "Tasks", 0, FCLASS_TASKS), INITWRITE_FAILED);
    // The record's type is still OBJ_SKIP from earlier, and a skipped record needs no open file.
    EXPECT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 0), WRITE_OK);  // OBJ_SKIP
    record_->ObjectType = OBJ_TASK;
    EXPECT_EQ(WriteMsg(record_.get(), "", Dir().c_str(), 0), WRITE_ITEM_FAILED);
    EXPECT_EQ(InitWrite(record_.get(), "Contacts", 0, FCLASS_CONTACTS), INITWRITE_FAILED);

    // /D153 with a value beginning "1" and /ACTDIR, in either order.
    ExpressSettings s;
    // /D153 with a value beginning "1" gives the name-list layout with the address first, and /FAS
    // and /UNID turn on their CSV columns.
    for (const char* value : {"1", "10"}) {
        com_UpdateParams(("/D153^" + std::string(value) + "^/FAS^/UNID^").c_str());
        ParseExpressSwitches(s);
        EXPECT_EQ(s.contactOutput.layout, ContactLayout::NameList) << value;
        EXPECT_TRUE(s.contactOutput.addressFirst) << value;
        EXPECT_TRUE(s.contactOutput.csvColumns.fileAs && s.contactOutput.csvColumns.unid) << value;
    }
    // With /ACTDIR present, /D153 gives the directory-import layout whichever of the two comes
    // first.
    for (const char* both : {"/ACTDIR^/D153^", "/D153^/ACTDIR^"}) {
        com_UpdateParams(both);
        ParseExpressSwitches(s);
        EXPECT_EQ(s.contactOutput.layout, ContactLayout::DirectoryImport) << both;
    }
}

}  // namespace
