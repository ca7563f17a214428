#include "velcore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using InPlace = void (*)(char*);

std::string Apply(InPlace f, const char* in) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s", in);
    f(buffer);
    return buffer;
}

TEST(Text, InPlaceEdits) {
    struct Case { const char* name; InPlace f; const char* in; const char* out; };
    const Case cases[] = {
        {"ltrim", com_ltrim, " \t\r\n a b ", "a b "},
        {"ltrim", com_ltrim, "   ", ""},
        {"rtrim", com_rtrim, " a b \r\n", " a b"},
        {"rtrim", com_rtrim, "", ""},
        {"delspaces", com_delspaces, "  Ann \t  Smith\r\n ", "Ann Smith"},
        {"delspaces", com_delspaces, " \t ", ""},
        {"Remove_Quotes", com_Remove_Quotes, "\"Smith, Ann\"", "Smith, Ann"},
        {"Remove_Quotes", com_Remove_Quotes, "\"\"", ""},
        {"Remove_Quotes", com_Remove_Quotes, "\"open", "\"open"},
        {"Remove_Quotes", com_Remove_Quotes, "\"", "\""},
        {"LineTerminate", com_LineTerminate, "line\r\nnext", "line"},
        {"LineTerminate", com_LineTerminate, "lf only\n", "lf only"},
        {"StripCR", com_StripCR, "label\r\n", "label"},
        {"StripCR", com_StripCR, "last line", "last line"},
        {"StripCR", com_StripCR, "a\rb\n\n", "a\rb"},
        {"DelimToSlash", com_DelimToSlash, "Inbox^Sub^Leaf", "Inbox/Sub/Leaf"},
        {"SlashToDelim", com_SlashToDelim, "Inbox/Sub", "Inbox^Sub"},
        {"Unescape", com_Unescape, "a &amp;&lt;b&gt; &quot;c&apos; &#233;&#x20AC;", "a &<b> \"c' \xC3\xA9\xE2\x82\xAC"},
        {"Unescape", com_Unescape, "&unknown; &amp &#0; &#xD800; & ;", "&unknown; &amp &#0; &#xD800; & ;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Apply(c.f, c.in), c.out) << c.name << " [" << c.in << "]";
}

TEST(Text, FindWithoutCase) {
    const char* text = "Content-Type: TEXT/Calendar";
    EXPECT_EQ(com_FindNoCase(text, "text/calendar", 0), text + 14);
    EXPECT_EQ(strstri(text, "content"), text);
    EXPECT_EQ(com_FindNoCase(text, "calendars", 0), nullptr);
    EXPECT_EQ(strstri(nullptr, "x"), nullptr);
}

TEST(Text, CopyAtMostN) {
    char dest[8];
    EXPECT_STREQ(com_strncpy(dest, "abcdefghij", 5), "abcde");
    EXPECT_STREQ(com_strncpy(dest, "ab", 5), "ab");
    EXPECT_STREQ(com_strncpy(dest, nullptr, 5), "");
}

TEST(Text, EscapeWithinTheBuffer) {
    char text[32] = "a<b & \"c\" 'd'";
    ASSERT_TRUE(com_Escape(text, sizeof text, 0));
    EXPECT_STREQ(text, "a&lt;b &amp; \"c\" 'd'");
    com_Unescape(text);
    EXPECT_STREQ(text, "a<b & \"c\" 'd'");
    char quoted[64] = "\"c\" 'd'";
    ASSERT_TRUE(com_Escape(quoted, sizeof quoted, 1));
    EXPECT_STREQ(quoted, "&quot;c&quot; &apos;d&apos;");
    char small[8] = "<<<";
    EXPECT_FALSE(com_Escape(small, sizeof small, 0));
    EXPECT_STREQ(small, "<<<");  // left as it was
}

TEST(Text, ExpandEnvironmentReferences) {
    setenv("VELCORE_TEST_DIR", "/data/mail", 1);
    unsetenv("VELCORE_TEST_NONE");
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"%VELCORE_TEST_DIR%/box.nsf", "/data/mail/box.nsf"},
        {"100% of %VELCORE_TEST_DIR%", "100% of /data/mail"},
        {"%VELCORE_TEST_NONE%/x", "%VELCORE_TEST_NONE%/x"},
        {"50%%", "50%%"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char text[128];
        std::snprintf(text, sizeof text, "%s", c.in);
        EXPECT_TRUE(com_ExpandEnv(text, sizeof text)) << c.in;
        EXPECT_STREQ(text, c.out) << c.in;
    }
    char tight[20] = "%VELCORE_TEST_DIR%";
    EXPECT_FALSE(com_ExpandEnv(tight, 10));  // "/data/mail" needs 11
    EXPECT_STREQ(tight, "%VELCORE_TEST_DIR%");
}

TEST(Text, DeSlashWithinTheBuffer) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Room 1\\, Floor 2\\; east", "Room 1, Floor 2; east"},
        {"C:\\\\temp", "C:\\temp"},
        {"ends with\\", "ends with"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.in);
        com_DeSlash(text, sizeof text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    // An unterminated buffer is read no further than its capacity.
    char unterminated[4] = {'a', '\\', 'b', 'c'};
    com_DeSlash(unterminated, sizeof unterminated);
    EXPECT_STREQ(unterminated, "ab");
}

}  // namespace
