/*
 * Tests that WriteMimeMsg turns an mdat record and its part files into one MIME message, and that
 * BoundarySeries and a few helpers behave as the writer needs. Each test builds a record through
 * Mail(), adds recipients and parts with the fixture's AddRecip and AddPart, then renders the
 * record into a string via Render(). The assertions then check exact header lines, the nesting of
 * multipart boundaries, the body encodings and which parts are left out. Several tests set
 * g-prefixed option globals or CodecVariant before rendering, so the output they check depends on
 * those switches.
 */
#include "boundary_series.h"
#include "codec_fixture.h"
#include "mime_writer.h"
#include "process_zone.h"
#include "system_time.h"

#include <gtest/gtest.h>

namespace {

// Fixture that adds a standard sender, subject and one To recipient to each record, and a renderer
// that fails the test when WriteMimeMsg returns nonzero.
class MimeWriterTest : public CodecFixture {
protected:
    // Builds the base record every test starts from, with unread state, normal priority and
    // importance, and a fixed date. Tests then change only the fields they check against this
    // baseline.
    mdat* Mail() {
        mdat* Record = NewRecord();
        com_strncpy(Record->SenderName, "Ann Sender", 100);
        com_strncpy(Record->SenderEmail, "ann@example.com", 100);
        com_strncpy(Record->Subject, "Hello", 100);
        Record->MsgUnRead = 1;
        Record->Priority = PRIORITY_NORMAL;
        Record->Importance = IMPORTANCE_NORMAL;
        Record->MsgDate = UnixTimeToFileTime(1700000000);  // 2023-11-14 22:13:20 UTC
        AddRecip(Record, RECIP_TO, "Bob", "bob@example.com");
        return Record;
    }
    // Writes the record to a captured stream with the given boundary seed and the fixture's
    // directory for part files. The final 0 leaves part files on disk; RawCopyAndPartFileRemoval
    // passes 1 instead. With the default seed "ABCDEFG/1" the first boundary drawn is "ABCDEFG/2".
    std::string Render(mdat* Record, const char* Seed = "ABCDEFG/1") {
        return Capture([&](FILE* Out) { EXPECT_EQ(WriteMimeMsg(Record, Out, Seed, Dir().c_str(), nullptr, 0), 0); });
    }
    // Returns everything up to the blank line that ends the headers, keeping that line's first
    // CRLF. If the text holds no blank line, find gives npos and npos + 2 wraps to 1, so only the
    // first character comes back.
    static std::string HeaderBlock(const std::string& Message) {
        return Message.substr(0, Message.find("\r\n\r\n") + 2);
    }
};

// Exact output for the simplest body. Even a single text part is wrapped in multipart/alternative,
// the LF line ends become CRLF, and a blank line comes before the closing boundary.
TEST_F(MimeWriterTest, OneTextBodyIsAnAlternativeOfOnePart) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "line one\nline two\n");
    EXPECT_EQ(Render(Record),
              "From: \"Ann Sender\" <ann@example.com>\r\n"
              "Sender: \"Ann Sender\" <ann@example.com>\r\n"
              "To: \"Bob\" <bob@example.com>\r\n"
              "Subject: Hello\r\n"
              "MIME-Version: 1.0\r\n"
              "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
              "Content-Type: multipart/alternative;boundary=\"ABCDEFG/2\"\r\n"
              "\r\nThis is a multi-part message in MIME format.\r\n\r\n"
              "--ABCDEFG/2\r\n"
              "Content-type: text/plain; charset=\"UTF-8\"\r\n\r\n"
              "line one\r\nline two\r\n\r\n"
              "--ABCDEFG/2--\r\n");
}

// Pins the process zone to UTC so the Date line cannot vary between machines running the test.
TEST_F(MimeWriterTest, HeaderLinesFollowTheRecordFields) {
    const ScopedProcessZone Zone("UTC");
    mdat* Record = Mail();
    com_strncpy(Record->OnBehalfOf, "Boss", 100);
    Record->Priority = PRIORITY_URGENT;
    Record->Importance = IMPORTANCE_LOW;
    Record->MsgUnRead = 0;
    // A cc recipient with an empty display name is written with its address as the quoted name.
    AddRecip(Record, RECIP_CC, "", "carl@example.com");
    AddRecip(Record, RECIP_BCC, "#hidden", "x@example.com");
    AddRecip(Record, RECIP_CC, "Dora", "dora@example.com");
    // Of these copied header lines, the test expects References (with its folded continuation) and
    // In-Reply-To in the output, and expects X-Other to be dropped.
    AddPart(Record, PART_HEADERS, "Internet Headers.txt",
            "Received: x\nReferences: <a@b>\n <c@d>\nIn-Reply-To: <c@d>\nX-Other: y\n");
    // With gHexMessageId set, the Message-ID is the sixteen ItemHash bytes in lowercase hex. Bytes
    // 0xA0..0xAF give "a0a1...aeaf".
    gHexMessageId = 1;
    for (int I = 0; I < 16; ++I) Record->ItemHash[I] = static_cast<unsigned char>(0xA0 + I);

    const std::string Headers = HeaderBlock(Render(Record));
    EXPECT_NE(Headers.find("From: \"Ann Sender (Boss)\" <ann@example.com>\r\n"), std::string::npos);
    EXPECT_NE(Headers.find("Original-Sender: Boss\r\n"), std::string::npos);
    EXPECT_NE(Headers.find("cc: \"carl@example.com\" <carl@example.com>,\r\n\t\"Dora\" <dora@example.com>\r\n"),
              std::string::npos);
    EXPECT_EQ(Headers.find("hidden"), std::string::npos);
    // MsgUnRead was set to 0 above, and the expected status value is 0001. Urgent priority also
    // yields an X-Priority of 1.
    EXPECT_NE(Headers.find("Priority: Urgent\r\nX-Priority: 1\r\nImportance: Low\r\nX-Mozilla-Status: 0001\r\n"),
              std::string::npos);
    EXPECT_NE(Headers.find("Message-ID: <a0a1a2a3a4a5a6a7a8a9aaabacadaeaf>\r\n"), std::string::npos);
    EXPECT_NE(Headers.find("References: <a@b>\r\n <c@d>\r\nIn-Reply-To: <c@d>\r\nDate: "), std::string::npos);
    EXPECT_EQ(Headers.find("X-Other"), std::string::npos);
}

// A message carries one To, cc and bcc header each, whatever the order of
// its recipients; long values fold after a word.
TEST_F(MimeWriterTest, RecipientsOfATypeShareOneFoldedHeader) {
    mdat* Record = Mail();
    AddRecip(Record, RECIP_CC, "Carl", "carl@example.com");
    AddRecip(Record, RECIP_TO, "Dora", "dora@example.com");
    AddRecip(Record, RECIP_BCC, "Eve", "eve@example.com");
    AddRecip(Record, RECIP_CC, "Finn", "finn@example.com");
    // A single 120-character word with no space in it, so there is nowhere the Subject line could
    // fold.
    com_strncpy(Record->Subject, std::string(120, 'S').c_str(), 200);
    const std::string Headers = HeaderBlock(Render(Record));
    EXPECT_EQ(Count(Headers, "\r\nTo: "), 1u);
    EXPECT_EQ(Count(Headers, "\r\ncc: "), 1u);
    EXPECT_NE(Headers.find("To: \"Bob\" <bob@example.com>,\r\n\t\"Dora\" <dora@example.com>\r\n"
                           "cc: \"Carl\" <carl@example.com>,\r\n\t\"Finn\" <finn@example.com>\r\n"
                           "bcc: \"Eve\" <eve@example.com>\r\n"),
              std::string::npos)
        << Headers;
    // One long word: the line stays long rather than fold before the word.
    EXPECT_NE(Headers.find("\r\nSubject: " + std::string(120, 'S') + "\r\n"), std::string::npos) << Headers;
    // Sixty a's, a space, then thirty b's. "Subject: " plus the whole value is too long for one
    // line, so the line folds at the space and the b's go on a continuation line that starts with
    // a space.
    com_strncpy(Record->Subject, (std::string(60, 'a') + " " + std::string(30, 'b')).c_str(), 200);
    EXPECT_NE(Render(Record).find("\r\nSubject: " + std::string(60, 'a') + "\r\n " + std::string(30, 'b') + "\r\n"),
              std::string::npos);
}

// When both a text and an HTML body exist, only the HTML is written, and its charset comes from
// the HTML's meta tag.
TEST_F(MimeWriterTest, HtmlBodyReplacesTheTextBody) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "plain\n");
    AddPart(Record, PART_HTML, "Message.html", "<html><meta charset=\"windows-1252\">x</html>");
    const std::string Message = Render(Record);
    EXPECT_EQ(Message.find("text/plain"), std::string::npos);
    EXPECT_NE(Message.find("Content-type: text/html; charset=\"windows-1252\"\r\n\r\n<html>"), std::string::npos);

    // gHtmlAsBase64 makes the HTML body go out base64-encoded, so the body starts with the base64
    // of the HTML's opening bytes.
    gHtmlAsBase64 = 1;
    EXPECT_NE(Render(Record).find("charset=\"windows-1252\"\r\nContent-Transfer-Encoding: base64\r\n\r\nPGh0bWw+"),
              std::string::npos);
    // gWriteAllParts brings the plain text part back alongside the HTML.
    gWriteAllParts = 1;
    EXPECT_NE(Render(Record).find("text/plain"), std::string::npos);
}

// Body lines that start with "From" in any letter case get a leading '>' so a mailbox reader does
// not take them as message separators.
TEST_F(MimeWriterTest, SeparatorLinesAreQuotedInAnyCase) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "From here\nfrom there\nFROM x\nfrom -y\n");
    // This part mixes a lone CR, a CRLF and a missing final line end; each of the three becomes
    // one CRLF.
    AddPart(Record, PART_TEXT, "Old Mac.txt", "one\rtwo\r\nthree");
    const std::string Message = Render(Record);
    EXPECT_NE(Message.find("\r\n\r\n>From here\r\n>from there\r\n>FROM x\r\n>from -y\r\n"), std::string::npos);
    // A lone CR ends a line and takes nothing with it.
    EXPECT_NE(Message.find("name=\"Old Mac.txt\"\r\n\r\none\r\ntwo\r\nthree\r\n"), std::string::npos) << Message;
    // Under VARIANT_EXPRESS, of these four lines only the one starting "from -" is quoted.
    CodecVariant = VARIANT_EXPRESS;
    EXPECT_NE(Render(Record).find("\r\n\r\nFrom here\r\nfrom there\r\nFROM x\r\n>from -y\r\n"), std::string::npos);
}

// 8-bit bytes and a 5000-character line force quoted-printable. Each non-ASCII byte becomes =XX, a
// literal '=' becomes =3D, and soft breaks keep every line of the whole message at 76 characters
// or fewer.
TEST_F(MimeWriterTest, EightBitAndLongLinesGoQuotedPrintable) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "Gr\xc3\xbc\xc3\x9f" "e\n" + std::string(5000, 'a') + " =\n");
    const std::string Message = Render(Record);
    EXPECT_NE(Message.find("charset=\"UTF-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe\r\n"),
              std::string::npos);
    EXPECT_NE(Message.find(" =3D\r\n"), std::string::npos);
    size_t Longest = 0;
    for (size_t Start = 0, End; (End = Message.find("\r\n", Start)) != std::string::npos; Start = End + 2)
        Longest = std::max(Longest, End - Start);
    EXPECT_LE(Longest, 76u);
}

// Expected layout: multipart/mixed (boundary 2) holds multipart/related (3), which holds
// multipart/alternative (4) with the HTML. An image with a Content-ID goes inside related; other
// files go as attachments in mixed.
TEST_F(MimeWriterTest, AttachmentsAndInlineImages) {
    mdat* Record = Mail();
    AddPart(Record, PART_HTML, "Message.html", "<img src=cid:p1>");
    // The image's Content-ID p1 is the one the HTML refers to. The image type comes from the
    // extension in any case, as "Chart.Png" shows.
    AddPart(Record, PART_FILE, "PHOTO.JPG", "jpegbytes", "p1");
    AddPart(Record, PART_FILE, "Chart.Png", "pngbytes", "p2");
    AddPart(Record, PART_FILE, "doc.pdf", "pdfbytes", "p3");
    // A one-byte file; its content "A" comes out as the base64 "QQ==".
    AddPart(Record, PART_FILE, "a", "A");
    AddPart(Record, PART_FILE, "empty.txt", "");
    // RAWRFC.dat and PART_SKIP parts never appear in the output unless gKeepRawRfc is set.
    AddPart(Record, PART_FILE, "RAWRFC.dat", "raw");
    AddPart(Record, PART_SKIP, "skipped.txt", "s");
    AddPart(Record, PART_FILE, "smime.p7s", "sig");
    // Unlike the PDF, this non-image file keeps its Content-ID p4 in the output.
    AddPart(Record, PART_FILE, "slides.pptx", "pptx", "p4");
    const std::string Message = Render(Record);
    EXPECT_NE(Message.find("Content-Type: multipart/mixed;boundary=\"ABCDEFG/2\""), std::string::npos);
    EXPECT_NE(Message.find("--ABCDEFG/2\r\nContent-type: multipart/related; boundary=\"ABCDEFG/3\"\r\n\r\n"
                           "--ABCDEFG/3\r\nContent-type: multipart/alternative; boundary=\"ABCDEFG/4\"\r\n\r\n"
                           "--ABCDEFG/4\r\nContent-type: text/html"),
              std::string::npos);
    EXPECT_NE(Message.find("--ABCDEFG/4--\r\n\r\n--ABCDEFG/3\r\nContent-type: image/jpeg;\r\n  name=\"PHOTO.JPG\"\r\n"
                           "Content-ID: <p1>\r\nContent-Transfer-Encoding: base64\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(Message.find("Content-type: image/png;\r\n  name=\"Chart.Png\""), std::string::npos);
    EXPECT_NE(Message.find("--ABCDEFG/2\r\nContent-type: application/octet-stream;\r\n  name=\"doc.pdf\"\r\n"
                           "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                           "  filename=\"doc.pdf\"\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(Message.find("filename=\"a\"\r\n\r\nQQ==\r\n"), std::string::npos);
    EXPECT_NE(Message.find("application/x-pkcs7-signature"), std::string::npos);
    EXPECT_NE(Message.find("Content-type: application/octet-stream;\r\n  name=\"slides.pptx\"\r\nContent-ID: <p4>"),
              std::string::npos);
    // An empty file is still an attachment.
    EXPECT_NE(Message.find("filename=\"empty.txt\"\r\n\r\n\r\n--ABCDEFG/2"), std::string::npos);
    for (const char* Absent : {"RAWRFC", "skipped", "Content-ID: <p3>"})
        EXPECT_EQ(Message.find(Absent), std::string::npos) << Absent;
    EXPECT_TRUE(Message.ends_with("--ABCDEFG/2--\r\n"));
}

// Inline images stop after thirty. img31 and the later late.gif, which has no Content-ID, are both
// left out, while the non-image report.doc is still attached.
TEST_F(MimeWriterTest, ImageCapLeavesOutOnlyImages) {
    mdat* Record = Mail();
    AddPart(Record, PART_HTML, "Message.html", "<p>");
    for (int I = 1; I <= 31; ++I) {
        const std::string Number = std::to_string(I);
        AddPart(Record, PART_FILE, ("img" + Number + ".jpg").c_str(), "j", ("c" + Number).c_str());
    }
    AddPart(Record, PART_FILE, "late.gif", "g");
    AddPart(Record, PART_FILE, "report.doc", "d");
    const std::string Message = Render(Record);
    EXPECT_NE(Message.find("name=\"img30.jpg\""), std::string::npos);
    EXPECT_EQ(Message.find("img31.jpg"), std::string::npos);
    EXPECT_EQ(Message.find("late.gif"), std::string::npos);
    EXPECT_NE(Message.find("filename=\"report.doc\""), std::string::npos);
}

// Line breaks in item text must not start new header lines. CR and LF become spaces and quotes
// inside a name are escaped.
TEST_F(MimeWriterTest, ItemTextsCannotBreakHeaders) {
    mdat* Record = Mail();
    com_strncpy(Record->Subject, "Hi\r\nBcc: victim@example.com", 100);
    com_strncpy(Record->SenderName, "Eve \"the\" Boss\nX-Evil: 1", 100);
    AddRecip(Record, RECIP_TO, "Fr\xc3\xa9" "d\xc3\xa9ric \"Fred\"", "fred@example.com");
    AddPart(Record, PART_TEXT, "Message Text", "x");
    AddPart(Record, PART_FILE, "a\"b\r\nContent-Type: text/evil.txt", "data");
    // A non-ASCII file name comes out as an encoded word in name= and in the percent-encoded
    // filename*0*= form.
    AddPart(Record, PART_FILE, "r\xc3\xa9sum\xc3\xa9.doc", "data");
    const std::string Message = Render(Record);
    for (const char* Injected : {"\r\nBcc:", "\r\nX-Evil", "\r\nContent-Type: text/evil"})
        EXPECT_EQ(Message.find(Injected), std::string::npos) << Injected;
    EXPECT_NE(Message.find("From: \"Eve \\\"the\\\" Boss X-Evil: 1\" <ann@example.com>"), std::string::npos);
    EXPECT_NE(Message.find("filename=\"a\\\"b  Content-Type: text/evil.txt\""), std::string::npos);
    EXPECT_NE(Message.find("name=\"=?"), std::string::npos);
    EXPECT_NE(Message.find("filename*0*=utf-8''r%C3%A9sum%C3%A9.doc\r\n"), std::string::npos);
    for (const char C : HeaderBlock(Message)) EXPECT_LT(static_cast<unsigned char>(C), 0x80);
}

// Each nested message draws boundaries from the one shared series, so no number repeats. The seed
// ends in "/00" and the numbers run from 1 to 7.
TEST_F(MimeWriterTest, NestedMessagesDrawDistinctBoundaries) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "outer");
    AddPart(Record, PART_MESSAGE, "inner.eml", "");
    // Attaches a sub-message record to part index 1, the PART_MESSAGE just added; ASSERT stops the
    // test if it returns null.
    mdat* Inner = com_AllocSubMsg(Record, 1);
    ASSERT_NE(Inner, nullptr);
    com_strncpy(Inner->Subject, "Inner", 100);
    AddPart(Inner, PART_TEXT, "Message Text", "inner");
    AddPart(Inner, PART_MESSAGE, "deepest.eml", "");
    mdat* Deepest = com_AllocSubMsg(Inner, 1);
    ASSERT_NE(Deepest, nullptr);
    AddPart(Deepest, PART_TEXT, "Message Text", "deepest");

    const std::string Message = Render(Record, "Next_Item:_(A3CB49KFSA19)/00");
    // Three levels each for the two messages that hold a message, one for the last.
    for (int N = 1; N <= 7; ++N) {
        const std::string Boundary = "boundary=\"Next_Item:_(A3CB49KFSA19)/" + std::to_string(N) + "\"";
        EXPECT_EQ(Count(Message, Boundary), 1u) << Boundary;
    }
    EXPECT_EQ(Count(Message, "Content-type: message/rfc822"), 2u);
}

// An attached message file goes as a message, its bytes unencoded, when
// they are one a reader takes as they stand; else as a file in base64.
TEST_F(MimeWriterTest, AttachedMessageFilesGoAsMessagesWhereTheirBytesAreOne) {
    // A body line of 999 characters, one more than the 998 the 7bit and 8bit cases allow, so this
    // message goes as binary.
    const std::string longLine = "Subject: long\r\n\r\n" + std::string(999, 'a') + "\r\n";
    const struct {
        const char* name;
        std::string bytes;
        // Expected Content-Transfer-Encoding when the file goes as message/rfc822.
        const char* encoding;  // null: a base64 file
    } cases[] = {
        {"ascii.eml", "Subject: a\r\n\r\nbody\r\n", "7bit"},
        {"utf8 lf.EML", "Subject: caf\xC3\xA9\n\nline\n", "8bit"},
        {"no end.eml", "Subject: x\r\n\r\nno line end", "7bit"},
        {"long.eml", longLine, "binary"},
        {"longest 8bit.eml", "Subject: x\r\n\r\n" + std::string(998, 'a') + "\r\n", "7bit"},
        {"stray cr.eml", "Subject: x\r\n\r\na\rb\r\n", nullptr},
        {"cr at end.eml", "Subject: x\r\n\r\na\r", nullptr},
        {"nul.eml", std::string("Subject: x\r\n\r\na\0b\r\n", 19), nullptr},
        {"no header.eml", "just text\r\n", nullptr},
        {"unnamed field.eml", ": x\r\n\r\nb\r\n", nullptr},
        {"mailbox line.eml", "From a@example.com Mon Jan  6 10:00:00 2020\r\nSubject: x\r\n\r\nb\r\n", nullptr},
        {"empty.eml", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mdat* Record = Mail();
        AddPart(Record, PART_TEXT, "Message Text", "x");
        AddPart(Record, PART_FILE, c.name, c.bytes);
        const std::string Message = Render(Record);
        const std::string name = std::string("name=\"") + c.name + "\"\r\n";
        // A file that passes goes as message/rfc822 with its bytes copied unchanged, line ends
        // included, and nothing after them but CRLF and the closing boundary.
        if (c.encoding) {
            EXPECT_NE(Message.find("--ABCDEFG/2\r\nContent-type: message/rfc822;\r\n  " + name +
                                   "Content-Transfer-Encoding: " + c.encoding +
                                   "\r\nContent-Disposition: attachment;\r\n  file" + name + "\r\n" + c.bytes +
                                   "\r\n--ABCDEFG/2--\r\n"),
                      std::string::npos)
                << Message;
        } else {
            EXPECT_NE(Message.find("--ABCDEFG/2\r\nContent-type: application/octet-stream;\r\n  " + name +
                                   "Content-Transfer-Encoding: base64\r\n"),
                      std::string::npos)
                << Message;
        }
    }
}

// Bytes the writer copies as they stand never hold a boundary of the
// output: the series takes a mark none of them holds, in any letter case,
// wherever a read ends.
TEST_F(MimeWriterTest, BoundariesKeepOffTheBytesCopiedAsTheyStand) {
    // Each copied body below holds a candidate mark, so the series must skip ABCDEFG/, abcdefg=_1/
    // and ABCDEFG=_2/ and settle on ABCDEFG=_3/.
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "quoted:\n--ABCDEFG/2\n");
    AddPart(Record, PART_FILE, "fwd.eml", "Subject: f\r\n\r\n--abcdefg=_1/7\r\n");
    AddPart(Record, PART_MESSAGE, "inner", "");
    mdat* Inner = com_AllocSubMsg(Record, 2);
    ASSERT_NE(Inner, nullptr);
    AddPart(Inner, PART_HTML, "Message.html", "<p>ABCDEFG=_2/</p>");
    // This file goes in base64, so the mark in its bytes is not scanned and ABCDEFG=_3 stays
    // usable.
    AddPart(Inner, PART_FILE, "a.bin", "ABCDEFG=_3/ goes in base64");
    const std::string Message = Render(Record);
    EXPECT_NE(Message.find("Content-Type: multipart/mixed;boundary=\"ABCDEFG=_3/2\""), std::string::npos) << Message;
    // The only "--ABCDEFG/" line left is the quoted one in the text body, since the boundaries use
    // the =_3 mark.
    EXPECT_EQ(Count(Message, "\r\n--ABCDEFG/"), 1u) << "the quoted line only";
    EXPECT_NE(Message.find("\r\n--abcdefg=_1/7\r\n"), std::string::npos);

    // Each case feeds its pieces byte by byte, one piece per file, and checks the first boundary
    // drawn after the seed "T/0". The mark tried first is "T/", then "T=_1/", "T=_2/" and so on.
    const struct {
        std::vector<std::string> pieces;
        const char* first;
    } cases[] = {
        {{}, "T/1"},
        {{"T=_1/ T=_0/ T=_/ T=_x/ T=_1"}, "T/1"},
        {{"--t/9"}, "T=_1/1"},
        {{"t/ t=_1/x T=_2/"}, "T=_3/1"},
        {{"T/", "T=_1", "/"}, "T=_1/1"},  // files do not join
    };
    for (const auto& c : cases) {
        BoundarySeries series("T/0");
        for (const std::string& piece : c.pieces) {
            // Feeding one byte at a time checks that a mark split across Feed calls is still
            // found.
            for (const char byte : piece) series.Feed(std::string_view(&byte, 1));
            series.EndOfFile();
        }
        EXPECT_EQ(series.Next(), c.first);
    }
    // The three Feed calls join into "x--T=_1/", which holds "T=_1/" but not "T/", so the first
    // mark is still free.
    BoundarySeries split("T/0");
    split.Feed("x--T");
    split.Feed("=_1");
    split.Feed("/");
    split.EndOfFile();
    EXPECT_EQ(split.Next(), "T/1") << "a file's bytes fed in pieces are one text";
}

// Writing must not change the record or its parts. The test compares raw bytes of the structs
// before and after, then checks that a second render gives the same text.
TEST_F(MimeWriterTest, RenderingLeavesTheRecordAlone) {
    mdat* Record = Mail();
    com_strncpy(Record->OnBehalfOf, "Boss", 100);
    // A To recipient with no name and an OnBehalfOf sender exercise the paths that build display
    // names while writing.
    AddRecip(Record, RECIP_TO, "", "nameless@example.com");
    AddPart(Record, PART_HTML, "Message.html", "<p>x</p>");
    AddPart(Record, PART_FILE, "doc.pdf", "pdf", "cid-pdf");
    const mdat Before = *Record;
    const mdat_part PartsBefore[2] = {*Record->PartList[0], *Record->PartList[1]};
    const std::string First = Render(Record);
    EXPECT_EQ(memcmp(&Before, Record, sizeof Before), 0);
    EXPECT_EQ(memcmp(&PartsBefore[0], Record->PartList[0], sizeof(mdat_part)), 0);
    EXPECT_EQ(memcmp(&PartsBefore[1], Record->PartList[1], sizeof(mdat_part)), 0);
    EXPECT_EQ(Render(Record), First);
}

TEST_F(MimeWriterTest, DateZoneIsTheOneInForceOnThatDate) {
    // The Date offset must come from the zone rules at the message's own time. The two cases fall
    // on either side of a daylight-saving change, so they give different offsets.
    const ScopedProcessZone Zone("America/New_York");
    mdat* Record = Mail();
    const struct { time_t When; const char* Date; } kCases[] = {
        {1689422400, "Date: Sat, 15 Jul 2023 08:00:00 -0400\r\n"},
        {1705320000, "Date: Mon, 15 Jan 2024 07:00:00 -0500\r\n"},
    };
    for (const auto& Case : kCases) {
        Record->MsgDate = UnixTimeToFileTime(Case.When);
        EXPECT_NE(Render(Record).find(Case.Date), std::string::npos) << Case.Date;
    }
    SYSTEMTIME Utc;
    // A zeroed MsgDate is replaced when converted to a system time, so the year comes out at least
    // 2024.
    Record->MsgDate = FILETIME{};
    MsgDateToSystemTime(Record, &Utc);
    EXPECT_GE(Utc.wYear, 2024);
}

// The reader marks the time of reading it put in for a missing date: the
// message is written without a Date header, as it came.
TEST_F(MimeWriterTest, AMessageThatCameWithoutADateGetsNoDateHeader) {
    mdat* Record = Mail();
    // With DateDefaulted set, the writer leaves out the Date header but keeps the other headers.
    Record->DateDefaulted = 1;
    const std::string Headers = HeaderBlock(Render(Record));
    EXPECT_EQ(Headers.find("Date:"), std::string::npos) << Headers;
    EXPECT_NE(Headers.find("Subject: Hello\r\n"), std::string::npos) << Headers;
}

// The headers part holds a folded Content-Type, a Content-Transfer-Encoding, and a line after an
// empty line.
TEST_F(MimeWriterTest, HeaderOptions) {
    mdat* Record = Mail();
    AddPart(Record, PART_HEADERS, "Internet Headers.txt",
            "From: orig@example.com\nContent-Type: multipart/mixed;\n\tboundary=\"old\"\n"
            "Content-Transfer-Encoding: 7bit\nSubject: Original\n\nX-Kept: 1\n");
    AddPart(Record, PART_TEXT, "Message Text", "body");
    const std::string Plain = Render(Record);

    gHeadersFromPart = 1;  // alone it changes nothing
    EXPECT_EQ(Render(Record), Plain);

    // gIncludeHeaders combined with gHeadersFromPart puts the part's lines in place of the built
    // headers. Its Content-Type and Content-Transfer-Encoding, continuation included, are dropped
    // so they cannot clash with the writer's own. The line after the empty line is kept.
    gIncludeHeaders = 1;
    const std::string FromPart = Render(Record);
    EXPECT_TRUE(FromPart.starts_with("From: orig@example.com\r\nSubject: Original\r\nX-Kept: 1\r\nContent-Type: multipart"))
        << FromPart;
    EXPECT_EQ(FromPart.find("old"), std::string::npos);
    EXPECT_EQ(FromPart.find("7bit"), std::string::npos);

    // Without gHeadersFromPart, gIncludeHeaders attaches the headers part as a UTF-8 text part
    // instead.
    gHeadersFromPart = 0;  // the headers become a text part
    EXPECT_NE(Render(Record).find("Content-type: text/plain; charset=\"utf-8\"\r\n\r\nFrom: orig@example.com\r\n"),
              std::string::npos);

    gIncludeHeaders = 0;
    // gHeadersOnly ends the output at the blank line after the Date. The offset check accepts any
    // zone, since this test does not pin one.
    gHeadersOnly = 1;
    const std::string HeadersOnly = Render(Record);
    EXPECT_TRUE(HeadersOnly.ends_with("+0000\r\n\r\n") || HeadersOnly.ends_with("00\r\n\r\n")) << HeadersOnly;
    EXPECT_EQ(HeadersOnly.find("Content-Type"), std::string::npos);
}

TEST_F(MimeWriterTest, RawCopyAndPartFileRemoval) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "body");
    AddPart(Record, PART_FILE, "RAWRFC.dat", "Subject: raw\r\n\r\nraw body\r\n");
    // gKeepRawRfc makes the output exactly the bytes of the RAWRFC.dat part, with no headers of
    // the writer's own.
    gKeepRawRfc = 1;
    EXPECT_EQ(Render(Record), "Subject: raw\r\n\r\nraw body\r\n");

    gKeepRawRfc = 0;
    // The final argument 1 removes each part file after writing, which both Exists checks confirm.
    Capture([&](FILE* Out) { WriteMimeMsg(Record, Out, "S/1", Dir().c_str(), nullptr, 1); });
    EXPECT_FALSE(Exists(PartPath(Record, 0)));
    EXPECT_FALSE(Exists(PartPath(Record, 1)));
}

TEST_F(MimeWriterTest, LinkPartsPointAtTheMovedFile) {
    mdat* Record = Mail();
    AddPart(Record, PART_TEXT, "Message Text", "x");
    // A link part becomes an HTML attachment named after the file plus ".html". Its URL is
    // HTML-escaped, so & becomes &amp; and " becomes &quot;.
    AddPart(Record, PART_LINK, "big.zip", "", "https://files.example.com/big.zip?a=1&b=\"2\"");
    // A value that is not a URL is placed after "open?id=" in the link.
    AddPart(Record, PART_LINK, "other.zip", "", "FILE123");
    const std::string Message = Render(Record);
    EXPECT_NE(Message.find("name=\"big.zip.html\"\r\nContent-Disposition: attachment;\r\n  filename=\"big.zip.html\""),
              std::string::npos);
    EXPECT_NE(Message.find("<A HREF=\"https://files.example.com/big.zip?a=1&amp;b=&quot;2&quot;\">"), std::string::npos);
    EXPECT_NE(Message.find("open?id=FILE123\">"), std::string::npos);
}

TEST_F(MimeWriterTest, SmallHelpers) {
    char Out[64] = "keep";
    // An address with '@' is copied as given. The slash-separated form on the next call gives an
    // empty string.
    DefaultAddress("a@b", Out, sizeof Out);
    EXPECT_STREQ(Out, "a@b");
    DefaultAddress("CN=x/O=y", Out, sizeof Out);
    EXPECT_STREQ(Out, "");

    // A plain name is wrapped in quotes. An already quoted name or an angle-bracket address is
    // left alone, and inner quotes are escaped.
    const struct { const char* In; const char* Out; } kNames[] = {
        {"Ann", "\"Ann\""}, {"\"Ann\"", "\"Ann\""}, {"<a@b>", "<a@b>"}, {"A \"B\"", "\"A \\\"B\\\"\""},
    };
    for (const auto& Case : kNames) {
        char Name[64];
        com_strncpy(Name, Case.In, sizeof Name - 1);
        QuoteDisplayName(Name, sizeof Name);
        EXPECT_STREQ(Name, Case.Out);
    }

    // The charset is found case-insensitively in a content= value or a double-quoted charset
    // attribute. A single-quoted or empty value gives "". HTML with no charset leaves the buffer
    // at "keep".
    const struct { const char* Html; const char* Charset; } kCharsets[] = {
        {"<meta http-equiv=Content-Type content=\"text/html; CHARSET=iso-8859-2\">", "iso-8859-2"},
        {"<meta charset=\"utf-8\">", "utf-8"},
        {"<meta charset='koi8-r'>", ""},
        {"charset=>", ""},
        {"<p>none</p>", "keep"},
    };
    for (const auto& Case : kCharsets) {
        WriteFile(Dir() + "page.html", std::string("<html>\n") + Case.Html + "\n");
        char Charset[31] = "keep";
        FindHtmlCharset((Dir() + "page.html").c_str(), Charset, sizeof Charset);
        EXPECT_STREQ(Charset, Case.Charset) << Case.Html;
    }
}

}  // namespace
