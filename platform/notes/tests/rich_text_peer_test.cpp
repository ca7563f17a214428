// Independent checks of rich text: Python's html.parser reads the text of an
// HTML file that our import turned into a body; unrtf reads the text of our
// RTF export.
#include <filesystem>

#include "notes/notes_client_libraries.h"
#include "notes/notes_lmbcs.h"
#include "notes_fixture.h"
#include "run_program.h"

namespace notes::testing {
namespace {

namespace fs = std::filesystem;


// Blanks folded away: paragraph ends and the blanks between words are
// written differently by HTML, rich text and RTF.
std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

constexpr const char* kPage =
    "<html><head><title>t</title><style>p { color: red }</style><script>var s = '<p>no</p>';</script></head>"
    "<body><h1>Quarterly report</h1><p>Sales <b>rose</b> by <i>12%</i> &amp; costs fell.<br>Next line</p>"
    "<!-- not shown --><ul><li>North</li><li>S\xC3\xBC" "d</li></ul>"
    "<table border=1><tr><th>Region</th><th>Total</th></tr><tr><td width=80>East</td><td>1 200</td></tr></table>"
    "<p>See <a href='http://example.com/r'>the report</a> \xE2\x82\xAC.</p></body></html>";

class RichTextPeer : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        Start();
        Write("page.html", kPage);
        IMPORTDATA data{};
        std::string out = dir_ + "page.cd";
        out.copy(data.OutputPath, sizeof data.OutputPath - 1);
        ASSERT_EQ(ImportHtmlTextFile(&data, 3, 0, "", (dir_ + "page.html").c_str()), NOERROR);
    }
};

TEST_F(RichTextPeer, ImportedBodyTextIsTheTextPythonReads) {
    if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
    CreateDatabase("mail.nsf", false);
    DBHANDLE db = Open("mail.nsf");
    ASSERT_NE(db, nullptr);
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(MailAddMessageBodyComposite(note, nullptr, (dir_ + "page.cd").c_str()), NOERROR);
    ASSERT_EQ(MailGetMessageBodyText(note, nullptr, 0, (dir_ + "body.txt").c_str(), nullptr), NOERROR);
    NSFNoteClose(note);
    DatabaseClose(db);
    std::string lmbcs = ReadFile(dir_ + "body.txt"), ours;
    ASSERT_TRUE(LmbcsToUtf8(lmbcs, &ours));

    std::string script = std::string(VELMORA_SOURCE_DIR) + "/velcore/tests/html_text.py";
    ProgramRun run = RunProgram("/usr/bin/python3", {script, "html", dir_ + "page.html", dir_ + "python.txt"},
                                dir_ + "python.out");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(WithoutBlanks(ours), WithoutBlanks(ReadFile(dir_ + "python.txt")));
}

TEST_F(RichTextPeer, UnrtfReadsTheTextOfOurRtf) {
    if (!fs::exists("/usr/bin/unrtf")) FAIL() << "unrtf is not installed";
    ASSERT_EQ(ExportRTF((dir_ + "page.cd").c_str(), nullptr, (dir_ + "page.rtf").c_str()), NOERROR);
    ProgramRun run = RunProgram("/usr/bin/unrtf", {"--text", dir_ + "page.rtf"}, dir_ + "unrtf.txt");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // unrtf starts with comment lines of its own ("###").
    std::istringstream lines(run.output);
    std::string line, text;
    while (std::getline(lines, line))
        if (line.rfind("###", 0) != 0) text += line + "\n";
    // unrtf writes the text in the document's code page (Windows-1252).
    for (const char* piece : {"Quarterly report", "Sales rose by 12% & costs fell.", "Next line", "North",
                              "S\xFC" "d", "Region", "East", "1 200", "the report"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

}  // namespace
}  // namespace notes::testing
