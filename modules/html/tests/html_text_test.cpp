#include "html_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(HtmlEscape, ItemTextBecomesOneLineOfPageText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
        {"two\r\nlines\tand<BR>", "two  lines and&lt;BR&gt;"},
        {"Grüße", "Grüße"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

std::string Copied(const std::string& text, bool escape) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    CopyPartIntoPage(in, out, escape);
    std::string result(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(result.data(), 1, result.size(), out), result.size());
    std::fclose(in);
    std::fclose(out);
    return result;
}

TEST(CopyPartIntoPage, TextIsEscapedAndNoLinePosesAsAMessageHead) {
    EXPECT_EQ(Copied("a <b> & c\nKX From: x<BR>\n", true),
              "a &lt;b&gt; &amp; c\n&#75;X From: x&lt;BR&gt;\n");
    EXPECT_EQ(Copied("<p>hi</p>\nKX From: evil<BR>\n xKX From: ok", false),
              "<p>hi</p>\n&#75;X From: evil<BR>\n xKX From: ok");
}

TEST(CopyPartIntoPage, LongLinesAndNulBytesPassWhole) {
    const std::string line = std::string(200000, 'a') + std::string(1, '\0') + "KX From: x<BR>\n";
    EXPECT_EQ(Copied(line + "KX From: y\n", false), line + "&#75;X From: y\n");
}

}  // namespace
