// NAB fields, address clean-up, the reader's row rules and the writer's rows.
#include "archive_test_files.h"
#include "nab_capture.h"
#include "nab_fields.h"
#include "nab_golden.h"
#include "nab_reader.h"
#include "nab_writer.h"
#include "record_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Puts text in an anonymous temporary file and rewinds it, so the reader starts at the first byte;
// closing it also removes it.
std::FILE* TextFile(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Each case is one text read field by field, and its steps give, call by call, the code
// ReadCsvField answers and the field it leaves. With "a,b" and three columns, the first call gives
// NAB_FIELD_READ and "a". The second call is not for the last column and meets the end of the
// file, so it gives NAB_ROW_ENDED.
TEST(NabFields, ReadCsvFieldFollowsQuotesSeparatorsAndLineEnds) {
    struct Step {
        int rc;
        std::string field;
    };
    const struct {
        std::string text;
        int columns;
        std::vector<Step> steps;
    } cases[] = {
        {"\"a\",\"b \"\"q\"\" c\", \"last\"\r\n", 3,
         {{NAB_FIELD_READ, "a"}, {NAB_FIELD_READ, "b \"q\" c"}, {NAB_LAST_FIELD_READ, "last"}}},
        // A row shorter than the tag map: its last field ends it all the same.
        {"\"a\", \"b\"\r\n\"next\"", 3, {{NAB_FIELD_READ, "a"}, {NAB_LAST_FIELD_READ, "b"}}},
        {"plain,,x\r\nnext", 3, {{NAB_FIELD_READ, "plain"}, {NAB_FIELD_READ, ""}, {NAB_LAST_FIELD_READ, "x"}}},
        {"a,b\r\nnext", 3, {{NAB_FIELD_READ, "a"}, {NAB_LAST_FIELD_READ, "b"}}},
        {"a,b", 3, {{NAB_FIELD_READ, "a"}, {NAB_ROW_ENDED, ""}}},
        {"a, b,", 3, {{NAB_FIELD_READ, "a"}, {NAB_FIELD_READ, " b"}}},
        {"a,\r\n", 3, {{NAB_FIELD_READ, "a"}, {NAB_ROW_ENDED, ""}}},
        {"\"a\r\nb\",", 2, {{NAB_FIELD_READ, "a\r\nb"}}},
        {"\r\n\"x\",", 2, {{NAB_FIELD_READ, "x"}}},
        {"\"x\"", 2, {{NAB_ROW_ENDED, ""}}},
        // LF line ends, as a file saved by an editor has them: a short row
        // ends at its line end all the same.
        {"\"a\", \"b\"\n\"next\"", 3, {{NAB_FIELD_READ, "a"}, {NAB_LAST_FIELD_READ, "b"}}},
        {"a,b\nnext", 3, {{NAB_FIELD_READ, "a"}, {NAB_LAST_FIELD_READ, "b"}}},
        {"a,\n", 3, {{NAB_FIELD_READ, "a"}, {NAB_ROW_ENDED, ""}}},
        {"\n\"x\",", 2, {{NAB_FIELD_READ, "x"}}},
        {"\"a\nb\",", 2, {{NAB_FIELD_READ, "a\nb"}}},
        {"\"open", 1, {{NAB_ROW_ENDED, ""}}},
        {"", 1, {{NAB_ROW_ENDED, ""}}},
    };
    // One buffer of the reader's full field size, reused by every case.
    std::vector<char> field(kNabFieldCap);
    for (const auto& c : cases) {
        std::FILE* f = TextFile(c.text);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // True only when the step index is columns - 1, so with three columns only on the
            // third call. A short row still answers NAB_LAST_FIELD_READ earlier, at its line end,
            // whether that is \r\n or \n.
            const int rc = ReadCsvField(field.data(), f, static_cast<int>(i) == c.columns - 1);
            EXPECT_EQ(rc, c.steps[i].rc) << c.text << " field " << i;
            // Only a field that was read is compared; on NAB_ROW_ENDED the buffer is left
            // unchecked.
            if (rc != NAB_ROW_ENDED) {
                EXPECT_EQ(field.data(), c.steps[i].field) << c.text;
            }
        }
        std::fclose(f);
    }
}

// The rest of an over-long field is passed over, and the reader told; the
// next field keeps its column.
TEST(NabFields, AnOverLongFieldIsCutAndTheRowStaysInStep) {
    // A quoted field of 20000 characters, far past kNabFieldCap, then a second field that must
    // still be read whole.
    std::FILE* f = TextFile("\"" + std::string(20000, 'x') + "\",\"next\",");
    std::vector<char> field(kNabFieldCap);
    bool overflow = false;
    ASSERT_EQ(ReadCsvField(field.data(), f, false, &overflow), NAB_FIELD_READ);
    // kNabFieldCap - 1 characters stay, which leaves room for the terminator.
    EXPECT_EQ(std::string(field.data()), std::string(kNabFieldCap - 1, 'x'));
    EXPECT_TRUE(overflow);
    ASSERT_EQ(ReadCsvField(field.data(), f, false, &overflow), NAB_FIELD_READ);
    EXPECT_STREQ(field.data(), "next");
    // overflow was still true from the first call, so the reader must set it false for a field
    // that fits.
    EXPECT_FALSE(overflow);
    std::fclose(f);
}

// The part inside angle brackets is kept even when the closing bracket is missing. An SMTP:
// prefix, or a leading colon inside quotes, is dropped. A quoted address loses the comment in
// parentheses after it. Plain text and the empty text stay as they are.
TEST(NabFields, CleanNabAddress) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"Ann Lee\" <ann@example.com>", "ann@example.com"},
        {"\"Ann\" <ann@example.com", "ann@example.com"},
        {"SMTP:ann@example.com", "ann@example.com"},
        {"\":ann@example.com\"", "ann@example.com"},
        {"\"ann@example.com\" (x)", "ann@example.com"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        CleanNabAddress(text);
        EXPECT_EQ(text, want) << in;
    }
}

// Counts failed statuses across tests. The fixture does not reset it, so a test that checks it
// sets it to 0 first.
int& FailedStatuses() {
    static int failed = 0;
    return failed;
}

int CountFailed(mdat*, const char*, int status, int*, int*, int*) {
    // The comparison adds 1 for ITEM_FAILED and 0 for any other status.
    FailedStatuses() += status == ITEM_FAILED;
    return 0;
}

// Each test gets its own work directory and an empty list of captured entries.
class NabTest : public ::testing::Test {
protected:
    void SetUp() override { CapturedEntries().clear(); }

    // Writes text in binary mode, so its \r\n line ends and byte order mark reach the reader
    // unchanged, then reads it with a fresh record. The count it answers includes failed items as
    // well as handed-on records, as the cut-off cases show.
    int Read(const std::string& text) {
        const std::string path = work_ + "book.nab";
        // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes
        // the file before fopen opens it.
        std::ofstream(path, std::ios::binary) << text;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        RecordPtr record = NewRecord(work_);
        // CaptureEntry receives each record handed on, and CountFailed receives each status.
        NabReadRun run{record.get(), CaptureEntry, CountFailed, work_.c_str(), work_, 0};
        const int count = ReadNabFile(f, run);
        std::fclose(f);
        return count;
    }

    // dir_ is declared before work_, so it is built first; work_'s initializer calls dir_.Text().
    TestDir dir_{"nab"};
    std::string work_ = dir_.Text();
};

// Nine tags, byte order mark first. Each row below gives its values in the same column order, and
// the first column holds the row's kind (U, C, G>, UT, UC, G<).
const std::string kMap =
    "\xEF\xBB\xBF:::TAGMAP:::0FFE0003:***,3001001E:Name,3A06001E:First,3A11001E:Last,"
    "3002001E:Type,3003001E:Address,3A08001E:Office,3A1A001E:Primary,3A16001E:Org\r\n";

// Eight rows give four records: a person, an organisation, a list and a NOTES-typed person. The Z
// row is passed over, and the member rows and the closing row fold into the list.
TEST_F(NabTest, EntriesOrganisationsAndListsBecomeRecords) {
    const int count = Read(kMap +
        "\"U\",\"Ann Marie\",\"\",\"\",\"SMTP\",\"\"\"Ann\"\" <ann@example.com>\",\"\",\"555\",\"x\"\r\n"
        "\"C\",\"ACME Ltd\",\"\",\"\",\"SMTP\",\"SMTP:info@acme.example\",\"1\",\"2\",\"old\"\r\n"
        "\"G>\",\"Team\",\"\",\"\",\"MAPIPDL\",\"\",\"\",\"\",\"\"\r\n"
        "\"UT\",\"Bob\",\"\",\"\",\"SMTP\",\"bob@example.com\",\"\",\"\",\"\"\r\n"
        "\"UC\",\"Cy Young\",\"\",\"\",\"SMTP\",\"cy@example.com\",\"\",\"\",\"\"\r\n"
        "\"G<\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
        "\"Z\",\"ignored\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
        "\"U\",\"Notes Only\",\"\",\"\",\"NOTES\",\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(count, 4);
    const auto& e = CapturedEntries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].objectType, OBJ_CONTACT);
    EXPECT_EQ(e[0].entryType, 0);
    // The First and Last columns are empty, so the name "Ann Marie" is split at its space.
    EXPECT_EQ(e[0].first, "Ann");
    EXPECT_EQ(e[0].last, "Marie");
    EXPECT_EQ(e[0].email, "ann@example.com");
    // With Office empty, the Primary column gives the business phone. The Org column gives the
    // company.
    EXPECT_EQ(e[0].businessPhone, "555");
    EXPECT_EQ(e[0].company, "x");

    // For a C row, Name becomes the company instead of the Org column's "old", and no first or
    // last name is set.
    EXPECT_EQ(e[1].company, "ACME Ltd");
    EXPECT_EQ(e[1].first, "");
    EXPECT_EQ(e[1].last, "");
    EXPECT_EQ(e[1].email, "info@acme.example");
    // With Office given, Office is the business phone and Primary goes to the home phone.
    EXPECT_EQ(e[1].businessPhone, "1");
    EXPECT_EQ(e[1].homePhone, "2");

    // The list's Name becomes its title. Both the UT and the UC member come back.
    EXPECT_EQ(e[2].entryType, 1);
    EXPECT_EQ(e[2].title, "Team");
    const std::vector<std::pair<std::string, std::string>> members = {
        {"Bob", "bob@example.com"}, {"Cy Young", "cy@example.com"}};
    EXPECT_EQ(e[2].members, members);

    // The NOTES row still becomes a record, and its name is split like the first row's.
    EXPECT_EQ(e[3].first, "Notes");
    EXPECT_EQ(e[3].email, "");
}

// A file that ends inside a row or inside a list: the entry cut off is a
// failed item, never a partial contact or nothing.
TEST_F(NabTest, AnEntryTheFileEndsInsideIsAFailedItem) {
    // Each broken tail follows one whole contact, so every case must hand on exactly that one
    // record.
    const std::string person = "\"U\",\"Ann Marie\",\"\",\"\",\"SMTP\",\"ann@example.com\",\"\",\"555\",\"x\"\r\n";
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"row cut", "\"U\",\"Bob Cut\",\"\",\"\",\"SM"},
        {"list without its end row", "\"G>\",\"Team\",\"\",\"\",\"MAPIPDL\",\"\",\"\",\"\",\"\"\r\n"
                                     "\"UT\",\"Bob\",\"\",\"\",\"SMTP\",\"bob@example.com\",\"\",\"\",\"\"\r\n"},
        {"list member cut", "\"G>\",\"Team\",\"\",\"\",\"MAPIPDL\",\"\",\"\",\"\",\"\"\r\n\"UT\",\"Bo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture resets only once per test, so each case clears both counters itself.
        CapturedEntries().clear();
        FailedStatuses() = 0;
        // 2 counts the contact and the failed item; the cut entry never reaches CaptureEntry.
        EXPECT_EQ(Read(kMap + person + c.tail), 2);
        ASSERT_EQ(CapturedEntries().size(), 1u);
        EXPECT_EQ(CapturedEntries()[0].email, "ann@example.com");
        EXPECT_EQ(FailedStatuses(), 1);
    }
}

// Values are cut at 128 characters after the conversion to UTF-8, in any
// script, never inside a character.
TEST_F(NabTest, LongValuesAreCutAt128Characters) {
    // No byte order mark: the lone byte 0xE9 comes out as two UTF-8 bytes. The name is 127 'a's,
    // that character and 'z', 129 characters in all; the 128 kept end with the converted
    // character, and 'z' is dropped.
    ASSERT_EQ(Read("0FFE0003,3001001E,3A16001E\r\n\"U\",\"" + std::string(127, 'a') + "\xE9z\",\"Caf\xE9\"\r\n"), 1);
    EXPECT_EQ(CapturedEntries()[0].first, std::string(127, 'a') + "\xC3\xA9");
    EXPECT_EQ(CapturedEntries()[0].company, "Caf\xC3\xA9");
    std::string taro;
    for (int i = 0; i < 65; ++i) taro += "\xE5\xA4\xAA\xE9\x83\x8E";  // 130 characters, 390 bytes
    CapturedEntries().clear();
    // With the byte order mark, the row is already UTF-8. The 130 three-byte characters are cut to
    // 128 of them, 384 bytes, between characters.
    ASSERT_EQ(Read("\xEF\xBB\xBF" "0FFE0003,3001001E,3A16001E\r\n\"U\",\"Short Name\",\"" + taro + "\"\r\n"), 1);
    EXPECT_EQ(CapturedEntries()[0].company, taro.substr(0, 128 * 3));
}

// "nabfield.txt" renames the first tags, one a line; later tags keep theirs.
TEST_F(NabTest, RenamedTagsFindTheirColumns) {
    // The file ends one line with \r\n and the others with \n, and both end a name.
    std::ofstream(work_ + "nabfield.txt") << "EMAIL\r\nMIDDLE\nDISPLAY\n";
    // The header lists the renamed tags in an order of its own, so the columns are found by tag
    // and not by position.
    ASSERT_EQ(Read("TYPE,DISPLAY,MIDDLE,EMAIL,3A06001E,3A11001E\r\n"
                   "\"U\",\"Ann Q Lee\",\"Q\",\"ann@example.com\",\"Ann\",\"Lee\"\r\n"),
              1);
    const auto& e = CapturedEntries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].first, "Ann");
    EXPECT_EQ(e[0].last, "Lee");
    EXPECT_EQ(e[0].email, "ann@example.com");
}

// Tags ending in 001F instead of 001E still find their columns, including the type column placed
// last.
TEST_F(NabTest, AFileOfNarrowTagsIsSearchedWithNarrowTags) {
    ASSERT_EQ(Read("0FFE0003,3001001F,3A16001F,3003001F,3002001F\r\n"
                   "\"U\",\"Ann Lee\",\"Org\",\"ann@example.com\",\"SMTP\"\r\n"),
              1);
    const auto& e = CapturedEntries();
    EXPECT_EQ(e[0].first, "Ann");
    EXPECT_EQ(e[0].company, "Org");
    EXPECT_EQ(e[0].email, "ann@example.com");
}

// A contact's row as the writer lays it out, then a list's.
const std::string kGoldenNab = kGoldenNabHeader +
    "\"U\",\"Ann Lee\",\"Ann\",\"Lee\",\"SMTP\",\"555-1\",\"\",\"\",\"555-2\",\"Say \"\"Hi\"\" Inc\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"ann@example.com\",\"ann@example.com a2@example.com\","
    "\"Likes tea\",\"\",\"\",\"\",\"\", \"NZ\"\r\n" +
    kGoldenListRows;

// Writes a contact and a list, compares the file byte for byte with kGoldenNab, then reads the
// golden text back.
TEST_F(NabTest, WrittenRowsAreTheGoldenRowsAndReadBack) {
    const std::string path = work_ + "out.nab";
    NabWriter writer;
    ASSERT_TRUE(writer.Prepare(path));
    ASSERT_TRUE(writer.Open());
    {
        RecordPtr ann = NewRecord(work_);
        ann->ObjectType = OBJ_CONTACT;
        SetText(ann->DisplayName, sizeof ann->DisplayName, "Ann Lee");
        SetText(ann->FirstName, sizeof ann->FirstName, "Ann");
        SetText(ann->LastName, sizeof ann->LastName, "Lee");
        SetText(ann->Email, sizeof ann->Email, "ann@example.com");
        SetText(ann->Email2, sizeof ann->Email2, "a2@example.com");
        SetText(ann->BusinessPhone, sizeof ann->BusinessPhone, "555-1");
        SetText(ann->HomePhone, sizeof ann->HomePhone, "555-2");
        SetText(ann->Company, sizeof ann->Company, "Say \"Hi\" Inc");
        SetText(ann->HomeCountry, sizeof ann->HomeCountry, "NZ");
        // The notes are stored in the work directory before WriteEntry; they reappear in the
        // Comments column.
        ASSERT_TRUE(com_WriteNotes(ann.get(), "Likes tea", work_.c_str()));
        EXPECT_EQ(writer.WriteEntry(ann.get(), work_.c_str()), WRITE_TAKEN);

        RecordPtr team = NewRecord(work_);
        team->ObjectType = OBJ_CONTACT;
        team->entry_type = ENTRY_DISTLIST;
        SetText(team->ApptTitle, sizeof team->ApptTitle, "Team");
        AddRecip(team.get(), RECIP_TO, "Bob", "bob@example.com");
        AddRecip(team.get(), RECIP_TO, "Cy Young", "cy@example.com");
        EXPECT_EQ(writer.WriteEntry(team.get(), work_.c_str()), WRITE_TAKEN);
        // WriteEntry leaves the list's title in the record unchanged.
        EXPECT_STREQ(team->ApptTitle, "Team");
    }
    EXPECT_EQ(writer.Close(), CLOSE_OK);
    std::ifstream in(path, std::ios::binary);
    // Binary mode and stream iterators keep every byte, including \r\n and the byte order mark.
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Each golden row puts ", " before its last field; the ReadCsvField cases show that the reader
    // takes a space before an opening quote.
    EXPECT_EQ(written, kGoldenNab);

    // Two records come back, because the member rows and the closing row fold into the list.
    ASSERT_EQ(Read(kGoldenNab), 2);
    const auto& e = CapturedEntries();
    EXPECT_EQ(e[0].first, "Ann");
    EXPECT_EQ(e[0].last, "Lee");
    EXPECT_EQ(e[0].email, "ann@example.com");
    EXPECT_EQ(e[0].businessPhone, "555-1");
    EXPECT_EQ(e[0].homePhone, "555-2");
    // The doubled quotes written in the field come back as single ones.
    EXPECT_EQ(e[0].company, "Say \"Hi\" Inc");
    EXPECT_EQ(e[0].notes, "Likes tea");
    // The E-Mail Addresses column holds Email and Email2 joined by a space; its second address
    // comes back as email2.
    EXPECT_EQ(e[0].email2, "a2@example.com");
    EXPECT_EQ(e[0].homeCountry, "NZ");
    EXPECT_EQ(e[1].entryType, ENTRY_DISTLIST);
    EXPECT_EQ(e[1].title, "Team");
    const std::vector<std::pair<std::string, std::string>> members = {
        {"Bob", "bob@example.com"}, {"Cy Young", "cy@example.com"}};
    EXPECT_EQ(e[1].members, members);
}

// The writer's files are UTF-8 by their byte order mark: names come back as
// written, a list's members by their own names though their rows repeat the
// list's first and last name, and the list keeps its notes and fields.
TEST_F(NabTest, TheWritersOwnFileReadsBackCharacterForCharacter) {
    const std::string path = work_ + "own.nab";
    NabWriter writer;
    ASSERT_TRUE(writer.Prepare(path));
    ASSERT_TRUE(writer.Open());
    RecordPtr zoe = NewRecord(work_);
    zoe->ObjectType = OBJ_CONTACT;
    SetText(zoe->FirstName, sizeof zoe->FirstName, "Zo\xC3\xAB");
    SetText(zoe->LastName, sizeof zoe->LastName, "\xE5\xA4\xAA\xE9\x83\x8E");
    SetText(zoe->Company, sizeof zoe->Company, "M\xC3\xBCller & S\xC3\xB6hne");
    SetText(zoe->Email, sizeof zoe->Email, "zoe@example.com");
    SetText(zoe->Email3, sizeof zoe->Email3, "z3@example.com");
    SetText(zoe->HomeCountry, sizeof zoe->HomeCountry, "\xC3\x96sterreich");
    // zoe has an Email3 but no Email2.
    EXPECT_EQ(writer.WriteEntry(zoe.get(), work_.c_str()), WRITE_TAKEN);
    RecordPtr team = NewRecord(work_);
    team->ObjectType = OBJ_CONTACT;
    team->entry_type = ENTRY_DISTLIST;
    SetText(team->ApptTitle, sizeof team->ApptTitle, "Team \xC3\x85ngstr\xC3\xB6m");
    SetText(team->LastName, sizeof team->LastName, "Team \xC3\x85ngstr\xC3\xB6m");
    SetText(team->HomeStreet, sizeof team->HomeStreet, "Stra\xC3\x9F" "e 1");
    ASSERT_TRUE(com_WriteNotes(team.get(), "List \xE2\x80\x94 notes", work_.c_str()));
    AddRecip(team.get(), RECIP_TO, "Zo\xC3\xAB", "zoe@example.com");
    AddRecip(team.get(), RECIP_TO, "\xE5\xA4\xAA\xE9\x83\x8E", "taro@example.com");
    // A member without a name still gets a row and comes back with an empty name.
    AddRecip(team.get(), RECIP_TO, "", "nameless@example.com");
    EXPECT_EQ(writer.WriteEntry(team.get(), work_.c_str()), WRITE_TAKEN);
    EXPECT_EQ(writer.Close(), CLOSE_OK);

    std::ifstream in(path, std::ios::binary);
    // The reader is given the writer's bytes, byte order mark included, so it reads them as UTF-8.
    ASSERT_EQ(Read({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}), 2);
    const auto& e = CapturedEntries();
    EXPECT_EQ(e[0].first, "Zo\xC3\xAB");
    EXPECT_EQ(e[0].last, "\xE5\xA4\xAA\xE9\x83\x8E");
    EXPECT_EQ(e[0].company, "M\xC3\xBCller & S\xC3\xB6hne");
    // With Email2 empty, Email3 comes back as the second address.
    EXPECT_EQ(e[0].email2, "z3@example.com");
    EXPECT_EQ(e[0].homeCountry, "\xC3\x96sterreich");
    EXPECT_EQ(e[1].title, "Team \xC3\x85ngstr\xC3\xB6m");
    EXPECT_EQ(e[1].notes, "List \xE2\x80\x94 notes");
    // Fields of the list's own row beyond its title come back as well.
    EXPECT_EQ(e[1].homeStreet, "Stra\xC3\x9F" "e 1");
    const std::vector<std::pair<std::string, std::string>> members = {
        {"Zo\xC3\xAB", "zoe@example.com"},
        {"\xE5\xA4\xAA\xE9\x83\x8E", "taro@example.com"},
        {"", "nameless@example.com"}};
    EXPECT_EQ(e[1].members, members);
}

}  // namespace
