// Mail records written into a GroupWise mailbox and read back by the
// module's own reader: target folders made once and found again whatever
// their case, the body, the attachments, and items a later step fails on
// taken out again.
#include "gw_body_file.h"
#include "gw_dates.h"
#include "gw_init_write.h"
#include "gw_item_text.h"
#include "gw_mail_capture.h"
#include "gw_mail_writer.h"
#include "gw_part_files.h"
#include "zone_biases.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <regex>
#include <tuple>

namespace gw_testing {
namespace {

class MailWriterTest : public MailReaderTest {
protected:
    void SetUp() override {
        MailReaderTest::SetUp();
        // A mailbox of its own: these tests write into it.
        const fs::path copy = Dir() + "po";
        fs::copy(Seeded(kMailJson, "mail"), copy, fs::copy_options::recursive);
        gw::SetPostOffice(copy.string() + "/");
    }

    // A record with a body, a file, an empty file and an HTML part, as a
    // reader leaves it.
    void Fill(mdat* r, const std::string& subject) {
        com_strncpy(r->GroupFolder, "root", sizeof r->GroupFolder - 1);
        com_strncpy(r->Subject, subject.c_str(), sizeof r->Subject - 1);
        com_strncpy(r->SenderName, "Bob Sender", sizeof r->SenderName - 1);
        com_strncpy(r->SenderEmail, "bob@example.org", sizeof r->SenderEmail - 1);
        com_Create_FileTime(7, 1, 2024, 10, 15, 30, &r->MsgDate);
        ASSERT_TRUE(WriteTextPart(r, Dir().c_str(), [](std::FILE* f) { return std::fputs("line one\r\nline two\r\n", f) >= 0; }));
        for (const auto& [type, name, bytes] : {std::tuple{PART_FILE, "data.csv", "a;b\n"}, std::tuple{PART_FILE, "empty.dat", ""},
                                                std::tuple{PART_HTML, "body", "<p>hi</p>"}}) {
            mdat_part* part = AppendPart(r, type, name);
            ASSERT_NE(part, nullptr);
            std::ofstream(PartFilePath(Dir().c_str(), r, r->nparts), std::ios::binary) << bytes;
            part->Len = static_cast<int>(std::strlen(bytes));
            ++r->nparts;
        }
    }
    // Writes Record into Folder and releases it.
    int WriteRecord(mdat* record, const std::string& folder) {
        int answer = InitWrite(record, folder.c_str(), 0, FCLASS_MAIL);
        if (answer == INITWRITE_READY) answer = WriteMsg(record, "", Dir().c_str(), 0);
        com_Deallocate_All(record, Dir().c_str());
        return answer;
    }
    int Write(const std::string& folder, const std::string& subject) {
        mdat record{};
        Fill(&record, subject);
        return WriteRecord(&record, folder);
    }
    // Writes the record (released afterwards) into "Imported" and reads
    // that folder back into capture_.
    void WriteAndReadBack(mdat& record) {
        ASSERT_EQ(WriteRecord(&record, "Imported"), WRITE_OK);
        Logoff(0);
        ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
        ASSERT_EQ(ConvertListed("Imported"), 0);
    }
};

TEST_F(MailWriterTest, WrittenMailReadsBackInItsFolder) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ASSERT_EQ(Write("Imported^Inbox", "First"), WRITE_OK);
    ASSERT_EQ(Write("IMPORTED^inbox", "Second"), WRITE_OK);  // the same folder, whatever the case
    Logoff(0);

    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    const std::vector<std::string> folders = FolderTexts();
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "Imported^Inbox {VL:2:FCLASS:0}"), 1);
    EXPECT_EQ(std::count_if(folders.begin(), folders.end(),
                            [](const std::string& f) { return f.rfind("Imported {", 0) == 0; }),
              1);
    ASSERT_EQ(ConvertListed("Imported^Inbox"), 0);
    ASSERT_EQ(capture_.written.size(), 2u);
    const Mail& m = capture_.written[0];
    EXPECT_EQ(m.subject, "First");
    EXPECT_EQ(m.sender, "Bob Sender");
    EXPECT_EQ(m.senderEmail, "bob@example.org");
    ASSERT_EQ(m.parts.size(), 4u);
    EXPECT_EQ(m.parts[0].bytes, "line one\r\nline two\r\n");
    EXPECT_EQ(m.parts[1].name, "data.csv");
    EXPECT_EQ(m.parts[1].bytes, "a;b\n");
    EXPECT_EQ(m.parts[2].name, "empty.dat");  // an empty file is still an attachment
    EXPECT_EQ(m.parts[2].bytes, "");
    // The HTML body goes under GroupWise's name for it and comes back the body.
    EXPECT_EQ(m.parts[3].name, "text.htm");
    EXPECT_EQ(m.parts[3].type, PART_HTML);
    EXPECT_EQ(m.parts[3].bytes, "<p>hi</p>");
}

// An HTML body's images come back linked: the body arrives as the item's
// HTML body, not as one more file, and the files it shows by "cid:" get
// those ids again. A second HTML part stays a file of its own name.
TEST_F(MailWriterTest, AnHtmlBodyComesBackTheBodyWithItsImagesLinked) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat record{};
    com_strncpy(record.Subject, "Pictures", sizeof record.Subject - 1);
    ASSERT_TRUE(WriteTextPart(&record, Dir().c_str(), [](std::FILE* f) { return std::fputs("see below\r\n", f) >= 0; }));
    for (const auto& [type, name, bytes, id] :
         {std::tuple{PART_HTML, "Message Text", "<p><img src=\"cid:logo@x\"><img src=\"cid:map@x\"></p>", ""},
          std::tuple{PART_FILE, "logo.png", "png one", "logo@x"}, std::tuple{PART_FILE, "map.png", "png two", "map@x"},
          std::tuple{PART_HTML, "page", "<p>page</p>", ""}}) {
        mdat_part* part = AppendPart(&record, type, name);
        ASSERT_NE(part, nullptr);
        std::ofstream(PartFilePath(Dir().c_str(), &record, record.nparts), std::ios::binary) << bytes;
        part->Len = static_cast<int>(std::strlen(bytes));
        com_strncpy(part->ContentId, id, sizeof part->ContentId - 1);
        ++record.nparts;
    }
    WriteAndReadBack(record);
    ASSERT_EQ(capture_.written.size(), 1u);
    std::vector<std::string> parts;
    for (const Part& part : capture_.written[0].parts)
        parts.push_back(std::to_string(part.type) + "|" + part.name + "|" + part.contentId);
    EXPECT_EQ(parts, (std::vector<std::string>{std::to_string(PART_TEXT) + "|Message Text|",
                                               std::to_string(PART_HTML) + "|text.htm|",
                                               std::to_string(PART_FILE) + "|logo.png|logo@x",
                                               std::to_string(PART_FILE) + "|map.png|map@x",
                                               std::to_string(PART_FILE) + "|page.htm|"}));
}

// A failed step answers that the item was not written, and leaves no half
// made item behind.
TEST_F(MailWriterTest, AFailedWriteLeavesNothingBehind) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    gw::Faults().failMessageAdd = 1;
    EXPECT_EQ(Write("Imported", "Not added"), WRITE_ITEM_FAILED);
    gw::Faults().failQueryInterface["attachments"] = 1;
    EXPECT_EQ(Write("Imported", "Half made"), WRITE_ITEM_FAILED);
    EXPECT_EQ(Write("Imported", "Whole"), WRITE_OK);
    Logoff(0);
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    ASSERT_EQ(ConvertListed("Imported"), 0);
    ASSERT_EQ(capture_.written.size(), 1u);
    EXPECT_EQ(capture_.written[0].subject, "Whole");
}

// The attachments of a message take its date, in local time, as their file
// date; a message that came without a date carries the time it was read,
// which is no date of its files: they keep their own.
TEST_F(MailWriterTest, AttachmentsTakeTheMessageDateWhenItHasOne) {
    const ZoneScope zone("Asia/Kolkata");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    constexpr char kOwnDate[] = "2001-05-04 03:02:00";
    struct Case {
        const char* subject;
        int defaulted;
        const char* fileDate;
    } const cases[] = {{"Dated", 0, "2024-07-01 15:45:30"}, {"Undated", 1, kOwnDate}};
    for (const Case& c : cases) {
        mdat record{};
        Fill(&record, c.subject);
        record.DateDefaulted = c.defaulted;
        for (int i = 0; i < record.nparts; ++i)
            ASSERT_TRUE(com_SetFileDate(PartFilePath(Dir().c_str(), &record, i).c_str(), 5, 4, 2001, 3, 2, 0));
        int answer = InitWrite(&record, "Imported", 0, FCLASS_MAIL);
        if (answer == INITWRITE_READY) answer = WriteMsg(&record, "", Dir().c_str(), 0);
        com_Deallocate_All(&record, Dir().c_str());
        ASSERT_EQ(answer, WRITE_OK) << c.subject;
    }
    Logoff(0);

    const std::string json = Dir() + "po.json";
    const ProgramRun dump =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/gwdump", {Dir() + "po", json}, Dir() + "gwdump.log");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    std::ifstream in(json);
    const std::string mailbox((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Case& c : cases) {
        // The item's attachments, up to the next item.
        const size_t at = mailbox.find("\"" + std::string(c.subject) + "\"");
        ASSERT_NE(at, std::string::npos) << c.subject;
        const std::string item = mailbox.substr(at, mailbox.find("\"subject\"", at + 1) - at);
        const std::regex fileDate("\"file_date\":\\s*\"([^\"]*)\"");
        std::vector<std::string> dates;
        for (std::sregex_iterator m(item.begin(), item.end(), fileDate), end; m != end; ++m) dates.push_back((*m)[1]);
        EXPECT_EQ(dates, std::vector<std::string>(3, c.fileDate)) << c.subject;
    }
}

// A forwarded message arrives whole: GroupWise keeps no item inside an
// item, so it is attached as a message file (.eml) that Python's email
// package reads with its sender, subject, recipients, body and files; its
// files are not attached again beside it.
TEST_F(MailWriterTest, AnEmbeddedMessageIsAttachedAsAMessageFile) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat record{};
    Fill(&record, "Outer");
    mdat_part* holder = AppendPart(&record, PART_MESSAGE, "");
    ASSERT_NE(holder, nullptr);
    mdat* inner = com_AllocSubMsg(&record, record.nparts);
    ASSERT_NE(inner, nullptr);
    ++record.nparts;
    com_strncpy(inner->Subject, "Forwarded note", sizeof inner->Subject - 1);
    com_strncpy(inner->SenderName, "Carl Fwd", sizeof inner->SenderName - 1);
    com_strncpy(inner->SenderEmail, "carl@example.org", sizeof inner->SenderEmail - 1);
    com_Create_FileTime(6, 30, 2024, 9, 0, 0, &inner->MsgDate);
    mdat_recip* recip = com_AllocRecip(inner);
    ASSERT_NE(recip, nullptr);
    recip->RecipType = RECIP_TO;
    com_strncpy(recip->RecipName, "Dora", sizeof recip->RecipName - 1);
    com_strncpy(recip->RecipEmail, "dora@example.org", sizeof recip->RecipEmail - 1);
    ++inner->nrecip;
    ASSERT_TRUE(WriteTextPart(inner, Dir().c_str(), [](std::FILE* f) { return std::fputs("inner body\r\n", f) >= 0; }));
    mdat_part* file = AppendPart(inner, PART_FILE, "inner.bin");
    ASSERT_NE(file, nullptr);
    std::ofstream(PartFilePath(Dir().c_str(), inner, inner->nparts), std::ios::binary) << std::string("\0\1\n", 3);
    file->Len = 3;
    ++inner->nparts;
    WriteAndReadBack(record);
    ASSERT_EQ(capture_.written.size(), 1u);
    std::vector<std::string> names;
    std::string eml;
    for (const Part& part : capture_.written[0].parts) {
        names.push_back(part.name);
        if (part.name == "Forwarded note.eml") eml = part.bytes;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Message Text", "data.csv", "empty.dat", "text.htm", "Forwarded note.eml"}));
    const std::string path = Dir() + "forwarded.eml";
    std::ofstream(path, std::ios::binary) << eml;
    const ProgramRun read = RunProgram("/usr/bin/env", {"python3", "-c",
        "import email, email.policy, hashlib, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print(m['subject']); print(m['from']); print(m['to'])\n"
        "print(m.get_body(('plain',)).get_content().strip())\n"
        "for a in m.iter_attachments(): print(a.get_filename(), a.get_payload(decode=True).hex())\n",
        path}, Dir() + "python.txt");
    ASSERT_EQ(read.exitCode, 0) << read.output << " (python3 with its email package is needed)";
    EXPECT_EQ(read.output, "Forwarded note\nCarl Fwd <carl@example.org>\nDora <dora@example.org>\n"
                           "inner body\ninner.bin 00010a\n");
}

// Every recipient arrives with its address and its own role, the
// Message-ID and the importance with it; an organizer is no recipient.
TEST_F(MailWriterTest, RecipientsMessageIdAndImportanceArrive) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    mdat record{};
    Fill(&record, "Addressed");
    for (const auto& [type, name, address] :
         {std::tuple{RECIP_TO, "Dora D\xC3\xBCrr", "dora@example.org"}, std::tuple{RECIP_TO, "", "plain@example.org"},
          std::tuple{RECIP_CC, "Carl", "carl@example.org"}, std::tuple{RECIP_BCC, "Hidden Hal", "hal@example.org"},
          std::tuple{RECIP_ORGANIZER, "Bob Sender", "bob@example.org"}}) {
        mdat_recip* recip = com_AllocRecip(&record);
        ASSERT_NE(recip, nullptr);
        recip->RecipType = type;
        com_strncpy(recip->RecipName, name, sizeof recip->RecipName - 1);
        com_strncpy(recip->RecipEmail, address, sizeof recip->RecipEmail - 1);
        ++record.nrecip;
    }
    com_strncpy(record.MessageId, "<abc.123@example.org>", sizeof record.MessageId - 1);
    record.Importance = IMPORTANCE_HIGH;
    WriteAndReadBack(record);
    ASSERT_EQ(capture_.written.size(), 1u);
    const Mail& m = capture_.written[0];
    const auto role = [](int type) { return std::to_string(type) + "|"; };
    EXPECT_EQ(m.recips, (std::vector<std::string>{role(RECIP_TO) + "Dora D\xC3\xBCrr|dora@example.org",
                                                  role(RECIP_TO) + "plain@example.org|plain@example.org",
                                                  role(RECIP_CC) + "Carl|carl@example.org",
                                                  role(RECIP_BCC) + "Hidden Hal|hal@example.org"}));
    EXPECT_EQ(m.messageId, "<abc.123@example.org>");
    EXPECT_EQ(m.priority, PRIORITY_URGENT);
}

// An explicit importance decides over the priority (X-Priority); the
// priority speaks only where the importance is normal. GroupWise: 1 low,
// 2 normal, 3 high.
TEST(GwPriorityTest, ImportanceDecidesOverPriority) {
    const struct {
        int importance, priority;
        long expected;
    } cases[] = {
        {IMPORTANCE_LOW, PRIORITY_URGENT, 1},    {IMPORTANCE_HIGH, PRIORITY_LOW, 3},
        {IMPORTANCE_NORMAL, PRIORITY_URGENT, 3}, {IMPORTANCE_NORMAL, PRIORITY_LOW, 1},
        {IMPORTANCE_NORMAL, PRIORITY_NORMAL, 2},
    };
    for (const auto& c : cases) {
        mdat record{};
        record.Importance = c.importance;
        record.Priority = c.priority;
        EXPECT_EQ(GwPriorityOf(record), c.expected) << c.importance << "/" << c.priority;
    }
}

// Texts go to GroupWise as UTF-16; one that is no UTF-8 goes as "N/A", and
// a cut never splits a character.
TEST(GwWriteTextTest, TextsConvertOrStandInAsNotAvailable) {
    EXPECT_EQ(GwWriteText("Caf\xC3\xA9"), u"Caf\u00E9");
    EXPECT_EQ(GwWriteText("bad \xC3("), u"N/A");
    EXPECT_EQ(GwWriteText(""), u"");
    EXPECT_EQ(GwWriteText("abcdef", 3), u"abc");
    EXPECT_EQ(GwWriteText("a\xF0\x9F\x98\x80", 2), u"a");  // no half of a surrogate pair
    EXPECT_EQ(GwWriteText(std::string(600, 'x'), kGwNameUnitsMax).size(), kGwNameUnitsMax);
}

TEST(ReadBodyTextFileTest, LinesEndInOneLineFeed) {
    const fs::path path = fs::temp_directory_path() / ("gw-body-" + std::to_string(getpid()));
    const struct {
        std::string file;
        std::u16string body;
    } cases[] = {
        {"one\r\ntwo\nthree", u"one\ntwo\nthree\n"},
        {"\n\n", u"\n\n"},
        {"", u""},
        {std::string(63999, 'a') + "\xC3\xBC" + "tail", std::u16string(63999, u'a')},
    };
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary) << c.file;
        std::u16string body = u"old";
        EXPECT_EQ(ReadBodyTextFile(path.string(), &body), BODYFILE_OK);
        EXPECT_EQ(body, c.body) << c.file.substr(0, 20);
    }
    fs::remove(path);
    std::u16string body;
    EXPECT_EQ(ReadBodyTextFile(path.string(), &body), BODYFILE_NOT_OPENED);
}

// A record date goes back to GroupWise as the local date it was read from,
// in every zone; dates outside the DOS years go over as they are.
TEST(ToGWDateTest, RecordDatesBecomeLocalGroupWiseDates) {
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "UTC"}) {
        SCOPED_TRACE(zone);
        const ZoneScope scope(zone);
        Settings().zone = LocalZoneBiases();
        for (const com::CivilTime local : {com::CivilTime{2024, 7, 1, 10, 15, 30}, com::CivilTime{2024, 1, 15, 8, 0, 0},
                                           com::CivilTime{1970, 1, 15, 12, 0, 0}, com::CivilTime{2200, 1, 15, 12, 0, 0}}) {
            com::DATE read = 0;
            ASSERT_TRUE(com::CivilToDate(local, &read));
            FILETIME utc{};
            if (!GwDateToUtc(read, &utc)) {
                // Outside the DOS years (winter dates: no daylight time).
                com_Create_FileTime(local.month, local.day, local.year, local.hour, local.minute, local.second, &utc);
                com_OffsetFileTimeVal(&utc, Settings().zone.bias);
            }
            com::DATE written = 0;
            com::CivilTime parts{};
            ASSERT_TRUE(ToGWDate(utc, &written, &parts)) << local.year;
            EXPECT_EQ(parts.year, local.year);
            EXPECT_EQ(parts.month, local.month);
            EXPECT_EQ(parts.day, local.day);
            EXPECT_EQ(parts.hour, local.hour);
            EXPECT_EQ(parts.minute, local.minute);
        }
    }
    Settings().zone = LocalZoneBiases();
}

// A signed message goes along whole as "mime.822", so it still verifies in
// the mailbox, and read back the item carries its signed entity byte for byte.
TEST_F(MailWriterTest, ASignedMessageKeepsItsInternetMessage) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    const std::string entity =
        "Content-Type: multipart/signed; protocol=\"application/x-pkcs7-signature\"; micalg=\"sha-256\";\r\n"
        "\tboundary=\"S\"\r\n\r\n--S\nContent-Type: text/plain\n\nsigned words  \n--S\n"
        "Content-Type: application/x-pkcs7-signature\n\nMIIB\n--S--\n";
    mdat record{};
    Fill(&record, "Signed");
    mdat_part* kept = AppendPart(&record, PART_SKIP, "smime-signed-entity.eml");
    ASSERT_NE(kept, nullptr);
    std::ofstream(PartFilePath(Dir().c_str(), &record, record.nparts), std::ios::binary) << entity;
    kept->Len = static_cast<int>(entity.size());
    ++record.nparts;
    WriteAndReadBack(record);
    ASSERT_EQ(capture_.written.size(), 1u);
    std::string readBack;
    bool mime = false;
    for (const Part& part : capture_.written[0].parts) {
        if (part.name == "smime-signed-entity.eml") readBack = part.bytes;
        mime = mime || part.name == "mime.822";
    }
    EXPECT_TRUE(mime);
    EXPECT_EQ(readBack, entity);
}

// Mail written into the standard folders and a personal "Contacts" comes
// back from each: Sent Items reads the folder's own items besides the sent
// items its query finds, the mailbox reads all but the outgoing ones, and a
// personal folder of the address book's name is listed. Two source folders
// that land in one folder, names GroupWise cannot hold and names the list
// cuts are named.
TEST_F(MailWriterTest, MailWrittenIntoStandardFoldersReadsBack) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    std::vector<std::string> outgoing;
    ASSERT_EQ(ConvertListed("Sent Items"), 0);
    for (const Mail& m : capture_.written) outgoing.push_back(m.subject);
    capture_ = {};
    const std::vector<std::string> mailbox = [&] {
        std::vector<std::string> subjects;
        EXPECT_EQ(ConvertListed("Mailbox"), 0);
        for (const Mail& m : capture_.written) subjects.push_back(m.subject);
        capture_ = {};
        return subjects;
    }();
    const struct {
        const char* folder;
        const char* listed;
    } cases[] = {{"Imported^Contacts", "Imported^Contacts"}, {"Imported^Case", "Imported^Case"},
                 {"Imported^case", "Imported^Case"}, {"Imported^Q1: plan/draft", "Imported^Q1_ plan_draft"},
                 {"Sent Items", "Sent Items"}, {"Mailbox", "Mailbox"}};
    for (const auto& c : cases) ASSERT_EQ(Write(c.folder, c.folder), WRITE_OK) << c.folder;
    const std::string longName(300, 'L');
    ASSERT_EQ(Write("Imported^" + longName, "Long"), WRITE_OK);
    Logoff(0);
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    for (const auto& c : cases) {
        int count = 0;
        ASSERT_EQ(ConvertListed(c.listed, &count), 0) << c.listed;
        std::vector<std::string> subjects;
        for (const Mail& m : capture_.written) subjects.push_back(m.subject);
        EXPECT_NE(std::find(subjects.begin(), subjects.end(), c.folder), subjects.end()) << c.listed;
        const std::vector<std::string>* before =
            !std::strcmp(c.listed, "Sent Items") ? &outgoing : !std::strcmp(c.listed, "Mailbox") ? &mailbox : nullptr;
        if (before) {
            EXPECT_EQ(subjects.size(), before->size() + 1) << c.listed;
        }
        EXPECT_EQ(count, static_cast<int>(subjects.size()));
        capture_ = {};
    }
    const std::string log = Log();
    EXPECT_NE(log.find("VL Warning: folders Imported^Case and Imported^case are written into one target folder, Case"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("VL Warning: folder Imported^Q1: plan/draft is written as Imported^Q1_ plan_draft"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("VL Warning: folder name " + longName + " is cut to 255 bytes"), std::string::npos) << log;
}

}  // namespace
}  // namespace gw_testing
