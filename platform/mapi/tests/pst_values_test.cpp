// Entry data of personal folders files decoded by value type: sizes that
// disagree with the type leave the value out, multi-valued offsets are
// checked, 8-bit texts are read in the item's code page.
#include <gtest/gtest.h>

#include "../src/pst/pst_values.h"

namespace mapi::pst {
namespace {

TEST(PstValuesTest, ValuesWhoseSizeDisagreesWithTheirTypeAreLeftOut) {
    struct Case {
        const char* name;
        ULONG type;
        std::string bytes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"long", PT_LONG, std::string("\x2A\0\0\0", 4), true},
        {"long too short", PT_LONG, std::string("\x2A\0", 2), false},
        {"time too long", PT_SYSTIME, std::string(9, '\0'), false},
        {"boolean of one byte", PT_BOOLEAN, "\x01", true},
        {"boolean of no bytes", PT_BOOLEAN, "", false},
        {"Unicode of odd size", PT_UNICODE, std::string("a\0b", 3), false},
        {"binary of any size", PT_BINARY, std::string("\0\1\2", 3), true},
        {"multi-valued longs not whole", PT_MV_LONG, std::string(6, '\0'), false},
        {"multi-valued count past the data", PT_MV_BINARY, std::string("\xFF\xFF\xFF\x0F", 4), false},
        {"multi-valued offset past the data", PT_MV_BINARY, std::string("\x01\0\0\0\x40\0\0\0", 8), false},
        {"multi-valued offsets backwards", PT_MV_BINARY,
         std::string("\x02\0\0\0\x0E\0\0\0\x0C\0\0\0abcd", 16), false},
        {"multi-valued binaries", PT_MV_BINARY, std::string("\x02\0\0\0\x0C\0\0\0\x0E\0\0\0abcd", 16), true},
    };
    for (const Case& c : cases) {
        Value v = DecodeValue(c.type, c.bytes);
        EXPECT_EQ(v.present(), c.kept) << c.name;
        if (!c.kept) {
            EXPECT_EQ(v.i, MAPI_E_CORRUPT_DATA) << c.name;
        }
    }
    EXPECT_EQ(DecodeValue(PT_LONG, std::string("\xFE\xFF\xFF\xFF", 4)).i, -2);
    EXPECT_EQ(DecodeValue(PT_MV_BINARY, std::string("\x02\0\0\0\x0C\0\0\0\x0E\0\0\0abcd", 16)).mvs,
              (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(DecodeValue(PT_UNICODE, std::string("H\0i\0\0\0", 6)).s, "Hi");
}

TEST(PstValuesTest, EightBitTextsAreReadInTheItemsCodePage) {
    Value cyrillic = DecodeValue(PT_STRING8, "\xCF\xF0\xE8\xE2\xE5\xF2");
    Value read = FromCodePage(cyrillic, 1251);
    EXPECT_EQ(read.type, PT_UNICODE);
    EXPECT_EQ(read.s, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");  // "Привет"
    EXPECT_EQ(TypeInCodePage(PT_MV_STRING8, 1251), PT_MV_UNICODE);
    // The Western code page, none, or one ICU does not know: kept as 8-bit.
    for (int codePage : {1252, 0, 99999}) {
        EXPECT_EQ(FromCodePage(cyrillic, codePage).type, PT_STRING8) << codePage;
        EXPECT_EQ(TypeInCodePage(PT_STRING8, codePage), PT_STRING8) << codePage;
    }
}

}  // namespace
}  // namespace mapi::pst
