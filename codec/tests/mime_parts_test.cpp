// ParseMimeParts and CopyPartBody: the walk over multipart bodies, part
// states and names, quoted-printable, sized binary parts and embedded
// messages.
#include "reader_fixture.h"
#include "velcore_intl.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {

using MimePartsTest = ReaderTest;

// A multipart message of the given parts (each its header lines, an empty
// line and its body), boundary "b".
std::string MessageOfParts(const std::vector<std::string>& parts, const char* type = "mixed") {
    // The preamble before the first --b and the epilogue after --b-- produce no part. Tests
    // therefore count from part 1, since part 0 is the header part.
    std::string text = std::string("From: a@example.com\nSubject: s\nContent-Type: multipart/") + type +
                       "; boundary=\"b\"\n\npreamble\n";
    for (const std::string& part : parts) text += "--b\n" + part;
    return text + "--b--\nepilogue\n";
}

// Skips index 0, the header part, and lists the remaining names in order.
std::vector<std::string> Names(const mdat* record) {
    std::vector<std::string> names;
    for (int i = 1; i < record->nparts; ++i) names.emplace_back(record->PartList[i]->PartName);
    return names;
}

// The inner alternative, closed by its own end marker, gives its plain and HTML texts as parts 1
// and 2. The inner epilogue becomes no part, and the outer walk then goes on to find a.bin.
TEST_F(MimePartsTest, NestedAlternativeEndsAndTheOuterWalkGoesOn) {
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: multipart/alternative; boundary=inner\n\n"
                               "--inner\nContent-Type: text/plain\n\nplain\n"
                               "--inner\nContent-Type: text/html\n\n<p>html</p>\n--inner--\ninner epilogue\n",
                               "Content-Type: application/octet-stream; name=\"a.bin\"\n\nbytes\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    EXPECT_EQ(record_->PartList[1]->PartType, PART_TEXT);
    EXPECT_EQ(record_->PartList[2]->PartType, PART_HTML);
    EXPECT_STREQ(record_->PartList[3]->PartName, "a.bin");
    // The line break before --b belongs to the boundary, so the part holds exactly five bytes.
    EXPECT_EQ(PartText(3), "bytes");
}

// With no --inner-- marker, the outer --b line still ends the inner text, and the outer walk goes
// on to read the gif.
TEST_F(MimePartsTest, InnerMultipartWithoutEndMarkerEndsAtTheOuterBoundary) {
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: multipart/alternative; boundary=inner\n\n"
                               "--inner\nContent-Type: text/plain\n\nplain\n",
                               "Content-Type: image/gif; name=\"x.gif\"\n\nGIF\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    EXPECT_EQ(PartText(1), "plain");
    EXPECT_STREQ(record_->PartList[2]->PartName, "x.gif");
}

struct DispositionCase {
    const char* name;
    std::string headers;
    int inlineTextAsFile;
    int type;
    const char* partName;
};

// Each case gives the part's headers, the gInlineTextAsFile setting, and the type and name
// expected. An inline text part stays PART_TEXT only when its name ends in .txt and the flag is
// off; otherwise it is a file. Parts without names get defaults built from the type or the
// subject.
TEST_F(MimePartsTest, DispositionAndTypeDecideThePartState) {
    const DispositionCase cases[] = {
        {"inline without type or name", "Content-Disposition: inline\n", 0, PART_INLINE, "Inline.txt"},
        {"inline text named .txt", "Content-Type: text/plain\nContent-Disposition: inline; filename=\"n.txt\"\n", 0,
         PART_TEXT, "n.txt"},
        {"inline text named .pdf", "Content-Type: text/plain\nContent-Disposition: inline; filename=\"n.pdf\"\n", 0,
         PART_FILE, "n.pdf"},
        {"inline text as file under /ZELT",
         "Content-Type: text/plain\nContent-Disposition: inline; filename=\"n.txt\"\n", 1, PART_FILE, "n.txt"},
        {"attachment", "Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n", 0,
         PART_FILE, "a.txt"},
        {"default image name", "Content-Type: image/png\n", 0, PART_FILE, "embedded image.png"},
        {"calendar named by the subject", "Content-Type: text/calendar\n", 0, PART_FILE, "s.ics"},
        {"RFC 2231 continuation", "Content-Type: application/x; name*0=\"long\"; name*1=\"er.doc\"\n", 0,
         PART_FILE, "longer.doc"},
        {"RFC 2231 extended value", "Content-Disposition: attachment; filename*=UTF-8''caf%C3%A9.txt\n", 0,
         PART_FILE, "caf\xC3\xA9.txt"},
        {"RFC 2231 extended continuations",
         "Content-Disposition: attachment;\n filename*0*=utf-8''%E5%B1%B1;\n filename*1*=%E7%94%B0 v2.txt\n", 0,
         PART_FILE, "\xE5\xB1\xB1\xE7\x94\xB0 v2.txt"},
        {"RFC 2231 value in another charset", "Content-Disposition: attachment; filename*=iso-8859-1'de'J%F6rg.txt\n",
         0, PART_FILE, "J\xC3\xB6rg.txt"},
        {"quoted-pairs undone", "Content-Disposition: attachment; filename=\"Plan \\\"final\\\" v2; a\\\\b.docx\"\n", 0,
         PART_FILE, "Plan \"final\" v2; a\\b.docx"},
    };
    for (const DispositionCase& c : cases) {
        com_Deallocate(record_.get(), workDir_.c_str());
        // The flag is set in every case, because it stays in force for later parses.
        gInlineTextAsFile = c.inlineTextAsFile;
        ASSERT_EQ(Parse(MessageOfParts({c.headers + "\nsome text\n"})), PARSE_OK) << c.name;
        ASSERT_EQ(record_->nparts, 2) << c.name;
        EXPECT_EQ(record_->PartList[1]->PartType, c.type) << c.name;
        EXPECT_STREQ(record_->PartList[1]->PartName, c.partName) << c.name;
    }
}

TEST_F(MimePartsTest, RfcContinuationsAreBoundedByTheNameField) {
    // Forty segments of 60 characters each make 2400 bytes, more than the name field holds, so the
    // joined name must be cut to fit.
    std::string line = "Content-Type: application/x";
    for (int i = 0; i < 40; ++i) line += "; name*" + std::to_string(i) + "=\"" + std::string(60, 'n') + "\"";
    ASSERT_EQ(Parse(MessageOfParts({line + "\n\nx\n"})), PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_LT(std::strlen(record_->PartList[1]->PartName), sizeof record_->PartList[1]->PartName);
}

// Encoded words of a name longer than the name field are decoded whole; a
// decoded name that does not fit is cut between characters and keeps its
// extension. Both the parts of a multipart and a message that is one
// attachment are read so.
TEST_F(MimePartsTest, LongEncodedNamesAreDecodedBeforeTheyAreCut) {
    // Encodes a UTF-8 name into encoded words with com_Encode_iso, using a buffer four times the
    // name's size plus 64 bytes.
    const auto encodedWords = [](const std::string& utf8) {
        std::vector<char> text(utf8.begin(), utf8.end());
        text.resize(utf8.size() * 4 + 64, '\0');
        com_Encode_iso(text.data(), 0, nullptr, text.size(), 0);
        std::string words = text.data();
        // Each "?= =?" between two words becomes a folded line, so the header reader has to unfold
        // the words before they are decoded.
        for (size_t at = 0; (at = words.find("?= =?", at)) != std::string::npos;) words.replace(at, 5, "?=\n  =?");
        return words;
    };
    std::string kanji150;
    for (int i = 0; i < 150; ++i) kanji150 += "\xE6\xBC\xA2";
    // 150 three-byte characters make 450 bytes, 454 with .pdf, which fits the name field. Twice
    // that plus " end.pdf" is 908 bytes, which does not.
    const std::string fits = kanji150 + ".pdf";                    // 454 bytes
    const std::string tooLong = kanji150 + kanji150 + " end.pdf";  // 908 bytes
    for (const bool singlePart : {false, true}) {
        for (const std::string& name : {fits, tooLong}) {
            com_Deallocate(record_.get(), workDir_.c_str());
            const std::string headers = "Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n"
                                        "Content-Disposition: attachment;\n filename=\"" + encodedWords(name) + "\"\n";
            const std::string message = singlePart ? "From: a@example.com\nSubject: s\n" + headers + "\nQUJD\n"
                                                   : MessageOfParts({headers + "\nQUJD\n"});
            ASSERT_EQ(Parse(message), PARSE_OK);
            const mdat_part* part = nullptr;
            // The .pdf part is found by name, so one loop serves both the multipart form and the
            // single-part form.
            for (int i = 0; i < record_->nparts; ++i)
                if (com_FindNoCase(record_->PartList[i]->PartName, ".pdf", 0)) part = record_->PartList[i];
            ASSERT_NE(part, nullptr) << singlePart << " " << name.size();
            const std::string got = part->PartName;
            if (name == fits) {
                EXPECT_EQ(got, fits) << singlePart;
            } else {
                // A cut name keeps the leading characters of the doubled kanji150 run and appends
                // .pdf. The " end" text is lost with the rest.
                EXPECT_EQ(got, std::string(kanji150 + kanji150).substr(0, got.size() - 4) + ".pdf") << singlePart;
                // The cut lands within 20 bytes of the field size, not at some much shorter
                // length.
                EXPECT_GE(got.size(), sizeof part->PartName - 20) << singlePart;
                EXPECT_EQ((got.size() - 4) % 3, 0u) << "cut between characters";
            }
        }
    }
}

// A name in more RFC 2231 segments than the header reader joins into one
// line (as other writers fold every 78 characters) comes back whole.
TEST_F(MimePartsTest, ContinuationsPastTheJoinedLineStillNameThePart) {
    // Segment 0 carries the utf-8'' prefix and the later segments only percent escapes. Thirty
    // segments of two three-byte characters decode to 180 bytes, plus .pdf.
    std::string header = "Content-Type: application/pdf\nContent-Disposition: attachment;\n filename*0*=utf-8''";
    std::string name;
    for (int i = 0; i < 30; ++i) {
        if (i > 0) header += ";\n filename*" + std::to_string(i) + "*=";
        header += "%E6%BC%A2%E6%BC%A2";
        name += "\xE6\xBC\xA2\xE6\xBC\xA2";
    }
    header += ".pdf\n";
    ASSERT_EQ(Parse(MessageOfParts({header + "\nx\n"})), PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_EQ(std::string(record_->PartList[1]->PartName), name + ".pdf");
}

// An empty text part leaves no part, while empty parts with a name or a non-text type stay as
// PART_FILE of length 0. The postscript part has no name and its body is one empty line, yet it is
// such a file, named Message Text.
TEST_F(MimePartsTest, EmptyTextLeavesNoEntryWhileAnEmptyFileIsAnAttachment) {
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: text/plain\n\n", "Content-Type: text/plain\n\nkept\n",
                               "Content-Type: image/gif; name=empty.gif\nContent-Transfer-Encoding: base64\n\n",
                               "Content-Type: application/octet-stream; name=attachment.dat\n\n",
                               "Content-Type: application/postscript\n\n\n",
                               "Content-Type: text/plain\n\n"})),
              PARSE_OK);
    EXPECT_EQ(Names(record_.get()),
              (std::vector<std::string>{"Message Text", "empty.gif", "attachment.dat", "Message Text"}));
    EXPECT_EQ(PartText(1), "kept");
    for (int i = 2; i < record_->nparts; ++i) {
        EXPECT_EQ(record_->PartList[i]->PartType, PART_FILE) << i;
        EXPECT_EQ(record_->PartList[i]->Len, 0) << i;
        EXPECT_EQ(PartText(i), "") << i;
    }
    // The dropped texts left no file behind: the work directory holds the
    // message and one file a part.
    const auto entries = std::distance(std::filesystem::directory_iterator(workDir_), {});
    // One file per part, the header part included, plus the message file being parsed.
    EXPECT_EQ(entries, record_->nparts + 1);
}

// The content of a part is the bytes up to the line break before the next
// boundary line: a file keeps its own line ends, text gets CR LF.
TEST_F(MimePartsTest, PartsEndBeforeTheLineBreakOfTheBoundary) {
    // Each case gives one part and the content expected in its file. Only the text case gets CR
    // LF, while files keep LF, CR LF and lone CR exactly as sent.
    const struct {
        const char* name;
        std::string part;
        std::string content;
    } cases[] = {
        {"octet-stream 7bit, LF", "Content-Type: application/octet-stream; name=a.bin\n\nline one\nline two\n",
         "line one\nline two"},
        {"octet-stream, CR LF and lone CR",
         "Content-Type: application/octet-stream; name=a.bin\r\n\r\none\r\ntwo\rthree\r\n", "one\r\ntwo\rthree"},
        {"octet-stream, trailing empty line", "Content-Type: application/octet-stream; name=a.bin\n\ndata\n\n",
         "data\n"},
        {"quoted-printable file", "Content-Type: application/x-sh; name=a.sh\nContent-Transfer-Encoding: quoted-printable\n\n"
         "echo =3D\nexit 0\n", "echo =\nexit 0"},
        {"base64 file", "Content-Type: image/png; name=a.png\nContent-Transfer-Encoding: base64\n\nAAEK\n",
         std::string("\x00\x01\n", 3)},
        {"text", "Content-Type: text/plain\n\nline one\nline two\n", "line one\r\nline two"},
    };
    for (const auto& c : cases) {
        com_Deallocate(record_.get(), workDir_.c_str());
        // A text part follows each case's part, so that part ends at an inner --b rather than at
        // the closing --b--.
        ASSERT_EQ(Parse(MessageOfParts({c.part, "Content-Type: text/plain\n\nafter\n"})), PARSE_OK) << c.name;
        ASSERT_EQ(record_->nparts, 3) << c.name;
        EXPECT_EQ(PartText(1), c.content) << c.name;
        // Len counts the bytes as stored, so in the text case CR LF makes it one byte longer than
        // the LF input.
        EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(c.content.size())) << c.name;
    }
}

TEST_F(MimePartsTest, SizedBinaryPartIsCopiedByteForByte) {
    // The bytes include a NUL, so their length of 11 is given explicitly, and they hold a --b line
    // and line ends.
    const std::string bytes("\x00\x01\n\r\n--b\nx\r", 11);
    // size=11 makes the reader copy exactly 11 bytes, so the --b line inside them is taken as
    // data, not as a boundary.
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: application/octet-stream; name=x.bin\n"
                               "Content-Transfer-Encoding: binary\nContent-Disposition: attachment; size=11\n\n" +
                                   bytes + "\n",
                               "Content-Type: text/plain\n\nafter\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    EXPECT_EQ(PartText(1), bytes);
    EXPECT_EQ(record_->PartList[1]->Len, 11);
    EXPECT_EQ(PartText(2), "after");
}

TEST_F(MimePartsTest, AWrongSizeNeverSwallowsTheFollowingParts) {
    // A size of 5000 is larger than the part. The copy still stops at the next boundary with only
    // "short", and y.gif is read after it.
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: application/octet-stream; name=x.bin\n"
                               "Content-Transfer-Encoding: binary\nContent-Disposition: attachment; size=5000\n\n"
                               "short\n",
                               "Content-Type: image/gif; name=y.gif\n\nGIF\n"})),
              PARSE_OK);
    EXPECT_EQ(Names(record_.get()), (std::vector<std::string>{"x.bin", "y.gif"}));
    EXPECT_EQ(PartText(1), "short");
}

TEST_F(MimePartsTest, QuotedPrintableJoinsSoftBreaksForStatefulCharsets) {
    // The escape sequence "=1B" is split by a soft line break.
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: text/plain; charset=iso-2022-jp\n"
                               "Content-Transfer-Encoding: quoted-printable\n\n=1=\nB$B$\"=1B(B\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_EQ(PartText(1), "\xE3\x81\x82");  // HIRAGANA LETTER A
    // The body is converted from iso-2022-jp, so the part's Charset reads UTF-8 instead of the
    // declared label.
    EXPECT_STREQ(record_->PartList[1]->Charset, "UTF-8");
}

TEST_F(MimePartsTest, BodiesKeepTheirTabsWhileHeaderLinesTurnThemIntoBlanks) {
    const std::string body = "col1\tcol2\n\tindented\n";
    const std::string kept = "col1\tcol2\r\n\tindented\r\n";
    ASSERT_EQ(Parse("From: a@example.com\nSubject: one\ttwo\n\n" + body), PARSE_OK);
    // A TAB in a header line becomes a blank, while the body keeps its TABs and gets CR LF line
    // ends.
    EXPECT_STREQ(record_->Subject, "one two");
    EXPECT_EQ(PartText(FindPart(PART_TEXT)), kept);

    com_Deallocate(record_.get(), workDir_.c_str());
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: text/plain\n\n" + body,
                               "Content-Type: text/plain; charset=iso-8859-1\n"
                               "Content-Transfer-Encoding: quoted-printable\n\nq=\n\tp=09\n",
                               "Content-Type: application/octet-stream; name=\"t.tsv\"\n\n" + body})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    // The line break before the boundary line is the boundary's.
    EXPECT_EQ(PartText(1), "col1\tcol2\r\n\tindented");
    // "q=" ends in a soft break that joins q to the next line. The TAB at the start of that line
    // stays, and =09 decodes to a second TAB.
    EXPECT_EQ(PartText(2), "q\tp\t");
    // The octet-stream file keeps its LF line ends. Only the last one, which belongs to the
    // boundary, is dropped.
    EXPECT_EQ(PartText(3), "col1\tcol2\n\tindented");
}

// Labels browsers know that no Windows code page is named by, each body
// read by its own charset (the texts as Python's codecs write them); a label
// nobody knows is read as its bytes tell, and the log names it.
TEST_F(MimePartsTest, EveryLabelBrowsersKnowReadsItsBody) {
    // Logs to a file so the warning for the unknown label can be checked after the loop.
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (workDir_ + "vlmaster.log").c_str());
    const struct {
        const char* label;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"big5-hkscs", "\x9d\xef\x9d\xf8", "\xe5\x98\x85\xe5\x95\xb2"},  // Cantonese
        {"koi8-ru", "\xa4\xbd", "\xd1\x94\xd2\x90"},
        {"iso-8859-16", "\xaa\xba\xde\xfe\xa4", "\xc8\x98\xc8\x99\xc8\x9a\xc8\x9b\xe2\x82\xac"},
        {"iso-8859-10", "\xa1\xb1", "\xc4\x84\xc4\x85"},
        {"iso-8859-14", "\xa1\xa2", "\xe1\xb8\x82\xe1\xb8\x83"},
        {"iso-8859-11", "\xa1\xa2", "\xe0\xb8\x81\xe0\xb8\x82"},
        {"x-mac-cyrillic", "\x80\xf0", "\xd0\x90\xd1\x80"},
        {"cp949", "\x8c\x63", "\xeb\x98\xa0"},
        {"iso-2022-jp-2", "\x1b$B$3$s\x1b(B", "\xe3\x81\x93\xe3\x82\x93"},
        {"x-unknown-label", "caf\xe9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        com_Deallocate(record_.get(), workDir_.c_str());
        // Each body is sent as 8bit, so its bytes reach the charset conversion unchanged.
        ASSERT_EQ(Parse(MessageOfParts({std::string("Content-Type: text/plain; charset=") + c.label +
                                        "\nContent-Transfer-Encoding: 8bit\n\n" + c.bytes + "\n"})),
                  PARSE_OK);
        ASSERT_EQ(record_->nparts, 2);
        EXPECT_EQ(PartText(1), c.text);
    }
    const std::string log = ReadPath(workDir_ + "vlmaster.log");
    // Only the label that no charset matches is logged. A known label such as koi8-ru gives no
    // warning.
    EXPECT_NE(log.find("VL Warning: unknown charset \"x-unknown-label\""), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown charset \"koi8-ru\""), std::string::npos) << log;
}

// A line fold between text and an encoded word is a blank, in the subject,
// in names and with a TAB; between two encoded words it is nothing.
TEST_F(MimePartsTest, FoldsBeforeEncodedWordsKeepTheirBlank) {
    // CR LF followed by a blank, between Hans and an encoded word, leaves one blank. CR LF TAB
    // between the two encoded words of the first To name leaves none. The fold after Jan keeps its
    // blank even though a TAB follows.
    ASSERT_EQ(Parse("From: Hans\r\n =?utf-8?Q?M=C3=BCller?= <hm@example.com>\r\n"
                    "To: =?utf-8?Q?=C3=85sa?=\r\n\t=?utf-8?Q?Lindstr=C3=B6m?= <al@example.com>,\r\n"
                    " Jan\r\n\t=?iso-8859-1?Q?B=F6hm?= <jb@example.com>\r\n"
                    "Subject: Rechnung\r\n =?utf-8?Q?f=C3=BCr?=\r\n Sie\r\n\r\nbody\r\n"),
              PARSE_OK);
    EXPECT_STREQ(record_->Subject, "Rechnung f\xc3\xbcr Sie");
    EXPECT_STREQ(record_->SenderName, "Hans M\xc3\xbcller");
    ASSERT_EQ(record_->nrecip, 2);
    EXPECT_STREQ(record_->RecipList[0]->RecipName, "\xc3\x85saLindstr\xc3\xb6m");
    EXPECT_STREQ(record_->RecipList[1]->RecipName, "Jan B\xc3\xb6hm");
}

// A message/rfc822 part without a disposition becomes a PART_MESSAGE whose own record hangs from
// SubMsg, with its body as that record's part 1. The walk then goes on to after.txt.
TEST_F(MimePartsTest, EmbeddedMessageBecomesANestedRecord) {
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: text/plain\n\nouter\n",
                               "Content-Type: message/rfc822\n\nSubject: inner\nFrom: i@example.com\n\ninner body\n",
                               "Content-Type: text/plain; name=after.txt\nContent-Disposition: attachment\n\nz\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    const mdat_part* part = record_->PartList[2];
    ASSERT_EQ(part->PartType, PART_MESSAGE);
    ASSERT_NE(part->SubMsg, nullptr);
    EXPECT_STREQ(part->SubMsg->Subject, "inner");
    EXPECT_EQ(PartText(part->SubMsg, 1), "inner body");
    EXPECT_STREQ(record_->PartList[3]->PartName, "after.txt");
}

// An attached message is a message file named as it came, else by its
// own subject (decoded, made a file name), else "Message.eml".
TEST_F(MimePartsTest, AttachedMessageWithDispositionIsAFileNamedByItsSubject) {
    // Each case gives the part's headers, the attached message and the name expected. ':' and '/'
    // in a decoded subject become '_', and a subject of undeclared 8-bit bytes falls back to
    // Message.eml.
    const struct {
        const char* headers;
        const char* body;
        const char* name;
    } cases[] = {
        {"Content-Type: message/rfc822\nContent-Disposition: attachment\n", "Subject: x\n\ny\n", "x.eml"},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment\n",
         "From: a@example.com\nSubject: =?UTF-8?Q?Re=3A_caf=C3=A9?=\n  / plans\n\ny\n", "Re_ caf\xC3\xA9  _ plans.eml"},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment; filename=\"own.eml\"\n", "Subject: x\n\ny\n",
         "own.eml"},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment\n", "From: a@example.com\n\ny\n", "Message.eml"},
        {"Content-Type: message/rfc822\nContent-Disposition: attachment\n", "Subject: caf\xE9\n\ny\n", "Message.eml"},
    };
    for (const auto& c : cases) {
        com_Deallocate(record_.get(), workDir_.c_str());
        ASSERT_EQ(Parse(MessageOfParts({std::string(c.headers) + "\n" + c.body})), PARSE_OK) << c.name;
        ASSERT_EQ(record_->nparts, 2) << c.name;
        EXPECT_STREQ(record_->PartList[1]->PartName, c.name);
        EXPECT_EQ(record_->PartList[1]->PartType, PART_FILE) << c.name;
        // Only the first five bytes are compared, which is enough to show that the file starts
        // with the message's own header text.
        EXPECT_EQ(PartText(1).substr(0, 5), std::string(c.body).substr(0, 5)) << "its bytes stay as they came";
    }
}

// The HTML's cid: link names the image whatever its disposition says.
TEST_F(MimePartsTest, AContentIdIsKeptWhateverTheDisposition) {
    // In multipart/related, both the inline image and the attached b.png keep their Content-ID
    // without the angle brackets.
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: text/html\n\n<img src=\"cid:a@x\"><img src=\"cid:b@x\">\n",
                                    "Content-Type: image/png\nContent-ID: <a@x>\nContent-Disposition: inline\n\nA\n",
                                    "Content-Type: image/png\nContent-ID: <b@x>\n"
                                    "Content-Disposition: attachment; filename=\"b.png\"\n\nB\n"},
                                   "related")),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    EXPECT_STREQ(record_->PartList[2]->ContentId, "a@x");
    EXPECT_STREQ(record_->PartList[3]->ContentId, "b@x");
    EXPECT_STREQ(record_->PartList[3]->PartName, "b.png");
}

TEST_F(MimePartsTest, MessagesNestedTooDeepFailTheParse) {
    std::string inner = "Subject: innermost\n\nx\n";
    // Thirty-one levels, each a multipart/mixed whose only part is the next message. Each level
    // has its own boundary (b0, b1, ...), so no level's marker can end another level.
    for (int depth = 0; depth < 31; ++depth) {
        const std::string boundary = std::string("b").append(std::to_string(depth));
        inner = "Subject: level\nContent-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary +
                "\nContent-Type: message/rfc822\n\n" + inner + "--" + boundary + "--\n";
    }
    // Unlike the bare message/rfc822 chain, which parses with its deepest levels cut off, this
    // nesting makes the whole parse return PARSE_ERROR.
    EXPECT_EQ(Parse(inner), PARSE_ERROR);
}

TEST_F(MimePartsTest, IncludedFilesAreBareNamesInTheAttachmentDirectory) {
    const std::string dir = workDir_ + "attach/";
    std::filesystem::create_directory(dir);
    std::ofstream(dir + "inc.dat") << "included";
    std::ofstream(workDir_ + "outside.dat") << "outside";
    std::snprintf(gAttachDir, sizeof gAttachDir, "%s", dir.c_str());
    // The include header names a file in gAttachDir that becomes the part's content.
    // ../outside.dat does not reach the file outside, so that part stays empty.
    ASSERT_EQ(Parse(MessageOfParts({"Content-Type: application/x; name=a\nX-Becky-Include: inc.dat\n\n\n",
                               "Content-Type: application/x; name=b\nX-Becky-Include: ../outside.dat\n\n\n"})),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    EXPECT_EQ(PartText(1), "included");
    EXPECT_EQ(PartText(2), "");
}

}  // namespace
