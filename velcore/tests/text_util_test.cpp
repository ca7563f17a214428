#include "text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextUtil, QuotedPrintableDecodesInPlace) {
    const struct {
        const char* in;
        bool underscoreIsBlank;
        const char* out;
    } cases[] = {
        {"caf=C3=A9", false, "caf\xC3\xA9"},
        {"=3d=3D", false, "=="},
        {"a=4", false, "a=4"},      // cut short: stays
        {"a=ZZb", false, "a=ZZb"},  // not hex: stays
        {"=41", false, "A"},
        {"a_b=5F", false, "a_b_"},
        {"a_b=5F", true, "a b_"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        text.resize(velcore::DecodeQuotedPrintable(text.data(), text.size(), c.underscoreIsBlank));
        EXPECT_EQ(text, c.out) << c.in;
    }
    EXPECT_EQ(velcore::HexDigitValue('f'), 15);
    EXPECT_EQ(velcore::HexDigitValue('G'), -1);
}

}  // namespace
