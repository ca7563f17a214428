// The HTML body rebuilt from a mime.822 part: fixtures written by Python's
// email package, whose own decoding of each HTML part the rebuilt part must
// carry; hostile MIME texts; and the content ids of the file parts.
#include "gw_html_rebuild.h"
#include "gw_module_fixture.h"

#include <cstdio>
#include <cstring>

namespace gw_testing {
namespace {

// VELMORA_SOURCE_DIR is a string macro joined to the literal at compile time. Each fixture name
// has a ".822" MIME text and a ".html" file with Python's decoding of its HTML part.
const std::string kMimeDir = VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mime/";

// Holds one mdat record whose parts live as files in Dir(). TearDown frees the record, given that
// directory, before the base fixture tears down.
class HtmlRebuildTest : public GroupWiseTest {
protected:
    void TearDown() override {
        com_Deallocate_All(&record_, Dir().c_str());
        GroupWiseTest::TearDown();
    }
    std::string PartPath(const mdat& r, int index) const {
        char name[64];
        // The file name is built from the record's Gen and the part index with PART_FILE_FORMAT.
        // PartBytes relies on CutMime and ScanForcid naming part files the same way.
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", r.Gen, index);
        return Dir() + name;
    }
    void AddPart(int type, const std::string& name, const std::string& bytes) {
        mdat_part* part = com_AllocPart(&record_);
        ASSERT_NE(part, nullptr);
        part->PartType = type;
        std::snprintf(part->PartName, sizeof part->PartName, "%s", name.c_str());
        // The file index is nparts before the increment, which is the new part's own index.
        // Incrementing first would write the bytes under the next part's name.
        std::ofstream(PartPath(record_, record_.nparts), std::ios::binary) << bytes;
        part->Len = static_cast<int>(bytes.size());
        ++record_.nparts;
    }
    std::string PartBytes(int index) const { return ReadWholeFile(PartPath(record_, index)); }
    // Returns the index of the first PART_HTML part, or -1 when there is none.
    int HtmlPart() const {
        for (int i = 0; i < record_.nparts; ++i)
            if (record_.PartList[i]->PartType == PART_HTML) return i;
        return -1;
    }

    mdat record_{};
};

// Removes every CR, so "a\r\nb" becomes "a\nb". The expected texts are compared without CRs.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Each case starts with the text as part 0 and the whole MIME text as part 1. CutMime adds the
// HTML as part 2, named "Text.htm" and carrying the MIME charset. Its bytes are a META line, then
// the decoded HTML, wrapped in <html> when it has no element of its own.
TEST_F(HtmlRebuildTest, TheHtmlPartCarriesWhatPythonDecodes) {
    struct Case {
        const char* name;
        const char* charset;
        bool wrapped;  // the HTML has no element of its own
    } cases[] = {{"single_qp", "iso-8859-1", false},
                 {"alternative_base64", "utf-8", false},
                 {"alternative_comment", "windows-1252", false},
                 {"single_bare", "us-ascii", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Freeing at the top of the loop gives each case an empty record, so its parts start again
        // at index 0.
        com_Deallocate_All(&record_, Dir().c_str());
        AddPart(PART_TEXT, "Message Text", "text\r\n");
        const std::string mime = ReadWholeFile(kMimeDir + c.name + ".822");
        AddPart(PART_HEADERS, "mime.822", mime);
        CutMime(&record_, Dir().c_str());

        ASSERT_EQ(record_.nparts, 3);
        const mdat_part* html = record_.PartList[2];
        EXPECT_EQ(html->PartType, PART_HTML);
        EXPECT_STREQ(html->PartName, "Text.htm");
        EXPECT_STREQ(html->Charset, c.charset);
        const std::string rebuilt = PartBytes(2);
        // The recorded Len must match the bytes actually written.
        EXPECT_EQ(static_cast<size_t>(html->Len), rebuilt.size());
        const std::string meta =
            std::string("<META http-equiv=\"Content-Type\" content=\"text/html; charset=") + c.charset + "\">\n";
        std::string expected = WithoutCr(ReadWholeFile(kMimeDir + c.name + ".html"));
        if (c.wrapped) expected = "<html>\n" + expected + "</html>\n";
        EXPECT_EQ(rebuilt, meta + expected);

        // The headers part keeps the header block only.
        const std::string headers = PartBytes(1);
        EXPECT_EQ(static_cast<size_t>(record_.PartList[1]->Len), headers.size());
        // The header block is cut after the CRLF of its last line. For example, "A: 1\r\n\r\nbody"
        // gives "A: 1\r\n", which compares as "A: 1\n".
        EXPECT_EQ(headers, WithoutCr(mime.substr(0, mime.find("\r\n\r\n") + 2)));
        EXPECT_EQ(PartBytes(0), "text\r\n");
    }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces every occurrence. The search resumes after the inserted text, so a replacement that
    // contains `from` is not scanned again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// An HTML part without an html element inside related inside alternative
// inside mixed ends at its boundary line however the boundaries are declared:
// on continuation lines (as Python writes them, or folded with a TAB) or on
// the Content-Type line itself. Nothing of the inline image shows.
TEST_F(HtmlRebuildTest, TheHtmlEndsAtANestedBoundaryFoldedOrNot) {
    // The three variants are one Python-written message with its boundary parameters moved; all
    // must yield the same HTML.
    const std::string python = ReadWholeFile(kMimeDir + "related_bare.822");
    const struct {
        const char* name;
        std::string mime;
    } cases[] = {
        {"folded with a blank", python},
        {"folded with a TAB", Replaced(python, "\n boundary=", "\n\tboundary=")},
        {"unfolded", Replaced(python, ";\n boundary=", "; boundary=")},
    };
    const std::string expected = "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<html>\n" +
                                 WithoutCr(ReadWholeFile(kMimeDir + "related_bare.html")) + "</html>\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        com_Deallocate_All(&record_, Dir().c_str());
        AddPart(PART_TEXT, "Message Text", "plain text version\r\n");
        AddPart(PART_HEADERS, "mime.822", c.mime);
        CutMime(&record_, Dir().c_str());
        // The rebuilt HTML comes after the text and headers parts, at index 2.
        ASSERT_EQ(HtmlPart(), 2);
        EXPECT_EQ(PartBytes(2), expected);
    }
}

// A part's transfer encoding is read from all of its header lines: some mail
// clients write Content-Transfer-Encoding before Content-Type, with the
// charset on a folded line.
TEST_F(HtmlRebuildTest, TheHtmlPartsEncodingIsReadInEitherHeaderOrder) {
    const std::string qp = ReadWholeFile(kMimeDir + "related_bare.822");
    const std::string base64 = ReadWholeFile(kMimeDir + "alternative_base64.822");
    // These are the two header lines exactly as the fixtures hold them. Replaced swaps them for
    // encoding-first headers with the charset on a folded line.
    const std::string qpHeaders = "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable";
    const std::string base64Headers = "Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64";
    const struct {
        const char* name;
        std::string mime;
        const char* html;  // the fixture Python decoded the HTML into
        bool wrapped;
    } cases[] = {
        {"quoted-printable, type first", qp, "related_bare", true},
        {"quoted-printable, encoding first",
         Replaced(qp, qpHeaders, "Content-Transfer-Encoding: quoted-printable\r\nContent-Type: text/html;\r\n\tcharset=utf-8"),
         "related_bare", true},
        {"base64, type first", base64, "alternative_base64", false},
        {"base64, encoding first",
         Replaced(base64, base64Headers,
                  "Content-Transfer-Encoding: base64\r\nMime-Version: 1.0\r\nContent-Type: text/html;\r\n\tcharset=utf-8"),
         "alternative_base64", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).ends_with("encoding first")) {
            // Guards that the replacement matched. Otherwise an "encoding first" case would
            // quietly repeat its "type first" twin.
            ASSERT_NE(c.mime.find("\tcharset=utf-8"), std::string::npos);
        }
        com_Deallocate_All(&record_, Dir().c_str());
        AddPart(PART_TEXT, "Message Text", "plain text version\r\n");
        AddPart(PART_HEADERS, "mime.822", c.mime);
        CutMime(&record_, Dir().c_str());
        ASSERT_EQ(HtmlPart(), 2);
        std::string expected = WithoutCr(ReadWholeFile(kMimeDir + c.html + ".html"));
        if (c.wrapped) expected = "<html>\n" + expected + "</html>\n";
        EXPECT_EQ(PartBytes(2), "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n" + expected);
        // The charset from the folded line is stored without quotes.
        EXPECT_STREQ(record_.PartList[2]->Charset, "utf-8");
    }
}

TEST_F(HtmlRebuildTest, AnHtmlAttachmentIsReplacedAndAnUnfinishedHtmlIsNotUsed) {
    // An existing HTML part 0 is rebuilt in place, so the count stays at 2. The windows-1252
    // charset of the fixture shows as code page 1252.
    AddPart(PART_HTML, "text.htm", "old html");
    AddPart(PART_HEADERS, "mime.822", ReadWholeFile(kMimeDir + "alternative_comment.822"));
    CutMime(&record_, Dir().c_str());
    ASSERT_EQ(record_.nparts, 2);
    EXPECT_NE(PartBytes(0).find("<p>After the comment</p>"), std::string::npos);
    EXPECT_EQ(record_.CodePage, 1252);

    com_Deallocate_All(&record_, Dir().c_str());
    AddPart(PART_HTML, "text.htm", "old html");
    // The HTML here opens an element but the text ends before it closes. The old part is left as
    // it was, and the headers part keeps its single header line.
    const std::string cut =
        "Content-Type: multipart/alternative; boundary=\"b1\"\n\n--b1\nContent-Type: text/html\n\n"
        "<html><body>\n<p>cut short</p>\n--b1--\n";
    AddPart(PART_HEADERS, "mime.822", cut);
    CutMime(&record_, Dir().c_str());
    EXPECT_EQ(PartBytes(0), "old html");
    EXPECT_EQ(PartBytes(1), "Content-Type: multipart/alternative; boundary=\"b1\"\n");
}

// Hostile MIME texts leave the text body and a header-only part.
TEST_F(HtmlRebuildTest, HostileMimeTextsLeaveTheTextBody) {
    const std::string longCharset(200, 'c');
    // The cases, in order: no blank line after the headers; a multipart without a boundary; broken
    // quoted-printable escapes with a trailing '='; a charset far longer than the field; and an
    // empty text.
    const std::string cases[] = {
        "Content-Type: text/html\nSubject: no blank line",
        "Content-Type: multipart/alternative\n\nContent-Type: text/html\n\n<p>no boundary</p>\n",
        "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\n<p>=ZZ =4 end=",
        "Content-Type: text/html; charset=" + longCharset + "\n\n<p>x</p>\n",
        "",
    };
    for (const std::string& mime : cases) {
        SCOPED_TRACE(mime);
        com_Deallocate_All(&record_, Dir().c_str());
        AddPart(PART_TEXT, "Message Text", "text\r\n");
        AddPart(PART_HEADERS, "mime.822", mime);
        CutMime(&record_, Dir().c_str());
        ASSERT_GE(record_.nparts, 2);
        EXPECT_EQ(PartBytes(0), "text\r\n");
        EXPECT_EQ(PartBytes(1).find("<p>"), std::string::npos);
        const int html = HtmlPart();
        if (html >= 0) {
            // When an HTML part is made, its Charset must end inside the field even for the
            // 200-byte charset.
            EXPECT_LT(std::strlen(record_.PartList[html]->Charset), sizeof record_.PartList[html]->Charset);
        }
    }
    // An '=' without two hexadecimal digits stays as it is.
    com_Deallocate_All(&record_, Dir().c_str());
    // This runs the quoted-printable case again, alone, to check its decoded bytes. The final '='
    // is dropped as a soft line break. Because the HTML has no element, "</html>" follows "end"
    // directly.
    AddPart(PART_HEADERS, "mime.822", cases[2]);
    CutMime(&record_, Dir().c_str());
    ASSERT_GE(HtmlPart(), 0);
    EXPECT_NE(PartBytes(HtmlPart()).find("<p>=ZZ =4 end</html>"), std::string::npos) << PartBytes(HtmlPart());
}

// "logo@x" is used twice but goes only to part 1. "photo@x" skips the headers part and goes to
// part 3. The bare "cid:loose" outside any src leaves part 4 without an id.
TEST_F(HtmlRebuildTest, ContentIdsGoToTheFileParts) {
    AddPart(PART_HTML, "text.htm",
            "<img src=\"cid:logo@x\"><img src=cid:logo@x><img src=\"cid:photo@x\"> cid:loose");
    AddPart(PART_FILE, "logo.png", "png");
    AddPart(PART_HEADERS, "mime.822", "Subject: x\n");
    AddPart(PART_FILE, "photo.jpg", "jpg");
    AddPart(PART_FILE, "other.txt", "txt");
    EXPECT_EQ(ScanForcid(&record_, Dir().c_str()), 1);
    EXPECT_STREQ(record_.PartList[1]->ContentId, "logo@x");
    EXPECT_STREQ(record_.PartList[3]->ContentId, "photo@x");
    EXPECT_STREQ(record_.PartList[4]->ContentId, "");

    com_Deallocate_All(&record_, Dir().c_str());
    // The 3000-byte id is cut to fill the ContentId field with one byte left for the terminator.
    AddPart(PART_HTML, "text.htm", "<img src=\"cid:" + std::string(3000, 'i'));
    AddPart(PART_FILE, "logo.png", "png");
    EXPECT_EQ(ScanForcid(&record_, Dir().c_str()), 1);
    EXPECT_EQ(std::strlen(record_.PartList[1]->ContentId), sizeof record_.PartList[1]->ContentId - 1);

    com_Deallocate_All(&record_, Dir().c_str());
    AddPart(PART_FILE, "logo.png", "png");
    // With no HTML part to scan, the call returns 0.
    EXPECT_EQ(ScanForcid(&record_, Dir().c_str()), 0);
}

}  // namespace
}  // namespace gw_testing
