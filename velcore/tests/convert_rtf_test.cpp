// com_Convert_RTF: encapsulated HTML comes back as it was, encapsulated text
// is left alone, native RTF becomes escaped simple HTML, and hostile RTF
// (huge \bin counts, deep nesting, unbalanced braces) ends cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "velcore_rtf.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory under /tmp, which TearDown removes along with everything in it.
class ConvertRtfTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/convert_rtfXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = std::string(dir) + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& content) {
        std::ofstream(dir_ + name, std::ios::binary) << content;
        return dir_ + name;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The HTML of an RTF text, or "<answer N>" when it was not converted.
    std::string Convert(const std::string& rtf) {
        std::string in = Write("in.rtf", rtf), out = dir_ + "out.htm";
        fs::remove(out);
        int answer = com_Convert_RTF(in.c_str(), dir_.c_str(), out.c_str());
        if (answer != RTF_CONVERTED) return "<answer " + std::to_string(answer) + ">";
        return Read(out);
    }
    std::string dir_;
};

// The fixed skeleton around the paragraphs of a native conversion.
std::string Native(const std::string& paragraphs) { return "<html><body>\n" + paragraphs + "</body></html>\n"; }

TEST_F(ConvertRtfTest, ConvertsEachKind) {
    struct Case {
        const char* what;
        std::string rtf;
        std::string html;
    } cases[] = {
        {"encapsulated HTML",
         "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
         "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <body>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 &amp; 1 < 2\\par"
         "{\\*\\htmltag84 <br>}\\htmlrtf }\\htmlrtf0 {\\*\\htmltag35 </body>}{\\*\\htmltag27 </html>}}",
         "<html><body>Caf\u00E9 &amp; 1 &lt; 2\r\n<br></body></html>"},
        {"encapsulated text", "{\\rtf1\\ansi\\fromtext \\deff0 Plain text\\par}", "<answer -1>"},
        {"not RTF", "Hello, no RTF here", "<answer 0>"},
        {"native formats",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Hello {\\b bold} {\\i it} {\\ul under}\\ulnone  end\\par Next\\line line\\par}",
         Native("<p>Hello <b>bold</b> <i>it</i> <u>under</u> end</p>\n<p>Next<br>line</p>\n<p></p>\n")},
        {"text is escaped", "{\\rtf1\\ansi <script>alert(\"x\")</script> & 'q'\\par}",
         Native("<p>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &apos;q&apos;</p>\n<p></p>\n")},
        {"links", "{\\rtf1\\ansi See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/?a=1&b=\\\\\"\"}{\\fldrslt here}} "
                  "{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt bad}}\\par}",
         Native("<p>See <a href=\"https://example.org/?a=1&amp;b=\\\">here</a> bad</p>\n<p></p>\n")},
        {"code pages and Unicode",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}{\\f2\\fcharset128 MS Gothic;}}"
         "\\f1 \\'cf\\'f0\\f2 \\'82\\'a0\\f0\\uc1\\u8364?\\uc2\\u-3913\\'3f\\'3f!\\par}",
         Native("<p>\u041F\u0440\u3042\u20AC\uF0B7!</p>\n<p></p>\n")},
        {"surrogates", "{\\rtf1\\ansi \\u-10179?\\u-8704?|\\u-9000?x\\par}",
         Native("<p>\U0001F600|\uFFFDx</p>\n<p></p>\n")},
        {"huge \\bin count", "{\\rtf1\\ansi ok\\bin999999999 rest", Native("<p>ok</p>\n")},
        {"unbalanced braces", "{\\rtf1\\ansi a}}} b", Native("<p>a</p>\n")},
        {"unterminated", "{\\rtf1\\ansi {\\b x", Native("<p><b>x</b></p>\n")},
    };
    // The case's label is printed with any mismatch.
    for (const Case& c : cases) EXPECT_EQ(Convert(c.rtf), c.html) << c.what;
}

// 200000 open braces go far past the nesting limit; the deeper groups keep the outer state, so \b
// still applies, and the matching closes lead back to " tail".
TEST_F(ConvertRtfTest, DeepNestingEndsCleanly) {
    std::string rtf = "{\\rtf1\\ansi " + std::string(200000, '{') + "\\b deep" + std::string(200000, '}') + " tail\\par}";
    EXPECT_EQ(Convert(rtf), Native("<p><b>deep</b> tail</p>\n<p></p>\n"));
}

TEST_F(ConvertRtfTest, ConvertsInPlaceOrLeavesTheFile) {
    std::string path = Write("body.rtf", "{\\rtf1\\ansi In place\\par}");
    // A null or empty output path converts in place, overwriting the input file.
    ASSERT_EQ(com_Convert_RTF(path.c_str(), dir_.c_str(), nullptr), RTF_CONVERTED);
    EXPECT_EQ(Read(path), Native("<p>In place</p>\n<p></p>\n"));

    std::string text = "{\\rtf1\\ansi\\fromtext plain\\par}";
    path = Write("text.rtf", text);
    // Encapsulated text is reported and the file is left byte for byte unchanged.
    EXPECT_EQ(com_Convert_RTF(path.c_str(), dir_.c_str(), ""), RTF_IS_TEXT);
    EXPECT_EQ(Read(path), text);

    // A missing file, an empty file, a directory as input and an output directory that does not
    // exist each give RTF_NOT_CONVERTED.
    EXPECT_EQ(com_Convert_RTF((dir_ + "missing.rtf").c_str(), dir_.c_str(), nullptr), RTF_NOT_CONVERTED);
    // Neither an empty file nor a directory is read as RTF.
    path = Write("empty.rtf", "");
    EXPECT_EQ(com_Convert_RTF(path.c_str(), dir_.c_str(), nullptr), RTF_NOT_CONVERTED);
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(com_Convert_RTF(dir_.c_str(), dir_.c_str(), (dir_ + "dir.htm").c_str()), RTF_NOT_CONVERTED);
    path = Write("ok.rtf", "{\\rtf1 x}");
    EXPECT_EQ(com_Convert_RTF(path.c_str(), dir_.c_str(), (dir_ + "no/such/dir.htm").c_str()), RTF_NOT_CONVERTED);
    // A name containing ".rtfX" is treated as a leftover temporary file, which must not survive
    // even the failed conversions.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".rtfX"), std::string::npos) << "a temporary file was left";
}

}  // namespace
