// Rich-text records: hand-laid records of each header form beside records
// made from the layout table, broken records, fields, bodies to and from
// files of records.
#include <cstdio>

#include "hex_text.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_cd_palette.h"
#include "notes_fixture.h"
#include "rich_text_records.h"

namespace notes::testing {
namespace {

// Checks the rich-text record walker, the field reader driven by the layout table, the colour
// palette, and the path a body takes from a file of records into a note and back out. Hex turns
// spaced hex digits into raw bytes, and fails the current test if the digits are bad. Walk owns a
// byte string and passes it to RichTextEnumerate with itself as context. It logs every record
// handed out as a Seen, so each case compares that log with the expected types, lengths and
// offsets. The body test needs a started client and an open database from ClientFixture.
std::string Hex(const char* text) {
    std::string bytes;
    std::string digits;
    for (const char* c = text; *c; ++c)
        if (*c != ' ') digits += *c;
    EXPECT_TRUE(sys::HexBytes(digits, &bytes)) << text;
    return bytes;
}

// One record as the walker reports it. The offset counts bytes from the start of the walked value,
// and the defaulted comparison lets whole logs be compared as vectors.
struct Seen {
    WORD type;
    DWORD length;
    size_t offset;
    bool operator==(const Seen&) const = default;
};

struct Walk {
    // The bytes are kept in value and walked in place, so record - value.data() in the callback is
    // the record's offset within them.
    explicit Walk(std::string bytes) : value(std::move(bytes)) {}
    std::string value;
    std::vector<Seen> seen;
    STATUS Run() {
        return RichTextEnumerate(value.data(), static_cast<DWORD>(value.size()),
                                 [](const char* record, WORD type, DWORD length, void* self) -> STATUS {
                                     auto* w = static_cast<Walk*>(self);
                                     w->seen.push_back({type, length, static_cast<size_t>(record - w->value.data())});
                                     return NOERROR;
                                 },
                                 this);
    }
};

// Written out by hand, byte by byte, not through the table.
TEST(RichTextWalk, HandLaidRecordsOfEachHeaderForm) {
    // Traced against the expected log: 81 02 is byte form, type 0x0081, length 2. 85 FF 0B 00 is
    // word form, type 0xFF85, length 11. 96 00 then 18 00 00 00 is long form, length 24. Each
    // offset adds the length plus a pad to even: 0, then 2, then 2 + 11 + 1 = 14, then 14 + 24 =
    // 38. The last record of 16 bytes ends the 54-byte value exactly.
    Walk w{Hex("81 02"                                   // paragraph, byte form
               "85 FF 0B 00 01 01 02 0A 61 3C 62 00"     // text "a<b", word form, odd: one pad byte
               "96 00 00 00 18 00 00 00"                 // bitmap segment, long form, 24 bytes
               "00 00 00 00 00 00 00 00 05 00 04 00 C3 07 02 05"
               "FA 10 00 00 00 00 00 00 00 00 02 00 00 00 68 69"  // 14 fixed bytes, then text
              )};
    ASSERT_EQ(w.Run(), NOERROR);
    EXPECT_EQ(w.seen, (std::vector<Seen>{{0x0081, 2, 0}, {0xFF85, 11, 2}, {0x0096, 24, 14}, {0x00FA, 16, 38}}));
}

TEST(RichTextWalk, BrokenRecordsEndTheWalk) {
    struct Case {
        const char* name;
        const char* hex;
        size_t walked;  // records handed out before the status
    } cases[] = {
        {"runs past its value", "81 02 85 FF 20 00 01 01 02 0A", 1},
        {"zero length, word form", "85 FF 00 00", 0},
        {"zero length, long form", "95 00 00 00 00 00 00 00", 0},
        {"below its header", "81 01", 0},
        {"header cut short", "81 02 85 FF 08", 1},
        {"long header cut short", "95 00 00 00 28", 0},
    };
    // Traced: the first case's second record claims 0x20 = 32 bytes with only 8 left, and 81 01
    // claims less than its own 2-byte header. 85 FF 08 leaves 3 of the 4 word-header bytes, and 95
    // 00 00 00 28 leaves 5 of the 6 long-header bytes. Records before the broken one are still
    // handed out, which walked counts.
    for (const Case& c : cases) {
        Walk w{Hex(c.hex)};
        EXPECT_EQ(w.Run(), ERR_BAD_RICH_TEXT) << c.name;
        EXPECT_EQ(w.seen.size(), c.walked) << c.name;
    }
    // The last record of odd length may end the value without its pad byte.
    Walk odd{Hex("85 FF 09 00 00 00 00 0A 7A")};
    EXPECT_EQ(odd.Run(), NOERROR);
    EXPECT_EQ(odd.seen, (std::vector<Seen>{{0xFF85, 9, 0}}));
    // The action's answer ends the walk with it.
    std::string two = Hex("81 02 81 02");
    // The first status other than NOERROR that the action gives, here ERR_BUSY, is what
    // RichTextEnumerate returns. No context is passed because the action reads none.
    EXPECT_EQ(RichTextEnumerate(two.data(), 4, [](const char*, WORD, DWORD, void*) -> STATUS { return ERR_BUSY; },
                                nullptr),
              ERR_BUSY);
}

// Every record of the table, made from its layout: each field holds a value
// of its own; the walker and the field reader give them back.
TEST(RichTextLayout, EveryRecordOfTheTableReadsBack) {
    // Each layout gets a record of its fixed part plus three variable bytes, so the length in its
    // header is fixedSize + 3.
    for (const CdLayout& layout : CdLayouts()) {
        std::string record = MakeCdHeader(layout.type, layout.header, layout.fixedSize + 3);
        // Zero-fills from the end of the header to the end of the fixed part before the variable
        // text is appended.
        record.resize(layout.fixedSize, '\0');
        record += "xyz";
        for (const CdField& f : layout.fields)
            for (WORD i = 0; i < f.width; ++i) record[f.offset + i] = static_cast<char>(f.offset + i);
        Walk w{record};
        ASSERT_EQ(w.Run(), NOERROR) << layout.name;
        EXPECT_EQ(w.seen, (std::vector<Seen>{{layout.type, layout.fixedSize + 3u, 0}})) << layout.name;
        CDFIELDS fields;
        ASSERT_EQ(StoredRecordRead(record.data(), static_cast<DWORD>(record.size()), layout.type, &fields), NOERROR)
            << layout.name;
        ASSERT_EQ(fields.Count, layout.fields.size());
        for (WORD i = 0; i < fields.Count; ++i) {
            const CdField& f = layout.fields[i];
            EXPECT_GE(f.offset, CdHeaderSize(layout.header)) << layout.name << " " << f.name;
            EXPECT_LE(f.offset + f.width, layout.fixedSize) << layout.name << " " << f.name;
            DWORD expected = 0;
            // Rebuilds that value little-endian. Fields wider than 4 bytes are expected to read
            // back as 0.
            for (WORD b = 0; f.width <= 4 && b < f.width; ++b) expected |= static_cast<DWORD>(f.offset + b) << (8 * b);
            EXPECT_EQ(fields.Field[i].Value, expected) << layout.name << " " << f.name;
        }
        // Variable points at the bytes after the fixed part, and VariableLength counts them.
        EXPECT_EQ(std::string(fields.Variable, fields.VariableLength), "xyz") << layout.name;
        // A length one byte short of the fixed part is refused, even though the header still
        // claims more.
        EXPECT_EQ(StoredRecordRead(record.data(), layout.fixedSize - 1u, layout.type, &fields), ERR_BAD_RICH_TEXT)
            << layout.name;
    }
}

TEST(RichTextLayout, SizesAndFieldsCallersDependOn) {
    struct Case {
        WORD type;
        CdHeader header;
        WORD fixedSize;
    } cases[] = {
        {SIG_CD_TEXT, CdHeader::Word, 8},           {SIG_CD_BITMAPHEADER, CdHeader::Long, 40},
        {SIG_CD_BITMAPSEGMENT, CdHeader::Long, 20}, {SIG_CD_COLORTABLE, CdHeader::Long, 8},
        {SIG_CD_PATTERNTABLE, CdHeader::Long, 8},   {SIG_CD_TEXTEFFECT, CdHeader::Byte, 14},
        {SIG_CD_PARAGRAPH, CdHeader::Byte, 2},
    };
    for (const Case& c : cases) {
        const CdLayout* layout = FindCdLayout(c.type);
        ASSERT_NE(layout, nullptr) << c.type;
        EXPECT_EQ(layout->header, c.header) << layout->name;
        EXPECT_EQ(layout->fixedSize, c.fixedSize) << layout->name;
    }
    // Field offsets count from the start of the record, header included. TextEffect has a 2-byte
    // byte-form header inside a 14-byte fixed part.
    const CdLayout& effect = *FindCdLayout(SIG_CD_TEXTEFFECT);
    EXPECT_EQ(FindCdField(effect, "TextOffset")->offset, 6);
    EXPECT_EQ(FindCdField(effect, "TextLength")->offset, 10);

    // The OLE object record read as its stored-record number: the name behind it.
    std::string ole = Hex("C1 FF 19 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + "Ole_1";
    CDFIELDS fields;
    ASSERT_EQ(StoredRecordRead(ole.data(), static_cast<DWORD>(ole.size()), CD_STORED_OLEOBJ_INFO, &fields), NOERROR);
    EXPECT_EQ(CdFieldValue(&fields, "FileObjectNameLength"), 5u);
    EXPECT_EQ(std::string(fields.Variable, CdFieldValue(&fields, "FileObjectNameLength")), "Ole_1");
    // The same bytes read under the text record's number are refused as bad rich text. A number
    // the table does not know gives ERR_INVALID instead.
    EXPECT_EQ(StoredRecordRead(ole.data(), static_cast<DWORD>(ole.size()), SIG_CD_TEXT, &fields), ERR_BAD_RICH_TEXT);
    EXPECT_EQ(StoredRecordRead(ole.data(), static_cast<DWORD>(ole.size()), 0x1234, &fields), ERR_INVALID);
}

TEST(RichTextPalette, StandardColoursAndNearestEntry) {
    EXPECT_EQ(CdPaletteColour(2), 0xFF0000u);
    EXPECT_EQ(CdPaletteColour(15), 0xC0C0C0u);
    EXPECT_EQ(CdPaletteColour(17), 0xFFEFCEu);
    EXPECT_EQ(CdPaletteColour(240), 0x000000u);
    EXPECT_EQ(CdPaletteColour(241), 0x000000u);
    // 0xFE0101 is one step off 0xFF0000 in each channel, and the nearest entry is index 2, the
    // same one CdPaletteColour gives 0xFF0000 for.
    EXPECT_EQ(NearestCdPaletteIndex(0xFE0101), 2u);
    EXPECT_EQ(NearestCdPaletteIndex(0x000081), 10u);
}

class RichTextBody : public ClientFixture {};


TEST_F(RichTextBody, FilesOfRecordsBecomeBodiesAndComeBack) {
    Start();
    CreateDatabase("mail.nsf", false);
    DBHANDLE db = Open("mail.nsf");
    ASSERT_NE(db, nullptr);
    // Five records. The 0x0F = 15-byte text record is the 8-byte fixed part plus 7 characters,
    // then a pad. The 12-byte one holds two and a NUL, with no pad needed. The last record, 9
    // bytes long, ends the file unpadded.
    std::string records = Hex("81 02"
                              "85 FF 0F 00 00 00 00 0A 66 69 72 73 74 20 6C 00"  // "first l", odd: pad
                              "81 02"
                              "85 FF 0C 00 00 00 00 0A 74 77 6F 00"              // "two", then a NUL: a break
                              "85 FF 09 00 00 00 00 0A 33");                     // "3", last, no pad
    Write("body.cd", records);
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(MailAddMessageBodyComposite(note, nullptr, (dir_ + "body.cd").c_str()), NOERROR);
    ASSERT_EQ(NSFNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    NoteInfoGet(note, NOTE_ID, &id);
    NSFNoteClose(note);

    ASSERT_EQ(NSFNoteOpen(db, id, 0, &note), NOERROR);
    ASSERT_EQ(BodyToCdFile(note, nullptr, (dir_ + "out.cd").c_str()), NOERROR);
    // Written back, every odd-length record carries its pad byte, so the output is the input plus
    // one NUL after the last record.
    EXPECT_EQ(ReadFile(dir_ + "out.cd"), records + std::string(1, '\0'));  // the last record padded
    DWORD length = 0;
    ASSERT_EQ(MailGetMessageBodyText(note, nullptr, 0, (dir_ + "out.txt").c_str(), &length), NOERROR);
    // The text has a line break for the second paragraph, for the NUL and after the last text, but
    // none for the leading paragraph.
    EXPECT_EQ(ReadFile(dir_ + "out.txt"), "first l\r\ntwo\r\n3\r\n");
    // No item named Other is on the note, so there is no body to write.
    EXPECT_EQ(BodyToCdFile(note, "Other", (dir_ + "none.cd").c_str()), ERR_NOT_FOUND);
    NSFNoteClose(note);

    struct Bad {
        const char* name;
        std::string bytes;
    } bad[] = {{"empty", ""}, {"text", "plain text, no records"}, {"cut", records.substr(0, 10)}};
    for (const Bad& b : bad) {
        Write("bad.cd", b.bytes);
        ASSERT_EQ(NSFNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(MailAddMessageBodyComposite(note, nullptr, (dir_ + "bad.cd").c_str()), ERR_BAD_RICH_TEXT) << b.name;
        // A refused file adds no Body item at all, not even a partial one.
        EXPECT_FALSE(ItemIsPresent(note, "Body")) << b.name;
        NSFNoteClose(note);
    }
    DatabaseClose(db);
}

}  // namespace
}  // namespace notes::testing
