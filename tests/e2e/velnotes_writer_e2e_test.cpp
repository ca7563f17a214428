// Whole jobs through vlrun from the test system into a seeded Notes mail
// database: root mode and a group folder, every message checked against
// its source (tests/e2e/check_notes_mail.py with Python's email package),
// unread marks after Logoff, rich-text bodies, re-runs, the client's
// fault knobs, and the written notes read back through velnotes into the
// test system and compared with their sources (tests/e2e/compare_messages.py).
#include "list_footer_messages.h"
#include "program_dir.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = VELMORA_SOURCE_DIR "/";
const std::string kOracle = kSourceDir + "tests/peers/mime_oracle.py";
constexpr const char* kPassword = "writer e2e pass";
constexpr const char* kUser = "CN=Jane Doe/O=Acme";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A message with a text body and three attachments named a.txt; unread when
// asked.
std::string PlainMessage(const std::string& subject, bool unread = false) {
    std::string m = "From: Ann Lee <ann@acme.example>\r\nTo: \"Lee, Bob\" <bob@acme.example>, Cy <cy@acme.example>\r\n"
                    "Cc: Dee <dee@acme.example>\r\nSubject: " + subject +
                    "\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    if (unread) m += "X-Mozilla-Status: 0000\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
         "The figures are in.\r\n";
    for (int i = 1; i <= 3; ++i)
        m += "--b1\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Disposition: attachment; "
             "filename=\"a.txt\"\r\n\r\nattachment number " + std::to_string(i) + "\r\n";
    return m + "--b1--\r\n";
}

// A message as it came without a Date header.
std::string WithoutDate(std::string message) {
    const size_t at = message.find("\r\nDate: ") + 2;
    return message.erase(at, message.find("\r\n", at) + 2 - at);
}

std::string RichMessage(const std::string& subject) {
    return "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: " + subject +
           "\r\nDate: Sat, 02 Mar 2024 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; boundary=\"r1\"\r\n\r\n--r1\r\n"
           "Content-Type: multipart/alternative; boundary=\"a1\"\r\n\r\n--a1\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nNoon at the corner\r\n--a1\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Noon at the corner</p>"
           "<img src=\"cid:logo@acme\"></body></html>\r\n--a1--\r\n--r1\r\n"
           "Content-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@acme>\r\n"
           "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "iVBORw0KGgo=\r\n--r1--\r\n";
}

// Differences between a source message and its note read back through
// velnotes that are explained rather than faults: a pattern of
// compare_messages.py's lines and the reason.
struct KnownDifference {
    const char* pattern;
    const char* reason;
};
constexpr KnownDifference kKnownDifferences[] = {
    {": date '' became",
     "the MIME reader dates an undated message at the run (or by its Received line)"},
    {"became \\[.*\\.eml', [0-9]+",
     "an embedded message is attached as \"<subject>.eml\" as the writer does"},
    {"became \\[.*'Message Text",
     "the MIME reader makes a text part after the body an attachment \"Message Text\""},
    {"\\((report|plan|msg_45)\\.eml\\)['\"]: attachments",
     "the MIME reader gives text attachments CR LF line ends (and the writer names repeats a2.txt, a3.txt)"},
    {"\\(msg_(04|44)\\.eml\\)['\"]: (attachments|text bodies)",
     "the MIME reader takes the first of two inline text parts, though named, as the body"},
    {"\\(msg_36\\.eml\\)['\"]: (to 'IETF-Announce:;' became ''|attachments)",
     "an empty group has no recipient to write; the MIME reader keeps an external body part as a file"},
    {"\\(msg_43\\.eml\\)['\"]: from 'MAILER DAEMON <>' became",
     "a sender without an address is written by the MIME writer as a bare name"},
    {"\\((plan|msg_(06|08|09|10|11|12|15|24|30|46|47))\\.eml\\)['\"]: text bodies differ",
     "the Notes reader renders a rich-text body as HTML, an empty body included"},
    {"\\(msg_(02|05|12a|13|16|21|22|31|34|36|37|38|39|40|43)\\.eml\\)['\"]: text bodies differ",
     "text parts after the body come back as \"Message Text\" attachments"},
    {"\\(msg_(17|25|28|33|35|41)\\.eml\\)['\"]: text bodies differ",
     "malformed MIME that the MIME reader reads otherwise than Python's email package"},
};

class VelnotesWriterJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-writer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        fs::create_directories(dir_ + "work");
        std::ofstream(dir_ + "seed.json")
            << R"({"client": {"directory": "client", "user": ")" << kUser << R"(", "password": ")" << kPassword
            << R"(", "ini": {"EXTMGR_ADDINS": ")" << kProgramPrefix << R"(velnotes.so"}},
 "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"}]})";
        const ProgramRun seed = RunProgram(kProgramPrefix + "nsfseed", {dir_ + "seed.json", dir_}, dir_ + "seed.out");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override {
        unsetenv("VELMORA_NOTES_FAULTS");
        if (!getenv("KEEP_E2E")) fs::remove_all(dir_);
    }

    void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(dir_ + path).parent_path());
        std::ofstream(dir_ + path, std::ios::binary) << text;
    }
    // Without a store of migrated items velcore skips no item as a
    // duplicate (corpus messages share a Message-ID or carry no date).
    ProgramRun Run(const std::string& source, const std::string& switches, bool duplicateStore = true) {
        std::ofstream(dir_ + "job.txt") << "workdir = " << dir_ << "work/\nsource.system = 39\nsource.tag = DUMMY\n"
                                        << "source.database = " << source << "\ntarget.system = 5\n"
                                        << "target.tag = NOTES\ntarget.user = " << kUser << "\n"
                                        << "target.password = " << kPassword << "\ntarget.database = " << dir_
                                        << "mail.nsf\n"
                                        << (duplicateStore ? "duplicates = " + dir_ + "work/migrated.db\n" : "")
                                        << "switches = /NOTES^" << dir_ << "client/^" << switches << "\n";
        return RunProgram(kProgramPrefix + "vlrun", {dir_ + "job.txt"}, dir_ + "vlrun.out");
    }
    std::string Dump() {
        const ProgramRun run = RunProgram(kProgramPrefix + "nsfdump", {dir_ + "mail.nsf", "-o", dir_ + "dump.json"},
                                          dir_ + "dump.out");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return ReadWhole(dir_ + "dump.json");
    }
    // With user empty the unread marks are not checked.
    void Check(const std::string& source, const std::string& group, const std::string& user = kUser) {
        Dump();
        std::vector<std::string> args = {"python3", kSourceDir + "tests/e2e/check_notes_mail.py",
                                         dir_ + "dump.json", source, group};
        if (!user.empty()) args.push_back(user);
        const ProgramRun check = RunProgram("/usr/bin/env", args, dir_ + "check.out");
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
    std::string Log() {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ + "work"))
            if (const std::string name = entry.path().filename().string();
                name.rfind("vllog", 0) == 0 || name == "vlmaster.log")
                all += ReadWhole(entry.path().string());
        return all + ReadWhole(dir_ + "vlrun.out");
    }
    // The sample mail, a plan under Projects^2024 and, where present, the
    // python-email corpus as the folder Corpus.
    void WriteSampleFolders() {
        fs::copy(kSourceDir + "examples/mail", dir_ + "src", fs::copy_options::recursive);
        Write("src/Projects/2024/plan.eml", PlainMessage("Plan for 2024"));
        const std::string corpus = kSourceDir + "tests/data/python-email";
        if (!fs::exists(corpus)) {
            std::cout << "python-email corpus not found at " << corpus << "; using the sample mail only\n";
            return;
        }
        fs::create_directories(dir_ + "src/Corpus");
        for (const auto& entry : fs::directory_iterator(corpus))
            if (entry.path().filename().string().rfind("msg_", 0) == 0)
                fs::copy_file(entry.path(), dir_ + "src/Corpus/" + entry.path().stem().string() + ".eml");
    }
    // Every folder of the mail database through velnotes into the test
    // system under out/. Without a store of migrated items no item is
    // skipped as a duplicate (corpus messages share a Message-ID, which the
    // notes keep).
    ProgramRun ReadBack(bool duplicateStore = true) {
        std::ofstream(dir_ + "back.txt") << "workdir = " << dir_ << "backwork/\nsource.system = 5\n"
                                         << "source.tag = NOTES\nsource.database = " << dir_ << "mail.nsf\n"
                                         << "source.password = " << kPassword << "\nswitches = /NOTES^" << dir_
                                         << "client/^\ntarget.system = 39\ntarget.tag = DUMMY\n"
                                         << "target.database = " << dir_ << "out\n"
                                         << (duplicateStore ? "duplicates = " + dir_ + "backwork/migrated.db\n" : "");
        fs::create_directories(dir_ + "backwork");
        return RunProgram(kProgramPrefix + "vlrun", {dir_ + "back.txt"}, dir_ + "back.out");
    }
    // The .eml files of every note read back (ReadBack); a read-back job
    // that fails is a test failure.
    std::vector<std::string> ReadBackFiles() {
        const ProgramRun back = ReadBack();
        EXPECT_EQ(back.exitCode, 0) << back.output;
        std::vector<std::string> files;
        if (fs::exists(dir_ + "out"))
            for (const auto& entry : fs::recursive_directory_iterator(dir_ + "out"))
                if (entry.path().extension() == ".eml") files.push_back(entry.path().string());
        return files;
    }
    // compare_messages.py over a source folder and its read-back folder,
    // with the differences that are explained.
    void ExpectSameMessages(const std::string& source, const std::string& target) {
        std::ofstream known(dir_ + "known.txt");
        for (const KnownDifference& k : kKnownDifferences) known << k.pattern << '\t' << k.reason << '\n';
        known.close();
        const ProgramRun check = RunProgram("/usr/bin/env",
                                            {"python3", kSourceDir + "tests/e2e/compare_messages.py", kOracle,
                                             dir_ + "src/" + source, dir_ + "out/" + target, dir_ + "known.txt"},
                                            dir_ + "compare.out");
        EXPECT_EQ(check.exitCode, 0) << source << " read back from " << target << ":\n" << check.output;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    std::string dir_;
};

TEST_F(VelnotesWriterJobTest, RootModeFillsTheSystemFoldersOnce) {
    Write("src/Inbox/report.eml", PlainMessage("Quarterly figures"));
    Write("src/Inbox/lunch.eml", RichMessage("Lunch"));
    Write("src/Inbox/later.eml", PlainMessage("Still unread", true));
    Write("src/Sent Items/sent.eml", PlainMessage("Sent reply"));
    Write("src/Drafts/draft.eml", PlainMessage("Unfinished"));
    Write("src/Deleted Items/old.eml", PlainMessage("Old news"));
    const std::string source = dir_ + "src";
    const ProgramRun run = Run(source, "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    Check(source, "root");
    const std::string dump = ReadWhole(dir_ + "dump.json");
    for (const char* name : {"\"a.txt\"", "\"a2.txt\"", "\"a3.txt\""}) EXPECT_NE(dump.find(name), std::string::npos);
    const std::string before = dump;
    const ProgramRun again = Run(source, "");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Count(Dump(), "\"Subject\""), Count(before, "\"Subject\"")) << "a second run writes nothing";
}

// Messages without a date, in the inbox and among the sent items, are
// neither posted nor delivered (check_notes_mail.py), beside a dated one;
// a finished job run again, a second later, also with velcore's record
// gone, knows them and writes nothing.
TEST_F(VelnotesWriterJobTest, MessagesWithoutADateAreWrittenUndatedAndOnce) {
    Write("src/Inbox/dated.eml", PlainMessage("Dated"));
    Write("src/Inbox/undated.eml", WithoutDate(PlainMessage("Undated")));
    Write("src/Sent Items/undated.eml", WithoutDate(PlainMessage("Undated reply")));
    const std::string source = dir_ + "src";
    const ProgramRun run = Run(source, "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    Check(source, "root");
    const std::string dump = ReadWhole(dir_ + "dump.json");
    EXPECT_EQ(Count(dump, "\"PostedDate\""), 1u) << dump;
    EXPECT_EQ(Count(dump, "\"DeliveredDate\""), 1u);
    sleep(1);  // a time of reading that went into an identity would differ now
    const ProgramRun again = Run(source, "");
    ASSERT_EQ(again.exitCode, 0) << again.output << Log();
    EXPECT_EQ(Count(Dump(), "\"Subject\""), 3u) << "a second run writes nothing";
    fs::remove(dir_ + "work/migrated.db");
    const ProgramRun unrecorded = Run(source, "");
    ASSERT_EQ(unrecorded.exitCode, 0) << unrecorded.output << Log();
    EXPECT_EQ(Count(Dump(), "\"Subject\""), 3u) << "the notes are found by their items' keys";
}

TEST_F(VelnotesWriterJobTest, AGroupFolderHoldsTheSampleMailAndTheCorpus) {
    WriteSampleFolders();
    const std::string source = dir_ + "src";
    const ProgramRun run = Run(source, "/GN^Migrated^");
    EXPECT_EQ(run.exitCode, 0) << run.output << Log();
    Check(source, "Migrated");
}

// Notes written under a group folder and read back through velnotes into
// the test system agree with their sources in Python's email package:
// sender, recipients, date to the second, text body and binary
// attachments, named in Cyrillic and Japanese too; an urgent message comes
// back urgent, none at low priority.
TEST_F(VelnotesWriterJobTest, WrittenNotesReadBackEqualToTheirSources) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    fs::create_directories(dir_ + "src/Inbox");
    fs::copy_file(kSourceDir + "examples/mail/Inbox/welcome.eml", dir_ + "src/Inbox/welcome.eml");
    Write("src/Projects/2024/chart.eml",
          "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nCc: Dee <dee@acme.example>\r\n"
          "Subject: The chart\r\nDate: Mon, 04 Mar 2024 09:30:07 +0100\r\nX-Priority: 1\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain; "
          "charset=utf-8\r\n\r\nThe chart for March.\r\n--b1\r\nContent-Type: image/png; name=\"chart.png\"\r\n"
          "Content-Disposition: attachment; filename=\"chart.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAcCBlCwAAAABJRU5ErkJggg==\r\n"
          "--b1--\r\n");
    Write("src/Inbox/names.eml",
          "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: Names\r\n"
          "Date: Tue, 05 Mar 2024 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"n1\"\r\n\r\n--n1\r\nContent-Type: text/plain\r\n\r\n"
          "Two files.\r\n--n1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
          "filename*=utf-8''%D0%9E%D1%82%D1%87%D1%91%D1%82.txt\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "cmVwb3J0\r\n--n1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
          " filename*0*=utf-8''%E8%A6%8B%E7%A9%8D%E6%9B%B8%EF%BC%88%E6%9C%80%E7%B5%82;\r\n"
          " filename*1*=%E7%89%88%EF%BC%89.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
          "--n1--\r\n");
    // A sender name holding '@', a quoted name with quoted-pairs and an
    // emoji name of 324 bytes (484 in the client's LMBCS).
    std::string emoji;
    for (int i = 0; i < 80; ++i) emoji += "%F0%9F%98%80";
    Write("src/Inbox/sender.eml",
          "From: =?utf-8?B?5bGx55SwQOWWtualremDqA==?= <yamada@example.jp>\r\nTo: Bob <bob@acme.example>\r\n"
          "Subject: Sender with at\r\nDate: Wed, 06 Mar 2024 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"s1\"\r\n\r\n--s1\r\nContent-Type: text/plain\r\n\r\n"
          "Two more files.\r\n--s1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
          "filename=\"Plan \\\"final\\\" v2.docx\"\r\nContent-Transfer-Encoding: base64\r\n\r\ncGxhbg==\r\n"
          "--s1\r\nContent-Type: text/plain\r\nContent-Disposition: attachment;\r\n filename*0*=utf-8''" + emoji +
          ".txt\r\nContent-Transfer-Encoding: base64\r\n\r\nZW1vamk=\r\n--s1--\r\n");
    const ProgramRun run = Run(dir_ + "src", "/GN^Migrated^");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const ProgramRun back = ReadBack();
    ASSERT_EQ(back.exitCode, 0) << back.output;
    ExpectSameMessages("Inbox", "Migrated/Inbox");
    bool senderRead = false;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ + "out")) {
        if (entry.path().extension() != ".eml" ||
            ReadWhole(entry.path().string()).find("Subject: Sender with at") == std::string::npos)
            continue;
        const ProgramRun oracle = RunProgram("/usr/bin/env", {"python3", kOracle, entry.path().string()},
                                             dir_ + "oracle.out");
        EXPECT_NE(oracle.output.find("\"from\": \"\\\"\xE5\xB1\xB1\xE7\x94\xB0@\xE5\x96\xB6\xE6\xA5\xAD\xE9\x83\xA8\\\" <yamada@example.jp>\""),
                  std::string::npos)
            << oracle.output;
        senderRead = true;
    }
    EXPECT_TRUE(senderRead);
    ExpectSameMessages("Projects/2024", "Migrated/Projects/2024");
    for (const auto& entry : fs::recursive_directory_iterator(dir_ + "out")) {
        if (entry.path().extension() != ".eml") continue;
        const std::string message = ReadWhole(entry.path().string());
        EXPECT_EQ(message.find("Priority: Low"), std::string::npos) << entry.path();
        if (message.find("Subject: The chart") != std::string::npos) {
            EXPECT_NE(message.find("Priority: Urgent"), std::string::npos) << "the priority reads back";
        }
    }
}

// A plain body of 50 KB, stored as a text item, and a Japanese subject of
// 132 characters folded into encoded words read back whole; a subject of 300
// such characters, more than a record holds, is cut with a warning.
TEST_F(VelnotesWriterJobTest, LongBodiesAndSubjectsReadBackWhole) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    std::string body;
    for (int i = 0; body.size() < 50000; ++i) body += "Line " + std::to_string(i) + " of the long report.\r\n";
    // Each word holds 15 characters (45 bytes).
    const auto subject = [](int words) {
        std::string text;
        for (int i = 0; i < words; ++i)
            text += " =?utf-8?B?5Lya6K2w5a6k44Gu5LqI57SE44Gr44Gk44GE44Gm5Lya6K2w5a6k44Gu5LqI?=\r\n";
        return text;
    };
    const auto message = [&](const std::string& words, const char* date) {
        return "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject:" + words +
               "Date: " + date + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    };
    // 8 words and 12 characters of a ninth: 132 characters.
    Write("src/Inbox/long.eml", message(subject(8) + " =?utf-8?B?5Lya6K2w5a6k44Gu5LqI57SE44Gr44Gk44GE44Gm5Lya6K2w?=\r\n",
                                        "Fri, 01 Mar 2024 10:00:00 +0000"));
    Write("src/Long/longer.eml", message(subject(20), "Fri, 01 Mar 2024 11:00:00 +0000"));
    const ProgramRun run = Run(dir_ + "src", "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    EXPECT_NE(Log().find("VL Warning: Subject of 900 bytes cut to 498"), std::string::npos) << Log();
    const ProgramRun back = ReadBack();
    ASSERT_EQ(back.exitCode, 0) << back.output;
    ExpectSameMessages("Inbox", "Inbox");
}

// Plain mail in windows-1251, windows-1252 and koi8-r holding every byte
// 0x80-0xFF (in the body and the subject) reads back from Notes as the
// same text: uconv, which knows no LMBCS here, reads the source bytes and
// Python's email package the messages read back.
TEST_F(VelnotesWriterJobTest, EightBitCodePagesReadBackEqual) {
    if (!fs::exists("/usr/bin/uconv")) FAIL() << "uconv (icu-devtools) is not installed";
    const std::string script = kSourceDir + "tests/e2e/notes_code_page_bodies.py";
    const ProgramRun seed = RunProgram("/usr/bin/env", {"python3", script, "seed", dir_ + "src/Inbox"}, dir_ + "cp.out");
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    const ProgramRun run = Run(dir_ + "src", "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const ProgramRun back = ReadBack();
    ASSERT_EQ(back.exitCode, 0) << back.output;
    const ProgramRun check = RunProgram("/usr/bin/env", {"python3", script, "check", dir_ + "out"}, dir_ + "cp.out");
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// An HTML mail with an inline picture and a file, stored by the writer as
// the note's native MIME body (the default), reads back whole: its HTML
// referring to the picture by its content id, the picture, and the file
// once, as Python's email package reads the message.
TEST_F(VelnotesWriterJobTest, AnHtmlMailStoredAsMimeReadsBackWhole) {
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAcCBlCwAAAABJRU5ErkJggg==";
    Write("src/Inbox/lunch.eml",
          "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: Lunch\r\n"
          "Date: Sat, 02 Mar 2024 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"m1\"\r\n\r\n--m1\r\n"
          "Content-Type: multipart/related; boundary=\"r1\"\r\n\r\n--r1\r\n"
          "Content-Type: multipart/alternative; boundary=\"a1\"\r\n\r\n--a1\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\nNoon at the corner\r\n--a1\r\n"
          "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Noon at the corner</p>"
          "<img src=\"cid:pic@acme\"></body></html>\r\n--a1--\r\n--r1\r\n"
          "Content-Type: image/png; name=\"pic.png\"\r\nContent-ID: <pic@acme>\r\n"
          "Content-Disposition: inline; filename=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
              png + "\r\n--r1--\r\n--m1\r\nContent-Type: application/pdf; name=\"menu.pdf\"\r\n"
                    "Content-Disposition: attachment; filename=\"menu.pdf\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--m1--\r\n");
    const ProgramRun run = Run(dir_ + "src", "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    EXPECT_NE(Dump().find("body_mime"), std::string::npos) << "the body is stored as MIME";
    const std::vector<std::string> files = ReadBackFiles();
    ASSERT_EQ(files.size(), 1u);
    const ProgramRun read = RunProgram("/usr/bin/env", {"python3", "-c",
        "import base64, email, email.policy, hashlib, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print('html', 'Noon at the corner' in m.get_body(('html',)).get_content())\n"
        "leaves = [p for p in m.walk() if not p.is_multipart()]\n"
        "html = m.get_body(('html',)).get_content()\n"
        "for p in leaves:\n"
        "    if p.get_content_maintype() == 'text' and not p.get_filename(): continue\n"
        "    cid = (p['content-id'] or '').strip('<>')\n"
        "    print(p.get_filename(), hashlib.sha256(p.get_payload(decode=True)).hexdigest()[:16],\n"
        "          'referred' if cid and ('cid:' + cid) in html else '')\n"
        "print(hashlib.sha256(base64.b64decode(sys.argv[2])).hexdigest()[:16],\n"
        "      hashlib.sha256(base64.b64decode('JVBERi0xLjQK')).hexdigest()[:16])\n",
        files[0], png}, dir_ + "python.out");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    std::istringstream lines(read.output);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_GE(got.size(), 2u) << read.output;
    const std::string wanted = got.back();  // the digests of the picture and the file
    const std::string pngDigest = wanted.substr(0, 16), pdfDigest = wanted.substr(17);
    EXPECT_EQ(got, (std::vector<std::string>{"html True", "pic.png " + pngDigest + " referred",
                                             "menu.pdf " + pdfDigest + " ", wanted}))
        << read.output;
}

// Where replies go travels in the note's ReplyTo item and comes back as the
// message's Reply-To, names and all, for a plain message and one stored as
// MIME; read by Python's email package.
TEST_F(VelnotesWriterJobTest, WhereRepliesGoReadsBackFromTheNote) {
    const std::string head = "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\n"
                             "Reply-To: Help Desk <desk@acme.example>, =?UTF-8?Q?J=C3=BCrgen?= <jq@acme.example>\r\n"
                             "Date: Sat, 02 Mar 2024 12:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    Write("src/Inbox/plain.eml", head + "Subject: plain\r\nContent-Type: text/plain\r\n\r\nSee the desk.\r\n");
    Write("src/Inbox/html.eml", head + "Subject: html\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                       "<html><body><p>See the desk.</p></body></html>\r\n");
    const ProgramRun run = Run(dir_ + "src", "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const std::vector<std::string> files = ReadBackFiles();
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        const ProgramRun read = RunProgram(
            "/usr/bin/env", {"python3", kSourceDir + "tests/e2e/print_reply_to.py", file}, dir_ + "python.out");
        ASSERT_EQ(read.exitCode, 0) << read.output;
        EXPECT_EQ(read.output, "1\nHelp Desk <desk@acme.example>; J\u00fcrgen <jq@acme.example>\n") << file;
    }
}

// A second text of a message, after an attachment or in a multipart of its
// own (a list's footer), reaches the note beside the first: in the note's
// body or as a file of its own, as nsfdump shows the database; stored as
// MIME and, with the MIME store off, as rich text.
TEST_F(VelnotesWriterJobTest, AListFooterAfterTheBodyReachesTheNote) {
    for (const std::string switches : {"", "/D143"}) {
        SCOPED_TRACE(switches);
        if (!switches.empty()) {
            fs::remove_all(dir_);
            SetUp();
        }
        Write("src/Inbox/after.eml", FooterAfterTheFileMessage());
        Write("src/Inbox/nested.eml", FooterInItsOwnMultipartMessage());
        const ProgramRun run = Run(dir_ + "src", switches);
        ASSERT_EQ(run.exitCode, 0) << run.output << Log();
        Dump();
        const ProgramRun count =
            RunProgram("/usr/bin/env",
                       {"python3", kSourceDir + "tests/e2e/count_items_holding.py", dir_ + "dump.json", "unid",
                        kFooterAfterTheFile, kFooterInItsOwnMultipart},
                       dir_ + "count.out");
        ASSERT_EQ(count.exitCode, 0) << count.output;
        EXPECT_EQ(count.output, std::string(kFooterAfterTheFile) + " 1\n" + kFooterInItsOwnMultipart + " 1\n");
    }
}

// A message holding a message with a Cyrillic subject and a Japanese file:
// the note carries it as "<its subject>.eml", its name in the client's
// LMBCS, and the message file keeps its file's name in UTF-8; read back,
// Python's email package finds an attached message under its name, and in
// it the file's name, as they were sent.
TEST_F(VelnotesWriterJobTest, AnEmbeddedMessageIsAttachedUnderItsSubjectAndKeepsItsFileNames) {
    Write("src/Inbox/fwd.eml",
          "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: Forwarded\r\n"
          "Date: Wed, 06 Mar 2024 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"f1\"\r\n\r\n--f1\r\nContent-Type: text/plain\r\n\r\n"
          "See below.\r\n--f1\r\nContent-Type: message/rfc822\r\n\r\n"
          "From: Cy <cy@acme.example>\r\nTo: Bob <bob@acme.example>\r\n"
          "Subject: =?utf-8?B?0J7RgtGH0ZHRgiDQt9CwINC80LDRgNGC?=\r\nDate: Tue, 05 Mar 2024 08:00:00 +0000\r\n"
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"i1\"\r\n\r\n--i1\r\n"
          "Content-Type: text/plain\r\n\r\nThe quote.\r\n--i1\r\nContent-Type: application/pdf\r\n"
          "Content-Disposition: attachment; filename*=utf-8''%E8%A6%8B%E7%A9%8D%E6%9B%B8.pdf\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--i1--\r\n--f1--\r\n");
    const ProgramRun run = Run(dir_ + "src", "");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const std::vector<std::string> files = ReadBackFiles();
    ASSERT_EQ(files.size(), 1u);
    const ProgramRun read = RunProgram("/usr/bin/env", {"python3", "-c",
        "import email, email.policy, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "for p in m.iter_attachments():\n"
        "    print(p.get_content_type(), p.get_filename())\n"
        "    inner = p.get_content()\n"
        "    print(inner['subject'], [q.get_filename() for q in inner.iter_attachments()])\n",
        files[0]}, dir_ + "python.out");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output, "message/rfc822 "
                           "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xBC\xD0\xB0\xD1\x80\xD1\x82.eml\n"
                           "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB7\xD0\xB0 \xD0\xBC\xD0\xB0\xD1\x80\xD1\x82 "
                           "['\xE8\xA6\x8B\xE7\xA9\x8D\xE6\x9B\xB8.pdf']\n");
}

// Jobs killed right after a note is saved, before velcore records its item
// (and before the note is filed or its batch synced), and killed once a
// batch is synced, before velcore hears of it: the re-runs find the saved
// notes by their items' keys, file them, and write every message exactly
// once. (Unread marks are not checked: a killed job never reaches the Logoff
// that takes its read notes off them.)
TEST_F(VelnotesWriterJobTest, AJobKilledAfterASaveWritesEveryMessageOnce) {
    for (const char* name : {"one", "two", "three"})
        Write(std::string("src/Inbox/") + name + ".eml", PlainMessage(std::string("Inbox ") + name));
    Write("src/Deleted Items/old.eml", PlainMessage("Old news"));
    Write("src/Projects/2024/plan.eml", PlainMessage("Plan for 2024"));
    const std::string source = dir_ + "src";
    for (const char* kill : {"killupdate=2", "killsync=1", "killupdate=1", "killsync=1"}) {
        setenv("VELMORA_NOTES_FAULTS", kill, 1);
        const ProgramRun killed = Run(source, "");
        EXPECT_EQ(killed.signal, SIGKILL) << kill << ": " << killed.output << Log();
    }
    unsetenv("VELMORA_NOTES_FAULTS");
    const ProgramRun rerun = Run(source, "");
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output << Log();
    Check(source, "root", "");
    EXPECT_EQ(Count(ReadWhole(dir_ + "dump.json"), "\"Subject\""), 5u);
}

// A batch whose sync fails is reported lost: its items fail (the job is
// failed, never complete) and stay unrecorded, and the re-run, finding
// their notes by their keys, gives each message once.
TEST_F(VelnotesWriterJobTest, AFailedSyncFailsItsItemsAndTheRerunWritesThemOnce) {
    for (const char* name : {"one", "two"})
        Write(std::string("src/Inbox/") + name + ".eml", PlainMessage(std::string("Inbox ") + name));
    const std::string source = dir_ + "src";
    setenv("VELMORA_NOTES_FAULTS", "failsync=1", 1);
    const ProgramRun failed = Run(source, "");
    unsetenv("VELMORA_NOTES_FAULTS");
    EXPECT_NE(failed.exitCode, 0) << failed.output;
    EXPECT_NE(Log().find("could not be synced"), std::string::npos) << Log();
    const ProgramRun rerun = Run(source, "");
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output << Log();
    Check(source, "root", "");
    EXPECT_EQ(Count(Dump(), "\"Subject\""), 2u);
}

// The sample mail and the python-email corpus, written under a group
// folder and read back, agree with their sources but for the explained
// differences above.
TEST_F(VelnotesWriterJobTest, TheSampleMailAndTheCorpusReadBackEqualToTheirSources) {
    if (!fs::exists(kOracle)) FAIL() << "no " << kOracle;
    WriteSampleFolders();
    const ProgramRun run = Run(dir_ + "src", "/GN^Migrated^", false);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const ProgramRun back = ReadBack(false);
    ASSERT_EQ(back.exitCode, 0) << back.output;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ + "src"))
        if (entry.is_directory()) {
            const std::string folder = fs::relative(entry.path(), dir_ + "src").string();
            ExpectSameMessages(folder, "Migrated/" + folder);
        }
}

TEST_F(VelnotesWriterJobTest, RichTextModeImportsTheHtml) {
    Write("src/Inbox/lunch.eml", RichMessage("Lunch"));
    const ProgramRun run = Run(dir_ + "src", "/D143^");
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const std::string dump = Dump();
    EXPECT_EQ(dump.find("body_mime"), std::string::npos);
    EXPECT_NE(dump.find("\"records\""), std::string::npos) << "the body is rich text";
}

TEST_F(VelnotesWriterJobTest, FaultKnobsShowRetriesAndFallbacks) {
    Write("src/Inbox/report.eml", PlainMessage("Quarterly figures"));
    Write("src/Inbox/lunch.eml", RichMessage("Lunch"));
    setenv("VELMORA_NOTES_FAULTS", "nosleep=1,busyupdate=3,busyattach=3,mimebody=1,folderadd=1", 1);
    const ProgramRun run = Run(dir_ + "src", "");
    EXPECT_NE(run.exitCode, 0) << "one filing failed";
    const std::string log = Log();
    EXPECT_EQ(Count(log, "host busy on note update, retrying"), 3u) << log;
    EXPECT_EQ(Count(log, "host busy on attach file, retrying"), 3u) << log;
    EXPECT_NE(log.find("the MIME body could not be stored"), std::string::npos) << log;
    EXPECT_NE(log.find("FolderDocAdd 1"), std::string::npos) << log;
    // The failed item left no note; the re-run writes it once.
    unsetenv("VELMORA_NOTES_FAULTS");
    const ProgramRun again = Run(dir_ + "src", "");
    EXPECT_EQ(again.exitCode, 0) << again.output << Log();
    Check(dir_ + "src", "root");
}

}  // namespace
