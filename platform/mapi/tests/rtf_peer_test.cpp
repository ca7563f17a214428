// decompressrtf, an independent reader of compressed RTF, gives back the
// bytes written into a store's RTF body.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "peer_tools.h"
#include "store_fixture.h"

namespace mapi::testing {
namespace {

using velmora::testing::NpmPeers;
using velmora::testing::ReadText;
using velmora::testing::RunProgram;

using RtfPeerTest = StoreFixture;

TEST_F(RtfPeerTest, DecompressrtfReadsOurLzfu) {
    std::string lines;
    // Builds 400 paragraphs whose numbers follow k*31 mod 97 (k = 4 gives 124 mod 97 = 27). The
    // text is full of repeats without being one string over and over, so the reader must follow
    // many back references.
    for (int k = 0; k < 400; ++k) lines += "{\\pard\\b item " + std::to_string(k * 31 % 97) + "\\b0\\par}\r\n";
    const std::string bodies[] = {
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello \\'e9t\\'e9\\par}",
        "{\\rtf1\\ansi " + lines + "}",
        std::string(3000, '{') + std::string(3000, '}'),
    };
    // Each body gets its own new message, so nothing stored for one body can carry over into the
    // next.
    for (const std::string& rtf : bodies) {
        Ref<IMessage> msg;
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
        {
            Ref<IStream> raw;
            ASSERT_EQ(msg->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY,
                                        reinterpret_cast<IUnknown**>(raw.put())),
                      S_OK);
            Ref<IStream> wrapped;
            ASSERT_EQ(WrapCompressedRTFStream(raw.get(), MAPI_MODIFY, wrapped.put()), S_OK);
            ASSERT_EQ(wrapped->Write(rtf.data(), static_cast<ULONG>(rtf.size()), nullptr), S_OK);
            ASSERT_EQ(wrapped->Commit(STGC_OVERWRITE), S_OK);
        }
        SPropValue* stored = nullptr;
        ASSERT_EQ(HrGetOneProp(msg.get(), PR_RTF_COMPRESSED, &stored), S_OK);
        std::string in = dir_ + "rtf.bin", out = dir_ + "rtf.txt";
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(stored->Value.bin.lpb), stored->Value.bin.cb);
        // Bytes 8 to 11 of the stored property name its kind, and LZFu shows the wrapper
        // compressed the body instead of storing it raw.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->Value.bin.lpb) + 8, 4), "LZFu");
        MAPIFreeBuffer(stored);
        int rc = RunProgram({"/usr/bin/node", VELMORA_SOURCE_DIR "/platform/mapi/tests/decompressrtf.js", NpmPeers(), in, out});
        // Exit codes 2 and -1 are read as the reader or its runtime being absent. The test then
        // fails with the install hint instead of comparing texts.
        if (rc == 2 || rc == -1) FAIL() << "decompressrtf is not installed (scripts/install-npm-peers.sh)";
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ReadText(out), rtf);
    }
}

}  // namespace
}  // namespace mapi::testing
