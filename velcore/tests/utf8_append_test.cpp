#include "utf8_append.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Each length boundary of UTF-8, and the values it cannot carry.
TEST(Utf8Append, EncodesEachLengthAndReplacesWhatUtf8CannotCarry) {
    const struct {
        std::uint32_t codePoint;
        const char* bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},    // lone high surrogate
        {0xDFFF, "\xEF\xBF\xBD"},    // lone low surrogate
        {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
    };
    for (const auto& c : cases) {
        std::string out = "x";
        velcore::AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, std::string("x") + c.bytes) << std::hex << c.codePoint;
    }
}

}  // namespace
