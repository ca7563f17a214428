/*
 * Tests the base64 writer the way its callers drive it. Bytes go into gBase64.pending, FlushBase64
 * or Base64ToBuffer runs on each full group of three, and there is one last flush at the end. The
 * captured text is then compared against the expected padding, URL-safe letters, line breaks and
 * the part body that WriteBase64Part writes.
 */
#include "base64.h"
#include "codec_fixture.h"

#include <gtest/gtest.h>

namespace {

class Base64Test : public CodecFixture {
protected:
    std::string Encode(const std::string& Bytes, int UrlSafe = 0) {
        return Capture([&](FILE* Out) {
            ResetBase64();
            for (const char C : Bytes) {
                // A group is flushed as soon as it holds three bytes. The flush after the loop
                // writes the one or two bytes left over, padded with '=', as the expected values
                // show.
                gBase64.pending[gBase64.count++] = static_cast<unsigned char>(C);
                if (gBase64.count == 3) FlushBase64(Out, UrlSafe);
            }
            FlushBase64(Out, UrlSafe);
        });
    }
};

TEST_F(Base64Test, GroupsArePaddedAsRfc4648Asks) {
    const struct { std::string In, Out; } kCases[] = {
        {"", ""}, {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"\xff\xfe\xfd\xfc", "//79/A=="},
    };
    for (const auto& Case : kCases) EXPECT_EQ(Encode(Case.In), Case.Out) << Case.In;
    EXPECT_EQ(Encode("\xff\xfe\xfd\xfc", 1), "__79_A==");
}

TEST_F(Base64Test, LinesEndAfter72Characters) {
    // 54 bytes make 72 characters, one full line. 109 bytes make two full lines, each followed by
    // CR LF, plus one byte that encodes as eA== at offset 148, which is 2 × (72 + 2).
    const std::string Bytes(54 * 2 + 1, 'x');  // two full lines and one byte
    const std::string Encoded = Encode(Bytes);
    EXPECT_EQ(Encoded.find("\r\n"), 72u);
    EXPECT_EQ(Encoded.substr(74 + 72, 2), "\r\n");
    EXPECT_EQ(Encoded.substr(148), "eA==");

    gBase64LfOnly = 1;
    EXPECT_EQ(Encode(Bytes).find('\n'), 72u);
    EXPECT_EQ(Encode(Bytes).find('\r'), std::string::npos);

    gBase64LineBreaks = 0;
    EXPECT_EQ(Encode(Bytes).find('\n'), std::string::npos);
    CodecVariant = VARIANT_EXPRESS;  // always breaks, never URL-safe
    EXPECT_EQ(Encode(Bytes).find('\n'), 72u);
    EXPECT_EQ(Encode("\xff\xfe\xfd", 1), "//79");
}

TEST_F(Base64Test, BufferFormMatchesStreamForm) {
    const std::string Bytes(100, '\x9c');
    char Buffer[256];
    int Position = 0;
    ResetBase64();
    for (const char C : Bytes) {
        gBase64.pending[gBase64.count++] = static_cast<unsigned char>(C);
        if (gBase64.count == 3) Base64ToBuffer(Buffer, &Position);
    }
    Base64ToBuffer(Buffer, &Position);
    EXPECT_EQ(std::string(Buffer, Position), Encode(Bytes));
}

TEST_F(Base64Test, PartBodyOfAFileAndOfAMissingOne) {
    WriteFile(Dir() + "one", "A");
    EXPECT_EQ(Capture([&](FILE* Out) { EXPECT_EQ(WriteBase64Part(Out, (Dir() + "one").c_str()), 1); }),
              "Content-Transfer-Encoding: base64\r\n\r\nQQ==\r\n");
    EXPECT_EQ(Capture([&](FILE* Out) { EXPECT_EQ(WriteBase64Part(Out, (Dir() + "none").c_str()), 0); }),
              "");
}

}  // namespace
