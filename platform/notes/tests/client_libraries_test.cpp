// The client's libraries: loading by name, the HTML import's records and
// the RTF export's document.
#include <cstring>
#include <fstream>

#include "notes/notes_cd_layout.h"
#include "notes/notes_client_libraries.h"
#include "notes/notes_faults.h"
#include "notes_fixture.h"

namespace notes::testing {
namespace {


// One rich-text record as it was enumerated: its type and its raw bytes, header included.
struct Record {
    WORD type;
    std::string bytes;
};

// Collects every record of a CD stream in order through RichTextEnumerate's callback, passing the
// vector as the context pointer. A failing enumeration fails the test but still returns what was
// gathered.
std::vector<Record> Records(const std::string& value) {
    std::vector<Record> records;
    EXPECT_EQ(RichTextEnumerate(value.data(), static_cast<DWORD>(value.size()),
                                [](const char* r, WORD type, DWORD length, void* out) -> STATUS {
                                    static_cast<std::vector<Record>*>(out)->push_back({type, std::string(r, length)});
                                    return NOERROR;
                                },
                                &records),
              NOERROR);
    return records;
}

// Reads one named field of a record through its layout, and fails the test if the record does not
// fit that layout.
DWORD Field(const Record& r, const char* name) {
    CDFIELDS fields;
    EXPECT_EQ(StoredRecordRead(r.bytes.data(), static_cast<DWORD>(r.bytes.size()), r.type, &fields), NOERROR);
    return CdFieldValue(&fields, name);
}

// The text of a text record: everything after its first 8 bytes.
std::string TextOf(const Record& r) { return r.bytes.substr(8); }

class Libraries : public ClientFixture {
protected:
    // Every test starts with a started client.
    void SetUp() override {
        ClientFixture::SetUp();
        Start();
    }
    // Imports html (written beside the images) and answers the records.
    std::vector<Record> Import(const std::string& html) {
        Write("page.html", html);
        IMPORTDATA data{};
        std::string out = dir_ + "out.cd";
        // strncpy leaves the last byte of the zeroed IMPORTDATA as the path's NUL.
        std::strncpy(data.OutputPath, out.c_str(), sizeof data.OutputPath - 1);
        EXPECT_EQ(ImportHtmlTextFile(&data, 3, 0, "", (dir_ + "page.html").c_str()), NOERROR);
        return Records(ReadFile(out));
    }
};

// Library names match without regard to case, and each library exposes only its own entry. Unknown
// names load nothing, and each of the nortf and nohtml knobs makes only its own library go
// missing.
TEST_F(Libraries, LoadByNameAndGoMissingByKnob) {
    HLIBRARY rtf = ClientLibraryLoad("nxrtf.dll");
    ASSERT_NE(rtf, nullptr);
    EXPECT_EQ(ClientLibraryEntry(rtf, "ExportRTF"), reinterpret_cast<void*>(&ExportRTF));
    EXPECT_EQ(ClientLibraryEntry(rtf, "ImportHtmlTextFile"), nullptr);
    HLIBRARY html = ClientLibraryLoad("NIHTML.DLL");
    EXPECT_EQ(ClientLibraryEntry(html, "ImportHtmlTextFile"), reinterpret_cast<void*>(&ImportHtmlTextFile));
    ClientLibraryFree(rtf);
    ClientLibraryFree(html);
    EXPECT_EQ(ClientLibraryLoad("OTHER.DLL"), nullptr);
    SetFaults("nortf=1");
    EXPECT_EQ(ClientLibraryLoad("NXRTF.DLL"), nullptr);
    EXPECT_NE(ClientLibraryLoad("NIHTML.DLL"), nullptr);
    SetFaults("nohtml=1");
    EXPECT_EQ(ClientLibraryLoad("NIHTML.DLL"), nullptr);
}

// Each text run carries face, attribute bits, color and point size; the style and script contents
// and the comment never appear as text.
TEST_F(Libraries, ImportKeepsFontsAndLeavesOutScriptsStylesAndComments) {
    auto records = Import(
        "<html><head><style>p{color:red}</style><script>var x = 1;</script></head><body>"
        "<p>plain <b>bold</b> <font face='Arial' size='4' color='#FF0000'>red</font>"
        "<span style='font-style:italic; text-decoration: line-through; font-size:16px'>it</span></p>"
        "<!-- a comment --><p>x &lt; y<br>next</p></body></html>");
    std::vector<std::pair<std::string, std::vector<DWORD>>> runs;
    for (const Record& r : records)
        if (r.type == SIG_CD_TEXT)
            runs.push_back({TextOf(r), {Field(r, "Face"), Field(r, "Attrib"), Field(r, "Color"), Field(r, "PointSize")}});
    // The <br> appears as a NUL inside the text run.
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::vector<DWORD>>>{
                        {"plain", {0, 0, 0, 10}},
                        {" bold", {0, 1, 0, 10}},  // a blank goes with the word after it
                        {" red", {3, 0, 2, 14}},
                        {"it", {0, 10, 0, 12}},
                        {std::string("x < y\0next", 10), {0, 0, 0, 10}}}));
    // The two <p> elements give two paragraph records.
    int paragraphs = 0;
    for (const Record& r : records) paragraphs += r.type == SIG_CD_PARAGRAPH;
    EXPECT_EQ(paragraphs, 2);
}

TEST_F(Libraries, ImportListsTablesLinksAndOnlyImagesBesideTheFile) {
    Write("pic.gif", std::string(10241, 'G'));  // two segments
    // A file one directory above the page, referred to through ../, is not imported.
    Write("../outside.gif", "x");
    auto records = Import(
        "<ul><li>one</li><li>two</li></ul><ol><li>first</li></ol>"
        "<table border=1><tr><td width=144>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
        "<a href='http://example.com/x'>link</a><a href='javascript:alert(1)'>js</a>"
        "<img src='pic.gif' width=5 height=7><img src='../outside.gif'><img src='http://example.com/p.gif'>");
    std::vector<WORD> styles;
    std::vector<std::vector<DWORD>> cells;
    std::vector<std::string> urls;
    std::vector<DWORD> images, segments;
    for (const Record& r : records) {
        // Records the paragraph style of each PAB reference, in order.
        if (r.type == SIG_CD_PABREFERENCE) styles.push_back(static_cast<WORD>(Field(r, "PABID")));
        if (r.type == SIG_CD_TABLECELL)
            cells.push_back({Field(r, "Row"), Field(r, "Column"), Field(r, "RightMargin") / 20 - Field(r, "LeftMargin") / 20});
        if (r.type == SIG_CD_V4HOTSPOTBEGIN) {
            EXPECT_EQ(Field(r, "Type"), 11u);
            // The URL begins at byte 12 and is one byte shorter than DataLength; the javascript:
            // link gives no URL.
            urls.push_back(r.bytes.substr(12, Field(r, "DataLength") - 1));
        }
        if (r.type == SIG_CD_IMAGEHEADER)
            images = {Field(r, "ImageType"), Field(r, "Width"), Field(r, "Height"), Field(r, "SegCount")};
        if (r.type == SIG_CD_IMAGESEGMENT) segments.push_back(Field(r, "DataSize"));
    }
    // Bullet items, numbered items, then plain paragraphs again.
    EXPECT_EQ(styles, (std::vector<WORD>{2, 3, 1}));
    EXPECT_EQ(cells, (std::vector<std::vector<DWORD>>{{0, 0, 144}, {0, 1, 144}, {1, 0, 144}}));
    EXPECT_EQ(urls, std::vector<std::string>{"http://example.com/x"});
    // Only the gif beside the page is imported, at 5 by 7 and in two segments, so its 10241 bytes
    // are split into 10240 and 1.
    EXPECT_EQ(images, (std::vector<DWORD>{1, 5, 7, 2}));
    EXPECT_EQ(segments, (std::vector<DWORD>{10240, 1}));
    std::string all;
    for (const Record& r : records)
        if (r.type == SIG_CD_TEXT) all += TextOf(r);
    // All text survives, link texts included, while the images add none.
    EXPECT_EQ(all, "onetwofirstabclinkjs");
}

// A zeroed OutputPath, an OutputPath with no NUL in it, and a missing input file are each refused.
TEST_F(Libraries, ImportRefusesBadArguments) {
    IMPORTDATA data{};
    EXPECT_EQ(ImportHtmlTextFile(&data, 3, 0, "", (dir_ + "page.html").c_str()), ERR_INVALID);
    std::memset(data.OutputPath, 'a', sizeof data.OutputPath);  // no NUL inside
    EXPECT_EQ(ImportHtmlTextFile(&data, 3, 0, "", (dir_ + "page.html").c_str()), ERR_INVALID);
    std::string out = dir_ + "out.cd";
    std::memset(&data, 0, sizeof data);
    std::strncpy(data.OutputPath, out.c_str(), sizeof data.OutputPath - 1);
    EXPECT_EQ(ImportHtmlTextFile(&data, 3, 0, "", (dir_ + "missing.html").c_str()), ERR_NO_SUCH_FILE);
}

TEST_F(Libraries, ExportWritesAnRtfDocumentOfTheRecords) {
    auto records = Import("<p>Hello {world} <b>bold</b></p><table><tr><td>c1</td><td>c2</td></tr></table>"
                          "<p><a href='http://example.com/'>site</a> \xE2\x82\xAC</p>");
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(ExportRTF((dir_ + "out.cd").c_str(), nullptr, (dir_ + "out.rtf").c_str()), NOERROR);
    std::string rtf = ReadFile(dir_ + "out.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1 ", 0), 0u);
    ASSERT_GE(rtf.size(), 2u);
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
    for (const char* piece : {"Hello \\{world\\}}", "\\b  bold}", "\\cellx", "c1}\\cell ", "c2}\\cell\\row",
                              "HYPERLINK \"http://example.com/\"", "\\u8364?"})
        EXPECT_NE(rtf.find(piece), std::string::npos) << piece;
    // Walks the RTF while skipping each escaped character, so the group braces must balance and
    // never drop below depth 0.
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') ++i;
        else if (rtf[i] == '{') ++depth;
        else if (rtf[i] == '}') --depth;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);

    // A five-byte file that does not read as rich text makes ExportRTF fail with ERR_BAD_RICH_TEXT
    // and leaves no output file.
    Write("broken.cd", std::string("\x85\xFF\x40\x00\x00", 5));
    EXPECT_EQ(ExportRTF((dir_ + "broken.cd").c_str(), nullptr, (dir_ + "b.rtf").c_str()), ERR_BAD_RICH_TEXT);
    EXPECT_FALSE(std::ifstream(dir_ + "b.rtf").good());
    // A missing input file gives ERR_NO_SUCH_FILE.
    EXPECT_EQ(ExportRTF((dir_ + "none.cd").c_str(), nullptr, (dir_ + "b.rtf").c_str()), ERR_NO_SUCH_FILE);
}

}  // namespace
}  // namespace notes::testing
