// The text forms of 8-bit and Unicode values.
#include <gtest/gtest.h>

#include "mapi/mapi_text.h"

namespace mapi::testing {
namespace {

TEST(TextTest, WesternCodePageBothWays) {
    struct Case {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"plain", "plain"},
        {"caf\u00e9 \u20ac5", "caf\xE9 \x80" "5"},
        {"\u201Cquoted\u201D", "\x93quoted\x94"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Utf8ToAnsi("\u0434\U0001F600"), "??");  // characters the page lacks
}

TEST(TextTest, Utf16KeepsPairsAndReplacesBrokenInput) {
    EXPECT_EQ(Utf8ToUtf16("a\U0001F600"), (std::u16string{u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(u"a\U0001F600"), "a\U0001F600");
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b\xE2\x82"), (std::u16string{u'a', 0xFFFD, u'b', 0xFFFD}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\uFFFDx");  // a lone surrogate
    EXPECT_EQ(BytesToUtf16(Utf16ToBytes(u"\u00e9t\u00e9")), u"\u00e9t\u00e9");
}

}  // namespace
}  // namespace mapi::testing
