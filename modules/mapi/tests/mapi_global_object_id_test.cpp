// Global Object IDs: the test-side decoder first proven on the public
// java-libpst example values, then both forms the writer makes decoded by it.
#include "global_object_id_decoder.h"
#include "mapi/mapi.h"
#include "mapi_global_object_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

using mapi_testing::DecodeGlobalObjectId;

namespace {

// The byte arrays of the example file, in order.
std::vector<std::string> JavaByteArrays(const std::string& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arrays;
    const std::regex array(R"(byte\[\] objectId = \{([^}]*)\})");
    const std::regex byte(R"(0x([0-9A-Fa-f]{2}))");
    for (std::sregex_iterator a(text.begin(), text.end(), array), end; a != end; ++a) {
        std::string bytes;
        // Comments between the values hold no hexadecimal byte values.
        std::string body = std::regex_replace((*a)[1].str(), std::regex("//[^\n]*"), "");
        for (std::sregex_iterator b(body.begin(), body.end(), byte); b != end; ++b)
            bytes += static_cast<char>(std::stoi((*b)[1].str(), nullptr, 16));
        arrays.push_back(bytes);
    }
    return arrays;
}

TEST(GlobalObjectIdDecoder, ReadsTheJavaLibpstExample) {
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/PSTGlobalObjectIdTest.java";
    if (!std::filesystem::exists(path)) FAIL() << "tests/data/pst is absent";
    const std::vector<std::string> arrays = JavaByteArrays(path);
    ASSERT_EQ(arrays.size(), 4u);
    const auto id = DecodeGlobalObjectId(arrays[0]);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->year, 2014);
    EXPECT_EQ(id->month, 11);
    EXPECT_EQ(id->day, 20);
    EXPECT_EQ(id->creationTime, 0x01D04F6FA226A470ULL);
    EXPECT_EQ(id->dataSize, 16u);
    EXPECT_EQ(mapi_testing::HexOfBytes(id->data, true), "086DFAD3919FD44089199898CDCF4DC2");
    // A wrong signature, a missing data byte, a wrong size.
    for (size_t i = 1; i < arrays.size(); ++i) EXPECT_FALSE(DecodeGlobalObjectId(arrays[i])) << i;
}

TEST(GlobalObjectId, GeneratedFormCarriesNowAndANewGuid) {
    mapi::SetClock([] { return FILETIME{0x89ABCDEF, 0x01DA0000}; });
    const std::string first = NewGlobalObjectId(), second = NewGlobalObjectId();
    mapi::SetClock({});
    ASSERT_EQ(first.size(), 56u);
    const auto id = DecodeGlobalObjectId(first);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->year, 0);
    EXPECT_EQ(id->month, 0);
    EXPECT_EQ(id->creationTime, 0x01DA000089ABCDEFULL);
    EXPECT_EQ(id->dataSize, 16u);
    EXPECT_EQ(static_cast<uint8_t>(id->data[7]) >> 4, 4);  // a version 4 GUID
    EXPECT_NE(first.substr(40), second.substr(40));
}

TEST(GlobalObjectId, VcalUidFormCarriesTheUid) {
    const std::string bytes = VcalUidGlobalObjectId("abc");
    ASSERT_EQ(bytes.size(), 56u);
    const auto id = DecodeGlobalObjectId(bytes);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->creationTime, 0u);
    EXPECT_EQ(id->dataSize, 16u);
    EXPECT_EQ(id->data, std::string("vCal-Uid\x01\x00\x00\x00" "abc", 15) + '\0');
    // A long UID is cut at 128 characters.
    const auto longId = DecodeGlobalObjectId(VcalUidGlobalObjectId(std::string(300, 'u')));
    ASSERT_TRUE(longId);
    EXPECT_EQ(longId->dataSize, 128u + 13u);
}

}  // namespace
