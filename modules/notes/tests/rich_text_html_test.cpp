// Record sequences through the walker into the HTML renderer, compared with
// the HTML they must give.
#include "rich_text_html_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"
#include "rich_text_html.h"

namespace {

using namespace notes;

// The opening of a run whose size, colour and face are the defaults; the case with colour 0x0F and
// face 241 shows that values out of range fall back to this same colour and face.
const std::string kPlainSpan = "<span style=\"font-size:10pt;color:#000000;\"><font face=\"Times New Roman\">";
// Every run's span closes with the font, then the span, then a newline.
const std::string kSpanEnd = "</font></span>\n";

// A whole default run, for example Span("t") gives kPlainSpan, then "t", then kSpanEnd.
std::string Span(const std::string& body) { return kPlainSpan + body + kSpanEnd; }

// Paragraph records before a run become <br> tags inside that run's span, one per record.
std::string Paragraph() { return MakeCdRecord(SIG_CD_PARAGRAPH, {}); }

// The expected widths are the margin difference divided by 20 and truncated: (4320-1440)/20 = 144,
// (5760-4320)/20 = 72, (1450-0)/20 = 72.5 gives 72. Flags 0 give valign top, 0x20 middle and 0x80
// bottom.
std::string Cell(DWORD row, DWORD left, DWORD right, DWORD flags = 0) {
    return MakeCdRecord(SIG_CD_TABLECELL, {{"Row", row}, {"LeftMargin", left}, {"RightMargin", right}, {"Flags", flags}});
}

// The text is NUL-terminated and DataLength counts that NUL. The cases show that only kind 11
// after SIG_CD_V4HOTSPOTBEGIN, and kind 4 after SIG_CD_HOTSPOTBEGIN, open a link.
std::string Hotspot(WORD type, DWORD kind, const std::string& text) {
    const std::string data = text + std::string(1, '\0');
    return MakeCdRecord(type, {{"Type", kind}, {"DataLength", static_cast<DWORD>(data.size())}}, data);
}

// Comment and hint each end in a NUL; bytes 4 through 43 get the values 1 to 40, so the expected
// URL shows how the three ids are printed: each 8-byte group appears highest byte first, as in
// 0807060504030201.
std::string LinkExport(const std::string& comment, const std::string& hint) {
    std::string record = MakeCdRecord(SIG_CD_LINKEXPORT2, {}, comment + '\0' + hint + '\0');
    for (int i = 0; i < 40; ++i) record[4 + i] = static_cast<char>(i + 1);  // replica, view and note ids
    return record;
}

// One named record sequence with the exact HTML it must give.
struct Case {
    const char* name;
    Records records;
    std::string html;
};

TEST(RichTextHtml, RecordSequencesGiveTheirHtml) {
    // Among the cases: colour 1 and face 2 give #FF0000 and Helvetica, a tab becomes eight blanks,
    // and NUL and the 0xB6 0xFF pair each become <br>.
    const Case cases[] = {
        {"font, colour, bold and an escaped '<'",
         {Text("a<b", 1, 1, 2, 10)},
         "<span style=\"font-size:10pt;color:#FF0000;\"><font face=\"Helvetica\"><B>a&lt;b</B>" + kSpanEnd},
        {"colour past the palette and face past the list",
         {Text("x", 6, 0x0F, 241, 12)},
         "<span style=\"font-size:12pt;color:#000000;\"><font face=\"Times New Roman\"><B><I><U><STRIKE>x</B></I></U>"
         "</STRIKE>" + kSpanEnd},
        {"an empty text run writes nothing", {Text("")}, ""},
        {"paragraphs before a run are breaks", {Paragraph(), Paragraph(), Paragraph(), Text("t")},
         kPlainSpan + "<br><br><br>t" + kSpanEnd},
        {"CDBEGIN writes the pending breaks",
         {Paragraph(), MakeCdRecord(SIG_CD_BEGIN, {}), Text("t")}, "<br>" + Span("t")},
        {"NUL, 0xB6 0xFF, tab, quote and ampersand",
         {Text(std::string("a\0b\xB6\xFF" "c\t\"&", 9))}, Span("a<br>b<br>c        &quot;&amp;")},
        {"0xFF without group bytes is dropped", {Text("a\xFF" "b")}, Span("ab")},
        {"a single-byte group character is copied whole", {Text("\x02<>")}, Span("\x02<&gt;")},
        {"a double-byte group character is copied whole", {Text("\x10\x81<>")}, Span("\x10\x81<&gt;")},
        {"'B' is no group byte", {Text("B<")}, Span("B&lt;")},
        {"a group byte at a run's end does not reach the next run",
         {Text("\x14"), Text("<")}, Span("\x14") + Span("&lt;")},
        {"table, cells, rows, widths and alignment",
         {MakeCdRecord(SIG_CD_TABLEBEGIN, {{"Flags", 2}}), Paragraph(), Cell(0, 1440, 4320),
          Cell(0, 4320, 5760, 0x20), Text("c"), Cell(1, 0, 1450, 0x80), MakeCdRecord(SIG_CD_TABLEEND, {})},
         "<TABLE>\n<style>table, th, td{border: 1px solid black;}</style>\n<TR>\n"
         "<TD width='144' valign='top'>\n<TD width='72' valign='middle'>\n" + Span("c") +
             "<TR>\n<TD width='72' valign='bottom'>\n</TABLE>\n"},
        {"nested table rows are kept per level",
         {MakeCdRecord(SIG_CD_TABLEBEGIN, {}), Cell(0, 0, 20), MakeCdRecord(SIG_CD_NESTEDTABLEBEGIN, {}),
          MakeCdRecord(SIG_CD_NESTEDTABLECELL, {{"Row", 0}}), MakeCdRecord(SIG_CD_NESTEDTABLEEND, {}),
          Cell(0, 0, 20)},
         "<TABLE>\n<TR>\n<TD width='1' valign='top'>\n<TABLE>\n<TR>\n<TD width='0' valign='top'>\n</TABLE>\n"
         "<TD width='1' valign='top'>\n"},
        {"URL hotspot without scheme gets http://",
         {Hotspot(SIG_CD_V4HOTSPOTBEGIN, 11, "example.com/a?b=1&c=\"2\""), Text("x"),
          MakeCdRecord(SIG_CD_V4HOTSPOTEND, {})},
         "<A HREF=\"http://example.com/a?b=1&amp;c=&quot;2&quot;\">" + Span("x") + "</A>\n"},
        {"HTTPS stays as it is", {Hotspot(SIG_CD_V4HOTSPOTBEGIN, 11, "HTTPS://x.org")},
         "<A HREF=\"HTTPS://x.org\">"},
        {"other hotspot kinds write nothing", {Hotspot(SIG_CD_V4HOTSPOTBEGIN, 4, "x"), Hotspot(SIG_CD_HOTSPOTBEGIN, 11, "y")},
         ""},
        {"a script link keeps an empty target",
         {Hotspot(SIG_CD_HOTSPOTBEGIN, 4, " Java\tScript:alert(1)"), MakeCdRecord(SIG_CD_HOTSPOTEND, {})},
         "<A HREF=\"\"></A>\n"},
        {"document link with the server's common name",
         {LinkExport("See <this>", "CN=Mail1/O=Acme")},
         "<A HREF=\"Notes://Mail1/0807060504030201/100F0E0D0C0B0A091817161514131211/201F1E1D1C1B1A192827262524232221\">"
         "See &lt;this&gt;</A>\n"},
        {"document link without CN= has an empty server", {LinkExport("c", "Mail1")},
         "<A HREF=\"Notes:///0807060504030201/100F0E0D0C0B0A091817161514131211/201F1E1D1C1B1A192827262524232221\">"
         "c</A>\n"},
        {"link with a display comment", {MakeCdRecord(SIG_CD_LINK, {}, std::string("a&b\0", 4))},
         "<A HREF=><FONT color=blue size=3><U>a&amp;b</U></FONT></A>"},
        {"section title", {MakeCdRecord(SIG_CD_BAR, {}, std::string("T<1\0x", 5))},
         "<div><HR><U>T&lt;1<br>x</U></div>\n"},
        {"text effect text is escaped and read within the record",
         {MakeCdRecord(SIG_CD_TEXTEFFECT, {{"TextOffset", 2}, {"TextLength", 50}}, "..<script>")},
         "&lt;script&gt;"},
        {"text effect offset past the record", {MakeCdRecord(SIG_CD_TEXTEFFECT, {{"TextOffset", 90}, {"TextLength", 5}}, "ab")},
         ""},
    };
    // The case name goes out with any mismatch, so a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(Render(c.records), c.html) << c.name;
}

// Paragraphs inside the table give no <br>, and none are left over for the run after TABLEEND.
TEST(RichTextHtml, ParagraphsInsideATableAreForgotten) {
    EXPECT_EQ(Render({MakeCdRecord(SIG_CD_TABLEBEGIN, {}), Paragraph(), Paragraph(), Text("c"),
                      MakeCdRecord(SIG_CD_TABLEEND, {}), Text("t")}),
              "<TABLE>\n" + Span("c") + "</TABLE>\n" + Span("t"));
}

// Reference 1 opens <ul> and wraps each run in <li>; switching to 2 writes <ol> before </ul>; the
// undefined id 9 changes nothing; id 3, with neither list flag, closes </ol> and its run is plain.
TEST(RichTextHtml, ListStylesOpenAndCloseLists) {
    const Records records = {
        MakeCdRecord(SIG_CD_PABDEFINITION, {{"PABID", 1}, {"Flags", PABFLAG_BULLET}}),
        MakeCdRecord(SIG_CD_PABDEFINITION, {{"PABID", 2}, {"Flags", PABFLAG_NUMBERED}}),
        MakeCdRecord(SIG_CD_PABDEFINITION, {{"PABID", 3}}),
        MakeCdRecord(SIG_CD_PABREFERENCE, {{"PABID", 1}}), Paragraph(), Text("a"),
        MakeCdRecord(SIG_CD_PABREFERENCE, {{"PABID", 2}}), Text("b"),
        MakeCdRecord(SIG_CD_PABREFERENCE, {{"PABID", 9}}),
        MakeCdRecord(SIG_CD_PABREFERENCE, {{"PABID", 3}}), Text("c")};
    EXPECT_EQ(Render(records), "<ul>\n<li>" + Span("a") + "</li><ol>\n</ul>\n<li>" + Span("b") + "</li></ol>\n" +
                                   Span("c"));
}

// 40 style definitions and more nested ends than begins: the counters must stop at
// kMaxParagraphStyles and at depth zero.
TEST(RichTextHtml, StylesAndTableDepthStayWithinTheirArrays) {
    Records records;
    for (int i = 0; i < 40; ++i) records.push_back(MakeCdRecord(SIG_CD_PABDEFINITION, {{"PABID", static_cast<DWORD>(i)}}));
    for (int i = 0; i < 250; ++i) records.push_back(MakeCdRecord(SIG_CD_NESTEDTABLEBEGIN, {}));
    records.push_back(MakeCdRecord(SIG_CD_NESTEDTABLECELL, {{"Row", 3}}));
    for (int i = 0; i < 300; ++i) records.push_back(MakeCdRecord(SIG_CD_NESTEDTABLEEND, {}));
    records.push_back(MakeCdRecord(SIG_CD_NESTEDTABLECELL, {{"Row", 3}}));
    RichTextHtml state;
    // Passing the state lets the test read the counters after rendering.
    const std::string html = Render(records, &state);
    EXPECT_EQ(state.styleCount, kMaxParagraphStyles);
    EXPECT_EQ(state.tableDepth, 0);
    EXPECT_NE(html.find("<TR>\n<TD width='0' valign='top'>\n</TABLE>"), std::string::npos);
}

TEST(RichTextHtml, ShortRecordsWriteNothing) {
    // A text record announcing 10 bytes of which only the font id is there,
    // hand-laid: the walker refuses it, and a record shorter than its fixed
    // part handed over directly is ignored.
    const std::string cut("\x85\xFF\x0A\x00\x01\x00\x02\x0A", 8);
    // The state is reset by hand because these records go straight to CDRecordToHtml, not through
    // Render.
    RichTextHtml html;
    ResetHtmlMessage(html, nullptr);
    // A length of 6 is shorter than the text record's fixed part: ignored, no error.
    EXPECT_EQ(CDRecordToHtml(cut.data(), SIG_CD_TEXT, 6, &html), NOERROR);
    EXPECT_EQ(RichTextEnumerate(cut.data(), 8, CDRecordToHtml, &html), ERR_BAD_RICH_TEXT);
    const std::string cell = MakeCdRecord(SIG_CD_TABLECELL, {}).substr(0, 10);
    // A cell cut to 10 bytes leaves the first row marker untouched at 0.
    EXPECT_EQ(CDRecordToHtml(cell.data(), SIG_CD_TABLECELL, 10, &html), NOERROR);
    EXPECT_EQ(html.rowMarker[0], 0);
}

std::string ImageHeader(DWORD type, DWORD segments) {
    // Width 3 and height 2 reappear as height="2" width="3" in each img tag.
    return MakeCdRecord(SIG_CD_IMAGEHEADER, {{"ImageType", type}, {"Width", 3}, {"Height", 2}, {"SegCount", segments}});
}

// DataSize may differ from the bytes given: the image test shows the smaller of the two is
// written.
std::string ImageSegment(DWORD dataSize, const std::string& data) {
    return MakeCdRecord(SIG_CD_IMAGESEGMENT, {{"DataSize", dataSize}}, data);
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RichTextHtml, ImagesGoToNumberedFilesByKind) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the XXXXXX in place, so the string holds the created directory's name.
    std::string dir = (fs::temp_directory_path() / "notes-images-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    // The trailing slash is needed because file names are joined onto the directory as they stand.
    dir += "/";
    RichTextHtml state;
    // Header 0 with two segments writes "GIF" (DataSize 3 of "GIF+") and "89a" (only three bytes
    // given); the third segment is past SegCount and lost. Header 2 gets no segment before header
    // 7 starts, which takes "data".
    const std::string html = Render({ImageHeader(0, 2), ImageSegment(3, "GIF+"), ImageSegment(9, "89a"),
                                     ImageSegment(2, "after"), ImageHeader(2, 1), ImageHeader(7, 5),
                                     ImageSegment(4, "data")},
                                    &state, dir);
    const std::string tag = "\" height=\"2\" width=\"3\" border=\"0\">\n";
    EXPECT_EQ(html, "<img src=\"cid:image_0.gif@01C77B50.1E294610" + tag + "<img src=\"cid:image_1.jpg@01C77B50.1E294610" +
                        tag + "<img src=\"cid:image_2.bin@01C77B50.1E294610" + tag);
    EXPECT_EQ(FileText(dir + "image_0.gif"), "GIF89a");  // DataSize bounds each segment, SegCount the file
    EXPECT_EQ(FileText(dir + "image_1.jpg"), "");
    EXPECT_EQ(FileText(dir + "image_2.bin"), "data");  // closed at the end of the item
    EXPECT_EQ(state.imageCount, 3);
    // Types 0, 2 and 7 are recorded as kinds 0, 1 and 3, matching the .gif, .jpg and .bin names.
    EXPECT_EQ(state.imageKinds, (std::vector<int>{0, 1, 3}));
    fs::remove_all(dir);
}

TEST(RichTextHtml, ImagesPastTheLimitWriteNothing) {
    RichTextHtml html;
    ResetHtmlMessage(html, nullptr, "/nonexistent/");
    // Starting at the limit, one more header must neither count nor record a kind.
    html.imageCount = kMaxImages;
    const std::string header = ImageHeader(1, 1);
    CDRecordToHtml(header.data(), SIG_CD_IMAGEHEADER, static_cast<DWORD>(header.size()), &html);
    EXPECT_EQ(html.imageCount, kMaxImages);
    EXPECT_TRUE(html.imageKinds.empty());
}

TEST(RichTextHtml, FormatIdHexReadsBackwards) {
    const unsigned char id[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    // Sixteen hex digits and a NUL.
    char text[17];
    // The pointer goes to the last byte; reading backwards from 0x01 to 0xEF gives
    // 0123456789ABCDEF.
    FormatIdHex(id + 7, text);
    EXPECT_STREQ(text, "0123456789ABCDEF");
}

}  // namespace
