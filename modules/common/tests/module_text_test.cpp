// The shared text and file utilities of the modules.
#include "module_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ModuleTextTest, Utf8ToWideKeepsCapacityLessOneCharacters) {
    char buffer[16] = "abcdef";
    // A capacity of 4 truncates the text to three characters, one less than the capacity, while
    // the call still returns 6.
    EXPECT_EQ(Utf8ToWideInPlace(buffer, 4), 6u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"abc");
    char bad[16] = "a\xC3(";
    // A lead byte without its continuation byte makes the whole text the marker N/A.
    Utf8ToWideInPlace(bad, 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(bad)), u"N/A");
    char wide[32] = "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8ToWideInPlace(wide, 16), 14u) << "a surrogate pair is two characters";
}

TEST(ModuleTextTest, Utf16ToUtf8StopsAtAWholeCharacter) {
    char16_t text[] = u"Gr\u00FC\u00DF\U0001F600";
    char out[64];
    // A limit of 0 converts the whole text.
    EXPECT_EQ(Utf16ToUtf8(text, out, 0), 11u);
    EXPECT_STREQ(out, "Gr\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(text, out, 3), 5u) << "6 bytes: the second umlaut does not fit";
    EXPECT_STREQ(out, "Gr\xC3\xBC");
    // A null output writes the UTF-8 text over the UTF-16 buffer itself.
    Utf16ToUtf8(text, nullptr, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "Gr\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80");
}

TEST(ModuleTextTest, AnsiToWideMapsTheWindowsRange) {
    // 0x80 maps to the euro sign as in Windows-1252, not to U+0080.
    EXPECT_EQ(std::u16string(AnsiToWide("\x80 \xE9")), u"\u20AC \u00E9");
}

TEST(ModuleTextTest, CountedFilesAndBytes) {
    const int before = CountedOpenFiles();
    std::FILE* f = CountedFopen("/dev/null", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CountedOpenFiles(), before + 1);
    EXPECT_EQ(CountedFclose(f), 0);
    EXPECT_EQ(CountedOpenFiles(), before);
    // A failed open leaves the count as it was.
    EXPECT_EQ(CountedFopen("/no/such/file", "r"), nullptr);
    EXPECT_EQ(CountedOpenFiles(), before);
    // BytesEqual compares only the first n bytes: 1 when they match, 0 when not.
    EXPECT_EQ(BytesEqual("abcd", "abce", 3), 1);
    EXPECT_EQ(BytesEqual("abcd", "abce", 4), 0);
}

}  // namespace
