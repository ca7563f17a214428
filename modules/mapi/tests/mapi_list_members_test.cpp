// The bytes of list members: one-off entry ids, the member stream (checked
// by a decoder of this test's own, written from the stream's layout) and
// the reading of broken input.
#include "mapi/mapi_text.h"
#include "mapi_list_members.h"
#include "mapi_recipient_writer.h"
#include "mapi_reply_reader.h"
#include "member_stream_decoder.h"
#include "mapi_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using mapi::BYTE;
using mapi_testing::Decoded;
using mapi_testing::DecodeStream;

std::vector<ListMember> Members(int count, const std::string& namePad = "") {
    std::vector<ListMember> members;
    for (int i = 0; i < count; ++i)
        members.push_back({"Member " + std::to_string(i) + namePad, "SMTP", "m" + std::to_string(i) + "@example.com"});
    return members;
}

// The reader callback copies n bytes from the cursor and refuses when fewer remain. The cursor
// never passes the end, so stream.size() - at cannot wrap. The return value is the count the
// stream announces, passed out only when asked for. It can differ from the number of members read
// back.
std::vector<ListMember> ReadBack(const std::vector<BYTE>& stream, std::string* warning, uint32_t* announced = nullptr) {
    size_t at = 0;
    std::vector<ListMember> got;
    const uint32_t count = ReadMemberStream(
        [&](void* out, size_t n) {
            if (n > stream.size() - at) return false;
            std::memcpy(out, stream.data() + at, n);
            at += n;
            return true;
        },
        stream.size(), 28591, [&](const ListMember& m) { got.push_back(m); }, warning);
    if (announced) *announced = count;
    return got;
}

TEST(MapiMemberStream, TwoAsciiMembersStartWithTheKnownHeader) {
    const std::vector<BYTE> stream = BuildMemberStream({{"Ann", "SMTP", "ann@x.example"}, {"Bo", "SMTP", "bo@x.example"}});
    // The first 16 bytes are fixed apart from the member count, which sits little-endian in bytes
    // 12 to 15 (2 here).
    const std::vector<BYTE> header{0x01, 0x00, 0x00, 0x00, 0x69, 0x3A, 0x02, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<BYTE>(stream.begin(), stream.begin() + 16), header);
    const Decoded d = DecodeStream(stream);
    EXPECT_TRUE(d.wellFormed);
    ASSERT_EQ(d.members.size(), 2u);
    EXPECT_EQ(d.members[0], (std::vector<std::string>{"Ann", "SMTP", "ann@x.example"}));
}

// 150 members, and members whose long names make each block far larger
// than 400 bytes: the stream holds every block whole.
TEST(MapiMemberStream, EveryMemberDecodesWhateverTheNameLength) {
    struct Case {
        int count;
        std::string pad;
    } cases[] = {{150, ""}, {40, std::string(300, 'x')}, {3, std::string(600, 'y')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<ListMember> members = Members(c.count, c.pad);
        const Decoded d = DecodeStream(BuildMemberStream(members));
        EXPECT_TRUE(d.wellFormed);
        EXPECT_EQ(d.count, static_cast<uint32_t>(c.count));
        // Both half fields must equal the sum the decoder works out.
        EXPECT_EQ(d.half1, d.halfSum);
        EXPECT_EQ(d.half2, d.halfSum);
        ASSERT_EQ(d.members.size(), members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            // Names are capped at 255 UTF-16 units by CapUtf16, which matters for the 300- and
            // 600-character pads.
            EXPECT_EQ(d.members[i][0], CapUtf16(members[i].name, 255));
            EXPECT_EQ(d.members[i][2], members[i].address);
        }
        std::string warning;
        EXPECT_EQ(ReadBack(BuildMemberStream(members), &warning).size(), members.size());
        EXPECT_EQ(warning, "");
    }
}

TEST(MapiMemberStream, AStreamCutShortKeepsTheMembersBeforeTheCut) {
    const std::vector<BYTE> whole = BuildMemberStream(Members(3));
    // The three names are the same length, so the blocks are too. Taking away the 28 leading and 8
    // trailing bytes and dividing by 3 gives one block.
    const size_t block = (whole.size() - 28 - 8) / 3;
    struct Case {
        size_t keep;
        size_t members;
    } cases[] = {{10, 0}, {28, 0}, {28 + 2, 0}, {28 + block - 1, 0}, {28 + block + 30, 1}, {28 + 3 * block, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        std::string warning;
        const std::vector<BYTE> cut(whole.begin(), whole.begin() + c.keep);
        EXPECT_EQ(ReadBack(cut, &warning).size(), c.members);
        // A warning is given exactly when a member was lost.
        EXPECT_EQ(warning.empty(), c.members == 3);
    }
    // A count far beyond the bytes stops at the first missing member.
    std::vector<BYTE> lying = whole;
    // Setting bytes 12 and 15 turns the count into 0x7F0000FF, far more than the 3 blocks present.
    // Reading stops at the fourth member, and the warning names it.
    lying[12] = 0xFF;
    lying[15] = 0x7F;
    std::string warning;
    EXPECT_EQ(ReadBack(lying, &warning).size(), 3u);
    EXPECT_NE(warning.find("member 4 of"), std::string::npos);
}

TEST(MapiOneOffMembers, ParsedInBothWidthsAndRefusedWhenCut) {
    Settings() = MapiSettings{};
    // Flag 0x80 gives the wide form, in which "Zoë" must come back whole; flag 0x00 gives the
    // narrow form.
    const std::vector<BYTE> wide = OneOffEntryIdWithFlags("Zoë", "SMTP", "z@x.example", 0x80);
    const std::vector<BYTE> narrow = OneOffEntryIdWithFlags("Ann", "SMTP", "a@x.example", 0x00);
    ListMember m;
    ASSERT_TRUE(ParseOneOffMember(wide.data(), wide.size(), &m, 28591));
    EXPECT_EQ(m.name, "Zoë");
    EXPECT_EQ(m.address, "z@x.example");
    ASSERT_TRUE(ParseOneOffMember(narrow.data(), narrow.size(), &m, 28591));
    EXPECT_EQ(m.addressType, "SMTP");
    // An empty id, a cut at 23 or 24 bytes and one missing its last byte are all refused.
    for (size_t keep : {size_t{0}, size_t{23}, size_t{24}, wide.size() - 1}) {
        SCOPED_TRACE(keep);
        EXPECT_FALSE(ParseOneOffMember(wide.data(), keep, &m, 28591));
    }
    std::vector<BYTE> other = wide;
    // A different value in byte 4 is refused even though the length is whole.
    other[4] = 0xC0;
    EXPECT_FALSE(ParseOneOffMember(other.data(), other.size(), &m, 28591));
}

TEST(MapiOneOffMembers, NamesAddressTypesAndTheEmail1Id) {
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"Ann Lee (E-mail)", "Ann Lee"}, {"(E-mail)", ""}, {"Bo", "Bo"}};
    // A trailing " (E-mail)" is cut off; a name that is only the tag becomes empty.
    for (const auto& n : names) EXPECT_EQ(NameBeforeEmailTag(n.in), n.out);
    const struct {
        const char* address;
        const char* type;
        const char* kept;
    } typed[] = {{"NOTES:Ann Lee/Acme", "NOTES", "Ann Lee/Acme"}, {"a@x.example", "SMTP", "a@x.example"}, {"ann", "", "ann"}};
    for (const auto& t : typed) {
        const ListMember m = TypedAddress("n", t.address);
        EXPECT_EQ(m.addressType, t.type);
        EXPECT_EQ(m.address, t.kept);
    }
    // After the leading zero bytes and fixed identifier come four flag bytes. Then the display
    // name, type and address follow as narrow text, each ending in a zero byte; the address
    // doubles as the display name.
    EXPECT_EQ(BuildOneOffHex("a@b", "SMTP"),
              "00000000812B1FA4BEA310199D6E00DD010F5402"
              "00000110"
              "614062" "00" "534d5450" "00" "614062" "00");
}

}  // namespace

namespace {

// Where replies go, as the writer stores it, reads back address for address;
// the list cut anywhere (bytes of a store we did not write) reads no further
// than its bytes, the whole entries before the cut and nothing made up.
TEST(ReplyRecipientsTest, TheWritersEntryListReadsBackAndACutOneStopsAtTheCut) {
    // The UTF-8 name must come back unchanged even though the list is read with code page 1252.
    // The empty name must stay empty.
    const std::vector<ReplyAddress> sent = {{"Help Desk", "desk@example.com"},
                                            {"J\xC3\xBCrgen", "jq@example.com"},
                                            {"", "bare@example.com"}};
    const std::vector<BYTE> entries = ReplyRecipientsOf(sent).entries;
    const std::vector<ReplyAddress> got = ReplyAddressesOfEntryList(entries.data(), entries.size(), 1252);
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].name, sent[i].name);
        EXPECT_EQ(got[i].address, sent[i].address);
    }
    // Every cut length is tried. A cut list must never yield more entries than were sent, and each
    // entry it does yield must match, in order, the address sent.
    for (size_t cut = 0; cut < entries.size(); ++cut) {
        const std::vector<BYTE> head(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::vector<ReplyAddress> part = ReplyAddressesOfEntryList(head.data(), head.size(), 1252);
        ASSERT_LE(part.size(), sent.size()) << cut;
        for (size_t i = 0; i < part.size(); ++i) EXPECT_EQ(part[i].address, sent[i].address) << cut;
    }
    std::vector<BYTE> overstated = entries;
    overstated[11] = 0x7F;  // the first entry's length runs past the list
    EXPECT_TRUE(ReplyAddressesOfEntryList(overstated.data(), overstated.size(), 1252).empty());
}

}  // namespace
