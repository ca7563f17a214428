// Compressed RTF bodies: written RTF reads back through the wrapper, a
// compressed stream decompresses against the format's initial dictionary,
// and damaged data is refused.
#include "store_fixture.h"

#include <cstring>

namespace mapi::testing {
namespace {

// Gives each test a fresh message in the fixture's store. The helpers write the RTF property
// through the wrapper, read it back through the wrapper, or set raw bytes so the decoder meets
// hand-made data.
class RtfTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg_.put()), S_OK);
    }
    void TearDown() override {
        // Drops the message before the base teardown, so it is not still held when the fixture
        // takes its store down.
        msg_.put();
        StoreFixture::TearDown();
    }

    IStream* OpenRtf(ULONG flags) {
        IStream* s = nullptr;
        EXPECT_EQ(msg_->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, flags, reinterpret_cast<IUnknown**>(&s)), S_OK);
        return s;
    }

    // Reads a wrapped stream to its end, or answers the wrapping error.
    HRESULT ReadRtf(std::string* text) {
        Ref<IStream> raw(OpenRtf(MAPI_DEFERRED_ERRORS));
        Ref<IStream> rtf;
        HRESULT hr = WrapCompressedRTFStream(raw.get(), 0, rtf.put());
        // Only the wrapping result is answered. The loop below stops at the first read that is not
        // S_OK or gives zero bytes, so a failing read leaves the text short while S_OK is still
        // returned.
        if (Failed(hr)) return hr;
        char buf[64];
        ULONG got = 0;
        text->clear();
        while (rtf->Read(buf, sizeof buf, &got) == S_OK && got) text->append(buf, got);
        return S_OK;
    }

    void WriteRtf(const std::string& rtf, ULONG flags) {
        Ref<IStream> raw(OpenRtf(MAPI_CREATE | MAPI_MODIFY | MAPI_DEFERRED_ERRORS));
        Ref<IStream> wrapped;
        // The flags pass straight to the wrapper. In the cases, STORE_UNCOMPRESSED_RTF is what
        // turns the stored kind from LZFu into MELA.
        ASSERT_EQ(WrapCompressedRTFStream(raw.get(), flags, wrapped.put()), S_OK);
        ASSERT_EQ(wrapped->Write(rtf.data(), static_cast<ULONG>(rtf.size()), nullptr), S_OK);
        ASSERT_EQ(wrapped->Commit(STGC_OVERWRITE), S_OK);
    }

    // Puts the bytes straight into PR_RTF_COMPRESSED without the wrapper, so the read side meets
    // exactly the given header and payload.
    void SetRaw(const std::vector<BYTE>& bytes) {
        SPropValue v{};
        v.ulPropTag = PR_RTF_COMPRESSED;
        // SBinary holds a non-const pointer, hence the const_cast on the vector's data.
        v.Value.bin = {static_cast<ULONG>(bytes.size()), const_cast<BYTE*>(bytes.data())};
        ASSERT_EQ(msg_->SetProps(1, &v, nullptr), S_OK);
    }

    Ref<IMessage> msg_;
};

TEST_F(RtfTest, WrittenRtfReadsBack) {
    std::string repeated;
    for (int k = 0; k < 300; ++k) repeated += "{\\pard\\plain\\f0 line " + std::to_string(k * 7919 % 1000) + "\\par}\r\n";
    struct Case {
        const char* what;
        std::string rtf;
        ULONG flags;
        const char* kind;
    } cases[] = {
        {"short", "{\\rtf1\\ansi Hello {\\b world}\\par}", MAPI_MODIFY, "LZFu"},
        {"empty", "", MAPI_MODIFY, "LZFu"},
        {"past the dictionary size", "{\\rtf1\\ansi " + repeated + "}", MAPI_MODIFY, "LZFu"},
        {"one byte over and over", std::string(5000, 'a'), MAPI_MODIFY, "LZFu"},
        {"asked uncompressed", "{\\rtf1 plain}", MAPI_MODIFY | STORE_UNCOMPRESSED_RTF, "MELA"},
    };
    for (const Case& c : cases) {
        WriteRtf(c.rtf, c.flags);
        SPropValue* stored = nullptr;
        ASSERT_EQ(HrGetOneProp(msg_.get(), PR_RTF_COMPRESSED, &stored), S_OK);
        // Bytes 8 to 11 of the stored value hold the kind, compared with the case's expected four
        // letters.
        EXPECT_EQ(std::memcmp(stored->Value.bin.lpb + 8, c.kind, 4), 0) << c.what;
        // Long bodies must at least halve. For example, the 5000 copies of 'a' must be stored in
        // fewer than 2500 bytes.
        if (c.rtf.size() > 1000) {
            EXPECT_LT(stored->Value.bin.cb, c.rtf.size() / 2) << c.what;
        }
        MAPIFreeBuffer(stored);

        std::string text;
        ASSERT_EQ(ReadRtf(&text), S_OK) << c.what;
        EXPECT_EQ(text, c.rtf) << c.what;
    }
}

TEST_F(RtfTest, CompressedDataUsesTheInitialDictionary) {
    // A reference to the first 11 bytes of the dictionary, four literals and
    // the end marker at write position 222.
    SetRaw({21, 0, 0, 0, 15, 0, 0, 0, 'L', 'Z', 'F', 'u', 0x36, 0x35, 0x5F, 0xA1,
            0x21, 0x00, 0x09, ' ', 'h', 'i', '}', 0x0D, 0xE0});
    std::string text;
    ASSERT_EQ(ReadRtf(&text), S_OK);
    EXPECT_EQ(text, "{\\rtf1\\ansi hi}");
}

TEST_F(RtfTest, DamagedDataIsRefused) {
    // The cases below show the header layout: a size at byte 0, the raw size at 4, the kind at 8
    // and the checksum at 12, with the compressed data from byte 16 on.
    const std::vector<BYTE> good = {21, 0, 0, 0, 15, 0, 0, 0, 'L', 'Z', 'F', 'u', 0x36, 0x35, 0x5F, 0xA1,
                                    0x21, 0x00, 0x09, ' ', 'h', 'i', '}', 0x0D, 0xE0};
    struct Case {
        const char* what;
        size_t at;
        BYTE value;
    } cases[] = {
        {"wrong checksum", 12, 0x00},
        {"size beyond the data", 0, 0xFF},
        {"raw size that disagrees", 4, 16},
        {"unknown kind", 8, 'X'},
    };
    for (const Case& c : cases) {
        // Each case starts again from the good bytes, so exactly one header byte differs and the
        // damages never add up.
        std::vector<BYTE> bad = good;
        bad[c.at] = c.value;
        SetRaw(bad);
        std::string text;
        EXPECT_EQ(ReadRtf(&text), MAPI_E_CORRUPT_DATA) << c.what;
    }
    // Three bytes cannot hold even the first header field, let alone the 16-byte header.
    SetRaw({1, 2, 3});
    std::string text;
    EXPECT_EQ(ReadRtf(&text), MAPI_E_CORRUPT_DATA) << "shorter than its header";
}

}  // namespace
}  // namespace mapi::testing
