// Independent readers of RTF agree with com_Convert_RTF: rtf-stream-parser
// takes the same HTML out of the RTF bodies of the public .msg files (and
// finds text where we answer that the RTF holds text), and unrtf finds the
// same text in native RTF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "mapi/mapi.h"
#include "peer_tools.h"
#include "velcore_rtf.h"

namespace {

namespace fs = std::filesystem;
using namespace mapi;

using velmora::testing::NpmPeers;
using velmora::testing::ReadText;
using velmora::testing::RunProgram;

// The RTF body of a .msg file, empty when it has none.
std::string RtfBody(const fs::path& path) {
    // Opens the file as structured storage, wraps it in a message, and reads PR_RTF_COMPRESSED
    // through WrapCompressedRTFStream so the result is plain RTF. A failure at any step leaves rtf
    // empty, which the caller takes as "no body". Objects are released in the reverse order they
    // were acquired.
    MSGSESS* session = nullptr;
    ole::IStorage* stg = nullptr;
    IMessage* msg = nullptr;
    std::string rtf;
    if (OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session) == S_OK &&
        ole::StgOpenStorage(path.c_str(), ole::STGM_READ, &stg) == ole::S_OK &&
        OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(), nullptr,
                       stg, nullptr, 0, MAPI_UNICODE, &msg) == S_OK) {
        IStream* raw = nullptr;
        IStream* text = nullptr;
        if (msg->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(&raw)) == S_OK &&
            WrapCompressedRTFStream(raw, 0, &text) == S_OK) {
            char chunk[16384];
            ULONG got = 0;
            while (text->Read(chunk, sizeof chunk, &got) == S_OK && got) rtf.append(chunk, got);
        }
        UlRelease(text);
        UlRelease(raw);
    }
    UlRelease(msg);
    if (stg) stg->Release();
    CloseIMsgSession(session);
    return rtf;
}

class ConvertRtfPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/rtf_peerXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = std::string(dir) + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }
    // unrtf finds the text of our HTML in the RTF file.
    void ExpectUnrtfText(const std::string& rtfFile, const std::string& htmlFile) {
        std::string helper = VELMORA_SOURCE_DIR "/velcore/tests/html_text.py";
        std::string ourText = dir_ + "ours.txt", unrtfText = dir_ + "unrtf.txt";
        int rc = RunProgram({"/usr/bin/python3", helper, "unrtf", rtfFile, unrtfText});
        // Exit code 2 from the helper means unrtf is missing; that counts as a failure, not a
        // skip.
        if (rc == 2) FAIL() << "unrtf is not installed";
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(RunProgram({"/usr/bin/python3", helper, "html", htmlFile, ourText}), 0);
        // On a mismatch, the first 2000 characters of the RTF are printed to help find the cause.
        EXPECT_EQ(ReadText(ourText), ReadText(unrtfText)) << ReadText(rtfFile).substr(0, 2000);
    }
    std::string dir_;
};

// For each .msg in the corpus that has an RTF body, our answer is checked against the node peer's
// result.
TEST_F(ConvertRtfPeerTest, EncapsulatedBodiesMatchRtfStreamParser) {
    fs::path corpus = fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "msg";
    if (!fs::is_directory(corpus)) FAIL() << "tests/data/msg is absent";
    std::string script = VELMORA_SOURCE_DIR "/velcore/tests/rtf_deencapsulate.js";
    int bodies = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (e.path().extension() != ".msg") continue;
        std::string rtf = RtfBody(e.path());
        if (rtf.empty()) continue;
        SCOPED_TRACE(e.path().filename().string());
        ++bodies;
        std::string in = dir_ + "body.rtf", ours = dir_ + "ours.htm", theirs = dir_ + "theirs.txt";
        std::ofstream(in, std::ios::binary) << rtf;
        int answer = com_Convert_RTF(in.c_str(), dir_.c_str(), ours.c_str());
        int rc = RunProgram({"/usr/bin/node", script, NpmPeers(), in, theirs});
        // Exit code 2 means the npm peer is missing, and -1 means node itself could not be run.
        if (rc == 2 || rc == -1) FAIL() << "rtf-stream-parser is not installed (scripts/install-npm-peers.sh)";
        // Exit code 1 means the peer found nothing encapsulated, so the body must be native RTF;
        // we must have converted it, and its text must agree with unrtf.
        if (rc == 1) {
            ASSERT_EQ(answer, RTF_CONVERTED);
            ExpectUnrtfText(in, ours);
            continue;
        }
        std::string peer = ReadText(theirs);
        // The peer prefixes its output with "text:" for encapsulated text and "html:" for
        // encapsulated HTML; for HTML our file must match the peer's byte for byte.
        if (peer.rfind("text:", 0) == 0) {
            EXPECT_EQ(answer, RTF_IS_TEXT);
            continue;
        }
        ASSERT_EQ(answer, RTF_CONVERTED);
        EXPECT_EQ("html:" + ReadText(ours), peer);
    }
    // Requires at least 11 bodies, so a corpus that has lost its RTF files cannot pass by checking
    // nothing.
    EXPECT_GT(bodies, 10);
}

TEST_F(ConvertRtfPeerTest, NativeTextMatchesUnrtf) {
    const std::string docs[] = {
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
        "\\f0\\fs20 Hello {\\b bold} and {\\i italic}, caf\\'e9 \\u8364? 5\\par\\f1 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\f0\\par}",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
        "{\\info{\\title Not body}{\\author Nobody}}\\pard First paragraph with <tags> & ampersands.\\par"
        "\\pard\\tab Tabbed\\line broken {\\ul line}\\par "
        "See {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt the site}} now.\\par}",
        "{\\rtf1\\ansi\\uc1 Unicode: \\u20320?\\u22909? \\u-4064? {\\*\\generator Riched20;}end\\par}",
    };
    for (const std::string& rtf : docs) {
        std::string in = dir_ + "doc.rtf", ours = dir_ + "ours.htm";
        std::ofstream(in, std::ios::binary) << rtf;
        ASSERT_EQ(com_Convert_RTF(in.c_str(), dir_.c_str(), ours.c_str()), RTF_CONVERTED);
        ExpectUnrtfText(in, ours);
    }
}

}  // namespace
