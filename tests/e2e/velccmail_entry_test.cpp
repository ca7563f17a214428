// velccmail's entry points as velcore calls them: logon panels and results,
// folder lists in both modes, folder numbers, switches and result codes.
#include "archive_test_files.h"
#include "cc_archive_builder.h"
#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Holds every folder name that GetFolderNames reports. It is a function-local static so that a
// plain function callback can reach it, and SetUp clears it so each test starts empty.
std::vector<std::string>& Folders() {
    static std::vector<std::string> folders;
    return folders;
}
int CollectFolder(const char* text) {
    Folders().push_back(text);
    return 0;
}
std::vector<int>& Statuses() {
    static std::vector<int> statuses;
    return statuses;
}
// Only the status argument of each progress call from ConvertFolder is kept. Returning 0 lets the
// conversion go on.
int CollectStatus(mdat*, const char*, int status, int*, int*, int*) {
    Statuses().push_back(status);
    return 0;
}
int IgnoreOutput(mdat*, const char*, const char*, int) { return 0; }

// Each test loads its own copy of the module, so module globals start fresh.
class VelccmailEntryTest : public ::testing::Test {
protected:
    // The module is copied to a path inside this test's own directory, so dlopen opens a file that
    // no earlier test has loaded.
    void SetUp() override {
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "work");
        const fs::path copy = root_ / "velccmail.so";
        fs::copy_file(VELMORA_PROGRAM_DIR "/velccmail.so", copy);
        module_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        // velcore is linked in and not reloaded, so its globals outlive a test. Empty switches
        // keep those set by one test, such as /GN^ in TheRootFolderNameComesFromItsSwitch, out of
        // the next.
        com_SetGlobal(GLOBAL_WORKDIR, 0, work_.c_str());
        com_UpdateParams("");
        Folders().clear();
        Statuses().clear();
    }
    void TearDown() override {
        if (module_) dlclose(module_);
    }

    // A missing export marks the test failed but still returns null to the caller.
    template <typename T>
    T Entry(const char* name) {
        auto* f = reinterpret_cast<T>(dlsym(module_, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    // The database buffer stays in database_ because Logon rewrites it in place, adding a trailing
    // "/" to a directory, and GetFolderNames reads it afterwards. Copying at most cap - 1 bytes
    // into the zero-filled buffer keeps it terminated. info starts as "x", so the check below
    // proves Logon cleared it. adrType 0 takes an archive directory and 1 a NAB file; reader 0
    // accepts a NAB file that does not exist yet.
    int LogOn(const std::string& database, int adrType, int reader) {
        database_.assign(LOGON_DATABASE_CAP, '\0');
        database.copy(database_.data(), database_.size() - 1);
        char info[LOGON_INFO_CAP] = "x";
        const int rc = Entry<Logon_t>("Logon")("", "", database_.data(), "", "", "", "", "", "",
                                                "", info, 0, 1, reader, adrType, "", nullptr);
        EXPECT_STREQ(info, "");
        return rc;
    }

    // Statuses go to CollectStatus and other output is discarded. The record's own MsgDate field
    // is passed by address, and work_ is the work directory.
    int Convert(int folder, int* items, int* attachments, mdat* record) {
        return Entry<ConvertFolder_t>("ConvertFolder")(record, IgnoreOutput, folder, "", "", "",
                                                       "", 0, 5000, &record->MsgDate,
                                                       work_.c_str(), items, attachments,
                                                       CollectStatus);
    }

    // dir_ must be declared before root_ and work_, since members initialize in declaration order
    // and root_ reads dir_.Path().
    TestDir dir_{"velccmail-entry"};
    fs::path root_ = dir_.Path();
    std::string work_ = (root_ / "work").string() + "/";
    std::vector<char> database_;
    void* module_ = nullptr;
};

// MiscLabel and CheckValue are preset for both address types to show that GetLogonParameters
// leaves them untouched.
TEST_F(VelccmailEntryTest, LogonPanelsDescribeTheArchiveDirectoryOrTheNabFile) {
    auto get = Entry<GetLogonParameters_t>("GetLogonParameters");
    for (const int adrType : {0, 1}) {
        LogonPanel p{};
        std::snprintf(p.MiscLabel, sizeof p.MiscLabel, "kept");
        p.CheckValue = -1;
        ASSERT_EQ(get(0, adrType, "", p.UserIdLabel, p.PasswordLabel, p.DatabaseLabel, p.MiscLabel,
                      p.CheckBoxLabel, p.UserIdDefault, p.PasswordDefault, p.DatabaseDefault,
                      p.MiscDefault, p.BrowseFilter, &p.CheckValue, p.CommonOptions),
                  0);
        EXPECT_STREQ(p.DatabaseLabel, adrType ? "NAB file:" : "Archive Directory:");
        EXPECT_STREQ(p.BrowseFilter, adrType ? "F,Novell NAB files (*.nab)|*.nab"
                                             : "D,Archive files (*.cca)|*.cca");
        EXPECT_STREQ(p.DatabaseDefault, adrType ? "addrbook.nab" : "/srv/ccmail/");
        EXPECT_STREQ(p.MiscLabel, "kept");
        EXPECT_STREQ(p.CommonOptions, "");
        EXPECT_EQ(p.CheckValue, -1);
    }
}

// An empty database gives LOGON_NOT_DONE. A directory counts only once it holds a .cca file. For a
// NAB file, reading needs the file to exist. Writing (reader 0) accepts a new file, but only in a
// directory that exists.
TEST_F(VelccmailEntryTest, LogonChecksThePath) {
    char info[LOGON_INFO_CAP] = "";
    char db[LOGON_DATABASE_CAP] = "";
    EXPECT_EQ(Entry<Logon_t>("Logon")("", "", db, "", "", "", "", "", "", "", info, 0, 0, 1, 0, "",
                                      nullptr),
              LOGON_NOT_DONE);
    EXPECT_EQ(LogOn((root_ / "in").string(), 0, 1), LOGON_BAD_DATABASE);  // no .CCA file
    std::ofstream(root_ / "in" / "mail.cca") << "";
    EXPECT_EQ(LogOn((root_ / "in").string(), 0, 1), LOGON_OK);
    EXPECT_EQ(std::string(database_.data()), (root_ / "in").string() + "/");
    EXPECT_EQ(LogOn((root_ / "in" / "none.nab").string(), 1, 1), LOGON_BAD_DATABASE);
    EXPECT_EQ(LogOn((root_ / "in" / "new.nab").string(), 1, 0), LOGON_OK);
    EXPECT_EQ(LogOn((root_ / "missing" / "new.nab").string(), 1, 0), LOGON_BAD_DATABASE);
}

// The number after VL: matches each file's record count: Alpha 1, beta 2, and the empty café file
// 0. Listed names turn the Latin-1 byte 0xE9 into UTF-8. GetTrueFolder takes a position in the
// sorted list from 0, so 2 gives the raw Latin-1 name café.
TEST_F(VelccmailEntryTest, ArchiveFoldersAreListedSortedAndAddressedByNumber) {
    CcTestRecord r;
    r.headItems = {TextItem(5, "x")};
    std::ofstream(root_ / "in" / "beta.CCA", std::ios::binary) << EncodeCcRecord(r) << EncodeCcRecord(r);
    std::ofstream(root_ / "in" / "Alpha.cca", std::ios::binary) << EncodeCcRecord(r);
    std::ofstream(root_ / "in" / "caf\xE9.cca", std::ios::binary) << "";
    ASSERT_EQ(LogOn((root_ / "in").string(), 0, 1), LOGON_OK);
    ASSERT_EQ(Entry<GetFolderNames_t>("GetFolderNames")(database_.data(), CollectFolder), 0);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"Alpha {VL:1:FCLASS:0}", "beta {VL:2:FCLASS:0}",
                                                   "caf\xC3\xA9 {VL:0:FCLASS:0}"}));
    char name[FOLDER_NAME_CAP];
    Entry<GetTrueFolder_t>("GetTrueFolder")(2, name);
    EXPECT_STREQ(name, "caf\xE9");

    mdat* record = new mdat{};
    int items = -1, attachments = -1;
    // Folder 1 is beta, whose two records give two items. A folder number past the list returns 1.
    // com_Deallocate_All frees what the conversion put into the record before it is deleted.
    EXPECT_EQ(Convert(1, &items, &attachments, record), 0);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(attachments, 2);  // each record's "Message Text" part
    EXPECT_EQ(record->FolderTotal, 2);
    EXPECT_EQ(Convert(7, &items, &attachments, record), 1);  // no such folder
    com_Deallocate_All(record, work_.c_str());
    delete record;
}

// After the header line, the two data lines ("U" and "C") are the two items of the single Contacts
// folder, class 1. Asking for folder 5 still names Contacts, and no attachment counter is passed.
TEST_F(VelccmailEntryTest, AnAddressBookIsOneContactsFolder) {
    const fs::path nab = root_ / "in" / "book.nab";
    std::ofstream(nab, std::ios::binary) << "0FFE0003,3001001E\r\n\"U\",\"Ann\"\r\n\"C\",\"Org\"\r\n";
    ASSERT_EQ(LogOn(nab.string(), 1, 1), LOGON_OK);
    ASSERT_EQ(Entry<GetFolderNames_t>("GetFolderNames")(database_.data(), CollectFolder), 0);
    EXPECT_EQ(Folders(), (std::vector<std::string>{"Contacts {VL:2:FCLASS:1}"}));
    char name[FOLDER_NAME_CAP];
    Entry<GetTrueFolder_t>("GetTrueFolder")(5, name);
    EXPECT_STREQ(name, "Contacts");
    mdat* record = new mdat{};
    int items = -1;
    EXPECT_EQ(Convert(0, &items, nullptr, record), 0);
    EXPECT_EQ(items, 2);
    delete record;
}

// Each pair is a switch string and the GroupFolder that InitRead should give. A /GN^ with an empty
// value, alone or followed by another switch, falls back to "root". Logon runs again after each
// com_UpdateParams.
TEST_F(VelccmailEntryTest, TheRootFolderNameComesFromItsSwitch) {
    std::ofstream(root_ / "in" / "a.cca") << "";
    for (const auto& [switches, root] : std::vector<std::pair<std::string, std::string>>{
             {"", "root"}, {"/GN^Archive^", "Archive"}, {"/GN^", "root"}, {"/GN^/LSUB^", "root"}}) {
        com_UpdateParams(switches.c_str());
        ASSERT_EQ(LogOn((root_ / "in").string(), 0, 1), LOGON_OK);
        mdat record{};
        EXPECT_EQ(Entry<InitRead_t>("InitRead")(&record, 0, 0, 0, 0, 0), 0);
        EXPECT_STREQ(record.GroupFolder, root.c_str()) << switches;
    }
}

// Every contacts folder of a job lands in the one NAB file; other folders and
// other items write nothing.
TEST_F(VelccmailEntryTest, ContactsFoldersShareTheNabFileTheyAreWrittenTo) {
    // Each pass opens Contacts again. A contact entry returns WRITE_TAKEN; a mail item in that
    // folder returns WRITE_OK but adds no line. The Inbox folder adds nothing either. The file
    // holds the BOM and ":::TAGMAP" header once, followed by one line per contact across both
    // passes. Only the first 12 bytes of each line are compared.
    const fs::path nab = root_ / "out.nab";
    ASSERT_EQ(LogOn(nab.string(), 1, 0), LOGON_OK);
    auto initWrite = Entry<InitWrite_t>("InitWrite");
    auto writeMsg = Entry<WriteMsg_t>("WriteMsg");
    auto closeWrite = Entry<CloseWrite_t>("CloseWrite");
    mdat record{};
    for (const char* name : {"Ann", "Bob"}) {
        ASSERT_EQ(initWrite(&record, "Contacts", 0, FCLASS_CONTACTS), 0);
        record.ObjectType = OBJ_CONTACT;
        std::snprintf(record.DisplayName, sizeof record.DisplayName, "%s", name);
        EXPECT_EQ(writeMsg(&record, "", work_.c_str(), 0), WRITE_TAKEN);
        record.ObjectType = OBJ_MAIL;
        EXPECT_EQ(writeMsg(&record, "", work_.c_str(), 1), WRITE_OK);
        EXPECT_EQ(closeWrite(FCLASS_CONTACTS), 0);
    }
    EXPECT_EQ(initWrite(&record, "Inbox", 0, FCLASS_MAIL), 0);
    EXPECT_EQ(closeWrite(FCLASS_MAIL), 0);

    std::ifstream in(nab, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, 12));
    EXPECT_EQ(lines, (std::vector<std::string>{"\xEF\xBB\xBF:::TAGMAP", "\"U\",\"Ann\",\"\"",
                                               "\"U\",\"Bob\",\"\""}));

    // A file that cannot be created: the folder fails to open and an entry
    // given all the same is a failed item, never one reported written.
    ASSERT_EQ(LogOn(nab.string(), 1, 0), LOGON_OK);
    // A directory now stands at the NAB path, so the file cannot be created there.
    fs::remove(nab);
    fs::create_directory(nab);
    EXPECT_EQ(initWrite(&record, "Contacts", 0, FCLASS_CONTACTS), INITWRITE_FAILED);
    record.ObjectType = OBJ_CONTACT;
    EXPECT_EQ(writeMsg(&record, "", work_.c_str(), 0), WRITE_ITEM_FAILED);
    EXPECT_EQ(closeWrite(FCLASS_CONTACTS), CLOSE_OK);
}

}  // namespace
