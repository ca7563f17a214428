// Body lines: CRLF ends, the 79-column wrap and where it breaks, unwrapped
// bodies, and UTF-16 pieces that end inside a character.
#include "mapi_body_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Written(const std::string& chunk, size_t width) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    EXPECT_TRUE(WriteBodyLines(out, chunk, width));
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string Utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST(BodyLinesTest, Widths) {
    EXPECT_EQ(BodyLineWidth(mapi::PR_BODY_W, 1252), 79u);
    EXPECT_EQ(BodyLineWidth(mapi::PR_BODY_W, 65001), 32768u);
    EXPECT_EQ(BodyLineWidth(mapi::PR_BODY_A, 1252), 32768u);
    EXPECT_EQ(BodyLineWidth(mapi::PR_BODY_HTML_A, 1252), 32768u);
}

TEST(BodyLinesTest, Lines) {
    const std::string letters(200, 'a');
    const std::string l39(39, 'a');
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word ";  // 100 characters
    const std::string utf8 = std::string(38, 'a') + "\xC3\xA9" + std::string(60, 'b');
    struct Case {
        const char* name;
        std::string chunk;
        size_t width;
        std::string expected;
    } cases[] = {
        {"line ends", "a\r\nb\nc", 79, "a\r\nb\r\nc"},
        {"letters break after 39", letters, 79, l39 + "\r\n" + l39 + "\r\n" + l39 + "\r\n" + l39 + "\r\n" + std::string(44, 'a')},
        {"words break at the last blank", words, 79,
         words.substr(0, 74) + "\r\n" + words.substr(75)},
        {"unwrapped", letters, 32768, letters},
        {"a UTF-8 character is not cut", utf8, 79,
         std::string(38, 'a') + "\r\n" + "\xC3\xA9" + std::string(60, 'b')},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.chunk, c.width), c.expected) << c.name;
}

TEST(BodyLinesTest, Utf16PiecesKeepSurrogatePairsWhole) {
    const std::string bytes = Utf16(u"a\U0001F600b");  // a, the pair, b: 8 bytes
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        Utf16Chunks chunks;
        std::string text = chunks.Convert(bytes.data(), cut);
        text += chunks.Convert(bytes.data() + cut, bytes.size() - cut);
        text += chunks.Finish();
        EXPECT_EQ(text, "a\xF0\x9F\x98\x80" "b") << "cut at " << cut;
    }
    Utf16Chunks cutShort;
    const std::string front = cutShort.Convert(bytes.data(), 3);
    EXPECT_EQ(front + cutShort.Finish(), "a\xEF\xBF\xBD");
}

}  // namespace
