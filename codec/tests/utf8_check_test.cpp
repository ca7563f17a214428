// The streaming UTF-8 check: the well-formed sequences of the Unicode
// standard are valid however the text is cut into pieces, and overlong
// forms, surrogates, code points past U+10FFFF and cut characters are not.
#include "utf8_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

TEST(Utf8CheckTest, WellFormedSequencesAreValidInPiecesOfAnySize) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain\0text"s, true},
        {"\xC2\x80\xDF\xBF", true},
        {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", true},
        {"\x80", false},
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x9F\xBF", false},      // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF0\x8F\xBF\xBF", false},  // overlong
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"caf\xE9", false},
        {"\xC3(", false},
        {"ends in \xE2\x82", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            Utf8Check check;
            check.Feed(std::string_view(c.text).substr(0, cut));
            check.Feed(std::string_view(c.text).substr(cut));
            EXPECT_EQ(check.Valid(), c.valid) << "cut at " << cut;
        }
        Utf8Check bytewise;
        for (const char byte : c.text) bytewise.Feed(std::string_view(&byte, 1));
        EXPECT_EQ(bytewise.Valid(), c.valid);
    }
}

// Whether a file is UTF-8, over the chunks it is read in.
bool TextIsUtf8(const std::string& text) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), std::fclose);
    EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
    std::rewind(file.get());
    return RestIsUtf8(file.get());
}

TEST(RestIsUtf8, WholeFileAcrossChunkEnds) {
    const std::string euro = "\xE2\x82\xAC";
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
