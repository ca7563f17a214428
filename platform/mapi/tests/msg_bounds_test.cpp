// Hostile .msg files: sizes, counts and indexes that point past their
// streams are not trusted, and embedded messages nest only so deep.
#include <cstring>

#include "msg_fixture.h"

namespace mapi::testing {
namespace {

namespace fs = std::filesystem;

// Encodes v as four little-endian bytes, low byte first; Le32(0x8205) gives the bytes 05 82 00 00.
std::string Le32(std::uint32_t v) {
    std::string s;
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
}

// Builds one 16-byte property stream entry: the tag, a flags word of 6, then the 64-bit value as
// low and high little-endian words. For a string or multi-valued tag, that value is the byte
// length of the tag's own stream.
std::string Entry(std::uint32_t tag, std::uint64_t value) {
    return Le32(tag) + Le32(6) + Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}

// Widens ASCII to UTF-16LE by following each byte with a zero byte, so "ab" becomes 4 bytes.
std::string Utf16(const std::string& ascii) {
    std::string s;
    for (char c : ascii) s += std::string{c, '\0'};
    return s;
}

// The ASSERTs here end only this helper on failure, not the calling test.
void Put(ole::IStorage* stg, const std::string& name, const std::string& bytes) {
    ole::IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(name, ole::STGM_READWRITE, &s), ole::S_OK);
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ole::ULONG>(bytes.size()), nullptr), ole::S_OK);
    s->Release();
}

class MsgBoundsTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place, so each test builds its file in a fresh
    // directory of its own.
    void SetUp() override {
        char dir[] = "/tmp/msg_boundsXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        path_ = std::string(dir) + "/m.msg";
        ASSERT_EQ(ole::StgCreateDocfile(path_.c_str(), ole::STGM_READWRITE | ole::STGM_CREATE, &root_), ole::S_OK);
    }
    void TearDown() override {
        if (root_) root_->Release();
        fs::remove_all(fs::path(path_).parent_path());
    }
    // Commits and closes the storage so the file is complete before MsgFile opens it; nulling
    // root_ keeps TearDown from releasing it a second time.
    void Save() {
        ASSERT_EQ(root_->Commit(ole::STGC_DEFAULT), ole::S_OK);
        root_->Release();
        root_ = nullptr;
    }
    std::string path_;
    ole::IStorage* root_ = nullptr;
};

TEST_F(MsgBoundsTest, ValuesThatPassTheirStreamsAreLeftOut) {
    // A top-level message's property stream starts with a 32-byte header before its 16-byte
    // entries.
    const std::string header(32, '\0');
    Put(root_, "__properties_version1.0",
        header + Entry(0x0037001F, 1000) +   // subject: stated far past its 4-byte stream
        Entry(0x0E1D001F, 6) +               // normalized subject: sound
        Entry(0x8000001F, 4) +               // named: GUID index past the GUID stream
        Entry(0x8001001F, 4) +               // named: name offset past the string stream
        Entry(0x80020003, 7) +               // named: sound
        Entry(0x3A54101F, 12));              // multi-valued: 3 lengths, one value stream
    Put(root_, "__substg1.0_0037001F", Utf16("ab"));
    Put(root_, "__substg1.0_0E1D001F", Utf16("xyz"));
    Put(root_, "__substg1.0_8000001F", Utf16("no"));
    Put(root_, "__substg1.0_8001001F", Utf16("no"));
    // Three 4-byte lengths exist, but only value stream -00000000 does, so the whole multi-valued
    // property must be left out.
    Put(root_, "__substg1.0_3A54101F", Le32(4) + Le32(4) + Le32(4));
    Put(root_, "__substg1.0_3A54101F-00000000", Utf16("v"));
    ole::IStorage* names = nullptr;
    ASSERT_EQ(root_->CreateStorage("__nameid_version1.0", ole::STGM_READWRITE, &names), ole::S_OK);
    // The GUID stream is empty, so any GUID index that needs an entry in it points nowhere.
    Put(names, "__substg1.0_00020102", "");
    // The string stream is 5 bytes, a length of 2 and one byte, so offset 0x1000 lies far outside
    // it.
    Put(names, "__substg1.0_00040102", Le32(2) + "a");
    Put(names, "__substg1.0_00030102",
        Le32(0x8233) + Le32(0 << 16 | 40 << 1) +      // GUID index 40: no such GUID
        Le32(0x1000) + Le32(1 << 16 | 2 << 1 | 1) +   // string at 0x1000: past the stream
        Le32(0x8205) + Le32(2 << 16 | 1 << 1));       // PS_MAPI 0x8205
    names->Release();
    Save();

    MsgFile file;
    ASSERT_EQ(file.Open(path_), S_OK);
    EXPECT_EQ(TextProp(file.message(), PR_SUBJECT_W), "<none>");
    EXPECT_EQ(TextProp(file.message(), 0x0E1D001F), "xyz");
    SPropTagArray* tags = nullptr;
    ASSERT_EQ(file.message()->GetPropList(0, &tags), S_OK);
    BufferGuard g{tags};
    int named = 0;
    for (ULONG k = 0; k < tags->cValues; ++k) {
        EXPECT_NE(PROP_ID(tags->aulPropTag[k]), 0x3A54u) << "a multi-value with missing pieces";
        named += PROP_ID(tags->aulPropTag[k]) >= FIRST_NAMED_PROP_ID;
    }
    // Of the named tags 0x8000, 0x8001 and 0x8002, only 0x8002, whose entry names PS_MAPI, may
    // remain.
    EXPECT_EQ(named, 1);
}

TEST_F(MsgBoundsTest, EmbeddedMessagesNestOnlySoDeep) {
    // at owns one reference in each round; the extra reference on the root lets the loop release
    // at without ending root_, which Save still needs.
    ole::IStorage* at = root_;
    at->AddRef();
    for (int depth = 0; depth < 20; ++depth) {
        // 32-byte header at the top level, 24 bytes for each embedded message.
        Put(at, "__properties_version1.0", std::string(depth == 0 ? 32 : 24, '\0'));
        ole::IStorage* attach = nullptr;
        ASSERT_EQ(at->CreateStorage("__attach_version1.0_#00000000", ole::STGM_READWRITE, &attach), ole::S_OK);
        // An attachment's property stream has an 8-byte header; its one entry gives tag 0x37050003
        // the value 5, beside the 3701000D storage that holds the next message.
        Put(attach, "__properties_version1.0", std::string(8, '\0') + Entry(0x37050003, 5));
        ole::IStorage* inner = nullptr;
        ASSERT_EQ(attach->CreateStorage("__substg1.0_3701000D", ole::STGM_READWRITE, &inner), ole::S_OK);
        attach->Release();
        at->Release();
        // The reference to inner passes to at, so after 20 rounds there are 20 messages nested
        // under the top one.
        at = inner;
    }
    Put(at, "__properties_version1.0", std::string(24, '\0'));
    at->Release();
    Save();

    MsgFile file;
    ASSERT_EQ(file.Open(path_), S_OK);
    int levels = 0;
    IMessage* msg = file.message();
    msg->AddRef();
    // Descends through attachment 0 until opening fails. inner's reference ends with each pass, so
    // msg takes its own.
    for (;;) {
        Ref<IAttach> attach;
        Ref<IMessage> inner;
        if (msg->OpenAttach(0, nullptr, 0, attach.put()) != S_OK ||
            attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, inner.putUnknown()) != S_OK)
            break;
        msg->Release();
        msg = inner.get();
        msg->AddRef();
        ++levels;
    }
    msg->Release();
    // 20 levels were written, but the walk is expected to stop after 7.
    EXPECT_EQ(levels, 7);
}

TEST_F(MsgBoundsTest, PropertyStreamShorterThanItsHeaderIsRefused) {
    // 20 bytes is shorter than the 32-byte header of a top-level property stream.
    Put(root_, "__properties_version1.0", std::string(20, '\0'));
    Save();
    MsgFile file;
    EXPECT_EQ(file.Open(path_), MAPI_E_CORRUPT_DATA);
}

}  // namespace
}  // namespace mapi::testing
