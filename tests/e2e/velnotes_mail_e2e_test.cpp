// Whole jobs through vlrun with velnotes as the source: the folder list of a
// seeded mail file, its mail folders migrated into the HTML archive once, the
// failed-id file and its retry run, and the mail rules file.
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR "/";
constexpr const char* kPassword = "mail e2e pass";
const std::string kLinkChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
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

// The design of a small mail file: the Inbox and Sent views, a subfolder
// with an alias, a private view that is not listed, the rules view; then
// mail notes, a return receipt, an appointment filed as mail and two rules.
std::string Seed() {
    std::string notes;
    notes += Folder(kInbox, "($Inbox)|$Inbox", "F") + ",";
    notes += Folder(kSent, "($Sent)|$Sent", "F") + ",";
    notes += Folder(kProjects, "Projects\\\\Acme | PA", "F") + ",";
    notes += Folder(kPrivate, "Private things", "FV") + ",";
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
      "ole_objects": [{"name": "EXT1", "streams": [{"path": "Word.Document.8/WordDocument", "text": "word body"}]}]},)";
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
    filings.pop_back();
    return R"({"client": {"directory": "client", "user": "CN=Jane Doe/O=Acme", "password": ")" +
           std::string(kPassword) + R"(", "ini": {"EXTMGR_ADDINS": ")" + kProgramDir + R"(velnotes.so"}},
 "databases": [{"path": "mail.nsf", "info": "Jane's Mail\n\n\nStdR85Mail", "notes": [)" + notes +
           R"(], "filings": [)" + filings + "]}]}";
}

class VelnotesMailJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-mail-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        std::ofstream(root_ / "seed.json") << Seed();
        const ProgramRun seed = RunProgram(kProgramDir + "nsfseed", {(root_ / "seed.json").string(), root_.string()},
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
        return RunProgram(kProgramDir + "vlrun", args, (root_ / "vlrun.log").string());
    }
    std::string ArchiveJob(const std::string& folder) {
        return "convert = " + folder + "\ntarget.system = 12\ntarget.tag = HTML\ntarget.database = " +
               (root_ / "out").string() + "/\nduplicates = " + (root_ / "migrated.db").string() + "\n";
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
    size_t retries = 0;
    for (size_t at = 0; (at = log.find("remote system not responding, retrying", at)) != std::string::npos; ++at)
        ++retries;
    EXPECT_EQ(retries, 6u);
    EXPECT_NE(log.find("at NIFReadEntries"), std::string::npos);
}

// An embedded Word document arrives as a compound file of its own.
TEST_F(VelnotesMailJobTest, EmbeddedDocumentsArriveAsFiles) {
    const ProgramRun run = RunJob(ArchiveJob("Projects^Acme"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("converted 2"), std::string::npos) << run.output;
    std::string document;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().filename().string().find("Embedded Document") != std::string::npos) document = ReadAll(e.path());
    EXPECT_NE(document.find("word body"), std::string::npos);
    EXPECT_EQ(document.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), 0);
    EXPECT_EQ(Log().find("EXT1"), std::string::npos);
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
