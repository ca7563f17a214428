// nsfseed and nsfdump as separate processes: seed, dump, seed and dump give
// the same JSON; a database one process wrote reads back in another through
// the client API, its password answered by a hook.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "run_program.h"

namespace notes::testing {
namespace {

using mapitools::testing::Program;
using mapitools::testing::RunProgram;
namespace fs = std::filesystem;

constexpr char kDescription[] = R"({
  "client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": "p\u00e4ss",
             "ini": {"MailFile": "mail.nsf", "DateOrder": "DMY"}},
  "databases": [{
    "path": "client/mail.nsf", "mail": true, "info": "Mail of Jane\n\n\nStdR85Mail",
    "acl": [{"name": "CN=Jane Doe/O=Acme", "level": 6, "flags": 0}],
    "notes": [
      {"unid": "00000001000000020000000300000004", "modified": [100, 2460000],
       "items": [{"name": "Form", "text": "Memo"},
                 {"name": "Subject", "text": "Gr\u00fc\u00dfe \u20ac \u65e5\u672c"},
                 {"name": "SendTo", "texts": ["a@x", "b@x"]},
                 {"name": "PostedDate", "time": [360000, 2460000]},
                 {"name": "RepeatDates", "times": [[0, 2460001], [0, 2460002]]},
                 {"name": "dspNum", "number": 5},
                 {"name": "Body", "type": 1, "hex": "0102ff"},
                 {"name": "Body", "type": 1, "hex": "0304"},
                 {"name": "$MIMEPart", "type": 25, "hex": "41"},
                 {"name": "$Links", "type": 4, "hex": "0000"}],
       "attachments": [{"name": "a.txt", "text": "hello"},
                       {"name": "\u041e\u0442\u0447\u0451\u0442.txt", "text": "report"}]},
      {"unid": "0000000100000002000000030000000C", "modified": [7, 2460000],
       "items": [{"name": "Form", "text": "Memo"},
                 {"name": "Body", "type": 1, "records": [
                   {"record": "CDPARAGRAPH"},
                   {"record": "CDTEXT", "fields": {"Face": 1, "Attrib": 1, "Color": 2, "PointSize": 10},
                    "text": "Köln <b>"},
                   {"record": 65426, "fields": {"ReplicaID": "0102030405060708"}, "data": "4C696E6B00"},
                   {"hex": "E104ABCD"}]}],
       "body_html": "<p>From <i>HTML</i></p><table><tr><td width=50>cell</td></tr></table>"},
      {"unid": "0000000100000002000000030000000D", "modified": [8, 2460000],
       "items": [{"name": "Form", "text": "Memo"}],
       "body_mime": "Subject: m\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--b--\r\n"},
      {"unid": "0000000100000002000000030000000A", "modified": [5, 2460000], "deleted": true,
       "items": [{"name": "Form", "text": "Memo"}]},
      {"unid": "0000000100000002000000030000000B", "modified": [5, 2460000], "class": 8, "owner": "CN=Jane Doe/O=Acme",
       "items": [{"name": "$TITLE", "text": "Private stuff"}, {"name": "$Flags", "text": "F"}]}],
    "filings": [{"folder": "0000000100000002000000030000000B", "note": "00000001000000020000000300000004"}],
    "unread": {"CN=Jane Doe/O=Acme": ["00000001000000020000000300000004"]}
  }]})";

class SeedDump : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nsftools-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        std::ofstream(dir_ + "in.json") << kDescription;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ + name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string dir_;
};

TEST_F(SeedDump, SeedDumpSeedDumpGivesTheSameJson) {
    ASSERT_EQ(RunProgram({Program("nsfseed"), dir_ + "in.json", dir_ + "one"}), 0);
    ASSERT_EQ(RunProgram({Program("nsfdump"), dir_ + "one/client/mail.nsf", "-o", dir_ + "one.json"}), 0);
    ASSERT_EQ(RunProgram({Program("nsfseed"), dir_ + "one.json", dir_ + "two"}), 0);
    ASSERT_EQ(RunProgram({Program("nsfdump"), dir_ + "two/mail.nsf", "-o", dir_ + "two.json"}), 0);
    std::string one = Read("one.json");
    EXPECT_EQ(one, Read("two.json"));
    EXPECT_NE(one.find("\"text\":\t\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC\""), std::string::npos);
    EXPECT_NE(one.find("$SoftDeletions"), std::string::npos);
    EXPECT_NE(one.find("\"name\":\t\"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt\""), std::string::npos)
        << "an attachment's LMBCS name shows in UTF-8";
    // Rich text shows as records with their fields; the HTML body came through the import.
    for (const char* piece : {"\"record\":\t\"CDTEXT\"", "\"text\":\t\"K\xC3\xB6ln <b>\"", "\"ReplicaID\":\t\"0102030405060708\"",
                              "\"record\":\t\"CDLINKEXPORT2\"", "\"hex\":\t\"e104abcd\"", "\"text\":\t\" HTML\"",
                              "\"record\":\t\"CDTABLECELL\"", "\"RightMargin\":\t1000",
                              "\"body_mime\":\t\"Subject: m\\r\\nContent-Type: multipart/alternative; boundary=b"})
        EXPECT_NE(one.find(piece), std::string::npos) << piece;
    // Seeding over an existing database is refused.
    EXPECT_EQ(RunProgram({Program("nsfseed"), dir_ + "one.json", dir_ + "two"}), 1);
    std::ofstream(dir_ + "bad.json") << R"({"databases": [{"path": "../escape.nsf"}]})";
    EXPECT_EQ(RunProgram({Program("nsfseed"), dir_ + "bad.json", dir_ + "three"}), 1);
    EXPECT_FALSE(fs::exists(dir_ + "escape.nsf"));
}

STATUS Answer(EMRECORD* record) {
    void** args = static_cast<void**>(record->Ap);
    const char password[] = "p\xC3\xA4ss";
    std::memcpy(args[2], password, 5);
    *static_cast<DWORD*>(args[1]) = 5;
    return ERR_BSAFE_EXTERNAL_PASSWORD;
}

TEST_F(SeedDump, ASeededDatabaseReadsBackThroughTheClient) {
    ASSERT_EQ(RunProgram({Program("nsfseed"), dir_ + "in.json", dir_ + "one"}), 0);
    EXPECT_EQ(Read("one/client/user.id").find("p\xC3\xA4ss"), std::string::npos);
    std::string ini = "=" + dir_ + "one/client/notes.ini";
    const char* argv[] = {"", ini.c_str()};
    ASSERT_EQ(NotesInitExtended(2, argv), NOERROR);
    char user[64];
    ASSERT_EQ(SECKFMGetUserName(user, sizeof user), NOERROR);
    EXPECT_STREQ(user, "CN=Jane Doe/O=Acme");
    HEMREGISTRATION hook = 0;
    ASSERT_EQ(ExtensionRegister(EM_GETPASSWORD, EM_REG_BEFORE, Answer, &hook), NOERROR);
    DBHANDLE db = nullptr;
    ASSERT_EQ(NSFDBOpenExtended("mail.nsf", 128, nullptr, nullptr, &db), NOERROR);
    char info[NSF_INFO_SIZE], field[120];
    ASSERT_EQ(DatabaseInfoGet(db, info), NOERROR);
    DatabaseInfoParse(info, INFOPARSE_DESIGN_CLASS, field, sizeof field);
    EXPECT_STREQ(field, "StdR85Mail");
    NOTEID folder = 0, note = 0;
    ASSERT_EQ(PrivateDesignNoteFind(db, "Private stuff", NOTE_CLASS_VIEW, &folder), NOERROR);
    HCOLLECTION c = nullptr;
    ASSERT_EQ(NIFOpenCollection(db, db, folder, 0, nullptr, &c), NOERROR);
    COLLECTIONPOSITION pos;
    MEMHANDLE buffer = nullptr;
    DWORD returned = 0;
    WORD signal = 0;
    ASSERT_EQ(NIFReadEntries(c, &pos, 0, 1, 0, 0xFFFFFFFF, READ_MASK_NOTEID, &buffer, nullptr, nullptr, &returned,
                             &signal), NOERROR);
    ASSERT_EQ(returned, 1u);
    EXPECT_EQ(signal & SIGNAL_MORE_TO_DO, 0);
    std::memcpy(&note, MemoryLock(buffer), sizeof note);
    MemoryFree(buffer);
    CollectionClose(c);
    NOTEHANDLE n = nullptr;
    ASSERT_EQ(NSFNoteOpen(db, note, 0, &n), NOERROR);
    TIMEDATE posted;
    ASSERT_TRUE(ItemTimeRead(n, "PostedDate", &posted));
    EXPECT_EQ(posted.Innards[1], 2460000u);
    double number = 0;
    ASSERT_TRUE(ItemNumberRead(n, "dspNum", &number));
    EXPECT_EQ(number, 5.0);
    char name[32];
    BLOCKID item;
    ASSERT_TRUE(MessageAttachmentGet(n, 0, &item, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_STREQ(name, "a.txt");
    ASSERT_TRUE(MessageAttachmentGet(n, 1, &item, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_STREQ(name, "\x05\xCE\x05\xF2\x05\xF7\x05\xB8\x05\xF2.txt") << "names are LMBCS";
    NSFNoteClose(n);
    DHANDLE unread = nullptr;
    ASSERT_EQ(NSFDbGetUnreadNoteTable(db, user, static_cast<WORD>(std::strlen(user)), false, &unread), NOERROR);
    EXPECT_TRUE(IdTableTest(unread, note));
    IdTableDestroy(unread);
    DatabaseClose(db);
    NotesTerm();
}

}  // namespace
}  // namespace notes::testing
