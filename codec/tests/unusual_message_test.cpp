// Messages of unusual or hostile shape: nothing of their content is lost or
// moved, and no input breaks the reader.
#include "mime_writer.h"
#include "reader_fixture.h"
#include "reader_steps.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using UnusualMessageTest = ReaderTest;

// Encodes three input bytes into four alphabet characters. When the last group is short, the
// missing positions become '='. For example, two bytes left give three characters and one '='. The
// output ends with a newline.
std::string Base64Lines(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) value |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[value & 63] : '=';
        // A line break comes after every 19th group, so each full line is 76 characters.
        if ((i / 3 + 1) % 19 == 0) out += '\n';
    }
    return out + "\n";
}

// Bytes of every value, high ones and line ends among them.
std::string BinaryBytes(size_t size) {
    std::string bytes;
    // 167 is odd and so coprime to 256, which makes each run of 256 consecutive bytes hold every
    // value from 0 to 255 exactly once.
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 167 + 13) % 256);
    return bytes;
}

// The same record is reused for each header, so it is released before each parse. A lowercase
// "high" must still count.
TEST_F(UnusualMessageTest, ImportanceIsNormalUnlessAHeaderSaysOtherwise) {
    const struct {
        const char* header;
        int importance;
    } cases[] = {
        {"", IMPORTANCE_NORMAL},
        {"Importance: Normal\n", IMPORTANCE_NORMAL},
        {"Importance: high\n", IMPORTANCE_HIGH},
        {"Importance: Low\n", IMPORTANCE_LOW},
    };
    for (const auto& c : cases) {
        com_Deallocate(record_.get(), workDir_.c_str());
        ASSERT_EQ(Parse(std::string("From: a@example.com\nSubject: s\n") + c.header + "\nbody\n"), PARSE_OK);
        EXPECT_EQ(record_->Importance, c.importance) << c.header;
    }
}

// The message is written with no Importance header, and parsing that written text again still
// gives the normal importance.
TEST_F(UnusualMessageTest, MessageWithoutImportanceIsWrittenWithoutOne) {
    ASSERT_EQ(Parse("From: a@example.com\nTo: b@example.com\nSubject: s\n\nbody\n"), PARSE_OK);
    const std::string path = workDir_ + "out.eml";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    WriteMimeMsg(record_.get(), out, "Seed/1", workDir_.c_str(), nullptr, 0);
    ASSERT_EQ(std::fclose(out), 0);
    const std::string written = ReadPath(path);
    EXPECT_EQ(written.find("Importance:"), std::string::npos) << written;

    com_Deallocate(record_.get(), workDir_.c_str());
    ASSERT_EQ(Parse(written), PARSE_OK);
    EXPECT_EQ(record_->Importance, IMPORTANCE_NORMAL);
}

// The message's first Content-Type says text/plain, but the later one from the case decides the
// type. Header names and values match in any case. Without a name parameter, the part takes a
// default name chosen by its type.
TEST_F(UnusualMessageTest, SinglePartBodiesOfFileTypesAreDecodedByteForByte) {
    const std::string bytes = BinaryBytes(2132);
    const struct {
        const char* headers;
        const char* name;
    } cases[] = {
        {"Content-Type: application/x-pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\n"
         "Content-Transfer-Encoding: base64\n",
         "smime.p7m"},
        {"Content-Transfer-Encoding: base64\nContent-Type: APPLICATION/ZIP\n", "attachment.zip"},
        {"content-type: application/pkcs7-mime\ncontent-transfer-encoding: BASE64\n", "smime.p7m"},
        {"Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n", "embedded_document.pdf"},
        {"Content-Transfer-Encoding: base64\nContent-Type: image/png\n", "embedded image.png"},
        {"Content-Type: video/mp4; name=\"clip.mp4\"\nContent-Transfer-Encoding: base64\n", "clip.mp4"},
        {"Content-Type: application/x-unheard-of\nContent-Transfer-Encoding: base64\n", "attachment.dat"},
    };
    for (const auto& c : cases) {
        com_Deallocate(record_.get(), workDir_.c_str());
        ASSERT_EQ(Parse(std::string("From: a@example.com\nSubject: s\n"
                                    "Content-Type: text/plain; charset=koi8-r\n") +
                        c.headers + "\n" + Base64Lines(bytes)),
                  PARSE_OK)
            << c.headers;
        // The body is part 1 in every case.
        ASSERT_EQ(record_->nparts, 2) << c.headers;
        EXPECT_EQ(record_->PartList[1]->PartType, PART_FILE) << c.headers;
        EXPECT_STREQ(record_->PartList[1]->PartName, c.name);
        // Len is the decoded size, 2132, not the length of the base64 text.
        EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(bytes.size())) << c.headers;
        // EXPECT_TRUE on == reports a failure without printing the binary contents.
        EXPECT_TRUE(PartText(1) == bytes) << c.headers;
    }
}

// The middle message has no boundary of its own. The inner message's text must end at the outer
// "--b" line, and the HTML after it must stay a part of the outer message.
TEST_F(UnusualMessageTest, ForwardInsideAForwardEndsAtTheEnclosingBoundary) {
    ASSERT_EQ(Parse("From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                    "--b\nContent-Type: text/plain\n\nouter text\n"
                    "--b\nContent-Type: message/rfc822\n\n"
                    "Subject: middle\nContent-Type: message/rfc822\n\n"
                    "Subject: inner\nContent-Type: text/plain\n\ninner text\n"
                    "--b\nContent-Type: text/html\n\n<p>after</p>\n--b--\n"),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    EXPECT_EQ(PartText(1), "outer text");
    const mdat* middle = record_->PartList[2]->SubMsg;
    ASSERT_NE(middle, nullptr);
    EXPECT_STREQ(middle->Subject, "middle");
    ASSERT_EQ(middle->nparts, 2);
    const mdat* inner = middle->PartList[1]->SubMsg;
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->Subject, "inner");
    ASSERT_EQ(inner->nparts, 2);
    EXPECT_EQ(PartText(inner, 1), "inner text");
    EXPECT_EQ(record_->PartList[3]->PartType, PART_HTML);
    EXPECT_NE(PartText(3).find("<p>after</p>"), std::string::npos);
}

// Neither the "middle" nor the "inner" multipart ever closes; the next "--outer" line ends both.
// The "partless" multipart has no boundary lines in its body, so its text becomes a plain part.
TEST_F(UnusualMessageTest, MultipartsWithoutEndMarkersEndAtAnyEnclosingBoundary) {
    ASSERT_EQ(Parse("From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"outer\"\n\n"
                    "--outer\nContent-Type: multipart/mixed; boundary=\"middle\"\n\n"
                    "--middle\nContent-Type: multipart/alternative; boundary=\"inner\"\n\n"
                    "--inner\nContent-Type: text/plain\n\ninner text\n"
                    "--outer\nContent-Type: text/html\n\n<p>after</p>\n"
                    "--outer\nContent-Type: multipart/mixed; boundary=\"partless\"\n\nno parts here\n"
                    "--outer\nContent-Type: application/octet-stream; name=last.bin\n\nlast\n--outer--\n"),
              PARSE_OK);
    // Parts 1 to 4 are the inner text, the HTML, the partless text and last.bin.
    ASSERT_EQ(record_->nparts, 5);
    EXPECT_EQ(PartText(1), "inner text");
    EXPECT_EQ(record_->PartList[2]->PartType, PART_HTML);
    EXPECT_NE(PartText(3).find("no parts here"), std::string::npos);
    EXPECT_STREQ(record_->PartList[4]->PartName, "last.bin");
}

TEST_F(UnusualMessageTest, EmptyHeaderBlocksKeepTheBody) {
    // An embedded message whose first line is blank.
    ASSERT_EQ(Parse("From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                    "--b\nContent-Type: message/rfc822\n\n\n"
                    ">From x@example.com Sat Jan  3 01:05:34 1996\nSubject: text, not a header\n\nmore text\n"
                    "--b\nContent-Type: application/octet-stream; name=\"after.bin\"\n\nbytes\n--b--\n"),
              PARSE_OK);
    // The blank first line ends an empty header block. So the ">From" and "Subject:" lines are
    // body text, Subject stays empty, lines are stored with CRLF, and the line end before the
    // boundary is dropped.
    ASSERT_EQ(record_->nparts, 3);
    const mdat* nested = record_->PartList[1]->SubMsg;
    ASSERT_NE(nested, nullptr);
    EXPECT_STREQ(nested->Subject, "");
    ASSERT_EQ(nested->nparts, 2);
    EXPECT_EQ(PartText(nested, 1),
              ">From x@example.com Sat Jan  3 01:05:34 1996\r\nSubject: text, not a header\r\n\r\nmore text");
    EXPECT_STREQ(record_->PartList[2]->PartName, "after.bin");

    // A file whose first line (after blank ones) is text has no header
    // lines at all.
    for (const char* file : {"\nfirst line of the text\nsecond line\n", "first line of the text\nsecond line\n"}) {
        com_Deallocate(record_.get(), workDir_.c_str());
        ASSERT_EQ(Parse(file), PARSE_OK);
        ASSERT_EQ(record_->nparts, 2);
        EXPECT_EQ(record_->PartList[1]->PartType, PART_TEXT);
        EXPECT_EQ(PartText(1), "first line of the text\r\nsecond line\r\n");
        // There is no Date header, so the date is defaulted.
        EXPECT_EQ(record_->DateDefaulted, 1);
    }

    // Empty lines before the header lines are still skipped, and an empty
    // file is still an empty message.
    com_Deallocate(record_.get(), workDir_.c_str());
    ASSERT_EQ(Parse("\n\nSubject: after blank lines\n\ntext\n"), PARSE_OK);
    EXPECT_STREQ(record_->Subject, "after blank lines");
    com_Deallocate(record_.get(), workDir_.c_str());
    // A file with only blank lines is skipped, not parsed as a message.
    EXPECT_EQ(Parse("\n\n"), PARSE_SKIPPED);
}

// Wraps the given parts, each starting with its "--b" line, in a multipart/mixed with a closing
// line.
std::string MixedMessageFromText(const std::string& parts) {
    return "From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n" + parts + "--b--\n";
}

TEST_F(UnusualMessageTest, LinesLongerThanTheLineBufferKeepEveryByte) {
    std::string html = "<p>";
    // Builds one HTML line of more than 1.15 MB.
    for (int i = 0; html.size() < 1150000; ++i) html += "cell " + std::to_string(i) + " ";
    html += "end</p>";
    ASSERT_EQ(Parse("From: a@example.com\nSubject: s\nContent-Type: text/html; charset=utf-8\n\n" + html + "\n"),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    const std::string stored = PartText(1);
    // The stored text is searched for "<p>" rather than compared whole, and it must end with the
    // CRLF that replaced the line end.
    const size_t at = stored.find("<p>");
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(stored.substr(at) == html + "\r\n") << stored.size();
    EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(stored.size()));

    // In a multipart: a long text line, a long base64 line, and the parts
    // after them.
    const std::string text(450000, 'x');
    const std::string bytes = BinaryBytes(300000);
    std::string oneLine = Base64Lines(bytes);
    // Removing the line breaks turns 400000 base64 characters into a single line.
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    com_Deallocate(record_.get(), workDir_.c_str());
    ASSERT_EQ(Parse(MixedMessageFromText("--b\nContent-Type: text/plain; charset=us-ascii\n\n" + text + "\n" +
                              "--b\nContent-Type: application/octet-stream; name=a.bin\n"
                              "Content-Transfer-Encoding: base64\n\n" + oneLine + "\n" +
                              "--b\nContent-Type: text/plain; name=after.txt\n"
                              "Content-Disposition: attachment\n\nafter\n")),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    EXPECT_TRUE(PartText(1) == text);
    EXPECT_TRUE(PartText(2) == bytes);
    EXPECT_EQ(PartText(3), "after");
}

TEST_F(UnusualMessageTest, QuotedPrintableDecodesAcrossPiecesAndSoftBreaks) {
    // An "=XX" that straddles the end of the line buffer, and 2 MB of
    // soft-broken KOI8-R lines that decode as one joined line.
    const std::string head(LINE_MAX_CHARS - 1, 'a');
    std::string softBroken;
    std::string expected;
    while (softBroken.size() < 2000000) {
        // Each "=\n" is a soft break, so the expected text has no line ends between the repeated
        // units.
        softBroken += "=C1=C2=D7 abc=\n";  // KOI8-R "абв abc"
        expected += "\xD0\xB0\xD0\xB1\xD0\xB2 abc";
    }
    ASSERT_EQ(Parse(MixedMessageFromText("--b\nContent-Type: text/plain; charset=koi8-r\n"
                              "Content-Transfer-Encoding: quoted-printable\n\n" +
                              head + "=C1z\n" + softBroken + "end\n")),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    // The hard line end after "z" becomes CRLF, and the text is stored converted, with UTF-8
    // recorded as the part's charset.
    EXPECT_TRUE(PartText(1) == head + "\xD0\xB0z\r\n" + expected + "end");
    EXPECT_STREQ(record_->PartList[1]->Charset, "UTF-8");
}

TEST_F(UnusualMessageTest, LongTextLinesConvertInPiecesBetweenCharacters) {
    // Single-byte, multibyte and stateful charsets, each a base64 text of one
    // line several times longer than a conversion piece.
    const struct {
        const char* charset;
        std::string unit;      // in the charset
        std::string expected;  // in UTF-8
    } cases[] = {
        {"koi8-r", "\xC1\xC2\xD7", "\xD0\xB0\xD0\xB1\xD0\xB2"},
        {"shift_jis", "\x82\xA0\x82\xA2 ", "\xE3\x81\x82\xE3\x81\x84 "},
        {"iso-2022-jp", "\x1B$B$\"$$\x1B(B x", "\xE3\x81\x82\xE3\x81\x84 x"},
    };
    for (const auto& c : cases) {
        std::string text;
        std::string expected;
        // The base64 lines break every 76 characters, but the decoded text has no line end, so it
        // is one line of over 700000 bytes. Each piece must be cut between characters, and for the
        // stateful charset the shift state must carry over from one piece to the next.
        while (text.size() < 700000) {
            text += c.unit;
            expected += c.expected;
        }
        std::string encoded = Base64Lines(text);
        com_Deallocate(record_.get(), workDir_.c_str());
        ASSERT_EQ(Parse(std::string("From: a@example.com\nSubject: s\nContent-Type: text/plain; charset=") + c.charset +
                        "\nContent-Transfer-Encoding: base64\n\n" + encoded),
                  PARSE_OK);
        ASSERT_EQ(record_->nparts, 2);
        EXPECT_TRUE(PartText(1) == expected) << c.charset << ": " << PartText(1).substr(0, 80);
    }
}

// Multiparts nested Depth deep around a text part; with Messages each level
// is an embedded message inside its multipart.
std::string Nested(int depth, bool messages) {
    std::string opening;
    std::string closing;
    for (int level = 0; level < depth; ++level) {
        const std::string boundary = "=_level_" + std::to_string(level) + "_=";
        opening += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n--" + boundary + "\n";
        if (messages) opening += "Content-Type: message/rfc822\n\nSubject: level\n";
        closing.insert(0, "--" + boundary + "--\n");
    }
    return "From: a@example.com\nSubject: deep\n" + opening + "Content-Type: text/plain\n\ninnermost text\n" + closing;
}

TEST_F(UnusualMessageTest, DeepNestingKeepsTheRestAsOnePlainPart) {
    // At 1500 levels the text must still turn up in some part, and the depth counter must be back
    // at 0 after the parse.
    ASSERT_EQ(Parse(Nested(1500, false)), PARSE_OK);
    EXPECT_EQ(gMultipartDepth, 0);
    bool found = false;
    for (int i = 1; i < record_->nparts; ++i) found = found || PartText(i).find("innermost text") != std::string::npos;
    EXPECT_TRUE(found);

    // Embedded messages nested too deep fail the parse, as ever.
    com_Deallocate(record_.get(), workDir_.c_str());
    // Nesting of embedded messages is counted separately, and its counter must also return to 0
    // after the parse fails.
    EXPECT_EQ(Parse(Nested(1500, true)), PARSE_ERROR);
    EXPECT_EQ(gNestDepth, 0);
}

TEST_F(UnusualMessageTest, SizesBeyondTheRecordFieldAreClampedNotWrapped) {
    mdat_part part{};
    // 3000000000 does not fit in an int, so Len is clamped to INT_MAX rather than wrapping
    // negative. Sizes that fit are stored as given.
    SetPartLen(&part, 3000000000LL);
    EXPECT_EQ(part.Len, INT_MAX);
    SetPartLen(&part, 12);
    EXPECT_EQ(part.Len, 12);
}

}  // namespace
