// The pure pieces of the mail reader: folder titles, names and addresses,
// the failed-id file, the OLE object list, status texts and the mail rule
// words.
#include "notes_folder_list.h"
#include "notes_list_files.h"
#include "notes_mail_body.h"
#include "notes_mail_reader.h"
#include "notes_mail_rules.h"
#include "notes_recipients.h"
#include "notes_settings.h"
#include "notes_status_update.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The cases fix where a title ends: at the first ')' or at '|', with blanks just before the '|'
// dropped. A title with neither keeps its blanks on both sides. Only with showViews is the '('
// opening a bracketed name dropped as well.
TEST(NotesFolderTitles, CutsAliasesAndMarksSubfolders) {
    struct Case {
        const char* title;
        bool showViews;
        const char* listed;
    } const cases[] = {
        {"Projects\\Acme | PA", false, "Projects\\Acme"},
        {"  Plain  ", false, "  Plain  "},  // blanks of the name are the name's
        {" Blank edged | alias", false, " Blank edged"},
        {"($Inbox)|$Inbox", false, "($Inbox"},
        {"(Discussion Threads) |Threads", true, "Discussion Threads"},
        {"(Discussion Threads) |Threads", false, "(Discussion Threads"},
        {"Name)|alias", false, "Name"},
    };
    for (const Case& c : cases) EXPECT_EQ(CutFolderTitle(c.title, c.showViews), c.listed) << c.title;
    // A blank before the '\' separator goes and the separator becomes '^'; a '^' inside a name
    // becomes '<'.
    EXPECT_EQ(DisplayFolderName("Projects \\Acme^2"), "Projects^Acme<2");
    // The writer's doubled lone underscores come back single; other runs stay.
    EXPECT_EQ(DisplayFolderName("Q1__2024\\a___b"), "Q1_2024^a___b");
    // A title is hidden when its part before '|', blanks trimmed, is wholly in parentheses. Text
    // after the ')', a lone '(' or parentheses only in the alias do not count.
    for (const char* hidden : {"($Inbox)|$Inbox", "(RULES)", " (Discussion Threads) |Threads"})
        EXPECT_TRUE(IsHiddenTitle(hidden)) << hidden;
    for (const char* shown : {"(Archive) 2023", "Projects (old)", "(", "Notes|(alias)"})
        EXPECT_FALSE(IsHiddenTitle(shown)) << shown;
}

// A canonical CN= name yields its common name and, with no address given, becomes the address
// itself. A given address is never replaced. "Name <addr>" and "addr (Name)" are split. A bare
// "x@y" is read as a Notes Name@Domain, so only the part before '@' stays and the address is
// empty.
TEST(NotesNames, SplitsNotesAndInternetForms) {
    struct Case {
        const char* name;
        const char* address;
        const char* wantName;
        const char* wantAddress;
    } const cases[] = {
        {"CN=Jane Doe/O=Acme", "", "Jane Doe", "CN=Jane Doe/O=Acme"},
        {"CN=Jane Doe/O=Acme", "jane@acme.example", "Jane Doe", "jane@acme.example"},
        {"\"Ann A.\" <ann@example.org>", "", "Ann A.", "ann@example.org"},
        {"bob@example.org (Bob Roe)", "", "Bob Roe", "bob@example.org"},
        {"carl@host", "", "carl", ""},
        {"Plain Name", "", "Plain Name", ""},
        // A quoted name is taken as written, '@' and all.
        {"\"Sales@Tokyo\"", "", "Sales@Tokyo", ""},
        {"\"Sales@Tokyo\" <sales@example.jp>", "", "Sales@Tokyo", "sales@example.jp"},
        {"\"Sales@Tokyo\" <sales@example.jp>", "kept@example.jp", "Sales@Tokyo", "kept@example.jp"},
    };
    for (const Case& c : cases) {
        std::string name = c.name, address = c.address;
        SplitNotesName(name, address);
        EXPECT_EQ(name, c.wantName) << c.name;
        EXPECT_EQ(address, c.wantAddress) << c.name;
    }
    // ParseMailAddress returns what stands inside '<' and '>', without the stray 0xFF byte, and
    // leaves in its argument the text before the '<' with its trailing blank trimmed. Text without
    // brackets gives an empty address.
    std::string text = "Carl Roe <carl@example.org\xFF>";
    EXPECT_EQ(ParseMailAddress(text), "carl@example.org");
    EXPECT_EQ(text, "Carl Roe");
    text = "no address";
    EXPECT_EQ(ParseMailAddress(text), "");
}

// Exactly 32 hex digits in either case are accepted, and UnidText writes them back in upper case.
// An empty text, too few or too many digits, or a non-hex digit is refused.
TEST(NotesUnidText, RoundTripsAndRefusesOtherTexts) {
    notes::UNID unid{};
    ASSERT_TRUE(ParseUnidText("0123456789abcdef0011223344556677", &unid));
    EXPECT_EQ(UnidText(unid), "0123456789ABCDEF0011223344556677");
    for (const char* bad : {"", "0123", "0123456789abcdef001122334455667g", "0123456789abcdef00112233445566778"})
        EXPECT_FALSE(ParseUnidText(bad, &unid)) << bad;
}

// Returns a temporary file holding the text, rewound so the first read starts at its first byte.
// The caller closes it.
std::FILE* FileWith(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Rewinds first, because a writer leaves the position at the end. Reads byte by byte until EOF.
std::string Contents(std::FILE* f) {
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

// Every page of the folder's failed ids is retried; other folders' are not.
TEST(NotesFailedIds, CopiesTheFolderIdsOverItsPages) {
    // A "FolderNumber=..;name" line starts a folder's page, and "msgid=ID;subject" lines follow
    // it. Inbox has two pages with Inbox^Sub between them, so matching must go by the whole name,
    // not by prefix. The 5000-character subject runs past the line cap, yet DDD is still copied.
    std::FILE* in = FileWith(
        "FolderNumber=1, FolderType=0;Inbox\nmsgid=AAA;first\nmsgid=;\nmsgid=BBB;second\nmsgid=;\n"
        "FolderNumber=2, FolderType=0;Inbox^Sub\nmsgid=CCC;other\nmsgid=;\n"
        "FolderNumber=1, FolderType=0;Inbox\nmsgid=;\nmsgid=DDD;" + std::string(5000, 'x') + "\n");
    std::FILE* out = std::tmpfile();
    // The return is the count of ids copied. They are written one per line, so CCC of Inbox^Sub
    // and the empty "msgid=;" entries are left out.
    EXPECT_EQ(CopyFailedIds(in, "Inbox", out), 3);
    EXPECT_EQ(Contents(out), "AAA\nBBB\nDDD\n");
    std::fclose(in);
    std::fclose(out);
}

// A line longer than kListLineCap is cut, and the rest of it, with its "\r\n", is consumed: the
// next read gives "short". An empty line still counts as a line, a last line without '\n' is
// returned, and only EOF gives false.
TEST(NotesListLines, LongLinesAreCutNotOverrun) {
    std::FILE* in = FileWith(std::string(1000, 'a') + "\r\nshort\n\nlast");
    std::string line;
    ASSERT_TRUE(ReadBoundedLine(in, &line));
    EXPECT_EQ(line, std::string(kListLineCap, 'a'));
    ASSERT_TRUE(ReadBoundedLine(in, &line));
    EXPECT_EQ(line, "short");
    ASSERT_TRUE(ReadBoundedLine(in, &line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(ReadBoundedLine(in, &line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ReadBoundedLine(in, &line));
    std::fclose(in);
}

// The body text copy blanks a 0xFF and breaks a line at a NUL only where
// the byte stands for itself, never inside a character of an LMBCS group
// (uconv's LMBCS-1 of the texts).
TEST(NotesBodyText, CopyKeepsTheBytesOfGroupCharacters) {
    // In every case the output has as many bytes as the input: each byte is copied, made a blank
    // or made a newline, never dropped or added.
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"blank and line", std::string("a\xFF" "b\0c", 5), "a b\nc"},
        {"Cyrillic ya", "\x05\xC2\x05\xFF \xFF", "\x05\xC2\x05\xFF  "},
        {"Latin y diaeresis, Japanese", "\x10\x84\x91\x98\xFF", "\x10\x84\x91\x98 "},
        {"Unicode group", std::string("\x14\x00\xFF\x14\xFF\x00\0", 7), std::string("\x14\x00\xFF\x14\xFF\x00\n", 7)},
    };
    const std::string dir = ::testing::TempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites body.in with "wb", so no bytes of an earlier case remain.
        std::FILE* from = std::fopen((dir + "body.in").c_str(), "wb");
        ASSERT_NE(from, nullptr);
        std::fwrite(c.in.data(), 1, c.in.size(), from);
        std::fclose(from);
        ASSERT_TRUE(CopyTextPart(dir + "body.in", dir + "body.out"));
        std::FILE* to = std::fopen((dir + "body.out").c_str(), "rb");
        ASSERT_NE(to, nullptr);
        // Every case is shorter than 64 bytes, so one read takes the whole output.
        char copied[64];
        const size_t n = std::fread(copied, 1, sizeof copied, to);
        std::fclose(to);
        EXPECT_EQ(std::string(copied, n), c.out);
    }
    std::remove((dir + "body.out").c_str());
}

// Entries end in ';' and are counted from zero. An index past the last entry, or an empty list,
// gives "".
TEST(NotesObjectList, GetListEntryCountsFromZero) {
    EXPECT_EQ(GetListEntry(0, "a.doc;b.xls;"), "a.doc");
    EXPECT_EQ(GetListEntry(1, "a.doc;b.xls;"), "b.xls");
    EXPECT_EQ(GetListEntry(2, "a.doc;b.xls;"), "");
    EXPECT_EQ(GetListEntry(5, "a.doc;b.xls;"), "");
    EXPECT_EQ(GetListEntry(0, ""), "");
}

TEST(NotesStatusUpdate, TakesThePrintableTextPastTheFirstTab) {
    // Only a tab at byte 80 or later starts the text, so a value shorter than 80 bytes gives ""
    // whatever it holds.
    const std::string head(80, '\t');  // tabs before byte 80 do not count
    struct Case {
        std::string value;
        const char* text;
    } const cases[] = {
        {head + "ignored\tApproved by Ann\r\nnext", "Approved by Ann\r\nnext"},
        {head + "x\tone\xFF\x01two\x07\x80three", "one\ntwothree"},
        {head + "x\tends in a marker\xFF", "ends in a marker\n"},
        {head + "no tab at all", ""},
        {std::string(40, '\t') + "short\ttext", ""},
        {"", ""},
    };
    // In the kept text CR and LF stay, 0xFF becomes '\n', and other control bytes and 0x80 are
    // dropped. A value with no tab past byte 80 gives "".
    for (const Case& c : cases) EXPECT_EQ(StatusUpdateText(c.value), c.text) << c.value;
}

// Words are matched in any case. Addresses of a full copy each become "TO=addr;". A folder path's
// '\' becomes '^', and ($junkmail) becomes junk. An unknown action passes unchanged, and a move
// without a name keeps the trailing blank.
TEST(NotesMailRules, ActionsAndConditionsInTheTargetWords) {
    struct Case {
        const char* notes;
        const char* written;
    } const actions[] = {
        {"don't accept message", "delete"},
        {"send full copy to a@b.c, d@e.f", "SimpleForward TO=a@b.c;TO=d@e.f;"},
        {"Move to folder Projects\\Acme", "move Projects^Acme"},
        {"copy to folder ($junkmail)", "copy junk"},
        {"change importance to High", "markimportance High"},
        {"something else", "something else"},
        {"move to folder", "move "},
    };
    for (const Case& c : actions) EXPECT_EQ(ConvertRuleAction(c.notes), c.written) << c.notes;
    // Several fields fold into one target word: "to or cc" and bcc both become to. Sizes are bytes
    // turned into units of 1024: 2048000 / 1024 = 2000 and 4096 / 1024 = 4. A size test other than
    // more or less passes unchanged, as does a word that names no field. A lone field word gets a
    // trailing blank.
    const Case conditions[] = {
        {"Subject contains report", "subject contains report"},
        {"Sender is Bob", "from is Bob"},
        {"to or cc contains me", "to contains me"},
        {"size is more than 2048000", "size larger 2000"},
        {"size is less than 4096", "size smaller 4"},
        {"size is odd", "size is odd"},
        {"body or subject contains x", "bodyorsubject contains x"},
        {"delivery priority is High", "importance is High"},
        {"body contains x", "message contains x"},
        {"bcc contains y", "to contains y"},
        {"single", "single"},
        {"Subject", "subject "},
    };
    for (const Case& c : conditions) EXPECT_EQ(ConvertRuleCondition(c.notes), c.written) << c.notes;
    // Leading and trailing blanks go, and so does a leading AND or OR, in any case. It is dropped
    // only as a whole word, so "order" stays.
    EXPECT_EQ(StripConnective("  AND Subject x "), "Subject x");
    EXPECT_EQ(StripConnective("or y"), "y");
    EXPECT_EQ(StripConnective("order"), "order");
}

}  // namespace
