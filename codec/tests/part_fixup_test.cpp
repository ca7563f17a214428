// The post-processing of parsed parts: final types, base64 decoding, HTML
// charsets, UTF-8 text, inline text beside HTML, long subjects, sticky notes
// and attached mailbox files.
#include "reader_fixture.h"
#include "file_size_limit.h"
#include "reader_steps.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

using PartFixupTest = ReaderTest;

std::string MixedMessage(const std::vector<std::string>& parts, const std::string& headers = "Subject: s\n") {
    std::string text = headers + "Content-Type: multipart/mixed; boundary=b\n\n";
    for (const std::string& part : parts) text += "--b\n" + part;
    return text + "--b--\n";
}

constexpr char kBase64Html[] =
    "PGh0bWw+PGhlYWQ+PG1ldGEgaHR0cC1lcXVpdj0iQ29udGVudC1UeXBlIiBjb250ZW50PSJ0ZXh0L2h0bWw7IGNoYXJzZXQ9d2luZG93cy0x\n"
    "MjUyIj48L2hlYWQ+PGJvZHk+Y2Fm6TwvYm9keT48L2h0bWw+DQo=\n";

TEST_F(PartFixupTest, SecondPlainTextBodyBecomesAFile) {
    ASSERT_EQ(Parse(MixedMessage({"Content-Type: text/plain\n\none\n", "Content-Type: text/plain\n\ntwo\n"})), PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    EXPECT_EQ(record_->PartList[1]->PartType, PART_TEXT);
    EXPECT_EQ(record_->PartList[2]->PartType, PART_FILE);
}

TEST_F(PartFixupTest, Base64HtmlTakesTheCharsetOfItsMetaTag) {
    ASSERT_EQ(Parse(MixedMessage({std::string("Content-Type: text/html\nContent-Transfer-Encoding: base64\n\n") +
                               kBase64Html})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    const mdat_part& part = *record_->PartList[1];
    EXPECT_EQ(part.PartType, PART_HTML);
    EXPECT_STREQ(part.Charset, "windows-1252");
    const std::string text = PartText(1);
    EXPECT_EQ(text.rfind("<html><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n", 0), 0u);
    EXPECT_NE(text.find("caf\xE9"), std::string::npos);
    EXPECT_EQ(part.Len, static_cast<int>(text.size()));
}

// Plain ASCII under a charset whose converter keeps ASCII is left in place;
// everything else is converted, also ASCII bytes that switch modes (ESC in
// ISO-2022) or mean other characters (UTF-7). A NUL byte stays, and every
// byte after it too.
TEST_F(PartFixupTest, TextIsRewrittenInUtf8) {
    using namespace std::string_literals;
    const struct {
        const char* contentType;
        std::string body;
        std::string text;
    } cases[] = {
        {"text/plain; charset=iso-8859-1", "caf\xE9\n", "caf\xC3\xA9"},
        {"text/plain; charset=windows-1252\nContent-Transfer-Encoding: quoted-printable", "=80 caf=\n=E9\r\nb\n",
         "\xE2\x82\xAC caf\xC3\xA9\r\nb"},
        {"text/plain; charset=koi8-r", "\xC1\xC2\n", "\xD0\xB0\xD0\xB1"},
        {"text/plain", "plain text\n", "plain text"},
        {"text/plain; charset=us-ascii", "plain text\n", "plain text"},
        {"text/plain; charset=windows-1252", "plain text\n", "plain text"},
        {"text/plain; charset=iso-2022-jp", "\x1B$B$3\x1B(B\n", "\xE3\x81\x93"},
        {"text/plain; charset=utf-7", "a+AOk-\n", "a\xC3\xA9"},
        {"text/plain; charset=utf-8", "caf\xC3\xA9\n", "caf\xC3\xA9"},
        {"text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable", "a=00b\n", "a\0b"s},
        {"text/plain; charset=windows-1252", "caf\xE9\0na\xEFve\0\n"s, "caf\xC3\xA9\0na\xC3\xAFve\0"s},
        {"text/plain; charset=iso-2022-jp", "\x1B$B$3\0$3\x1B(B\n"s, "\xE3\x81\x93\0\xE3\x81\x93"s},
        {"text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: binary\nContent-Length: 4", "caf\xE9\n",
         "caf\xC3\xA9"},
        // A byte that does not decode is U+FFFD, the text around it stays.
        {"text/plain; charset=utf-8", "\xD0\x9F\x96 Ivan\n", "\xD0\x9F\xEF\xBF\xBD Ivan"},
        {"text/plain; charset=utf-8\nContent-Transfer-Encoding: base64", "0J/RgNC40LLQtdGCliBJdmFu\n",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xEF\xBF\xBD Ivan"},
        {"text/plain; charset=shift_jis", "\x82\xA0\x82\n", "\xE3\x81\x82\xEF\xBF\xBD"},
        // GBK under its own label and under gb2312's, UHC under euc-kr's: the
        // Windows code pages mail means by those labels.
        {"text/plain; charset=gbk", "\xE9" "F \x86\xB4 \x88\xD2 \xA1\xAA GBK \xBA\xBA\xD7\xD6\n",
         "\xE9\x95\x95 \xE5\x96\x86 \xE5\xA0\x83 \xE2\x80\x94 GBK \xE6\xB1\x89\xE5\xAD\x97"},
        {"text/plain; charset=gb2312", "\xE9" "F \x86\xB4 \xBA\xBA\n", "\xE9\x95\x95 \xE5\x96\x86 \xE6\xB1\x89"},
        {"text/plain; charset=euc-kr", "\x8C" "c\xB9\xE6\xB0\xA2\xC7\xCF \xC1\x64\n",
         "\xEB\x98\xA0\xEB\xB0\xA9\xEA\xB0\x81\xED\x95\x98 \xED\x96\x8F"},
        // UTF-16 of either byte order, told by its mark, its label or its
        // bytes; a lone surrogate and a last odd byte are U+FFFD.
        {"text/plain; charset=utf-16\nContent-Transfer-Encoding: base64", "//5jAGEAZgDpACAAPdgA3g0ACgA=\n",
         "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"},
        {"text/plain; charset=UTF-16\nContent-Transfer-Encoding: base64", "/v8AYwBhAGYA6QAg2D3eAAANAAo=\n",
         "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"},
        {"text/plain; charset=utf-16\nContent-Transfer-Encoding: base64", "YwBhAGYA6QAgAD3YAN4NAAoA\n",
         "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"},
        {"text/plain; charset=utf-16\nContent-Transfer-Encoding: base64", "AGMAYQBmAOkAINg93gAADQAK\n",
         "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"},
        {"text/plain; charset=utf-16le\nContent-Transfer-Encoding: base64", "//5jAGEAZgDpACAAPdgA3g0ACgA=\n",
         "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"},
        {"text/plain; charset=utf-16be\nContent-Transfer-Encoding: base64", "AGMAYQBmAOkAINg93gAADQAK\n",
         "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n"},
        {"text/plain; charset=utf-16le\nContent-Transfer-Encoding: base64", "YQAA2GIAYw==\n",
         "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"text/plain; charset=utf-16\nContent-Transfer-Encoding: 8bit", "\xFF\xFE\x1F\x04\r\0\n\0b\0\n"s,
         "\xD0\x9F\r\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        ASSERT_EQ(Parse(MixedMessage({std::string("Content-Type: ") + c.contentType + "\n\n" + c.body})), PARSE_OK);
        EXPECT_EQ(PartText(1), c.text);
        EXPECT_STREQ(record_->PartList[1]->Charset, "UTF-8");
        EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(c.text.size()));
        com_Deallocate(record_.get(), workDir_.c_str());
    }
}

// A plain text is read as a browser reads a text document: a byte-order
// mark first (and left out), then a declared label, then UTF-8 when its
// bytes are valid UTF-8, then the message's code page when they are valid
// in it, else windows-1252. Each body goes as the only body of a message
// and as a part of a multipart, whose text the reader writes in its two
// ways.
TEST_F(PartFixupTest, PlainTextIsReadInTheCharsetABrowserReadsItIn) {
    const struct {
        const char* name;
        const char* subject;  // an encoded word gives the message a code page
        std::string headers;  // of the body
        std::string body;
        std::string text;
    } cases[] = {
        {"mark and UTF-8", "s", "Content-Type: text/plain", "\xEF\xBB\xBF" "caf\xC3\xA9\n", "caf\xC3\xA9"},
        {"mark over a label", "s", "Content-Type: text/plain; charset=iso-8859-1", "\xEF\xBB\xBFna\xC3\xAFve\n",
         "na\xC3\xAFve"},
        {"mark and a UTF-8 label", "s", "Content-Type: text/plain; charset=utf-8", "\xEF\xBB\xBFx\n", "x"},
        {"UTF-8", "s", "Content-Type: text/plain", "Gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xF0\x9F\x98\x80\n",
         "Gr\xC3\xBC\xC3\x9F \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"UTF-8 across a soft break", "s", "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable",
         "Gr=C3=\n=BC=C3=9F\n", "Gr\xC3\xBC\xC3\x9F"},
        {"mark and UTF-8 in base64", "s", "Content-Type: text/plain\nContent-Transfer-Encoding: base64",
         "77u/Y2Fmw6k=\n", "caf\xC3\xA9"},
        {"windows-1252", "s", "Content-Type: text/plain", "caf\xE9 \x93q\x94 \x80\n",
         "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC"},
        {"overlong UTF-8 form", "s", "Content-Type: text/plain", "\xE0\x80\xAF\n", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
        {"ASCII", "s", "Content-Type: text/plain", "plain text\n", "plain text"},
        {"inline without a type", "s", "Content-Disposition: inline", "caf\xC3\xA9\n", "caf\xC3\xA9"},
        {"label over valid UTF-8", "s", "Content-Type: text/plain; charset=iso-8859-1", "caf\xC3\xA9\n",
         "caf\xC3\x83\xC2\xA9"},
        {"UTF-8 label", "s", "Content-Type: text/plain; charset=utf-8", "caf\xC3\xA9\n", "caf\xC3\xA9"},
        {"single-byte label", "s", "Content-Type: text/plain; charset=windows-1252", "\xEFle\n", "\xC3\xAFle"},
        {"unknown label", "s", "Content-Type: text/plain; charset=x-unknown", "caf\xE9\n", "caf\xC3\xA9"},
        {"code page over UTF-8", "=?koi8-r?Q?=F0?=", "Content-Type: text/plain", "\xF0\xD2\xC9\xD7\xC5\xD4\n",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"ISO-8859-1 code page", "=?iso-8859-1?Q?caf=E9?=", "Content-Type: text/plain", "\x93q\x94\n",
         "\xE2\x80\x9Cq\xE2\x80\x9D"},
    };
    for (const auto& c : cases) {
        for (const bool multipart : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (multipart ? " in a multipart" : " alone"));
            const std::string headers = std::string("Subject: ") + c.subject + "\n";
            const std::string part = c.headers + "\n\n" + c.body;
            ASSERT_EQ(Parse(multipart ? MixedMessage({part}, headers) : headers + part), PARSE_OK);
            ASSERT_EQ(record_->nparts, 2);
            const mdat_part& text = *record_->PartList[1];
            std::string got = PartText(1);
            EXPECT_EQ(text.Len, static_cast<int>(got.size()));
            // A body of its own keeps its last line's end.
            if (!multipart && got.ends_with("\r\n")) got.resize(got.size() - 2);
            EXPECT_EQ(got, c.text);
            EXPECT_STREQ(text.Charset, "UTF-8");
            com_Deallocate(record_.get(), workDir_.c_str());
            record_ = std::make_unique<mdat>();
        }
    }
}

// Unlabelled text and HTML bodies under every kind of Subject: the bytes
// speak before the Subject's charset, which reads them only when they are
// not UTF-8 and all decode in it. A text is rewritten in UTF-8; an HTML
// part keeps its bytes behind a META line that declares their charset.
TEST_F(PartFixupTest, UnlabelledBodiesAreReadByTheirBytesBeforeTheSubjectsCharset) {
    const struct {
        const char* header;
        bool cyrillic;  // suggests windows-1251
    } subjects[] = {
        {"plain", false},
        {"=?utf-8?Q?plain?=", false},
        {"=?iso-8859-1?Q?caf=E9?=", false},
        {"=?windows-1251?B?z/Do4uXy?=", true},
        {"=?shift_jis?B?k/qWew==?=", false},
    };
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, caf\xC3\xA9";
    const struct {
        const char* name;
        std::string bytes;
        std::string windows1252;  // the text as windows-1252 reads it; empty: the bytes are UTF-8
        std::string windows1251;
    } bodies[] = {
        {"valid UTF-8", utf8, "", ""},
        {"windows-1252", "caf\xE9 \x93q\x94 \x80", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC",
         "caf\xD0\xB9 \xE2\x80\x9Cq\xE2\x80\x9D \xD0\x82"},
        {"a stray byte", "caf\xC3\xA9 \x96 Ivan", "caf\xC3\x83\xC2\xA9 \xE2\x80\x93 Ivan",
         "caf\xD0\x93\xC2\xA9 \xE2\x80\x93 Ivan"},
    };
    for (const auto& subject : subjects) {
        for (const auto& body : bodies) {
            const bool isUtf8 = body.windows1252.empty();
            const char* charset = isUtf8 ? "UTF-8" : subject.cyrillic ? "windows-1251" : "windows-1252";
            const std::string text = isUtf8 ? body.bytes : subject.cyrillic ? body.windows1251 : body.windows1252;
            for (const bool html : {false, true}) {
                for (const bool multipart : {false, true}) {
                    SCOPED_TRACE(std::string(body.name) + (html ? " HTML" : " text") + " under " + subject.header +
                                 (multipart ? " in a multipart" : " alone"));
                    const std::string headers = std::string("Subject: ") + subject.header + "\n";
                    const std::string part =
                        std::string("Content-Type: text/") + (html ? "html" : "plain") + "\n\n" + body.bytes + "\n";
                    ASSERT_EQ(Parse(multipart ? MixedMessage({part}, headers) : headers + part), PARSE_OK);
                    ASSERT_EQ(record_->nparts, 2);
                    const mdat_part& written = *record_->PartList[1];
                    std::string got = PartText(1);
                    EXPECT_EQ(written.Len, static_cast<int>(got.size()));
                    if (got.ends_with("\r\n")) got.resize(got.size() - 2);
                    if (html) {
                        EXPECT_STRCASEEQ(written.Charset, charset);
                        EXPECT_EQ(got, HtmlLabelLine(charset) + body.bytes);
                    } else {
                        EXPECT_STREQ(written.Charset, "UTF-8");
                        EXPECT_EQ(got, text);
                    }
                    com_Deallocate(record_.get(), workDir_.c_str());
                    record_ = std::make_unique<mdat>();
                }
            }
        }
    }
}

// An HTML part's label: a byte-order mark first (and left out), then a
// declared charset, then its META tag's (unless the reader is told to pass
// META tags over, or the tag names UTF-16 for bytes read one by one), then
// its bytes. UTF-16 becomes UTF-8, which the META line then declares.
TEST_F(PartFixupTest, HtmlPartsAreLabelledWithTheCharsetTheirBytesAreIn) {
    const std::string meta = "<meta charset=\"koi8-r\"><p>\xF0</p>";
    const struct {
        const char* name;
        std::string headers;  // of the part
        std::string body;
        const char* charset;
        std::string bytes;  // after the META line
        bool scanMeta = true;
    } cases[] = {
        {"declared", "Content-Type: text/html; charset=windows-1251", "<p>\xCF</p>", "windows-1251", "<p>\xCF</p>"},
        {"declared over a META tag", "Content-Type: text/html; charset=windows-1251", meta, "windows-1251", meta},
        {"a META tag over valid UTF-8", "Content-Type: text/html", "<meta charset=koi8-r><p>\xD0\x9F</p>", "koi8-r",
         "<meta charset=koi8-r><p>\xD0\x9F</p>"},
        {"a META tag passed over", "Content-Type: text/html", "<meta charset=koi8-r><p>\xD0\x9F</p>", "UTF-8",
         "<meta charset=koi8-r><p>\xD0\x9F</p>", false},
        {"a META tag naming UTF-16", "Content-Type: text/html", "<meta charset=utf-16><p>\xD0\x9F</p>", "UTF-8",
         "<meta charset=utf-16><p>\xD0\x9F</p>"},
        {"a mark over a label", "Content-Type: text/html; charset=windows-1251", "\xEF\xBB\xBF<p>\xD0\x9F</p>",
         "UTF-8", "<p>\xD0\x9F</p>"},
        {"UTF-16 with a mark", "Content-Type: text/html; charset=utf-16\nContent-Transfer-Encoding: base64",
         "//48AGgAdABtAGwAPgA8AGIAbwBkAHkAPgA8AHAAPgAfBEAEOAQyBDUEQgQ8AC8AcAA+ADwALwBiAG8AZAB5AD4APAAvAGgAdABtAGwAPgAN"
         "AAoA",
         "UTF-8",
         "<html><body><p>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</p></body></html>"},
    };
    for (const auto& c : cases) {
        for (const bool multipart : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (multipart ? " in a multipart" : " alone"));
            gMetaCharsetScan = c.scanMeta;
            const std::string part = c.headers + "\n\n" + c.body + "\n";
            ASSERT_EQ(Parse(multipart ? MixedMessage({part}) : "Subject: s\n" + part), PARSE_OK);
            ASSERT_EQ(record_->nparts, 2);
            const mdat_part& written = *record_->PartList[1];
            EXPECT_EQ(written.PartType, PART_HTML);
            EXPECT_STRCASEEQ(written.Charset, c.charset);
            std::string got = PartText(1);
            EXPECT_EQ(written.Len, static_cast<int>(got.size()));
            if (got.ends_with("\r\n")) got.resize(got.size() - 2);
            EXPECT_EQ(got, HtmlLabelLine(c.charset) + c.bytes);
            com_Deallocate(record_.get(), workDir_.c_str());
            record_ = std::make_unique<mdat>();
        }
    }
}

// A rewritten part takes the new bytes whether or not its file is there
// still, and the temporary file does not stay behind with the old ones.
TEST_F(PartFixupTest, ReplacedPartFileTakesTheNewBytes) {
    for (const bool partExists : {true, false}) {
        SCOPED_TRACE(partExists ? "over a part file" : "without a part file");
        const std::string part = workDir_ + "PRT00101.TMP";
        const std::string temp = workDir_ + "TEMPFILE.TMP";
        std::filesystem::remove(part);
        if (partExists) std::ofstream(part) << "old bytes";
        std::ofstream(temp) << "new bytes";
        ASSERT_TRUE(ReplacePartFile(temp, part));
        EXPECT_EQ(ReadPath(part), "new bytes");
        EXPECT_FALSE(std::filesystem::exists(temp));
    }
    EXPECT_FALSE(ReplacePartFile(workDir_ + "TEMPFILE.TMP", workDir_ + "PRT00101.TMP"));
}

TEST_F(PartFixupTest, RewrittenPartsLeaveOnlyTheirPartFiles) {
    ASSERT_EQ(Parse(MixedMessage({"Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xE9\n",
                                  "Content-Type: text/html; charset=iso-8859-1\n\n<p>caf\xE9</p>\n"})),
              PARSE_OK);
    EXPECT_EQ(PartText(1), "caf\xC3\xA9");
    EXPECT_EQ(PartText(2),
              "<html><META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\n<p>caf\xE9</p>");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(workDir_))
        names.push_back(entry.path().filename().string());
    std::vector<std::string> expected{"message.eml"};
    for (int i = 0; i < record_->nparts; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", record_->Gen, i);
        expected.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The body text is turned into UTF-8 as it is written: every byte after a NUL
// arrives too. A second text part becomes a file and keeps its bytes.
TEST_F(PartFixupTest, BodyTextInUtf8KeepsEveryByteAndLaterTextsStayAsRead) {
    using namespace std::string_literals;
    ASSERT_EQ(Parse(MixedMessage({"Content-Type: text/plain; charset=iso-8859-1\n\na\0b\xE9\nc\n"s,
                                  "Content-Type: text/plain; charset=iso-8859-1\n\nd\xE9\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    EXPECT_EQ(PartText(1), "a\0b\xC3\xA9\r\nc"s);
    EXPECT_EQ(record_->PartList[1]->Len, 8);
    EXPECT_STREQ(record_->PartList[1]->Charset, "UTF-8");
    EXPECT_EQ(record_->PartList[2]->PartType, PART_FILE);
    EXPECT_EQ(PartText(2), "d\xE9");
    EXPECT_STREQ(record_->PartList[2]->Charset, "iso-8859-1");
}

TEST_F(PartFixupTest, PartsGetTypesAndDecodedContentWithoutATemporaryFile) {
    std::filesystem::create_directory(workDir_ + "TEMPFILE.TMP");
    ASSERT_EQ(Parse(MixedMessage({"Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xE9\n",
                               "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n"
                               "Content-Disposition: attachment; filename=p.txt\n\ncGxhaW4gdGV4dA0K\n",
                               std::string("Content-Type: text/html\nContent-Transfer-Encoding: base64\n\n") +
                                   kBase64Html})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    EXPECT_EQ(record_->PartList[1]->PartType, PART_TEXT);
    EXPECT_EQ(record_->PartList[2]->PartType, PART_FILE);
    EXPECT_EQ(PartText(2), "plain text\r\n");
    EXPECT_EQ(record_->PartList[2]->Len, 12);
    EXPECT_EQ(record_->PartList[3]->PartType, PART_HTML);
    EXPECT_EQ(PartText(3).rfind("<html><head>", 0), 0u);
}

// Base64 bodies are decoded as they are copied: groups may span lines, and
// characters outside the alphabet are skipped.
TEST_F(PartFixupTest, Base64BodiesDecodeAcrossLineBreaks) {
    const struct {
        const char* body;
        const char* decoded;
    } cases[] = {
        {"cGxhaW4gdGV4dA0K\n", "plain text\r\n"},
        {"cGxh\naW4g\ndGV4\ndA0K\n", "plain text\r\n"},
        {"cG xh aW4=\n", "plain"},
        {"cGxhaW4gdA\n=\n=\n", "plain t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(Parse(MixedMessage({std::string("Content-Type: application/octet-stream\n"
                                                  "Content-Transfer-Encoding: base64\n"
                                                  "Content-Disposition: attachment; filename=p.bin\n\n") +
                                      c.body})),
                  PARSE_OK);
        ASSERT_EQ(record_->nparts, 2);
        EXPECT_EQ(record_->PartList[1]->PartType, PART_FILE);
        EXPECT_EQ(PartText(1), c.decoded);
        EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(std::strlen(c.decoded)));
        com_Deallocate(record_.get(), workDir_.c_str());
    }
}

TEST_F(PartFixupTest, LongSubjectBecomesTheBodyText) {
    std::string subject;
    while (subject.size() < 300) subject += "word" + std::to_string(subject.size()) + " ";
    ASSERT_EQ(Parse("Subject: " + subject + "\nContent-Type: text/html\n\n<p>x</p>\n"), PARSE_OK);
    const int text = FindPart(PART_TEXT);
    ASSERT_GT(text, 0);
    EXPECT_STREQ(record_->PartList[text]->PartName, "Message Text");
    std::istringstream lines(PartText(text));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        if (!lines.eof()) {
            EXPECT_GE(line.size(), 65u + 1) << line;  // with its CR
        }
        EXPECT_NE(line.front(), ' ');
    }
    EXPECT_GT(count, 3);
}

TEST_F(PartFixupTest, InlineTextBesideHtmlIsShownEscapedInAPreBlock) {
    ASSERT_EQ(Parse(MixedMessage({"Content-Type: text/html\n\n<p>body</p>\n",
                               "Content-Disposition: inline\n\na <b> & c\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    EXPECT_EQ(record_->PartList[2]->PartType, PART_HTML);
    EXPECT_EQ(PartText(2), "<HR><pre>\na &lt;b&gt; &amp; c\r\n</pre>\n");
    EXPECT_EQ(record_->PartList[2]->Len, static_cast<int>(PartText(2).size()));
}

TEST_F(PartFixupTest, StickyNoteBecomesPlainText) {
    ASSERT_EQ(Parse("Content-Type: text/x-stickynote\n\nBEGIN:VNOTE\nVERSION:1.1\nBODY:first\\nsec\n ond\nEND:VNOTE\n"),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_EQ(PartText(1), "first\r\nsecond");
    EXPECT_STREQ(record_->SenderName, "Sticky Note");
}

TEST_F(PartFixupTest, AttachedMailboxFileBecomesANestedMessage) {
    ASSERT_EQ(Parse(MixedMessage({"Content-Type: application/octet-stream; name=old.eml\n\n"
                               "From someone Sat Jan  3 01:05:34 1996\nSubject: archived\n\nold body\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    const mdat_part& part = *record_->PartList[1];
    ASSERT_EQ(part.PartType, PART_MESSAGE);
    ASSERT_NE(part.SubMsg, nullptr);
    EXPECT_STREQ(part.SubMsg->Subject, "archived");
}

}  // namespace

// A part that cannot be written whole (here a file-size limit, as a full
// disk would; a signed message's kept bytes too) makes the whole message
// PARSE_FAILED, so its reader fails the
// item rather than hand on a message without that content; the next message
// starts afresh.
TEST_F(PartFixupTest, APartThatCannotBeWrittenFailsTheMessage) {
    const std::string big(20000, 'x');
    const std::string base64Big = [&] {
        std::string lines;
        for (int i = 0; i < 400; ++i) lines += "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\n";
        return lines;
    }();
    // Signed text whose parts fit under the limit and whose kept entity does not.
    const std::string half(5000, 'y');
    const std::string signedBody = "--s\nContent-Type: text/plain\n\n" + half + "\n--s\nContent-Type: text/plain\n\n" +
                                   half + "\n--s--\n";
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"single part", "Subject: s\nContent-Type: text/plain\n\n" + big + "\n"},
        {"signed entity", "Subject: s\nContent-Type: multipart/signed; boundary=s\n\n" + signedBody},
        {"signed part's body", MixedMessage({"Content-Type: multipart/signed; boundary=s\n\n" + signedBody})},
        {"text part", MixedMessage({"Content-Type: text/plain\n\n" + big + "\n"})},
        {"base64 file", MixedMessage({"Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
                                      "Content-Disposition: attachment; filename=\"a.bin\"\n\n" + base64Big})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("limited.eml", c.message);
        const int result = velmora::testing::UnderFileSizeLimit(8192, [&] {
            FILE* in = std::fopen(path.c_str(), "rb");
            const int parsed = Parse_RFC822_Msg(in, record_.get(), workDir_.c_str(), "", 1);
            std::fclose(in);
            return parsed;
        });
        EXPECT_EQ(result, PARSE_FAILED);
        com_Deallocate_All(record_.get(), workDir_.c_str());
        com_ResetObject(record_.get());
        EXPECT_EQ(Parse("Subject: small\n\nhello\n"), PARSE_OK);
        com_Deallocate_All(record_.get(), workDir_.c_str());
        com_ResetObject(record_.get());
    }
}
