/*
 * Checks three text helpers against fixed cases: XmlEscape's entity escaping and byte replacement,
 * CutAtLastColon trimming a string in place, and ParseDatabaseLine filling only the side its line
 * names.
 */
#include "report_text.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlEscape, Cases) {
    struct Case {
        std::string in;
        bool apostrophes;
        std::string out;
    };
    // Control characters other than tab and newline become '?'. Each byte of a broken, truncated
    // or overlong sequence becomes one '?'. A well-formed multibyte sequence passes unchanged, and
    // the apostrophe flag governs only &apos;.
    const Case cases[] = {
        {"Smith & Sons <HQ>", true, "Smith &amp; Sons &lt;HQ&gt;"},
        {"O'Brien \"Jr\"", true, "O&apos;Brien &quot;Jr&quot;"},
        {"O'Brien", false, "O'Brien"},
        {"tab\tand\nline", true, "tab\tand\nline"},
        {"bell\x07 and nul", true, "bell? and nul"},
        {"caf\xc3\xa9 \xe2\x82\xac", true, "caf\xc3\xa9 \xe2\x82\xac"},
        {"broken \xc3 and \xff\xfe and overlong \xc0\xaf", true, "broken ? and ?? and overlong ??"},
        {"cut \xe2\x82", true, "cut ??"},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlEscape(c.in, c.apostrophes), c.out) << c.in;
}

TEST(XmlEscape, KeepsAllOfALongText) {
    const std::string text(5000, '&');
    const std::string escaped = XmlEscape(text, true);
    // Each '&' grows to five bytes, so 5000 of them give 25000. The last entity shows that nothing
    // is cut off at the end.
    EXPECT_EQ(escaped.size(), 5000u * 5);
    EXPECT_EQ(escaped.substr(escaped.size() - 5), "&amp;");
}

TEST(CutAtLastColon, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"10/02/2026 14:05:09", "10/02/2026 14:05"},
        {"no colon", "no colon"},
        {":leading", ":leading"},
        {"a:", "a"},
        {"", ""},
    };
    for (auto [in, out] : cases) {
        CutAtLastColon(in);
        EXPECT_EQ(in, out);
    }
}

TEST(ParseDatabaseLine, SetsOnlyTheNamedSide) {
    std::string from = "grid", to;
    ParseDatabaseLine("Todb:/archive", from, to);
    ParseDatabaseLine("Object 0: 5", from, to);
    EXPECT_EQ(from, "grid");
    EXPECT_EQ(to, "/archive");
    ParseDatabaseLine("Fromdb:", from, to);
    EXPECT_EQ(from, "");
}

}  // namespace
