// Rendered rich text read back by html.parser and html5lib: the text is the
// source's text, link targets arrive as they were stored, and no script
// element or event attribute comes out of hostile record text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rich_text_html_fixture.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace notes;

// The URL is stored with a terminating NUL, and DataLength counts that NUL.
std::string Hotspot(const std::string& url) {
    const std::string data = url + std::string(1, '\0');
    return MakeCdRecord(SIG_CD_V4HOTSPOTBEGIN, {{"Type", 11}, {"DataLength", static_cast<DWORD>(data.size())}}, data);
}

TEST(RichTextHtmlPeer, ParsersReadTheSourceText) {
    // Without python3 the test fails rather than being skipped.
    if (!fs::exists("/usr/bin/python3")) FAIL() << "python3 is not installed";
    const std::string texts[] = {"Dear <b>all</b>, ", "5 > 3 & \"quoted\" 'single' ", "<script>alert(1)</script>",
                                 "<img src=x onerror=alert(2)>", "</span></font><a href=javascript:x>"};
    // The texts go inside a table cell, each with face 1, attributes 3, colour 5 and size 11. Each
    // is also appended to the expected text.
    Records records = {MakeCdRecord(SIG_CD_TABLEBEGIN, {}),
                       MakeCdRecord(SIG_CD_TABLECELL, {{"Row", 0}, {"RightMargin", 1440}})};
    std::string expected;
    for (const std::string& t : texts) {
        records.push_back(Text(t, 1, 3, 5, 11));
        expected += t;
    }
    records.push_back(MakeCdRecord(SIG_CD_TABLEEND, {}));
    records.push_back(Hotspot("example.org/?q=\"><script>x</script>&a=1"));
    // The bar record's text is part of the rendered text, so it is added to the expected text.
    records.push_back(MakeCdRecord(SIG_CD_BAR, {}, "Title <i onclick=y>"));
    expected += "Title <i onclick=y>";
    records.push_back(MakeCdRecord(SIG_CD_V4HOTSPOTEND, {}));

    std::string dir = (fs::temp_directory_path() / "notes-html-peer-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The wrapping document's title is "t", which is why the expected text starts with "t".
    std::ofstream(dir + "/body.html", std::ios::binary) << "<html><head><title>t</title></head><body>\n"
                                                         << Render(records) << "</body></html>\n";
    const std::string script = std::string(VELMORA_SOURCE_DIR) + "/modules/notes/tests/rich_text_html_peer.py";
    ProgramRun run = RunProgram("/usr/bin/python3", {script, dir + "/body.html"}, dir + "/out");
    // The directory is removed before any assertion can end the test.
    fs::remove_all(dir);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(run.output);
    std::string text, scripts, handlers, href;
    // The script's output is read as four lines: the text, the script element count, the event
    // attribute count and the link target.
    std::getline(lines, text);
    std::getline(lines, scripts);
    std::getline(lines, handlers);
    std::getline(lines, href);
    EXPECT_EQ(text, "t" + expected);
    EXPECT_EQ(scripts, "0");
    EXPECT_EQ(handlers, "0");
    EXPECT_EQ(href, "http://example.org/?q=\"><script>x</script>&a=1");
}

}  // namespace
