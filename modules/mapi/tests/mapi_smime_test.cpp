// S/MIME mail checked by openssl: each "smime.p7m" written with a PEM key, a
// pass-phrase PEM key or a legacy PKCS#12 file decrypts with `openssl cms`
// to the MIME text of the record; a wrong password fails the item. And the
// multipart/signed wrapper of detached signatures.
#include "mapi_write_fixture.h"

namespace {

using mapi_testing::Back;
using mapi_testing::MapiWriterTest;
using mapi_testing::ReadWhole;

class MapiSmimeTest : public MapiWriterTest {
protected:
    // A key and a self-signed certificate, once for the suite.
    static void SetUpTestSuite() {
        MapiWriterTest::SetUpTestSuite();
        keys_ = machine_->Dir() + "keys/";
        std::filesystem::create_directories(keys_);
        const std::string script =
            "cd '" + keys_ + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
            "-days 2 -subj /CN=smime-test 2>/dev/null && cat cert.pem key.pem > plain.pem && "
            "openssl pkey -in key.pem -aes256 -passout pass:s3cret -out locked-key.pem && "
            "cat cert.pem locked-key.pem > locked.pem && "
            "openssl pkcs12 -export -legacy -in cert.pem -inkey key.pem -passout pass:s3cret -out cert.pfx";
        haveOpenssl_ = std::system(script.c_str()) == 0;
    }

    // Decrypts the "smime.p7m" part read back into MIME text.
    std::string Decrypted() {
        for (int i = 0; i < static_cast<int>(Back().parts.size()); ++i) {
            const std::string& p = Back().parts[i];
            if (p.find(": smime.p7m|0|") == std::string::npos) continue;
            const std::string der = dir_ + "read.p7m";
            std::FILE* f = std::fopen(der.c_str(), "wb");
            const std::string bytes = p.substr(p.find("|0|") + 3);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            const std::string out = dir_ + "decrypted.eml";
            const std::string command = "openssl cms -decrypt -inform DER -in '" + der + "' -inkey '" + keys_ +
                                        "key.pem' -out '" + out + "' 2>'" + dir_ + "cms.err'";
            if (std::system(command.c_str()) != 0) return "cms failed: " + ReadWhole(dir_ + "cms.err");
            return ReadWhole(out);
        }
        return "no smime.p7m";
    }

    // What Python's email package reads in a MIME text: subject, sender and
    // the attachments' names with their contents.
    std::string Parsed(const std::string& mime) {
        const std::string path = dir_ + "parsed.eml";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(mime.data(), 1, mime.size(), f);
        std::fclose(f);
        const std::string command =
            "python3 -c \"import email,sys\nm=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
            "print(m['Subject'],m['From'])\nfor p in m.walk():\n if p.get_filename(): "
            "print(p.get_filename(),p.get_payload(decode=True).decode())\" '" + path + "' > '" + dir_ +
            "parsed.txt'";
        if (std::system(command.c_str()) != 0) return "python failed";
        return ReadWhole(dir_ + "parsed.txt");
    }

    static inline std::string keys_;
    static inline bool haveOpenssl_ = false;
};

TEST_F(MapiSmimeTest, EncryptedItemsDecryptWithOpenssl) {
    if (!haveOpenssl_) FAIL() << "the openssl command is not available (scripts/install-deps.sh installs it)";
    const std::vector<std::pair<const char*, std::string>> certificates = {
        {"PEM key", keys_ + "plain.pem"},
        {"PEM key with a pass phrase", keys_ + "locked.pem|s3cret"},
        {"legacy PKCS#12", keys_ + "cert.pfx|s3cret"},
    };
    for (const auto& [name, certificate] : certificates) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        OpenTarget("/SMIME^" + certificate + "^");
        Record("secret plans", {{"Message Text", PART_TEXT, "the body\n"}, {"plan.txt", PART_FILE, "step one"}});
        ASSERT_EQ(Write(), WRITE_OK) << Log();
        Record("second", {{"Message Text", PART_TEXT, "two\n"}});
        ASSERT_EQ(Write(), WRITE_OK);
        EXPECT_EQ(std::filesystem::exists(work_ + "mime.tmp") + std::filesystem::exists(work_ + "tempp7m.tmp"), 0);
        ReadInbox();
        ASSERT_EQ(Back().subjects.size(), 2u);
        // The message carries the encrypted copy only.
        EXPECT_EQ(Back().parts[0], "secret plans: Message Text|1|The body of this message is encrypted");
        EXPECT_EQ(Parsed(Decrypted()), "secret plans \"Ann Example\" <ann@example.com>\nplan.txt step one\n");
        EXPECT_EQ(Log().find("s3cret"), std::string::npos) << "no password is logged";
        const std::string log = Log();
        size_t loads = 0;
        for (size_t at = 0; (at = log.find("Successfully opened SSL key file", at)) != std::string::npos; ++at) ++loads;
        EXPECT_EQ(loads, 1u) << "the certificate is read once per job";
    }
}

TEST_F(MapiSmimeTest, ACertificateThatDoesNotLoadFailsEachItem) {
    if (!haveOpenssl_) FAIL() << "the openssl command is not available (scripts/install-deps.sh installs it)";
    for (const std::string& certificate : {keys_ + "cert.pfx|wrong", keys_ + "missing.pem"}) {
        SCOPED_TRACE(certificate);
        TearDown();
        SetUp();
        OpenTarget("/SMIME^" + certificate + "^");
        Record("not sent in clear", {{"Message Text", PART_TEXT, "x\n"}});
        EXPECT_EQ(Write(), WRITE_ITEM_FAILED);
        EXPECT_EQ(Write(), WRITE_ITEM_FAILED);
        EXPECT_NE(Log().find("VL Warning: unable to initialize encryption"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(work_ + "mime.tmp"));
        ReadInbox();
        EXPECT_TRUE(Back().subjects.empty()) << "nothing is written without its content";
    }
}

TEST(MapiSignedWrapper, SignaturesAreBase64InLinesOf76) {
    const std::string dir = std::filesystem::temp_directory_path().string() + "/";
    // 57 bytes are one full line of 76 characters and its line end.
    std::string line57;
    for (int i = 0; i < 19; ++i) line57 += "YWFh";
    const std::vector<std::pair<std::string, std::string>> table = {{"\x01", "AQ=="},
                                                                      {std::string(57, 'a'), line57 + "\n"}};
    for (const auto& [signature, encoded] : table) {
        const std::string sig = dir + "velmapi-sig.p7s", out = dir + "velmapi-signed.eml";
        std::FILE* f = std::fopen(sig.c_str(), "wb");
        std::fwrite(signature.data(), 1, signature.size(), f);
        std::fclose(f);
        ASSERT_TRUE(WrapSignedMessage(sig, out, "signed text"));
        const std::string text = ReadWhole(out);
        const std::string head = "Content-Description: S/MIME Cryptographic Signature\n\n";
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.substr(at + head.size()),
                  encoded + "\n------=_NextPart_000_0000_01C3A75E.EA945560--\n");
        EXPECT_NE(text.find("\n\nsigned text\n--"), std::string::npos);
        std::filesystem::remove(sig);
        std::filesystem::remove(out);
    }
}

}  // namespace
