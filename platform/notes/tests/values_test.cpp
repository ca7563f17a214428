// Value layouts: TIMEDATE days and zone bits, LMBCS texts cut on character
// boundaries, item values, notes.ini and ID files.
#include <gtest/gtest.h>

#include "notes/notes_item_values.h"
#include "notes/notes_lmbcs.h"
#include "notes/notes_api.h"
#include "notes/notes_id_file.h"
#include "notes_ini.h"
#include "text_buffer.h"
#include "timedate.h"

namespace notes {
namespace {

// Zone values are minutes east of UTC, so +05:30 is 330 and -05:00 is -300; the lambda sets only
// the fields these cases need.
TEST(TimeDate, PartsInTheirZoneGiveUtcWordsAndZoneBits) {
    struct Case {
        TIME parts;
        DWORD hundredths;
        DWORD second;
    };
    auto at = [](int y, int mo, int d, int h, int mi, int zone, bool dst) {
        TIME t;
        t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.zone = zone, t.dst = dst;
        return t;
    };
    // The second word keeps the day number in its low 24 bits, whole zone hours from bit 24 and
    // quarter hours from bit 28; the two cases west of UTC also set bit 30, and the
    // daylight-saving case sets bit 31.
    const Case cases[] = {
        {at(1970, 1, 1, 0, 0, 0, false), 0, 2440588},
        // 12:00 at +05:30 is 06:30 UTC; 5 hours, 2 quarters.
        {at(2024, 3, 5, 12, 0, 330, false), 2340000, 2460375u | 5u << 24 | 2u << 28},
        // 01:00 at -05:00 with daylight saving (-4 h) is 05:00 UTC of the same day.
        {at(2023, 7, 14, 1, 0, -300, true), 1800000, 2460140u | 5u << 24 | 1u << 30 | 1u << 31},
        // A local time before midnight UTC moves to the next day.
        {at(1999, 12, 31, 23, 0, -120, false), 100 * 3600, 2451545u | 2u << 24 | 1u << 30},
    };
    // Each case converts the parts into the two words and then back from those words alone, so
    // zone and daylight saving must be recoverable from the bits. The last case must come back as
    // local 23:00 on the 31st even though its day number is the next one.
    for (const Case& c : cases) {
        TIME p = c.parts;
        ASSERT_EQ(TimeFromParts(&p), NOERROR);
        EXPECT_EQ(p.GM.Innards[0], c.hundredths) << c.parts.year;
        EXPECT_EQ(p.GM.Innards[1], c.second) << c.parts.year;
        TIME back;
        back.GM = p.GM;
        ASSERT_EQ(TimeToParts(&back), NOERROR);
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
        EXPECT_EQ(back.zone, c.parts.zone);
        EXPECT_EQ(back.dst, c.parts.dst);
    }
    // Month 13 is refused with ERR_BAD_VALUE rather than rolled over into the next year.
    TIME bad;
    bad.year = 2024, bad.month = 13, bad.day = 1;
    EXPECT_EQ(TimeFromParts(&bad), ERR_BAD_VALUE);
}

TEST(Lmbcs, TextsRoundTripAndCutOnCharacterBoundaries) {
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
    std::string lmbcs, back;
    ASSERT_TRUE(Utf8ToLmbcs(utf8, &lmbcs));
    ASSERT_TRUE(LmbcsToUtf8(lmbcs, &back));
    EXPECT_EQ(back, utf8);
    // Every limit from 0 up to the full length is tried. The cut must never exceed the limit and
    // must never split a multi-byte character, so each prefix converts and its UTF-8 is a prefix
    // of the original.
    for (size_t max = 0; max <= lmbcs.size(); ++max) {
        size_t cut = LmbcsPrefix(lmbcs, max);
        EXPECT_LE(cut, max);
        std::string part;
        EXPECT_TRUE(LmbcsToUtf8(lmbcs.substr(0, cut), &part)) << max;
        EXPECT_EQ(utf8.compare(0, part.size(), part), 0) << max;
    }
    // The four-byte buffer leaves three bytes for text after the terminator, which would split the
    // second two-byte character, so only 2 bytes are copied.
    char small[4];
    EXPECT_EQ(CopyText("\xC3\xA9\xC3\xA9", small, sizeof small, Utf8Prefix), 2u);
    EXPECT_STREQ(small, "\xC3\xA9");
    // text translate: to UTF-16 and back.
    char16_t wide[32];
    // The length the first call answers is passed straight to the second call as its input length.
    WORD n = TextTranslate(TRANSLATE_LMBCS_TO_UNICODE, lmbcs.data(), static_cast<WORD>(lmbcs.size()), wide, sizeof wide);
    char again[64];
    WORD m = TextTranslate(TRANSLATE_UNICODE_TO_LMBCS, wide, n, again, sizeof again);
    EXPECT_EQ(std::string(again, m), lmbcs);
}

TEST(ItemValues, ListsRoundTripAndBadLayoutsAreRefused) {
    std::string value;
    // The empty middle entry must survive the round trip as an entry of its own.
    ASSERT_TRUE(MakeTextList({"a", "", "ccc"}, &value));
    std::vector<std::string> entries;
    ASSERT_TRUE(ReadTextList(value, &entries));
    EXPECT_EQ(entries, (std::vector<std::string>{"a", "", "ccc"}));
    std::vector<TIMEDATE> times;
    // A time list starts with the four bytes 02 00 00 00 for its two entries.
    std::string list = MakeTimeList({TIMEDATE{{1, 2}}, TIMEDATE{{3, 4}}});
    EXPECT_EQ(list.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    ASSERT_TRUE(ReadTimeList(list, &times));
    EXPECT_EQ(times[1].Innards[1], 4u);
    // Short headers, and declared sizes that disagree with the bytes present, are all refused.
    for (const std::string& bad : {std::string("\x05\x00", 2), std::string("\x01\x00\x09\x00" "ab", 6),
                                   std::string("\x01", 1), std::string("\x01\x00\x01\x00" "ab", 6)})
        EXPECT_FALSE(ReadTextList(bad, &entries));
    // A time list one byte short is refused, and so is a header claiming far more entries than
    // follow.
    EXPECT_FALSE(ReadTimeList(list.substr(0, list.size() - 1), &times));
    EXPECT_FALSE(ReadTimeList(std::string("\xFF\xFF\x00\x00", 4), &times));
}

TEST(NotesIni, NamesIgnoreCaseAndOddLinesAreSkipped) {
    // Only two names survive. The comment line, the line without '=' and the line with an empty
    // name are skipped, the value around "/data" is trimmed, and CRLF endings work like LF.
    IniValues v = ParseNotesIni("[Notes]\r\n; note\nDirectory = /data \r\nMAILFILE=mail\\jane.nsf\nnoequals\n=x\n"
                                "mailfile=second\n");
    EXPECT_EQ(v["directory"], "/data");
    // The later "mailfile=second" does not replace this value, so the first occurrence of a name
    // wins.
    EXPECT_EQ(v["MailFile"], "mail\\jane.nsf");
    EXPECT_EQ(v.size(), 2u);
}

TEST(IdFile, KeepsAVerifierNeverThePassword) {
    std::string text = MakeIdFile("CN=Jane Doe/O=Acme", "hunter2 pass", 1000);
    // The password text must appear nowhere in the file, and the check at the next lines is
    // case-sensitive.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    IdFile id;
    ASSERT_TRUE(ParseIdFile(text, &id));
    EXPECT_EQ(id.user, "CN=Jane Doe/O=Acme");
    EXPECT_TRUE(CheckIdPassword(id, "hunter2 pass"));
    EXPECT_FALSE(CheckIdPassword(id, "hunter2 Pass"));
    // Two files of one password differ by their salt.
    EXPECT_NE(text, MakeIdFile("CN=Jane Doe/O=Acme", "hunter2 pass", 1000));
    // An empty text, a header alone, an unknown version, a file with iterations=1 and a file
    // missing its salt and verifier are all refused.
    for (const char* bad : {"", "velmora-notes-id 1\n", "velmora-notes-id 2\nuser=x\n",
                            "velmora-notes-id 1\nuser=x\nsalt=00\niterations=1\nverifier=00\n",
                            "velmora-notes-id 1\nuser=x\niterations=5\n"})
        EXPECT_FALSE(ParseIdFile(bad, &id)) << bad;
    // A user name with a line break cannot be written, since the file is line-based, so the result
    // is empty.
    EXPECT_TRUE(MakeIdFile("two\nlines", "x").empty());
}

}  // namespace
}  // namespace notes
