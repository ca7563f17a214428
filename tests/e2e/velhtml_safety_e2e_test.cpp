// An HTML archive of hostile and ordinary mail, opened by independent parsers
// and a real browser: nothing of a mail runs, every message shows, and the
// file list reads back into its columns.
#include "archive_test_files.h"
#include "module.h"
#include "record_builder.h"
#include "run_program.h"
#include "velhtml_target.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;
const std::string kChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_safety.py";
const std::string kPlainChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_plain_bodies.py";
const std::string kBodies = std::string(VELMORA_SOURCE_DIR) + "/modules/html/tests/bodies/";
// html5lib is a Debian package: the system's interpreter has it.
const std::string kPython = "/usr/bin/python3";
constexpr int kCheckerSkipped = 77;

// Each body shows its marker text; what the body holds around it tries to run
// script, hide the rest of the page or break out of the message.
const char* const kHostileBodies[] = {
    "<script>document.title='PWNED';document.body.setAttribute('data-pwned','1')</script>"
    "<p>MARKER-SCRIPT</p>",
    "<img src=x onerror=\"document.title='PWNED';document.body.setAttribute('data-pwned','2')\">"
    "MARKER-ONERROR<body onload=\"document.title='PWNED'\">",
    "MARKER-COMMENT before a comment left open <!-- everything after",
    "<plaintext>MARKER-PLAINTEXT",
    "<a href=\"javascript:document.title='PWNED'\">MARKER-JSLINK</a>"
    "<a href=\" JaVa&#09;ScRiPt:alert(1)\">x</a><a href=\"https://example.com/\">web</a>",
    "MARKER-CLOSER</P></PRE></BODY></HTML><script>document.title='PWNED'</script><textarea>",
    "<svg onload=\"document.title='PWNED'\"><script>document.title='PWNED'</script></svg>"
    "<iframe srcdoc=\"<script>parent.document.title='PWNED'</script>\"></iframe>MARKER-SVG"
    "<xmp>",
    "<style>body{display:none}</style><meta http-equiv=\"refresh\" content=\"0;url=javascript:1\">"
    "<base href=\"http://evil.example/\"><div style=\"background:url(javascript:alert(1))\">"
    "MARKER-STYLE</div><form action=\"http://evil.example/\"><input name=p></form>",
    "<title>PWNED</title><noscript><p>MARKER-NOSCRIPT-HIDDEN</p></noscript><p>MARKER-TITLE",
};
const char* const kOrdinaryBodies[] = {"newsletter.htm", "reply.htm", "table.htm"};

// Bodies in the charsets real mail stores use: the part's label, else the
// body's own META line, else the message's code page tells which.
const struct {
    const char* label;
    int codePage;
    const char* body;
} kEncodedBodies[] = {
    {"windows-1252", 0, "<p>caf\xE9 na\xEFve \x93quoted\x94 \x80 5</p>"},
    {"ISO-8859-1", 0, "<p>Gr\xFC\xDF aus K\xF6ln \x96 \x85</p>"},
    {"windows-1251", 0, "<p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0</p>"},
    {"", 1252,
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
     "</head><body><p>\xC4\xEE \xF1\xE2\xE8\xE4\xE0\xED\xE8\xFF</p></body></html>"},
    {"", 1252, "<p>Unlabelled: \xE0 bient\xF4t</p>"},
};

// Senders and subjects a spreadsheet or a naive reader would misread.
const struct {
    const char* sender;
    const char* subject;
    const char* readBack;  // the subject as the file list gives it back
} kListed[] = {
    {"Ann; Lee", "a; b \"quoted\"", "a; b \"quoted\""},
    {"@admin", "=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
    {"Plain", "two\nlines", "two\nlines"},
    {"Tab", "\t=1+1", "'\t=1+1"},
    {"Blank", " =1+1", "' =1+1"},  // a subject whose tab became a blank
    {"Phone", "+1 555 0100", "+1 555 0100"},
};

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class VelhtmlSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = FreshTestDir("velhtml-safety");
        out_ = TestSubDir(root_, "out");
        work_ = TestSubDir(root_, "work");
        BuildArchive();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root_);
    }

    // One folder over several pages: the hostile bodies, the ordinary ones,
    // and messages whose sender and subject land in the file list.
    void BuildArchive() {
        VelhtmlTarget html;
        LogOnVelhtml(html, kProgramDir, out_, work_, "/D78^4^");
        if (HasFatalFailure()) return;

        std::string texts, ordinary, rows;
        std::vector<RecordPtr> records;
        const auto add = [&](const std::string& sender, const std::string& subject,
                             const std::string& html) {
            RecordPtr r = NewRecord(work_);
            SetText(r->GroupFolder, sizeof r->GroupFolder, "Mail");
            SetText(r->Subject, sizeof r->Subject, subject);
            SetText(r->SenderName, sizeof r->SenderName, sender);
            AddRecip(r.get(), RECIP_TO, "Bob", "bob@example.com");
            AddPart(r.get(), work_, PART_TEXT, "Message Text", "the text beside the HTML");
            AddPart(r.get(), work_, PART_HTML, "Message Text", html);
            AddPart(r.get(), work_, PART_FILE, "image001.png", "png");
            records.push_back(std::move(r));
        };
        for (const char* body : kHostileBodies) {
            add("Mallory", "hostile", body);
            const std::string text = body;
            const size_t at = text.find("MARKER-");
            const std::string marker = text.substr(at, text.find_first_of(" <", at) - at);
            if (marker.find("HIDDEN") == std::string::npos)
                texts += (texts.empty() ? "" : ", ") + JsonText(marker);
        }
        for (const char* name : kOrdinaryBodies) {
            add("Newsletter", name, ReadFile(kBodies + name));
            ordinary += (ordinary.empty() ? "" : ", ") + JsonText(kBodies + name);
        }
        for (const auto& l : kListed) add(l.sender, l.subject, "<p>listed</p>");
        // NUL bytes in bodies: the rest of the line shows after a U+FFFD.
        static const char kNulHtml[] = "<p>MARKER-NUL-HTML\0AFTER</p>";
        static const char kNulText[] = "MARKER-NUL-TEXT\0AFTER \0\0<b>\r\nnext line";
        add("Sender", "nul", std::string(kNulHtml, sizeof kNulHtml - 1));
        RecordPtr text = NewRecord(work_);
        SetText(text->Subject, sizeof text->Subject, "nul text");
        SetText(text->SenderName, sizeof text->SenderName, "Sender");
        AddPart(text.get(), work_, PART_TEXT, "Message Text", std::string(kNulText, sizeof kNulText - 1));
        AddPart(text.get(), work_, PART_FILE, "image001.png", "png");
        records.push_back(std::move(text));
        for (const char* marker : {"MARKER-NUL-HTML\xEF\xBF\xBD" "AFTER", "MARKER-NUL-TEXT\xEF\xBF\xBD" "AFTER"})
            texts += ", " + JsonText(marker);
        std::string encoded;
        for (size_t i = 0; i < std::size(kEncodedBodies); ++i) {
            const auto& e = kEncodedBodies[i];
            add("Sender", "encoded", e.body);
            mdat* r = records.back().get();
            r->CodePage = e.codePage;
            SetText(r->PartList[1]->Charset, sizeof r->PartList[1]->Charset, e.label);
            // The source as html5lib reads it: its label, else its META
            // line, else the code page's charset.
            const std::string source = (root_ / ("encoded" + std::to_string(i) + ".htm")).string();
            std::ofstream(source, std::ios::binary) << e.body;
            ordinary += ", [" + JsonText(source) + ", " + (e.label[0] ? JsonText(e.label) : "null") +
                        ", " + (e.codePage ? JsonText("windows-" + std::to_string(e.codePage)) : "null") + "]";
        }
        // A forward: the text body of its embedded message shows beside the
        // outer HTML, and a hostile body two messages down is made as safe
        // as the outer ones.
        add("Forwarder", "forward", "<p>see below</p>");
        mdat* outer = records.back().get();
        AddPart(outer, work_, PART_MESSAGE, "", "");
        mdat* inner = com_AllocSubMsg(outer, outer->nparts - 1);
        ASSERT_NE(inner, nullptr);
        SetText(inner->Subject, sizeof inner->Subject, "MARKER-EMBEDDED-SUBJECT");
        AddPart(inner, work_, PART_TEXT, "Message Text",
                "MARKER-EMBEDDED-TEXT <script>document.title='PWNED'</script>");
        AddPart(inner, work_, PART_MESSAGE, "", "");
        mdat* deepest = com_AllocSubMsg(inner, inner->nparts - 1);
        ASSERT_NE(deepest, nullptr);
        AddPart(deepest, work_, PART_HTML, "Message Text",
                "<script>document.title='PWNED'</script><p onclick=\"document.title='PWNED'\">"
                "MARKER-EMBEDDED-HTML</p>");
        for (const char* marker : {"MARKER-EMBEDDED-SUBJECT", "MARKER-EMBEDDED-TEXT", "MARKER-EMBEDDED-HTML"})
            texts += ", " + JsonText(marker);
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string sender = records[i]->SenderName, subject = records[i]->Subject;
            std::string readBack = subject;
            for (const auto& l : kListed)
                if (subject == l.subject) readBack = l.readBack;
            const std::string listedSender = sender[0] == '@' ? "'" + sender : sender;
            rows += (rows.empty() ? "" : ", ") + std::string("[") + JsonText(listedSender) +
                    ", " + JsonText(readBack) + "]";
        }

        ASSERT_EQ(html.initWrite(records[0].get(), "Inbox", 0, 0), INITWRITE_READY);
        for (size_t i = 0; i < records.size(); ++i) {
            const int written = html.writeMsg(records[i].get(), "", work_.c_str(), static_cast<int>(i));
            ASSERT_TRUE(written == WRITE_OK || written == WRITE_TAKEN) << written;
        }
        ASSERT_EQ(html.closeWrite(0), 0);
        com_UpdateParams("");
        std::ofstream(root_ / "expect.json")
            << "{\"texts\": [" << texts << "], \"ordinary\": [" << ordinary << "], \"csv\": ["
            << rows << "]}\n";
    }

    ProgramRun Check(const std::string& tool) {
        return RunProgram(kPython,
                          {kChecker, tool, out_, (root_ / "expect.json").string()},
                          (root_ / (tool + ".log")).string());
    }

    fs::path root_;
    std::string out_, work_;
};

TEST_F(VelhtmlSafetyTest, Html5libFindsNothingActiveEveryMessageShownAndTheFileListInColumns) {
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(fs::exists(out_ + "/Inbox2.htm")) << "the archive has fewer pages than expected";
    const ProgramRun check = Check("html5lib");
    if (check.exitCode == kCheckerSkipped) FAIL() << check.output;
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(VelhtmlSafetyTest, ABrowserOpensEveryPageWithoutRunningAnythingOfAMail) {
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun check = Check("chromium");
    if (check.exitCode == kCheckerSkipped) FAIL() << check.output;
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// HTML bodies of mail as the test system's reader gives them on: the charset
// a browser reads each in is the one the archive shows it in. html5lib reads
// each body with its Content-Type label as the transport's, and the charset
// a browser would settle on without one as the likely one.
const struct {
    const char* name;
    const char* contentType;  // of the body part
    const char* subject;      // an encoded word gives the message a code page
    const char* body;
    const char* label;   // for html5lib: the declared label, or null
    const char* likely;  // for html5lib: what an unlabelled body is read as
    bool multipart;
} kCharsetRules[] = {
    {"bom", "text/html; charset=iso-8859-1", "bom",
     "\xEF\xBB\xBF<p>BOM-ROW \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</p>", "iso-8859-1",
     nullptr, false},
    {"label-over-meta", "text/html; charset=windows-1251", "label",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
     "</head><body><p>LABEL-ROW \xCF\xF0\xE8\xE2\xE5\xF2</p></body></html>",
     "windows-1251", nullptr, false},
    {"unlabelled-utf8", "text/html", "utf8", "<p>UTF8-ROW Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x80\x94 ok</p>",
     nullptr, "utf-8", true},
    {"unlabelled-1252", "text/html", "cp1252", "<p>CP1252-ROW caf\xE9 \x93quoted\x94</p>", nullptr,
     nullptr, false},
    {"unlabelled-meta", "text/html", "meta",
     "<meta charset=\"windows-1251\"><p>META-ROW \xCF\xF0\xE8\xE2\xE5\xF2</p>", nullptr, nullptr,
     true},
    {"code-page", "text/html", "=?koi8-r?B?8NLJ18XU?=",
     "<p>CODEPAGE-ROW \xF0\xD2\xC9\xD7\xC5\xD4</p>", nullptr, "koi8-r", false},
};

// Plain text bodies from the test system's reader: each must read as the
// text it was written as, in the HTML archive and in the .eml files the
// test system writes.
const struct {
    const char* name;
    const char* contentType;  // of the body part
    const char* subject;      // an encoded word gives the message a code page
    const char* body;
    const char* text;  // what it must show, in UTF-8
    bool multipart;
} kPlainBodies[] = {
    {"bom", "text/plain", "bom", "\xEF\xBB\xBF" "BOM-ROW \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 caf\xC3\xA9",
     "BOM-ROW \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 caf\xC3\xA9", false},
    {"bom-over-label", "text/plain; charset=iso-8859-1", "bom label", "\xEF\xBB\xBF" "BOMLABEL-ROW na\xC3\xAFve",
     "BOMLABEL-ROW na\xC3\xAFve", true},
    {"unlabelled-utf8", "text/plain", "utf8", "UTF8-ROW Gr\xC3\xBC\xC3\x9F \xE2\x80\x94 ok",
     "UTF8-ROW Gr\xC3\xBC\xC3\x9F \xE2\x80\x94 ok", true},
    {"unlabelled-utf8-alone", "text/plain", "utf8 alone", "UTF8ALONE-ROW \xE6\x97\xA5\xE6\x9C\xAC",
     "UTF8ALONE-ROW \xE6\x97\xA5\xE6\x9C\xAC", false},
    {"unlabelled-1252", "text/plain", "cp1252", "CP1252-ROW caf\xE9 \x93quoted\x94 \x80 5",
     "CP1252-ROW caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC 5", false},
    {"unlabelled-ascii", "text/plain", "ascii", "ASCII-ROW plain text", "ASCII-ROW plain text", false},
    {"label-over-utf8", "text/plain; charset=iso-8859-1", "latin1", "LATIN1-ROW caf\xC3\xA9",
     "LATIN1-ROW caf\xC3\x83\xC2\xA9", false},
    {"utf8-label", "text/plain; charset=utf-8", "utf8 label", "UTF8LABEL-ROW caf\xC3\xA9",
     "UTF8LABEL-ROW caf\xC3\xA9", false},
    {"code-page", "text/plain", "=?koi8-r?B?8NLJ18XU?=", "CODEPAGE-ROW \xF0\xD2\xC9\xD7\xC5\xD4",
     "CODEPAGE-ROW \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
};

class VelhtmlCharsetTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = FreshTestDir("velhtml-charsets"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root_);
    }

    // A message of the test system's Inbox: the same header lines for all,
    // then Rest (the body's Content-Type line, a blank line and the body).
    void WriteMessage(const std::string& name, const char* subject, const std::string& rest) {
        fs::create_directories(root_ / "in/Inbox");
        std::ofstream(root_ / "in/Inbox" / (name + ".eml"), std::ios::binary)
            << "From: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " << subject
            << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n" << rest;
    }

    // vlrun moves the Inbox into Out, to the target whose job lines Target holds.
    ProgramRun Migrate(const std::string& name, const std::string& target, const fs::path& out) {
        fs::create_directories(out);
        const fs::path job = root_ / (name + ".txt");
        std::ofstream(job) << "source.system = 39\nsource.tag = DUMMY\nsource.database = " << (root_ / "in").string()
                           << "\n" << target << "target.database = " << out.string() << "/\nworkdir = "
                           << (root_ / (name + "-work")).string() << "\n";
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / (name + ".log")).string());
    }

    fs::path root_;
};

TEST_F(VelhtmlCharsetTest, EachBodyShowsInTheCharsetABrowserReadsItIn) {
    std::string ordinary;
    for (const auto& c : kCharsetRules) {
        WriteMessage(c.name, c.subject,
                     std::string(c.multipart ? "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\n"
                                               "Content-Type: text/plain\r\n\r\ntext\r\n--b\r\n"
                                             : "") +
                         "Content-Type: " + c.contentType + "\r\n\r\n" + c.body + "\r\n" +
                         (c.multipart ? "--b--\r\n" : ""));
        const std::string source = (root_ / (std::string(c.name) + ".htm")).string();
        std::ofstream(source, std::ios::binary) << c.body;
        ordinary += std::string(ordinary.empty() ? "" : ", ") + "[" + JsonText(source) + ", " +
                    (c.label ? JsonText(c.label) : "null") + ", " +
                    (c.likely ? JsonText(c.likely) : "null") + "]";
    }
    std::ofstream(root_ / "expect.json") << "{\"ordinary\": [" << ordinary << "]}\n";
    const ProgramRun run = Migrate("job", "target.system = 12\n", root_ / "out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProgramRun check = RunProgram(
        kPython, {kChecker, "html5lib", (root_ / "out").string(), (root_ / "expect.json").string()},
        (root_ / "check.log").string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(VelhtmlCharsetTest, EachPlainBodyReadsAsItsTextInTheArchiveAndInEmlFiles) {
    std::string texts;
    for (const auto& c : kPlainBodies) {
        WriteMessage(c.name, c.subject,
                     std::string(c.multipart ? "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" : "") +
                         "Content-Type: " + c.contentType + "\r\n\r\n" + c.body + "\r\n" +
                         (c.multipart ? "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b--\r\n"
                                      : ""));
        texts += std::string(texts.empty() ? "" : ", ") + JsonText(c.text);
    }
    std::ofstream(root_ / "expect.json") << "[" << texts << "]\n";
    const struct {
        const char* kind;
        const char* target;
    } targets[] = {{"html", "target.system = 12\n"}, {"eml", "target.system = 39\ntarget.tag = DUMMY\n"}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.kind);
        const fs::path out = root_ / (std::string("out-") + t.kind);
        const ProgramRun run = Migrate(std::string("job-") + t.kind, t.target, out);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const ProgramRun check =
            RunProgram(kPython, {kPlainChecker, t.kind, out.string(), (root_ / "expect.json").string()},
                       (root_ / (std::string(t.kind) + "-check.log")).string());
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

}  // namespace
