// Messages of unusual or hostile shape: nothing of their content is lost or
// moved, and no input breaks the reader.
#include "mime_writer.h"
#include "reader_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using UnusualMessageTest = ReaderTest;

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
        if ((i / 3 + 1) % 19 == 0) out += '\n';
    }
    return out + "\n";
}

// Bytes of every value, high ones and line ends among them.
std::string BinaryBytes(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 167 + 13) % 256);
    return bytes;
}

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
        ASSERT_EQ(record_->nparts, 2) << c.headers;
        EXPECT_EQ(record_->PartList[1]->PartType, PART_FILE) << c.headers;
        EXPECT_STREQ(record_->PartList[1]->PartName, c.name);
        EXPECT_EQ(record_->PartList[1]->Len, static_cast<int>(bytes.size())) << c.headers;
        EXPECT_TRUE(PartText(1) == bytes) << c.headers;
    }
}

TEST_F(UnusualMessageTest, ForwardInsideAForwardEndsAtTheEnclosingBoundary) {
    ASSERT_EQ(Parse("From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                    "--b\nContent-Type: text/plain\n\nouter text\n"
                    "--b\nContent-Type: message/rfc822\n\n"
                    "Subject: middle\nContent-Type: message/rfc822\n\n"
                    "Subject: inner\nContent-Type: text/plain\n\ninner text\n"
                    "--b\nContent-Type: text/html\n\n<p>after</p>\n--b--\n"),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 4);
    EXPECT_EQ(PartText(1), "outer text\r\n");
    const mdat* middle = record_->PartList[2]->SubMsg;
    ASSERT_NE(middle, nullptr);
    EXPECT_STREQ(middle->Subject, "middle");
    ASSERT_EQ(middle->nparts, 2);
    const mdat* inner = middle->PartList[1]->SubMsg;
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->Subject, "inner");
    ASSERT_EQ(inner->nparts, 2);
    EXPECT_EQ(PartText(inner, 1), "inner text\r\n");
    EXPECT_EQ(record_->PartList[3]->PartType, PART_HTML);
    EXPECT_NE(PartText(3).find("<p>after</p>"), std::string::npos);
}

TEST_F(UnusualMessageTest, EmptyHeaderBlocksKeepTheBody) {
    // An embedded message whose first line is blank.
    ASSERT_EQ(Parse("From: a@example.com\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                    "--b\nContent-Type: message/rfc822\n\n\n"
                    ">From x@example.com Sat Jan  3 01:05:34 1996\nSubject: text, not a header\n\nmore text\n"
                    "--b\nContent-Type: application/octet-stream; name=\"after.bin\"\n\nbytes\n--b--\n"),
              PARSE_OK);
    ASSERT_EQ(record_->nparts, 3);
    const mdat* nested = record_->PartList[1]->SubMsg;
    ASSERT_NE(nested, nullptr);
    EXPECT_STREQ(nested->Subject, "");
    ASSERT_EQ(nested->nparts, 2);
    EXPECT_EQ(PartText(nested, 1),
              ">From x@example.com Sat Jan  3 01:05:34 1996\r\nSubject: text, not a header\r\n\r\nmore text\r\n");
    EXPECT_STREQ(record_->PartList[2]->PartName, "after.bin");

    // A file that begins with a blank line has no header lines at all.
    com_Deallocate(record_.get(), workDir_.c_str());
    ASSERT_EQ(Parse("\nfirst line of the text\nsecond line\n"), PARSE_OK);
    ASSERT_EQ(record_->nparts, 2);
    EXPECT_EQ(record_->PartList[1]->PartType, PART_TEXT);
    EXPECT_EQ(PartText(1), "first line of the text\r\nsecond line\r\n");
    EXPECT_EQ(record_->DateDefaulted, 1);

    // Empty lines before the header lines are still skipped, and an empty
    // file is still an empty message.
    com_Deallocate(record_.get(), workDir_.c_str());
    ASSERT_EQ(Parse("\n\nSubject: after blank lines\n\ntext\n"), PARSE_OK);
    EXPECT_STREQ(record_->Subject, "after blank lines");
    com_Deallocate(record_.get(), workDir_.c_str());
    EXPECT_EQ(Parse("\n\n"), PARSE_SKIPPED);
}

}  // namespace
