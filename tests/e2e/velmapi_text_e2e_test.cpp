// Text in every code page through velmapi by vlrun: one message a code page
// and body kind (RTF only, HTML only, plain only, HTML and plain), made by
// tests/e2e/text_code_pages.py, goes from a personal folders file into .eml
// files and into the HTML archive, from that file into a second one (and
// on, three copies deep) and on into .eml files, into a Notes mail database
// and back out, and from .eml files into a personal folders file and back
// out; public .msg files go along the first two ways. Python's email package reads every .eml file written, and
// html5lib every archive page, and each subject and body must show the text
// it was written with: an HTML part labelled with the charset its bytes are
// in, a plain body equal to its source, line ends and all. A copy keeps
// each message's Internet code page.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/text_code_pages.py";
const std::string kMsgDir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/msg/";
// Public .msg files (ANSI and Unicode ones) whose bodies their JSON gives.
const char* const kPublicMsgFiles[] = {"nonUnicodeMail", "test1", "sent"};
constexpr int kCheckerSkipped = 77;

class VelmapiTextE2eTest : public mapi_testing::SeededSuite {
protected:
    static std::string FromStore(const std::string& file) {
        return "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + Dir() + file + "\n";
    }
    static std::string ToStore(const std::string& file) {
        return "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " + Dir() + file + "\n";
    }
    static std::string ToEml(const std::string& dir) {
        return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + Dir() + dir + "/\n";
    }
    static std::string ToHtml(const std::string& dir) {
        fs::create_directories(Dir() + dir);
        return "target.system = 12\ntarget.tag = HTML\ntarget.database = " + Dir() + dir + "/\n";
    }
    // The mapidump JSON of a store file, its path.
    static std::string Dump(const std::string& file) {
        const std::string json = Dir() + file + ".json";
        const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                           {Dir() + file, json}, Dir() + file + ".dump.out");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        return json;
    }
    // The faults text_code_pages.py finds in the HTML archive under dir;
    // html5lib is a Debian package, so the system's interpreter runs it.
    static std::string HtmlFaults(const std::string& dir, const std::string& cases = "cases.json") {
        const ProgramRun check = RunProgram("/usr/bin/python3", {kCases, "check-html", Dir() + dir, Dir() + cases},
                                            Dir() + dir + "-check.out");
        if (check.exitCode == kCheckerSkipped) return "skipped: " + check.output;
        return check.exitCode == 0 ? "" : check.output.empty() ? "check failed" : check.output;
    }
    // The faults text_code_pages.py finds in the .eml files under dir, for
    // the body kinds given (all when empty).
    static std::string Faults(const std::string& dir, const std::string& kinds = "",
                              const std::string& cases = "cases.json") {
        std::vector<std::string> args = {"python3", kCases, "check", Dir() + dir, Dir() + cases};
        if (!kinds.empty()) args.push_back(kinds);
        const ProgramRun check = RunProgram("/usr/bin/env", args, Dir() + dir + "-check.out");
        return check.exitCode == 0 ? "" : check.output.empty() ? "check failed" : check.output;
    }
    static void SetUpTestSuite() {
        SeededSuite::SetUpTestSuite();
        std::vector<std::string> args = {"python3", kCases, "seed", Dir()};
        for (const char* name : kPublicMsgFiles) args.push_back(kMsgDir + name + ".msg");
        const ProgramRun seed = RunProgram("/usr/bin/env", args, Dir() + "cases.out");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        const ProgramRun store = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                            {Dir() + "store.json", Dir() + "cases.pst"}, Dir() + "seed.out");
        ASSERT_EQ(store.exitCode, 0) << store.output;
    }
};

TEST_F(VelmapiTextE2eTest, AStoreIntoEmlFiles) {
    Run("pst-eml", FromStore("cases.pst") + ToEml("pst-eml"));
    const std::string faults = Faults("pst-eml");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST_F(VelmapiTextE2eTest, AStoreIntoAStoreAndOnIntoEmlFiles) {
    Run("pst-pst", FromStore("cases.pst") + ToStore("copy.pst"));
    // The attachment holding a message is named after it in Unicode.
    const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                       {Dir() + "copy.pst", Dir() + "copy.json"}, Dir() + "dump.out");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const std::string copy = mapi_testing::ReadWhole(Dir() + "copy.json");
    for (const char* tag : {"0x3704001F", "0x3707001F"})
        EXPECT_NE(copy.find(std::string("\"") + tag + "\":\t\"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\""),
                  std::string::npos)
            << tag;

    Run("copy-eml", FromStore("copy.pst") + ToEml("copy-eml"));
    const std::string faults = Faults("copy-eml");
    EXPECT_TRUE(faults.empty()) << faults;
}

// Into a Notes mail database (the note's MIME body) and back out into .eml
// files: an HTML body keeps the code page it is in, as its label says.
TEST_F(VelmapiTextE2eTest, AStoreIntoNotesAndBackOut) {
    const std::string user = "CN=Jane Doe/O=Acme", password = "text e2e pass";
    std::ofstream(Dir() + "nsf.json") << R"({"client": {"directory": "client", "user": ")" << user
                                      << R"(", "password": ")" << password << R"(", "ini": {"EXTMGR_ADDINS": ")"
                                      << VELMORA_PROGRAM_DIR << R"(/velnotes.so"}},
 "databases": [{"path": "mail.nsf", "mail": true, "info": "Jane's Mail\n\n\nStdR85Mail"}]})";
    const ProgramRun seed =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/nsfseed", {Dir() + "nsf.json", Dir()}, Dir() + "nsf.out");
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    const std::string notes = "database = " + Dir() + "mail.nsf\nswitches = /NOTES^" + Dir() + "client/^\n";
    Run("pst-nsf", FromStore("cases.pst") + "target.system = 5\ntarget.tag = NOTES\ntarget.user = " + user +
                       "\ntarget.password = " + password + "\ntarget." + notes);
    Run("nsf-eml", "source.system = 5\nsource.tag = NOTES\nsource.password = " + password + "\nsource." + notes +
                       ToEml("nsf-eml"));
    const std::string faults = Faults("nsf-eml");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST_F(VelmapiTextE2eTest, AStoreIntoTheHtmlArchive) {
    Run("pst-html", FromStore("cases.pst") + ToHtml("pst-html"));
    const std::string faults = HtmlFaults("pst-html");
    if (faults.starts_with("skipped")) GTEST_SKIP() << faults;
    EXPECT_TRUE(faults.empty()) << faults;
}

// A copy of a copy of a copy: no message changes its code page, so none is
// read back in another one or wrapped where its source was not.
TEST_F(VelmapiTextE2eTest, ThreeStoreCopiesKeepEachCodePageAndText) {
    std::string from = "cases.pst";
    for (const char* hop : {"hop1", "hop2", "hop3"}) {
        Run(hop, FromStore(from) + ToStore(std::string(hop) + ".pst"));
        from = std::string(hop) + ".pst";
    }
    const ProgramRun compare = RunProgram("/usr/bin/env", {"python3", kCases, "compare-stores", Dump("cases.pst"),
                                                           Dump("hop3.pst")},
                                          Dir() + "compare.out");
    EXPECT_EQ(compare.exitCode, 0) << compare.output;

    Run("hop3-eml", FromStore("hop3.pst") + ToEml("hop3-eml"));
    const std::string faults = Faults("hop3-eml");
    EXPECT_TRUE(faults.empty()) << faults;
    Run("hop3-html", FromStore("hop3.pst") + ToHtml("hop3-html"));
    const std::string pageFaults = HtmlFaults("hop3-html");
    if (!pageFaults.starts_with("skipped")) {
        EXPECT_TRUE(pageFaults.empty()) << pageFaults;
    }
}

// A NUL byte cannot stand in a store's body: it goes, and the rest of its
// line and the line end stay.
TEST_F(VelmapiTextE2eTest, ANulInAnEmlBodyLineCutsNothingInTheStore) {
    const std::string head =
        "From: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: NUL\r\n"
        "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: ";
    const std::string body("before\0after the NUL\r\nsecond line\r\n", 35);
    fs::create_directories(Dir() + "nul/Inbox");
    std::ofstream(Dir() + "nul/Inbox/8bit.eml", std::ios::binary) << head << "8bit\r\n\r\n" << body;
    std::ofstream(Dir() + "nul/Inbox/base64.eml", std::ios::binary)
        << head << "base64\r\n\r\nYmVmb3JlAGFmdGVyIHRoZSBOVUwNCnNlY29uZCBsaW5lDQo=\r\n";
    Run("nul-pst", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + Dir() + "nul\n" +
                       ToStore("nul.pst"));
    const std::string dump = mapi_testing::ReadWhole(Dump("nul.pst"));
    const std::string stored = "\"0x1000001F\":\t\"beforeafter the NUL\\r\\nsecond line\\r\\n\"";
    size_t count = 0;
    for (size_t at = dump.find(stored); at != std::string::npos; at = dump.find(stored, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << dump;
}

// Messages only .eml files carry: labels, Subjects and bytes that disagree,
// a byte that is not UTF-8 in a body labelled UTF-8, UTF-16 of every label
// and byte order. Each reaches .eml files, a store (read as stored, and on
// into .eml files) and the HTML archive with its text whole, a byte that
// does not decode as U+FFFD.
TEST_F(VelmapiTextE2eTest, EmlTextsWhoseLabelsAndBytesDisagreeReachEveryTarget) {
    const std::string source = "source.system = 39\nsource.tag = DUMMY\nsource.database = " + Dir() + "eml-text\n";
    Run("text-eml", source + ToEml("text-eml"));
    std::string faults = Faults("text-eml", "", "eml-cases.json");
    EXPECT_TRUE(faults.empty()) << faults;

    Run("text-pst", source + ToStore("text.pst"));
    const ProgramRun stored = RunProgram("/usr/bin/env", {"python3", kCases, "check-store", Dump("text.pst"),
                                                          Dir() + "eml-cases.json"},
                                         Dir() + "text-store.out");
    EXPECT_EQ(stored.exitCode, 0) << stored.output;
    Run("text-pst-eml", FromStore("text.pst") + ToEml("text-pst-eml"));
    faults = Faults("text-pst-eml", "", "eml-cases.json");
    EXPECT_TRUE(faults.empty()) << faults;

    Run("text-html", source + ToHtml("text-html"));
    faults = HtmlFaults("text-html", "eml-cases.json");
    if (faults.starts_with("skipped")) GTEST_SKIP() << faults;
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST_F(VelmapiTextE2eTest, EmlFilesIntoAStoreAndBackOut) {
    Run("eml-pst", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + Dir() + "eml\n" +
                       ToStore("eml.pst"));
    Run("eml-back", FromStore("eml.pst") + ToEml("eml-back"));
    const std::string faults = Faults("eml-back", "html,plain,both");
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
