// Whether a file is UTF-8, over the chunks it is read in.
#include "utf8_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// RestIsUtf8 is handed the stream after a rewind, so it sees the text from its first byte. The
// deleter closes the temporary file on return.
bool TextIsUtf8(const std::string& text) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
    std::rewind(file.get());
    return RestIsUtf8(file.get());
}

TEST(RestIsUtf8, WholeFileAcrossChunkEnds) {
    const std::string euro = "\xE2\x82\xAC";
    // The long cases are sized for 65536-byte chunks. 65535 'a' put the euro's three bytes across
    // offset 65536, 65533 'a' make it end exactly there, and 65535 'a' plus a cut two-byte
    // sequence leave it unfinished across the boundary.
    const struct {
        const char* name;
        std::string text;
        bool utf8;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "a,b\r\n", true},
        {"two, three and four bytes", "\xC3\xAB\xE5\xA4\xAA\xF0\x9F\x98\x80", true},
        {"ISO-8859-1", "Zo\xEB", false},
        {"cut at the end", "a\xE5\xA4", false},
        {"stray continuation", "a\x80", false},
        {"character across the first chunk end", std::string(65535, 'a') + euro + "b", true},
        {"character ending the first chunk", std::string(65533, 'a') + euro, true},
        {"bad byte in the second chunk", std::string(70000, 'a') + "\xE9", false},
        {"cut across the chunk end", std::string(65535, 'a') + "\xE2\x82", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TextIsUtf8(c.text), c.utf8) << c.name;
}

}  // namespace
