// The allow-list sanitizer of mail HTML: what it keeps, drops and closes.
#include "html_sanitizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Case {
    const char* what;
    const char* body;
    const char* safe;
};

TEST(HtmlSanitizer, KeepsFormattingAndDropsWhatRunsOrLoads) {
    const Case cases[] = {
        {"formatting", "<p>Hi <b>Bob</b>,<br>see <i>this</i></p>",
         "<p>Hi <b>Bob</b>,<br>see <i>this</i></p>"},
        {"whole document", "<html><head><title>T</title><style>p{}</style></head><body>x</body>",
         "x"},
        {"script", "a<script>alert(1)</script>b", "ab"},
        {"handler", "<img src=\"cid:i1\" onerror=\"alert(1)\" alt=\"pic\">",
         "<img src=\"cid:i1\" alt=\"pic\">"},
        {"javascript link", "<a href=\" java\tscript:alert(1)\" title=t>go</a>",
         "<a title=\"t\">go</a>"},
        {"links kept", "<a href=\"https://e.com/?a=1&amp;b=2\">w</a><a href=\"mailto:a@b\">m</a>",
         "<a href=\"https://e.com/?a=1&amp;b=2\">w</a><a href=\"mailto:a@b\">m</a>"},
        {"page anchors", "<a href=\"#MSG0\" name=\"MSG1\" id=\"MSG2\">x</a>", "<a>x</a>"},
        {"archive image", "<img src=\"HTML%20Attachments/a.png\">",
         "<img src=\"HTML%20Attachments/a.png\">"},
        {"remote and escaping images",
         "<img src=\"http://t.example/p.gif\"><img src=\"//h/x\"><img src=\"../x.png\">"
         "<img src=\"a/%2E%2e/x\"><img src=\"a\\x\"><img src=\"data:image/png;base64,AA\">",
         ""},
        {"styles", "<p style=\"color:red\">a</p><p style=\"background:url(http://x)\">b</p>"
                   "<p style=\"width:expr\\65ssion(1)\">c</p>",
         "<p style=\"color:red\">a</p><p>b</p><p>c</p>"},
        {"forms and frames",
         "<form action=x>f<input value=v><button>b</button><textarea>t</textarea></form>"
         "<iframe src=x>i</iframe><object>o</object>",
         "f"},
        {"unclosed comment", "a<!-- b", "a"},
        {"plaintext", "<plaintext><b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
        {"closes the page's tags", "</p></body></html><p>x", "<p>x</p>"},
        {"left open", "<div><table><tr><td>a", "<div><table><tbody><tr><td>a</td></tr></tbody></table></div>"},
        {"svg", "<svg><script>alert(1)</script><a href=x>s</a></svg>t", "t"},
        {"entities", "&lt;script&gt; &amp; &nbsp;\"", "&lt;script&gt; &amp; \xC2\xA0\""},
        {"pre keeps its first line break", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
        {"attribute quoting in a table", "<table><tr><td title='a\"b\n'>x</td></tr></table>",
         "<table><tbody><tr><td title=\"a&quot;b \">x</td></tr></tbody></table>"},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizedHtml(c.body), c.safe) << c.what;
}

// An inline image shows the archived file of its Content-ID; one whose part
// the message does not carry keeps its cid: source.
TEST(HtmlSanitizer, InlineImagesShowTheirArchivedFiles) {
    const InlineImages images{{"image001.png@01D78380.EF6DC500", "file:HTML%20Attachments/image001.png"},
                              {"a b", "file:x.png"}};
    const Case cases[] = {
        {"named", "<img src=\"cid:image001.png@01D78380.EF6DC500\" width=10>",
         "<img src=\"file:HTML%20Attachments/image001.png\" width=\"10\">"},
        {"percent-encoded id", "<img src=\"CID:a%20b\">", "<img src=\"file:x.png\">"},
        {"unknown id", "<img src=\"cid:other\">", "<img src=\"cid:other\">"},
        {"only images", "<a href=\"cid:a%20b\">x</a>", "<a>x</a>"},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizedHtml(c.body, images), c.safe) << c.what;
}

TEST(HtmlSanitizer, DeepNestingNeedsNoDeepStack) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += "<div>";
    body += "deep";
    const std::string safe = SanitizedHtml(body);
    EXPECT_NE(safe.find("deep"), std::string::npos);
    EXPECT_EQ(safe.substr(safe.size() - 6), "</div>");
}

TEST(HtmlSanitizer, CopiedBodiesBeginNoLineAsAMessageBlock) {
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(out);
    CopySanitizedHtmlIntoPage("<p>a\nKX From: x<BR>\n<script>y</script>", out);
    std::rewind(out);
    char page[256] = "";
    page[std::fread(page, 1, sizeof page - 1, out)] = '\0';
    EXPECT_STREQ(page, "<p>a\n&#75;X From: x<br>\n</p>");
    std::fclose(out);
}

}  // namespace
