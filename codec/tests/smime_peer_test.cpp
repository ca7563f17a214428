// S/MIME messages made by openssl keep what makes them verify or decrypt
// through the reader and the MIME writer: openssl checks what comes out.
#include "codec_fixture.h"
#include "mime_writer.h"
#include "peer_process.h"
#include "rfc822_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kSmimeCheck = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/smime_check.py";

class SmimePeerTest : public CodecFixture {
protected:
    void SetUp() override {
        CodecFixture::SetUp();
        if (!std::filesystem::exists(kSmimeCheck)) FAIL() << kSmimeCheck << " is absent";
        bool Ok = false;
        for (const char* Make : {"make", "make-list"}) {
            const std::string Output = RunPeer(PYTHON3_EXECUTABLE, {kSmimeCheck, Make, Dir()}, "", Ok);
            ASSERT_TRUE(Ok) << "openssl (apt install openssl) could not make the messages: " << Output;
        }
    }

    // Parses the message file and writes it again as Out.
    void ParseAndWrite(const std::string& In, const std::string& Out) {
        mdat* Record = NewRecord();
        FILE* Input = fopen(In.c_str(), "rb");
        ASSERT_NE(Input, nullptr) << In;
        const int Result = Parse_RFC822_Msg(Input, Record, Dir().c_str(), "", 1);
        fclose(Input);
        ASSERT_EQ(Result, PARSE_OK) << In;
        FILE* Output = fopen(Out.c_str(), "wb");
        ASSERT_NE(Output, nullptr);
        WriteMimeMsg(Record, Output, "Next_Item:_(A3CB49KFSA19)/00", Dir().c_str(), nullptr, 0);
        ASSERT_EQ(fclose(Output), 0);
    }

    std::string Check(const std::vector<std::string>& Files) {
        std::vector<std::string> Arguments = {kSmimeCheck, "check", Dir()};
        Arguments.insert(Arguments.end(), Files.begin(), Files.end());
        bool Ok = false;
        const std::string Output = RunPeer(PYTHON3_EXECUTABLE, Arguments, "", Ok);
        return Ok ? "" : Output.empty() ? "the check did not run" : Output;
    }
};

TEST_F(SmimePeerTest, SignedAndEncryptedMessagesStillVerifyAndDecrypt) {
    std::vector<std::string> Written;
    for (const char* Kind : {"clear-signed", "opaque-signed", "encrypted", "signed-encrypted", "list-signed"}) {
        const std::string Out = Dir() + "out-" + Kind + ".eml";
        ParseAndWrite(Dir() + Kind + ".eml", Out);
        Written.push_back(Out);
    }
    EXPECT_EQ(Check(Written), "");
    // Written twice, the message is the same.
    std::vector<std::string> Again;
    for (const std::string& Out : Written) {
        Again.push_back(Out + ".again.eml");
        ParseAndWrite(Out, Again.back());
    }
    EXPECT_EQ(Check(Again), "");
}

// Attached to a message, a signed or encrypted message still verifies or
// decrypts once taken out of what the writer wrote.
TEST_F(SmimePeerTest, AttachedMessagesStillVerifyAndDecrypt) {
    std::vector<std::string> Taken;
    for (const char* Kind : {"clear-signed", "encrypted", "list-signed"}) {
        const std::string Outer = Dir() + "outer-" + Kind + ".eml";
        WriteFile(Outer, "From: a@example.com\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n\r\n--OUT\r\n"
                         "Content-Type: text/plain\r\n\r\nsee attached\r\n--OUT\r\n"
                         "Content-Type: message/rfc822\r\n\r\n" + ReadFile(Dir() + Kind + ".eml") +
                         "\r\n--OUT--\r\n");
        const std::string Out = Dir() + "outer-out-" + Kind + ".eml";
        ParseAndWrite(Outer, Out);
        const std::string Text = ReadFile(Out);
        const std::string Opening = "Content-type: message/rfc822\r\n\r\n";
        const size_t Start = Text.find(Opening);
        ASSERT_NE(Start, std::string::npos) << Text;
        // The line end before the closing boundary line is the boundary's.
        const size_t End = Text.find("\n--Next_Item:_(A3CB49KFSA19)/1--", Start);
        ASSERT_NE(End, std::string::npos) << Text;
        Taken.push_back(Dir() + "taken-" + Kind + ".eml");
        WriteFile(Taken.back(), Text.substr(Start + Opening.size(), End + 1 - Start - Opening.size()));
    }
    EXPECT_EQ(Check(Taken), "");
}

// The opaque message is one part of its own type; a clear-signed one keeps
// its multipart/signed with its protocol and micalg.
TEST_F(SmimePeerTest, TheMessageKeepsItsOwnType) {
    const struct {
        const char* kind;
        const char* type;
    } kCases[] = {
        {"encrypted", "Content-Type: application/pkcs7-mime; smime-type=enveloped-data"},
        {"opaque-signed", "Content-Type: application/pkcs7-mime; smime-type=signed-data"},
        {"clear-signed", "micalg=\"sha-256\""},
    };
    for (const auto& Case : kCases) {
        const std::string Out = Dir() + "type-" + Case.kind + ".eml";
        ParseAndWrite(Dir() + Case.kind + ".eml", Out);
        const std::string Text = ReadFile(Out);
        EXPECT_NE(Text.find(Case.type), std::string::npos) << Case.kind << ":\n" << Text.substr(0, 800);
        EXPECT_EQ(Text.find("multipart/mixed"), std::string::npos) << Case.kind;
    }
}

}  // namespace
