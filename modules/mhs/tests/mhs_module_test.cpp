// velmhs through its entry points over fixture folders.
#include "archive_test_files.h"
#include "fld_fixture.h"
#include "fld_record.h"
#include "filetime_ticks.h"
#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A recipient that Output copied out of the record: its name, its address and its RECIP_ type.
struct SeenRecip {
    std::string name, email;
    int type;
};
// What Output saw of one converted item. Each entry in parts pairs a part's name with the bytes of
// its file in the work directory.
struct SeenItem {
    std::string subject, senderName, senderEmail;
    std::vector<SeenRecip> recips;
    std::vector<std::pair<std::string, std::string>> parts;  // name, content
    FILETIME date;
};

// The callbacks below fill these, and SetUp clears them, so each test sees only its own items,
// statuses and folder lines.
std::vector<SeenItem> gItems;
std::vector<int> gStatuses;
std::vector<std::string> gFolders;

// Copies the item out of the record and reads each part's content from the work directory. The
// file name comes from PART_FILE_FORMAT, built from the record's Gen and the part index. It always
// returns 0.
int Output(mdat* r, const char*, const char* workDir, int) {
    SeenItem item{r->Subject, r->SenderName, r->SenderEmail, {}, {}, r->MsgDate};
    for (int i = 0; i < r->nrecip; ++i)
        item.recips.push_back(
            {r->RecipList[i]->RecipName, r->RecipList[i]->RecipEmail, r->RecipList[i]->RecipType});
    for (int i = 0; i < r->nparts; ++i) {
        char file[64];
        // An empty first argument leaves the name relative, so it is appended to workDir.
        std::snprintf(file, sizeof file, PART_FILE_FORMAT, "", r->Gen, i);
        item.parts.emplace_back(r->PartList[i]->PartName,
                                ReadWholeFile(std::string(workDir) + file));
    }
    gItems.push_back(std::move(item));
    return 0;
}

// Keeps each item's status, such as ITEM_CONVERTED or ITEM_FAILED, in the order the reader reports
// them.
int Status(mdat*, const char*, int status, int*, int*, int*) {
    gStatuses.push_back(status);
    return 0;
}

// Collects each folder line that GetFolderNames reports, such as "PROJ/A {VL:2:FCLASS:0}".
int Folder(const char* text) {
    gFolders.emplace_back(text);
    return 0;
}

// UTC of a FILETIME as "YYYY-MM-DD HH:MM".
std::string Utc(const FILETIME& ft) {
    // 116444736000000000 is the number of 100-ns FILETIME ticks from 1601-01-01 to the Unix epoch.
    // Subtracting it and dividing by kTicksPerSecond gives Unix seconds for gmtime_r.
    const std::time_t t =
        static_cast<std::time_t>((FileTimeTicks(ft) - 116444736000000000ULL) / kTicksPerSecond);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// Each test gets a fresh directory holding fld, the folders read, and work, the directory set as
// GLOBAL_WORKDIR. The record is allocated anew in SetUp.
class MhsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = FreshTestDir("velmhs");
        fld_ = TestSubDir(root_, "fld");
        work_ = TestSubDir(root_, "work");
        // Set before Logon, so the module's part files and vlmaster.log go to this test's work
        // directory.
        com_SetGlobal(GLOBAL_WORKDIR, 0, work_.c_str());
        gItems.clear();
        gStatuses.clear();
        gFolders.clear();
        record_ = new mdat{};
    }
    void TearDown() override {
        // Frees what the reader allocated inside the record before deleting the record itself.
        com_Deallocate_All(record_, work_.c_str());
        delete record_;
        // Logoff and the empty switch string keep one test's logon and switches from reaching the
        // next test.
        Logoff(0);
        com_UpdateParams("");
        // A failed test leaves its files on disk to be examined.
        if (!HasFailure()) fs::remove_all(root_);
    }

    // The switch string is set before Logon so the logon sees it. dir goes in the database field,
    // reader 1 logs on to read and 0 to write.
    int LogonTo(const std::string& dir, int reader = 1, const char* switches = "") {
        com_UpdateParams(switches);
        std::vector<char> db(LOGON_DATABASE_CAP);
        // snprintf cuts a path longer than LOGON_DATABASE_CAP instead of overflowing the buffer.
        std::snprintf(db.data(), db.size(), "%s", dir.c_str());
        char info[LOGON_INFO_CAP];
        return Logon("", "", db.data(), "", "", "", "", "", "", "", info, 0, 1, reader,
                     ADRTYPE_MAIL, "MHS", nullptr);
    }

    // Lists the folders and reads folder `number` of the sorted list.
    int Read(int number) {
        // Listing first fills gFolders and fixes the numbering that number refers to. InitRead
        // readies record_, then ConvertFolder calls Output for each item and Status for each
        // status.
        GetFolderNames(fld_.c_str(), Folder);
        InitRead(record_, 0, 0, 0, 0, 0);
        int items = 0, attachments = 0;
        return ConvertFolder(record_, Output, number, "", "", "", "", 0, 5000, nullptr,
                             work_.c_str(), &items, &attachments, Status);
    }

    // Writes the single record as ONE.FLD, logs on to fld_ and reads folder 0. The one-item check
    // is made here for every caller that reads gItems[0].
    int ReadOne(const FldFixture& record) {
        WriteFld(fld_ + "ONE.FLD", {record});
        EXPECT_EQ(LogonTo(fld_), LOGON_OK);
        const int answer = Read(0);
        EXPECT_EQ(gItems.size(), 1u);
        return answer;
    }

    fs::path root_;
    std::string fld_, work_;
    mdat* record_ = nullptr;
};

// PROJ.A.FLD, mail.dat and the empty alpha.fld are folders, and notes.txt is not. Names come
// upper-cased and sorted, mail.dat is the ExpressIT Inbox, and a dot becomes a level. VL gives
// each folder's record count, so Read(2) is PROJ/A with its two items.
TEST_F(MhsTest, FolderFilesAndTheInboxAreListedAndReadBack) {
    FldFixture a;
    a.subject = "in PROJ.A";
    WriteFld(fld_ + "PROJ.A.FLD", {a, a});
    WriteFld(fld_ + "mail.dat", {a});
    WriteFld(fld_ + "alpha.fld", {});
    std::ofstream(fld_ + "notes.txt") << "not a folder";
    ASSERT_EQ(LogonTo(fld_), LOGON_OK);
    ASSERT_EQ(Read(2), 0);
    EXPECT_EQ(gFolders,
              (std::vector<std::string>{"ALPHA {VL:0:FCLASS:0}", "ExpressIT Inbox {VL:1:FCLASS:0}",
                                        "PROJ/A {VL:2:FCLASS:0}"}));
    char name[FOLDER_NAME_CAP];
    // Gives listed folder 2 by its name alone, without the VL suffix.
    GetTrueFolder(2, name);
    EXPECT_STREQ(name, "PROJ/A");
    ASSERT_EQ(gItems.size(), 2u);
    EXPECT_EQ(gItems[0].subject, "in PROJ.A");
    // FolderTotal counts the items of the folder that was read.
    EXPECT_EQ(record_->FolderTotal, 2);
}

TEST_F(MhsTest, ADirectoryWithoutFolderFilesIsRefused) {
    // Both an empty directory and one that does not exist fail the logon.
    EXPECT_EQ(LogonTo(fld_), LOGON_BAD_DATABASE);
    EXPECT_EQ(LogonTo((root_ / "missing").string()), LOGON_BAD_DATABASE);
    // The inbox alone is a folder to read.
    WriteFld(fld_ + "mail.dat", {FldMemo("Hello", "Text.", "", "")});
    EXPECT_EQ(LogonTo(fld_), LOGON_OK);
}

// Lines before the first empty one are recipient lines. CC and TO set the type, the name keeps its
// braces, the address in them becomes the email, and text after a comma is dropped. With
// MAIL@INTERNET as sender name, both sender name and address become the address in the sender
// field's braces.
TEST_F(MhsTest, RecipientLinesBecomeRecipientsAndTheRestIsText) {
    FldFixture r;
    r.senderName = "MAIL@INTERNET";
    r.senderField = "Ann {ann@example.com}";
    r.lines = {"CC: Bob {bob@example.com}, more", "TO: Carol", "", "Hello", "second line"};
    ReadOne(r);
    const SeenItem& item = gItems[0];
    EXPECT_EQ(item.senderName, "ann@example.com");
    EXPECT_EQ(item.senderEmail, "ann@example.com");
    ASSERT_EQ(item.recips.size(), 2u);
    EXPECT_EQ(item.recips[0].name, "Bob {bob@example.com}");
    EXPECT_EQ(item.recips[0].email, "bob@example.com");
    EXPECT_EQ(item.recips[0].type, RECIP_CC);
    EXPECT_EQ(item.recips[1].name, "Carol");
    EXPECT_EQ(item.recips[1].type, RECIP_TO);
    ASSERT_EQ(item.parts.size(), 1u);
    EXPECT_EQ(item.parts[0].first, "Message Text");
    EXPECT_EQ(item.parts[0].second, "Hello\nsecond line\n\n\n\n\n\n\n");
}

// Fields filled to their full width of 42, 69 and 77 bytes have no NUL and still stop at that
// width. With no recipient lines, the text starts at the first line: 77 + 1 + 5 = 83 bytes.
TEST_F(MhsTest, FieldsWithoutTerminatorEndAtTheirWidth) {
    FldFixture r;
    r.senderName = std::string(42, 'N');
    r.subject = std::string(69, 'S');
    r.lines = {std::string(77, 'L'), "next"};
    ReadOne(r);
    EXPECT_EQ(gItems[0].senderName, std::string(42, 'N'));
    EXPECT_EQ(gItems[0].subject, std::string(69, 'S'));
    EXPECT_EQ(gItems[0].parts[0].second.substr(0, 83), std::string(77, 'L') + "\nnext\n");
}

// A text file that does not end on a whole line keeps its last bytes as a
// last line, and the log names the file.
TEST_F(MhsTest, ATextFileOfOddLengthKeepsItsLastPartialLine) {
    // NULs pad a line and are dropped. In the first case, 15 letters and 62 NULs make one 77-byte
    // line, and 23 bytes are left over for a last line. The third case is one full line plus "y".
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {std::string("THE FIRST WORDS") + std::string(62, '\0') + "THE LAST WORDS ARE HERE",
         "THE FIRST WORDS\nTHE LAST WORDS ARE HERE\n"},
        {"a text of thirty bytes, short", "a text of thirty bytes, short\n"},
        {std::string(77, 'x') + "y", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\ny\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        gItems.clear();
        // trunc rewrites ODD.TXT for each case. gItems is cleared by hand because SetUp runs only
        // once for the whole loop.
        std::ofstream(fld_ + "ODD.TXT", std::ios::binary | std::ios::trunc) << c.bytes;
        FldFixture r;
        r.textFile = "ODD.TXT";
        ReadOne(r);
        ASSERT_EQ(gItems.size(), 1u);
        ASSERT_FALSE(gItems[0].parts.empty());
        EXPECT_EQ(gItems[0].parts[0].second, c.text);
        // The warning is looked for in vlmaster.log in the work directory.
        EXPECT_NE(ReadWholeFile(work_ + "vlmaster.log").find("ODD.TXT ends inside a line"), std::string::npos);
    }
}

// A name that leaves the folder directory is read there: the text as
// missing, an attachment as one that cannot be read, which fails its item.
TEST_F(MhsTest, TextAndAttachmentFilesAreReadOnlyFromTheFolderDirectory) {
    // secret.txt lies one level above the folder directory, and REPORT.TXT lies inside it.
    std::ofstream(root_ / "secret.txt") << "outside";
    std::ofstream(fld_ + "REPORT.TXT") << "inside";
    // LONG.TXT keeps the text in 77-byte lines, including its own recipient line.
    WriteFldText(fld_ + "LONG.TXT", {"TO: Dan {dan@example.com}", "", "long text"});
    WriteAttachmentList(fld_ + "LIST.ATT", {{"REPORT.TXT", "report.txt"}});
    // OUT.ATT adds an entry outside the folder directory, which fails its record even though its
    // first entry is readable.
    WriteAttachmentList(fld_ + "OUT.ATT", {{"REPORT.TXT", "report.txt"}, {"../secret.txt", "secret.txt"}});
    FldFixture listed;
    listed.textFile = "LONG.TXT";
    listed.attachFile = "LIST.ATT";
    listed.attachName = "+1 file";
    FldFixture hostileText;
    hostileText.textFile = "../secret.txt";
    FldFixture hostileAttachment;
    hostileAttachment.attachFile = "../s.txt";
    hostileAttachment.attachName = "s.txt";
    FldFixture hostileList = listed;
    hostileList.attachFile = "OUT.ATT";
    // The order fixes the statuses. The first two records convert, the second with a note for its
    // missing text, and the last two fail.
    WriteFld(fld_ + "ONE.FLD", {listed, hostileText, hostileAttachment, hostileList});
    ASSERT_EQ(LogonTo(fld_), LOGON_OK);
    ASSERT_EQ(Read(0), 0);
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_CONVERTED, ITEM_CONVERTED, ITEM_FAILED, ITEM_FAILED}));
    ASSERT_EQ(gItems.size(), 2u);
    const SeenItem& first = gItems[0];
    ASSERT_EQ(first.parts.size(), 2u);
    EXPECT_EQ(first.parts[0].second, "long text\n");
    EXPECT_EQ(first.parts[1], (std::pair<std::string, std::string>{"report.txt", "inside"}));
    ASSERT_EQ(first.recips.size(), 1u);
    EXPECT_EQ(first.recips[0].email, "dan@example.com");
    const SeenItem& second = gItems[1];
    ASSERT_EQ(second.parts.size(), 1u);
    // A text named outside the folder directory is replaced by this note, not by that file's
    // content.
    EXPECT_EQ(second.parts[0].second, "[from Velmora Migrator: text is missing.]\n");
}

// Nothing is lost without a word: a record the end of the file cuts and one
// whose attachment file is gone are failed items, counted in the listing;
// the others go on. Texts are ISO 8859-1 and arrive as UTF-8.
TEST_F(MhsTest, ACutRecordAndAMissingAttachmentFailTheirItems) {
    // In ISO 8859-1, \xe9 is é and \xa3 is £. As UTF-8 each becomes two bytes, as checked below.
    FldFixture memo;
    memo.subject = "Caf\xe9 memo";
    memo.lines = {"Caf\xe9 \xa3" "5"};
    FldFixture gone;
    gone.subject = "gone";
    gone.attachFile = "GONE.DAT";
    gone.attachName = "gone.dat";
    FldFixture last;
    last.subject = "last";
    WriteFld(fld_ + "ONE.FLD", {memo, gone, memo});
    // Appends only 600 bytes of a fourth record, fewer than its fields span, so the file ends
    // inside it.
    std::ofstream(fld_ + "ONE.FLD", std::ios::binary | std::ios::app) << FldBytes(last).substr(0, 600);
    ASSERT_EQ(LogonTo(fld_), LOGON_OK);
    ASSERT_EQ(Read(0), 0);
    // VL:4 counts the cut record as well.
    EXPECT_EQ(gFolders, (std::vector<std::string>{"ONE {VL:4:FCLASS:0}"}));
    EXPECT_EQ(gStatuses, (std::vector<int>{ITEM_CONVERTED, ITEM_FAILED, ITEM_CONVERTED, ITEM_FAILED}));
    // Only the two memos reach Output, so gItems[1] is the second memo.
    ASSERT_EQ(gItems.size(), 2u);
    EXPECT_EQ(gItems[1].subject, "Caf\xc3\xa9 memo");
    EXPECT_EQ(gItems[0].parts[0].second.substr(0, 10), "Caf\xc3\xa9 \xc2\xa3" "5\n");
}

// The record's time is wall time in TZ: 10:00 on the 6th, in January or July, turned into UTC. For
// example, New York in January is 10:00 + 5 h = 15:00. Year bytes 79 and 80 read as 2079 and 1980.
TEST_F(MhsTest, DatesAreRightEastAndWestOfUtc) {
    const struct {
        const char* zone;
        int year, month;
        const char* utc;
    } cases[] = {
        {"America/New_York", 20, 1, "2020-01-06 15:00"},
        {"America/New_York", 20, 7, "2020-07-06 14:00"},
        {"Asia/Tokyo", 20, 1, "2020-01-06 01:00"},
        {"Europe/Berlin", 20, 7, "2020-07-06 08:00"},
        {"UTC", 79, 1, "2079-01-06 10:00"},
        {"UTC", 80, 1, "1980-01-06 10:00"},
    };
    // TZ is saved and restored after the loop so later tests keep the process's zone. tzset
    // applies each change.
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        gItems.clear();
        FldFixture r;
        r.year = c.year;
        r.month = c.month;
        ReadOne(r);
        ASSERT_EQ(gItems.size(), 1u);
        EXPECT_EQ(Utc(gItems[0].date), c.utc) << c.zone << " " << c.year << "-" << c.month;
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// A logon with reader 0 opens out for writing. The folder name ../Sent must stay inside it:
// exactly one empty .fld file appears there, and no Sent.fld appears beside it.
TEST_F(MhsTest, ATargetFolderIsAnEmptyFldFileWithACleanName) {
    fs::create_directories(root_ / "out");
    ASSERT_EQ(LogonTo((root_ / "out").string(), 0), LOGON_OK);
    ASSERT_EQ(InitWrite(record_, "../Sent", 0, 0), INITWRITE_READY);
    EXPECT_EQ(CloseWrite(0), 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(root_ / "out")) {
        ++files;
        EXPECT_EQ(e.path().extension(), ".fld");
        EXPECT_EQ(fs::file_size(e.path()), 0u);
    }
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(fs::exists(root_ / "Sent.fld"));
}

// Both address types 0 and 1 are asked. The mail type defaults to the exmbox folder path, and the
// other type defaults to addrbook.wm.
TEST_F(MhsTest, LogonPanelDefaultsAreLinuxPaths) {
    for (const int adrType : {0, 1}) {
        char labels[5][LOGON_LABEL_CAP] = {}, filter[LOGON_FILTER_CAP] = "";
        char database[LOGON_DATABASE_CAP] = "", options[LOGON_OPTIONS_CAP] = "";
        int check = 0;
        ASSERT_EQ(GetLogonParameters(0, adrType, "", labels[0], labels[1], labels[2], labels[3],
                                     labels[4], nullptr, nullptr, database, nullptr, filter, &check,
                                     options),
                  0);
        EXPECT_STREQ(database, adrType == ADRTYPE_MAIL ? "/srv/mhs/mail/users/userid/exmbox/"
                                                       : "addrbook.wm");
    }
}

}  // namespace
