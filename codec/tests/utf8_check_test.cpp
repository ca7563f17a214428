// The streaming UTF-8 check: the well-formed sequences of the Unicode
// standard are valid however the text is cut into pieces, and overlong
// forms, surrogates, code points past U+10FFFF and cut characters are not.
#include "utf8_check.h"

#include <gtest/gtest.h>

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

}  // namespace
