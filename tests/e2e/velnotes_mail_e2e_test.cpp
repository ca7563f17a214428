// Whole jobs through vlrun with velnotes as the source: the folder list of a
// seeded mail file, its mail folders migrated into the HTML archive once and
// into the test system as messages equal to their notes, a killed job run
// again, the failed-id file and its retry run, and the mail rules file.
#include "program_dir.h"
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "mail e2e pass";
const std::string kLinkChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py";
const std::string kMessageChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_notes_messages.py";
const std::string kOleLister = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/list_ole_streams.py";
const std::string kReadStates = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/print_read_states.py";
const std::string kOracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";
// Debian's python3, which has olefile.
constexpr const char* kPython = "/usr/bin/python3";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
}

std::string Text(const char* name, const std::string& value) {
    return std::string(R"({"name": ")") + name + R"(", "type": 1280, "text": ")" + value + R"("})";
}
std::string Texts(const char* name, const std::string& values) {
    return std::string(R"({"name": ")") + name + R"(", "type": 1281, "texts": [)" + values + "]}";
}
std::string Folder(const char* unid, const char* title, const char* flags) {
    return std::string(R"({"unid": ")") + unid + R"(", "class": 8, "items": [)" + Text("$TITLE", title) + "," +
           Text("$Flags", flags) + "]}";
}

constexpr const char* kInbox = "00000000000000010000000000000001";
constexpr const char* kSent = "00000000000000010000000000000002";
constexpr const char* kProjects = "00000000000000010000000000000003";
constexpr const char* kPrivate = "00000000000000010000000000000004";
constexpr const char* kCases = "00000000000000010000000000000005";

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += std::string{digits[c >> 4], digits[c & 15]};
    return hex;
}

// A packaged file's "Ole10Native" stream: sizes and flags, label, paths, data.
std::string PackageStream(const std::string& label, const std::string& data) {
    std::string s(6, '\x01');
    s += label + '\0' + "C:\\in\\" + label + '\0' + std::string(8, '\x02') + "C:\\tmp\\" + label + '\0';
    const std::uint32_t size = static_cast<std::uint32_t>(data.size());
    s.append(reinterpret_cast<const char*>(&size), 4);
    return s + data;
}

using Streams = std::vector<std::pair<std::string, std::string>>;

// The storages of the embedded object: a Word document (text, binary bytes
// past the small-stream limit, a nested storage that stays behind) and an
// Excel sheet.
const std::vector<std::pair<std::string, Streams>>& DocumentStorages() {
    static const std::vector<std::pair<std::string, Streams>> storages = [] {
        std::string table;
        for (int i = 0; i < 6000; ++i) table += static_cast<char>(i * 7 % 256);
        const std::string compObj("\0\x01\xFE\xFF", 4);
        return std::vector<std::pair<std::string, Streams>>{
            {"Word.Document.8", {{"WordDocument", "word body"}, {"1Table", table}, {"\x01" "CompObj", compObj}}},
            {"Excel.Sheet.8", {{"Workbook", std::string(5000, 'w')}, {"\x01" "CompObj", compObj}}}};
    }();
    return storages;
}

// The documents as one OLE object of the seed.
std::string DocumentObject() {
    std::string streams;
    for (const auto& [storage, members] : DocumentStorages())
        for (const auto& [name, bytes] : members) {
            std::string path = storage + "/";
            for (char c : name) path += c == '\x01' ? std::string("\\u0001") : std::string(1, c);
            streams += R"({"path": ")" + path + R"(", "hex": ")" + Hex(bytes) + R"("},)";
        }
    return R"({"name": "EXT1", "streams": [)" + streams +
           R"({"path": "Word.Document.8/ObjectPool/Inner", "text": "nested"}]})";
}

// The streams as list_ole_streams.py prints them.
std::string StreamListing(const Streams& streams) {
    std::vector<std::string> lines;
    for (const auto& [name, bytes] : streams) lines.push_back(Hex(name) + " " + Hex(bytes) + "\n");
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& line : lines) listing += line;
    return listing;
}

// A time item at a Unix second: hundredths of the day, then the Julian day
// (2440588 is 1970-01-01) with no zone bits.
std::string Time(const char* name, long long unixSeconds) {
    const long long days = unixSeconds / 86400;
    return std::string(R"({"name": ")") + name + R"(", "time": [)" + std::to_string(unixSeconds % 86400 * 100) +
           ", " + std::to_string(days + 2440588) + "]}";
}

// A mail note of the odd cases, from Jane to Bob, posted at a known time.
std::string CaseNote(const char* unid, const char* subject, const std::string& more, const std::string& rest = "") {
    return std::string(R"({"unid": "0000000000000003000000000000000)") + unid + R"(", "items": [)" +
           Text("Subject", subject) + "," + Text("From", "CN=Jane Doe/O=Acme") + "," +
           Text("INetFrom", "jane@acme.example") + "," + Texts("SendTo", R"("CN=Bob Roe/O=Acme")") + "," +
           Texts("InetSendTo", R"("bob@acme.example")") + "," + Time("PostedDate", 1780000000) + more + "]" + rest +
           "},";
}

// A native MIME body as the client keeps Internet mail (JSON-escaped): the
// text, an HTML alternative with an inline picture, a file the note also
// holds as its attachment, and an empty part that stands for another.
std::string ReportMime() {
    return "Content-Type: multipart/mixed; boundary=\\\"m1\\\"\\r\\n\\r\\n--m1\\r\\n"
           "Content-Type: multipart/related; boundary=\\\"r1\\\"\\r\\n\\r\\n--r1\\r\\n"
           "Content-Type: multipart/alternative; boundary=\\\"a1\\\"\\r\\n\\r\\n--a1\\r\\n"
           "Content-Type: text/plain\\r\\n\\r\\none attached\\r\\n--a1\\r\\n"
           "Content-Type: text/html; charset=utf-8\\r\\n\\r\\n<p>one <b>attached</b></p><img src=\\\"cid:pic1\\\">"
           "\\r\\n--a1--\\r\\n--r1\\r\\nContent-Type: image/png; name=\\\"pic.png\\\"\\r\\n"
           "Content-ID: <pic1>\\r\\nContent-Transfer-Encoding: base64\\r\\n\\r\\niVBORw0KGgo=\\r\\n--r1--\\r\\n"
           "--m1\\r\\nContent-Type: text/plain; name=\\\"report.txt\\\"\\r\\n"
           "Content-Disposition: attachment; filename=\\\"report.txt\\\"\\r\\n\\r\\nthird report\\r\\n--m1\\r\\n"
           "Content-Type: application/pdf; name=\\\"minutes.pdf\\\"\\r\\n"
           "Content-Disposition: attachment; filename=\\\"minutes.pdf\\\"\\r\\n\\r\\n--m1--\\r\\n";
}

// A non-delivery report, a note sealed for its readers and one encrypted
// as S/MIME, a save conflict, a bitmap in the body, and three attachments
// named alike (two notes' files and a packaged file); the last two notes
// have MIME bodies, one with a status text, one as the client keeps
// Internet mail (ReportMime).
std::string CaseNotes() {
    const std::string memo = "," + Text("Form", "Memo");
    std::string notes;
    notes += CaseNote("7", "Quarterly", "," + Text("Form", "NonDelivery Report") + "," +
                                            Text("IntendedRecipient", "max@example.org") + "," +
                                            Text("FailureReason", "User unknown"));
    notes += CaseNote("8", "Sealed note", memo + "," + Text("Encrypt", "1") + "," + Text("Body", "sealed words"));
    notes += CaseNote("9", "Wrapped note", memo + "," + Text("Body", "see the envelope"),
                      R"(, "attachments": [{"name": "smime.p7m", "text": "enveloped bytes"}])");
    notes += CaseNote("A", "Budget draft", memo + "," + Text("$Conflict", "") + "," + Text("Body", "the other version"));
    notes += CaseNote("B", "Pictured", memo + R"(, {"name": "Body", "records": [
        {"record": "CDPARAGRAPH"}, {"record": "CDTEXT", "text": "before the picture"},
        {"record": "CDBITMAPHEADER", "fields": {"Width": 8, "Height": 8, "BitsPerPixel": 8, "BitsPerSample": 8,
                                                 "ColorCount": 2}},
        {"record": "CDCOLORTABLE", "data": "ff00000000ff"},
        {"record": "CDBITMAPSEGMENT", "fields": {"DataSize": 4}, "data": "e000e001"},
        {"record": "CDPARAGRAPH"}, {"record": "CDTEXT", "text": "after the picture"}]})");
    notes += CaseNote("C", "Two reports", memo + "," + Text("Body", "both attached"),
                      R"(, "attachments": [{"name": "report.txt", "text": "first report"}],
                       "ole_objects": [{"name": "EXT2", "streams": [{"path": "\u0001Ole10Native", "hex": ")" +
                          Hex(PackageStream("report.txt", "packaged report")) + R"("}]}])");
    notes += CaseNote("D", "Another report",
                      memo + R"(, {"name": "StatusUpdate", "records": [{"hex": ")" +
                          Hex(std::string(80, 'x') + "\tApproved by Ann") + R"("}]})",
                      R"(, "body_mime": "Content-Type: text/plain\r\n\r\none attached\r\n",
                       "attachments": [{"name": "report.txt", "text": "second report"}])");
    notes += CaseNote("E", "Third report", memo, R"(, "body_mime": ")" + ReportMime() + R"(",
                       "attachments": [{"name": "report.txt", "text": "third report"},
                                       {"name": "minutes.pdf", "text": "%PDF minutes"}])");
    return notes;
}

// The design of a small mail file: the Inbox and Sent views, a subfolder
// with an alias, a private view that is not listed, the rules view; then
// mail notes, a return receipt, an appointment filed as mail and two rules.
std::string Seed() {
    std::string notes;
    notes += Folder(kInbox, "($Inbox)|$Inbox", "F") + ",";
    notes += Folder(kSent, "($Sent)|$Sent", "F") + ",";
    notes += Folder(kProjects, "Projects\\\\Acme | PA", "F") + ",";
    notes += Folder(kPrivate, "Private things", "FV") + ",";
    notes += Folder(kCases, "Odd Cases", "F") + ",";
    notes += R"({"class": 8, "items": [)" + Text("$TITLE", "(RULES)") + "," + Text("$Flags", "") + "," +
             Text("$SelectRule", "forms=Mailrule") + "]},";
    notes += R"({"unid": "00000000000000020000000000000001", "items": [)" + Text("Form", "Memo") + "," +
             Text("Subject", "Gr\u00fc\u00dfe aus M\u00fcnchen") + "," + Text("From", "CN=Jane Doe/O=Acme") + "," +
             Text("INetFrom", "jane@acme.example") + "," +
             Texts("SendTo", R"("CN=Bob Roe/O=Acme", "Carl <carl@example.org>")") + "," +
             Texts("InetSendTo", R"("bob@acme.example", ".")") + R"(],
      "body_html": "<p>Hello <b>world</b></p><table><tr><td>cell one</td></tr></table><a href=\"http://example.com/x\">a link</a>",
      "attachments": [{"name": "notes.txt", "text": "attached words"}]},)";
    notes += R"({"unid": "00000000000000020000000000000002", "items": [)" + Text("Form", "Memo") + "," +
             Text("Subject", "=?UTF-8?B?w4RwZmVs?=") + "," + Text("From", "Ann <ann@example.org>") + "," +
             Text("Body", "plain text body") + "]},";
    notes += R"({"unid": "00000000000000020000000000000003", "items": [)" + Text("Form", "Return Receipt") + "," +
             Text("Subject", "Budget") + "," + Text("From", "CN=Bob Roe/O=Acme") + "," +
             Text("IntendedRecipient", "Bob Roe") + "]},";
    notes += R"({"unid": "00000000000000020000000000000004", "items": [)" + Text("Form", "Appointment") + "," +
             Text("Subject", "Lunch") + "]},";
    notes += R"({"unid": "00000000000000020000000000000005", "items": [)" + Text("Form", "Memo") + "," +
             Text("Subject", "Acme kickoff") + "," + Text("From", "CN=Jane Doe/O=Acme") + "," +
             Text("Body", "project notes") + "]},";
    notes += R"({"unid": "00000000000000020000000000000006", "items": [)" + Text("Form", "Memo") + "," +
             Text("Subject", "With a document") + "," + Text("Body", "see the object") + R"(],
      "ole_objects": [)" + DocumentObject() + "]},";
    notes += CaseNotes();
    notes += R"({"items": [)" + Text("Form", "Mailrule") + "," + Text("Enable", "1") + "," +
             Texts("ConditionList", R"("and Subject contains report\nInjected=1", "size is more than 2048000")") +
             "," + Texts("ActionList", R"("move to folder Projects\\Acme", "send full copy to a@b.c, d@e.f")") +
             "]},";
    notes += R"({"items": [)" + Text("Form", "Mailrule") + "," + Text("Enable", "0") + "," +
             Texts("ConditionList", R"("Sender contains spam")") + "," +
             Texts("ActionList", R"x("move to folder ($JunkMail)")x") + "]}";
    std::string filings;
    for (const char* note : {"1", "2", "3", "4"})
        filings += std::string(R"({"folder": ")") + kInbox + R"(", "note": "0000000000000002000000000000000)" + note +
                   R"("},)";
    for (const char* note : {"5", "6"})
        filings += std::string(R"({"folder": ")") + kProjects + R"(", "note": "0000000000000002000000000000000)" +
                   note + R"("},)";
    for (const char* note : {"7", "8", "9", "A", "B", "C", "D", "E"})
        filings += std::string(R"({"folder": ")") + kCases + R"(", "note": "0000000000000003000000000000000)" + note +
                   R"("},)";
    filings.pop_back();
    // Jane has not read the kickoff yet; Bob's mail file is empty.
    return R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" +
           std::string(kPassword) + R"(", "ini": {"EXTMGR_ADDINS": ")" + kProgramPrefix + R"(velnotes.so"}},
 "databases": [{"path": "mail.nsf", "info": "Jane's Mail\n\n\nStdR85Mail", "notes": [)" + notes +
           R"(], "filings": [)" + filings + R"(],
                "unread": {"CN=Jane Doe/O=Acme": ["00000000000000020000000000000005"]}},
               {"path": "bob.nsf", "mail": true, "info": "Bob's Mail\n\n\nStdR85Mail"}]})";
}

class VelnotesMailJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-mail-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        std::ofstream(root_ / "seed.json") << Seed();
        const ProgramRun seed = RunProgram(kProgramPrefix + "nsfseed", {(root_ / "seed.json").string(), root_.string()},
                                           (root_ / "seed.log").string());
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override { fs::remove_all(root_); }

    ProgramRun RunJob(const std::string& lines, const std::string& switches = "", bool foldersOnly = false) {
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << "source.system = 5\nsource.tag = NOTES\nsource.database = " << (root_ / "mail.nsf").string()
                           << "\nsource.password = " << kPassword << "\nswitches = /NOTES^" << (root_ / "client").string()
                           << "/^" << switches << "\nworkdir = " << (root_ / "work").string() << "/\n"
                           << lines;
        std::vector<std::string> args;
        if (foldersOnly) args.push_back("--folders");
        args.push_back(job.string());
        return RunProgram(kProgramPrefix + "vlrun", args, (root_ / "vlrun.log").string());
    }
    std::string ArchiveJob(const std::string& folder) {
        return "convert = " + folder + "\ntarget.system = 12\ntarget.tag = HTML\ntarget.database = " +
               (root_ / "out").string() + "/\nduplicates = " + (root_ / "migrated.db").string() + "\n";
    }
    // The test system's folders under "eml" as the target.
    std::string TestSystemTarget() {
        return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "eml").string() +
               "/\nduplicates = " + (root_ / "migrated.db").string() + "\n";
    }
    std::string TestSystemJob(const std::string& folder) { return "convert = " + folder + "\n" + TestSystemTarget(); }
    // nsfdump's JSON of the mail database as "dump.json".
    void DumpDatabase() {
        const ProgramRun dump = RunProgram(kProgramPrefix + "nsfdump", {(root_ / "mail.nsf").string(), "-o",
                                                                     (root_ / "dump.json").string()},
                                           (root_ / "dump.log").string());
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
    }
    // Every note of the folders is one message in the test system, equal to
    // its note as the checker sees it.
    void ExpectMessagesEqualTheirNotes(const std::vector<std::string>& folders) {
        DumpDatabase();
        std::vector<std::string> args = {kMessageChecker, kOracle, (root_ / "dump.json").string(),
                                         (root_ / "eml").string()};
        args.insert(args.end(), folders.begin(), folders.end());
        const ProgramRun check = RunProgram(kPython, args, (root_ / "check.log").string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    // Every file of the archive whose bytes are those.
    size_t FilesHolding(const std::string& bytes) {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.is_regular_file() && ReadAll(e.path()) == bytes) ++n;
        return n;
    }
    std::string Pages() {
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.path().extension() == ".htm" || e.path().extension() == ".html") pages += ReadAll(e.path());
        return pages;
    }
    std::string Log() { return ReadAll(root_ / "work" / "vlmaster.log"); }

    fs::path root_;
};

TEST_F(VelnotesMailJobTest, ListsFoldersViewsAndClasses) {
    const ProgramRun run = RunJob("datatype = 0\ntarget.system = 12\n", "", true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"Inbox {VL:4:FCLASS:0}\n", "Sent Items {VL:0:FCLASS:0}\n",
                             "Projects^Acme {VL:2:FCLASS:0}\n", "Contacts {VL:0:FCLASS:1}\n",
                             "Tasks {VL:0:FCLASS:3}\n", "Calendar {VL:"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_EQ(run.output.find("Private things"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("PA"), std::string::npos) << run.output;
}

// The inbox arrives in the archive with its rendered rich text, recipients,
// attachment, decoded subject and the report text; the appointment filed as
// mail is skipped; a second run writes nothing.
// A Notes target as the docs describe it: a target database that cannot be
// opened names its cause beside the logon's result, and a database nsfseed
// made without an "info" is one the client takes.
TEST_F(VelnotesMailJobTest, ATargetDatabaseNamesWhyItCannotBeOpened) {
    fs::create_directories(root_ / "eml/Inbox");
    std::ofstream(root_ / "eml/Inbox/m.eml") << "From: ann@example.com\r\nSubject: Hello\r\n"
                                                 "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nBody.\r\n";
    std::ofstream(root_ / "plain.json") << R"({"databases": [{"path": "plain.nsf"}]})";
    ASSERT_EQ(RunProgram(kProgramPrefix + "nsfseed", {(root_ / "plain.json").string(), root_.string()},
                         (root_ / "plain.log").string())
                  .exitCode,
              0);
    const struct {
        std::string database;
        int exitCode;
        const char* said;
    } cases[] = {
        {"other.nsf", 2, "the job log says: Cannot locate environment string 'MailServer' in notes.ini"},
        {(root_ / "new.nsf").string(), 2, "the job log says: Notes error 259 at NSFDbOpen: File does not exist"},
        {(root_ / "plain.nsf").string(), 0, "Job completed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.database);
        const ProgramRun run = RunJob("source.system = 39\nsource.tag = DUMMY\nsource.database = " +
                                      (root_ / "eml").string() + "\ntarget.system = 5\ntarget.tag = NOTES\n"
                                      "target.password = " + kPassword + "\ntarget.database = " + c.database + "\n");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
}

TEST_F(VelnotesMailJobTest, TheInboxMigratesIntoTheHtmlArchiveOnce) {
    const ProgramRun run = RunJob(ArchiveJob("Inbox"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 3"), std::string::npos) << run.output;
    const std::string pages = Pages();
    for (const char* text : {"Gr\u00fc\u00dfe aus M\u00fcnchen", "world", "cell one", "http://example.com/x",
                             "\u00c4pfel", "plain text body", "Delivered: Budget", "Delivery Confirmation Report",
                             "bob@acme.example", "carl@example.org", "jane@acme.example", "notes.txt"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    EXPECT_EQ(pages.find("Lunch"), std::string::npos);
    EXPECT_NE(Log().find("VL Info: Appointment or Task found in mail: Lunch"), std::string::npos);

    const ProgramRun again = RunJob(ArchiveJob("Inbox"));
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("converted 0, duplicate 3"), std::string::npos) << again.output;
    const ProgramRun links = RunProgram("/usr/bin/env", {"python3", kLinkChecker, (root_ / "out").string()},
                                        (root_ / "links.log").string());
    EXPECT_EQ(links.exitCode, 0) << links.output;
}

// A note whose attachment is over the job's limit is passed over and
// counted as skipped; the notes after it arrive.
TEST_F(VelnotesMailJobTest, ANoteOverTheAttachmentLimitIsSkippedAndTheNextOnesArrive) {
    std::string seed = Seed();
    seed.replace(seed.find("attached words"), 14, std::string(2000, 'w'));
    std::ofstream(root_ / "seed.json") << seed;
    for (const char* seeded : {"mail.nsf", "bob.nsf", "client"}) fs::remove_all(root_ / seeded);
    const ProgramRun seeded = RunProgram(kProgramPrefix + "nsfseed", {(root_ / "seed.json").string(), root_.string()},
                                         (root_ / "seed.log").string());
    ASSERT_EQ(seeded.exitCode, 0) << seeded.output;
    const ProgramRun run = RunJob(ArchiveJob("Inbox") + "maxattach = 1\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 2, failed 0"), std::string::npos) << run.output;
    const std::string pages = Pages();
    EXPECT_EQ(pages.find("cell one"), std::string::npos);
    EXPECT_NE(pages.find("plain text body"), std::string::npos);
    EXPECT_NE(pages.find("Delivered: Budget"), std::string::npos);
    EXPECT_NE(Log().find("attachment \"notes.txt\" has 2000 bytes, over the limit of 1 KB"), std::string::npos);
}

// Under /UNID each note has a Message-ID of its own, so none is taken for
// another; under /NODUPS a second job skips every note as migrated.
TEST_F(VelnotesMailJobTest, UnidModeKeepsNotesApartAndSkipsMigratedOnes) {
    const std::string list = "/NODUPS^" + (root_ / "unids.dat").string() + "^";
    const ProgramRun run = RunJob(ArchiveJob("Inbox"), "/UNID^" + list);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 3"), std::string::npos) << run.output;
    EXPECT_EQ(fs::file_size(root_ / "unids.dat"), 3 * 16u);

    fs::remove(root_ / "migrated.db");
    const ProgramRun again = RunJob(ArchiveJob("Inbox"), "/UNID^" + list);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("converted 0, duplicate 3"), std::string::npos) << again.output;
    EXPECT_NE(Log().find("Duplicate items skipped: 3"), std::string::npos);
}

// /NITEM 2:2 hands on the second and third item of the job only.
TEST_F(VelnotesMailJobTest, NitemHandsOnItsRangeOnly) {
    const ProgramRun run = RunJob(ArchiveJob("Inbox") + "convert = Projects^Acme\n", "/NITEM^2:2^");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string pages = Pages();
    EXPECT_EQ(pages.find("cell one"), std::string::npos);
    EXPECT_NE(pages.find("plain text body"), std::string::npos);
    EXPECT_NE(pages.find("Delivered: Budget"), std::string::npos);
    EXPECT_EQ(pages.find("project notes"), std::string::npos);
    EXPECT_NE(Log().find("Skipping folder because max recs reached"), std::string::npos);
}

// Busy answers to a page read are retried three times; a fourth ends the
// folder.
TEST_F(VelnotesMailJobTest, BusyPageReadsAreRetriedThreeTimes) {
    // No counting while the folders are listed: every fault meets the loop.
    setenv("VELMORA_NOTES_FAULTS", "busyread=3,nosleep=1", 1);
    const ProgramRun patient = RunJob(ArchiveJob("Inbox"), "/NOINVENTORY^");
    EXPECT_NE(patient.output.find("converted 3"), std::string::npos) << patient.output;
    fs::remove(root_ / "migrated.db");
    setenv("VELMORA_NOTES_FAULTS", "busyread=4,nosleep=1", 1);
    const ProgramRun busy = RunJob(ArchiveJob("Inbox"), "/NOINVENTORY^");
    unsetenv("VELMORA_NOTES_FAULTS");
    EXPECT_NE(busy.output.find("converted 0"), std::string::npos) << busy.output;
    const std::string log = Log();
    EXPECT_EQ(Count(log, "remote system not responding, retrying"), 6u);
    EXPECT_NE(log.find("at NIFReadEntries"), std::string::npos);
}

// An embedded Word document and Excel sheet arrive as compound files of
// their own, which olefile reads with every stream of the document's
// storage, byte for byte (its nested storages stay behind).
TEST_F(VelnotesMailJobTest, EmbeddedDocumentsArriveAsFiles) {
    const ProgramRun run = RunJob(ArchiveJob("Projects^Acme"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 2"), std::string::npos) << run.output;
    std::map<std::string, fs::path> documents;  // by extension
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().filename().string().find("Embedded Document") != std::string::npos)
            documents[e.path().extension().string()] = e.path();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(Log().find("EXT1"), std::string::npos);
    for (const auto& [storage, streams] : DocumentStorages()) {
        const fs::path& document = documents[storage.rfind("Word", 0) == 0 ? ".doc" : ".xls"];
        const ProgramRun listed = RunProgram(kPython, {kOleLister, document.string()}, (root_ / "ole.log").string());
        ASSERT_EQ(listed.exitCode, 0) << document << listed.output;
        EXPECT_EQ(listed.output, StreamListing(streams)) << document;
    }
}

// The odd notes all arrive in the archive: the non-delivery report as its
// report, sealed, enveloped and conflicting notes as they are, the bitmap
// as a JPEG file beside the text, attachments of equal names each as a
// file of its own, the packaged one unpacked, and a MIME body's HTML with
// the file it shares with the note's attachments once.
TEST_F(VelnotesMailJobTest, OddNotesArriveInTheArchive) {
    // /D81 (raw copies of messages the codec reads) adds no file to a MIME note.
    const ProgramRun run = RunJob(ArchiveJob("Odd Cases"), "/D81^");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 8"), std::string::npos) << run.output;
    const std::string pages = Pages();
    for (const char* text : {"Delivery Failure: User unknown", "Delivery Failure Report", "max@example.org",
                             "sealed words", "see the envelope", "the other version", "before the picture",
                             "after the picture", "one <b>attached</b>"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    for (const char* report :
         {"first report", "second report", "third report", "%PDF minutes", "packaged report", "enveloped bytes"})
        EXPECT_EQ(FilesHolding(report), 1u) << report;
    EXPECT_EQ(pages.find("RAWRFC"), std::string::npos);
    size_t jpegs = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".jpg" && ReadAll(e.path()).compare(0, 3, "\xFF\xD8\xFF") == 0) ++jpegs;
    EXPECT_EQ(jpegs, 1u);
    const ProgramRun links = RunProgram("/usr/bin/env", {"python3", kLinkChecker, (root_ / "out").string()},
                                        (root_ / "links.log").string());
    EXPECT_EQ(links.exitCode, 0) << links.output;
}

// Into the test system, with encrypted notes and save conflicts skipped as
// asked, every message equals its note as Python's email package reads it;
// under /BELLOWAY a note's status text follows its message text. No user is
// named whose unread marks the mail keeps: the log says so once. A second
// run writes nothing.
TEST_F(VelnotesMailJobTest, MessagesInTheTestSystemEqualTheirNotes) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    const ProgramRun run = RunJob(TestSystemJob("Odd Cases") + "convert = Inbox\n", "/D76^/D305^/BELLOWAY^");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Odd Cases: 8 items; converted 5"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Inbox: 4 items; converted 3"), std::string::npos) << run.output;
    EXPECT_EQ(Count(Log(), "VL Info: encrypted message skipped"), 2u);
    EXPECT_EQ(Count(Log(), "every message is handed on as read"), 1u);
    ExpectMessagesEqualTheirNotes({"Odd Cases", "Inbox"});
    // The note with a status keeps its text under the message text.
    size_t withStatus = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "eml"))
        if (e.is_regular_file() && ReadAll(e.path()).find("one attached\r\n\r\nApproved by Ann") != std::string::npos)
            ++withStatus;
    EXPECT_EQ(withStatus, 1u);

    const ProgramRun again = RunJob(TestSystemJob("Odd Cases") + "convert = Inbox\n", "/D76^/D305^/BELLOWAY^");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Count(again.output, "written 0, failed 0"), 2u) << again.output;
}

// A job killed midway and run again hands every note to the target once.
TEST_F(VelnotesMailJobTest, AKilledJobRunAgainGivesEachNoteOnce) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    const struct {
        const char* switches;
        const char* faults;
    } kills[] = {{"/DUMMYKILL^3^", ""}, {"", "kill-at-replace:2"}};
    for (const auto& kill : kills) {
        fs::remove_all(root_ / "eml");
        fs::remove(root_ / "migrated.db");
        if (*kill.faults) setenv("VELMORA_FILE_FAULTS", kill.faults, 1);
        const ProgramRun killed = RunJob(TestSystemJob("Odd Cases"), std::string("/D76^/D305^") + kill.switches);
        unsetenv("VELMORA_FILE_FAULTS");
        ASSERT_EQ(killed.signal, SIGKILL) << kill.switches << kill.faults << killed.output;
        const ProgramRun again = RunJob(TestSystemJob("Odd Cases"), "/D76^/D305^");
        ASSERT_EQ(again.exitCode, 0) << again.output;
        SCOPED_TRACE(std::string(kill.switches) + kill.faults);
        ExpectMessagesEqualTheirNotes({"Odd Cases"});
    }
}

// Into a mailbox of the MAPI stand-in and read back out of it into the test
// system, every message still equals its note (/D28: the text beside an
// HTML body is not kept as an attachment of its own).
TEST_F(VelnotesMailJobTest, NotesMigratedIntoAMailboxReadBackEqual) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    mapi_testing::Machine machine;
    const ProgramRun in = RunJob("convert = Odd Cases\ntarget.system = 6\ntarget.tag = OUTLOOK\n"
                                 "target.database = EXCH01!!ann\nduplicates = " + (root_ / "migrated.db").string() + "\n",
                                 "/D76^/D305^/D28^");
    ASSERT_EQ(in.exitCode, 0) << in.output << Log();
    EXPECT_NE(in.output.find("written 5"), std::string::npos) << in.output;

    const fs::path job = root_ / "back.txt";
    std::ofstream(job) << "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                          "convert = Mailbox - Ann Example^Odd Cases\n"
                       << TestSystemTarget() << "workdir = "
                       << (root_ / "back-work").string() << "/\n";
    const ProgramRun back = RunProgram(kProgramPrefix + "vlrun", {job.string()}, (root_ / "back.log").string());
    ASSERT_EQ(back.exitCode, 0) << back.output;
    EXPECT_NE(back.output.find("written 5"), std::string::npos) << back.output;
    ExpectMessagesEqualTheirNotes({"Odd Cases"});
}

// A note unread for the mailbox's user arrives unread and a read one read,
// as each target's own store keeps it: a personal folders file (its message
// flags) and Bob's Notes mail file (his unread table).
TEST_F(VelnotesMailJobTest, UnreadNotesArriveUnreadInEveryTarget) {
    mapi_testing::Machine machine;
    const std::string jane = "source.user = CN=Jane Doe/O=Acme\nconvert = Projects^Acme\nduplicates = " +
                             (root_ / "migrated.db").string() + "\n";
    const std::string pst = (root_ / "out.pst").string(), bob = (root_ / "bob.nsf").string();
    const std::string dump = (root_ / "dump.json").string();
    const struct {
        std::string target;
        std::string dumper;
        std::vector<std::string> dumpArgs, stateArgs;  // how the store is dumped, and its states printed
    } targets[] = {
        {"target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " + pst + "\n", "mapidump", {pst, dump},
         {"mapi", dump}},
        {"target.system = 5\ntarget.tag = NOTES\ntarget.user = CN=Bob Roe/O=Acme\ntarget.password = " +
             std::string(kPassword) + "\ntarget.database = " + bob + "\n",
         "nsfdump", {bob, "-o", dump}, {"nsf", dump, "CN=Bob Roe/O=Acme"}},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.dumper);
        fs::remove(root_ / "migrated.db");
        const ProgramRun run = RunJob(jane + t.target);
        ASSERT_EQ(run.exitCode, 0) << run.output << Log();
        EXPECT_NE(run.output.find("written 2"), std::string::npos) << run.output;
        const ProgramRun dumped = RunProgram(kProgramPrefix + t.dumper, t.dumpArgs, (root_ / "dump.log").string());
        ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
        std::vector<std::string> args = {kReadStates};
        args.insert(args.end(), t.stateArgs.begin(), t.stateArgs.end());
        const ProgramRun states = RunProgram(kPython, args, (root_ / "states.log").string());
        EXPECT_EQ(states.output, "Acme kickoff unread\nWith a document read\n") << states.output;
    }
}

// Read by UNID, a note is deleted by the note id its UNID resolves to, once
// the archive took it; a note the reader skipped stays.
TEST_F(VelnotesMailJobTest, NotesReadByUnidAreDeletedOnceMigrated) {
    const ProgramRun run = RunJob(ArchiveJob("Inbox"), "/D310^/DELETEMSG^");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 3"), std::string::npos) << run.output;
    DumpDatabase();
    const ProgramRun deleted = RunProgram(kPython, {"-c", "import json, sys\n"
                                                          "for n in json.load(open(sys.argv[1]))['databases'][0]['notes']:\n"
                                                          "    if n['class'] == 1 and n['deleted']: print(n['unid'])",
                                                    (root_ / "dump.json").string()},
                                          (root_ / "deleted.log").string());
    EXPECT_EQ(deleted.output, "00000000000000020000000000000001\n00000000000000020000000000000002\n"
                              "00000000000000020000000000000003\n");
    EXPECT_EQ(Count(Log(), "VL Info: message deleted"), 3u);

    // Only the appointment is left, and skipped again.
    const ProgramRun again = RunJob(ArchiveJob("Inbox"), "/D310^/DELETEMSG^");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("Inbox: 1 items; converted 0,"), std::string::npos) << again.output;
}

// Each mail folder read under /D327 opens its section of the failed-id
// file; a retry run with /D328 reads only the ids listed under the folder.
TEST_F(VelnotesMailJobTest, ARetryRunReadsOnlyTheFailedIdsOfItsFolder) {
    const std::string failed = (root_ / "failed.txt").string();
    const ProgramRun first = RunJob(ArchiveJob("Sent Items"), "/D327^" + failed + "^");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(ReadAll(failed).find("FolderType=0;Sent Items\n"), std::string::npos) << ReadAll(failed);

    std::ofstream(failed) << "FolderNumber=3, FolderType=0;Inbox\nmsgid=00000000000000020000000000000002;Apfel\n"
                             "msgid=;\nFolderNumber=4, FolderType=0;Projects^Acme\n"
                             "msgid=00000000000000020000000000000005;kickoff\nmsgid=;\n";
    const ProgramRun retry = RunJob(ArchiveJob("Inbox"), "/D327^" + failed + "^/D328^");
    ASSERT_EQ(retry.exitCode, 0) << retry.output;
    EXPECT_NE(retry.output.find("converted 1,"), std::string::npos) << retry.output;
    const std::string pages = Pages();
    EXPECT_NE(pages.find("plain text body"), std::string::npos);
    EXPECT_EQ(pages.find("cell one"), std::string::npos);
    EXPECT_EQ(pages.find("project notes"), std::string::npos);
}

// A note the target refuses is listed under /D327; the retry run with /D328
// hands on that note alone, and then every note is in the target once.
TEST_F(VelnotesMailJobTest, ARefusedNoteIsListedAndTheRetryRunWritesIt) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    const std::string failed = (root_ / "failed.txt").string();
    const ProgramRun first = RunJob(TestSystemJob("Inbox"), "/D327^" + failed + "^/DUMMYREFUSE^2^");
    EXPECT_EQ(first.exitCode, 5) << first.output;
    EXPECT_NE(first.output.find("written 2, failed 1"), std::string::npos) << first.output;
    EXPECT_EQ(Count(ReadAll(failed), "msgid=0000000000000002"), 1u) << ReadAll(failed);

    const ProgramRun retry = RunJob(TestSystemJob("Inbox"), "/D327^" + failed + "^/D328^");
    ASSERT_EQ(retry.exitCode, 0) << retry.output;
    EXPECT_NE(retry.output.find("converted 1,"), std::string::npos) << retry.output;
    ExpectMessagesEqualTheirNotes({"Inbox"});
}

// The rules become the rules file once: the connective is dropped, a rule
// text never starts a line, and a second job skips the rules it exported.
TEST_F(VelnotesMailJobTest, MailRulesAreExportedOnce) {
    const ProgramRun run = RunJob(ArchiveJob("Inbox"), "/MAILRULES^");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string rules = ReadAll(root_ / "work" / "mboxrules.dat");
    EXPECT_EQ(rules,
              "Name=Lotus Notes rule 1\nTypes=1 0 0\nSource=1 0\nEnabled=1\n"
              "Action=move Projects^Acme\nAction=SimpleForward TO=a@b.c;TO=d@e.f;\n"
              "Filter=subject contains report Injected=1\nFilter=size larger 2000\n^\n"
              "Name=Lotus Notes rule 2\nTypes=1 0 0\nSource=1 0\nEnabled=0\nAction=move junk\n"
              "Filter=from contains spam\n^\n");
    fs::remove(root_ / "work" / "mboxrules.dat");
    const ProgramRun again = RunJob(ArchiveJob("Inbox"), "/MAILRULES^");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(ReadAll(root_ / "work" / "mboxrules.dat"), "");
}

}  // namespace
