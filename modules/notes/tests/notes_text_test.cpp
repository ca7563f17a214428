// Text conversion between the client's LMBCS and UTF-8: single texts, cuts
// on character boundaries, records converted once, and part files of any
// length.
#include "mdat.h"
#include "notes/notes_lmbcs.h"
#include "notes_text.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Mixes ASCII with multi-byte sequences, so most limits below its length fall inside a character.
const std::string kMixed =
    "Gr\xC3\xBC\xC3\x9F" "e \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\x9F\xD1\x80\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x82\xAC\xE2\x84\xA2";

// A failed conversion is recorded as a test failure, but whatever was written to out is still
// returned.
std::string Lmbcs(const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(notes::Utf8ToLmbcs(utf8, &out));
    return out;
}

// The buffer holds at least limit plus one zeroed bytes. The returned length must equal strlen, so
// ConvertText's result counts the bytes before the terminator.
std::string Converted(const std::string& text, size_t limit) {
    std::vector<char> buffer(std::max(text.size(), limit) + 1, '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    const size_t length = ConvertText(buffer.data(), limit);
    EXPECT_EQ(length, std::strlen(buffer.data()));
    return buffer.data();
}

// Success of Utf8ToLmbcs is the validity test; the LMBCS it produces is discarded.
bool IsUtf8(const std::string& text) {
    std::string lmbcs;
    return notes::Utf8ToLmbcs(text, &lmbcs);
}

// A character whose LMBCS form holds a line-feed byte after its first byte.
std::string CharacterWithLineFeedByte() {
    // Scans single UTF-16 units from 0x100 up to the surrogate range and stops at the first one
    // whose LMBCS form is longer than one byte and has '\n' after byte 0.
    for (char32_t c = 0x100; c < 0xD800; ++c) {
        std::u16string wide(1, static_cast<char16_t>(c));
        std::string lmbcs;
        if (notes::Utf16ToLmbcs(wide, &lmbcs) && lmbcs.size() > 1 && lmbcs.find('\n', 1) != std::string::npos) {
            std::string utf8;
            // Converted back so the caller can put the character into UTF-8 text. The empty result
            // after the loop means none was found, and the caller asserts against it.
            notes::LmbcsToUtf8(lmbcs, &utf8);
            return utf8;
        }
    }
    return "";
}

class NotesTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "notes-text-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        SetTextDirection(TextDirection::None);
        fs::remove_all(dir_);
    }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string dir_;
};

TEST_F(NotesTextTest, DirectionFollowsTheJobsSystems) {
    // In each case here the flag alone decides: true gives Read and false gives Write, whatever
    // the two numbers are.
    EXPECT_EQ(TextDirectionOf(5, 12, true), TextDirection::Read);
    EXPECT_EQ(TextDirectionOf(39, 5, false), TextDirection::Write);
    // Notes to Notes: the reading copy gives UTF-8, the writing copy takes it.
    EXPECT_EQ(TextDirectionOf(5, 5, true), TextDirection::Read);
    EXPECT_EQ(TextDirectionOf(5, 5, false), TextDirection::Write);
}

TEST_F(NotesTextTest, TextsConvertBothWaysAndCutOnCharacters) {
    SetTextDirection(TextDirection::Read);
    // 256 is above the converted length, so nothing is cut.
    EXPECT_EQ(Converted(Lmbcs(kMixed), 256), kMixed);
    // Cut inside a character: the whole characters before it are kept.
    for (size_t limit = 1; limit < kMixed.size(); ++limit) {
        // Every limit from 1 to one less than the full length is tried. The cut must fit the
        // limit, be valid UTF-8 and be a prefix of kMixed.
        const std::string cut = Converted(Lmbcs(kMixed), limit);
        EXPECT_LE(cut.size(), limit);
        EXPECT_TRUE(IsUtf8(cut)) << limit;
        EXPECT_EQ(kMixed.compare(0, cut.size(), cut), 0);
    }

    SetTextDirection(TextDirection::Write);
    EXPECT_EQ(Converted(kMixed, 256), Lmbcs(kMixed));
    // A trailing line feed must convert exactly as the converter library converts it.
    EXPECT_EQ(Converted(kMixed + "\n", 256), Lmbcs(kMixed + "\n"));
    // The limits here run over the LMBCS length. A cut that splits a character would fail to
    // convert back.
    for (size_t limit = 1; limit < Lmbcs(kMixed).size(); ++limit) {
        const std::string cut = Converted(kMixed, limit);
        EXPECT_LE(cut.size(), limit);
        std::string back;
        EXPECT_TRUE(notes::LmbcsToUtf8(cut, &back)) << limit;
    }

}

TEST_F(NotesTextTest, TextsLongerThanTheClientsBufferAreCutWhole) {
    std::string longText;
    while (longText.size() < 70000) longText += kMixed;
    SetTextDirection(TextDirection::Write);
    // 16383 is the limit given here; the text is over 70000 bytes, so the result must be cut.
    const std::string lmbcs = Converted(longText, 16383);
    // Above 10000 bytes shows the cut lands near the limit rather than giving up early.
    EXPECT_GT(lmbcs.size(), 10000u);
    EXPECT_LE(lmbcs.size(), 16383u);
    std::string back;
    EXPECT_TRUE(notes::LmbcsToUtf8(lmbcs, &back));
    EXPECT_EQ(longText.compare(0, back.size(), back), 0);

    SetTextDirection(TextDirection::Read);
    // The same check reading LMBCS back: the UTF-8 result must be a prefix of the long text.
    const std::string utf8 = Converted(Lmbcs(longText), 16383);
    EXPECT_GT(utf8.size(), 10000u);
    EXPECT_LE(utf8.size(), 16383u);
    EXPECT_EQ(longText.compare(0, utf8.size(), utf8), 0);
}

TEST_F(NotesTextTest, ARecordIsConvertedOnce) {
    SetTextDirection(TextDirection::Read);
    auto record = std::make_unique<mdat>();
    com_ResetObject(record.get());
    // 200 'x', the mixed text, then 200 'y': only the character count of the result, 350, is
    // fixed.
    const std::string subject = Lmbcs(std::string(200, 'x') + kMixed + std::string(200, 'y'));
    std::snprintf(record->Subject, sizeof record->Subject, "%s", subject.c_str());
    std::snprintf(record->SenderName, sizeof record->SenderName, "%s", Lmbcs(kMixed).c_str());
    mdat_recip* recip = com_AllocRecip(record.get());
    ASSERT_NE(recip, nullptr);
    std::snprintf(recip->RecipName, sizeof recip->RecipName, "%s", Lmbcs(kMixed).c_str());
    record->nrecip = 1;
    mdat_part* attachment = com_AllocPart(record.get());
    attachment->PartType = PART_FILE;
    std::snprintf(attachment->PartName, sizeof attachment->PartName, "%s", Lmbcs(kMixed + ".txt").c_str());
    record->nparts = 1;
    char path[4096];
    // The attachment's content sits at the path the format builds from the directory, the record's
    // Gen and part index 0.
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, dir_.c_str(), record->Gen, 0);
    const std::string content = Lmbcs(kMixed);
    Write(path, content);

    ConvertRecordText(record.get(), dir_.c_str());
    // This flag is what the second call below finds set.
    EXPECT_EQ(record->TextConverted, 1);
    // The subject keeps 350 characters, not bytes: the mixed ones take more.
    size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes, those whose top two bits are 10.
    for (const char c : std::string_view(record->Subject)) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, 350u);
    EXPECT_TRUE(IsUtf8(record->Subject));
    EXPECT_STREQ(record->SenderName, kMixed.c_str());
    EXPECT_STREQ(recip->RecipName, kMixed.c_str());
    EXPECT_STREQ(attachment->PartName, (kMixed + ".txt").c_str());
    EXPECT_EQ(Read(path), content) << "an attachment's contents stay as they are";

    // The whole record is copied byte for byte, so any change by the second call shows in the
    // memcmp.
    const auto before = std::make_unique<mdat>(*record);
    ConvertRecordText(record.get(), dir_.c_str());
    EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof(mdat)), 0);
    com_Deallocate_All(record.get(), dir_.c_str());
}

TEST_F(NotesTextTest, PartFilesOfAnyLengthNeverSplitACharacter) {
    // An empty result means the scan found no such character, and the test stops.
    const std::string lineFeedChar = CharacterWithLineFeedByte();
    ASSERT_FALSE(lineFeedChar.empty());
    // Long lines past every buffer, line feeds inside characters, and a
    // character at each possible offset of a piece's end.
    std::string text;
    // Each piece ends with 0 to 6 'a's by i % 7, which shifts where the next characters fall. A CR
    // LF is added when i is 0, 50, 100 and so on.
    for (int i = 0; text.size() < 40000; ++i)
        text += kMixed + lineFeedChar + std::string(static_cast<size_t>(i % 7), 'a') + (i % 50 == 0 ? "\r\n" : "");
    const std::string part = dir_ + "PRT00100.TMP";

    SetTextDirection(TextDirection::Read);
    Write(part, Lmbcs(text));
    ASSERT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), ""), 1);
    EXPECT_EQ(Read(part), text);
    // No scratch file may be left in the work directory after a successful conversion.
    EXPECT_FALSE(fs::exists(dir_ + "msgtxt.tmp"));

    SetTextDirection(TextDirection::Write);
    // Converting back must reproduce the LMBCS bytes exactly.
    ASSERT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), ""), 1);
    EXPECT_EQ(Read(part), Lmbcs(text));
}

TEST_F(NotesTextTest, PartFilesByCharsetAndMode) {
    const std::string part = dir_ + "PRT00200.TMP";
    SetTextDirection(TextDirection::Read);
    Write(part, "K\xF6ln\nM\xFCnchen\n");
    // With ISO-8859-1 named, each high byte becomes a two-byte UTF-8 sequence.
    ASSERT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), "ISO-8859-1"), 1);
    EXPECT_EQ(Read(part), "K\xC3\xB6ln\nM\xC3\xBCnchen\n");
    // With UTF-8 named, content that is already UTF-8 is left unchanged.
    ASSERT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), "UTF-8"), 1);
    EXPECT_EQ(Read(part), "K\xC3\xB6ln\nM\xC3\xBCnchen\n") << "UTF-8 stays";

}

TEST_F(NotesTextTest, AFileThatCannotBeConvertedStaysAsItWas) {
    SetTextDirection(TextDirection::Read);
    const std::string part = dir_ + "PRT00300.TMP";
    // A group byte with no character after it.
    const std::string broken = "abc" + std::string(9000, 'x') + "\x10";
    Write(part, broken);
    EXPECT_EQ(ConvertPartFile(part.c_str(), dir_.c_str(), ""), 0);
    EXPECT_EQ(Read(part), broken);
    EXPECT_FALSE(fs::exists(dir_ + "msgtxt.tmp"));
    // A path that does not exist also gives 0.
    EXPECT_EQ(ConvertPartFile((dir_ + "missing").c_str(), dir_.c_str(), ""), 0);
}

}  // namespace
