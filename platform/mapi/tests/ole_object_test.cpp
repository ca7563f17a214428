// OLE attachments: the data object opened as a stream over its compound file
// or as a storage, the knob that refuses the stream so callers fall back to
// the storage, and OLE storages kept when .msg files are read and written.
#include <unistd.h>

#include "msg_fixture.h"

namespace mapi::testing {
namespace {

namespace fs = std::filesystem;

// Reads until Read fails or returns zero bytes, whichever comes first.
std::string ReadAll(IStream* s) {
    std::string out;
    char buf[4096];
    ULONG got = 0;
    while (s->Read(buf, sizeof buf, &got) == S_OK && got) out.append(buf, got);
    return out;
}

// The "CONTENTS" stream and class of an OLE object opened as IID_IStorage.
std::string StorageContents(IUnknown* opened, ole::CLSID* clsid) {
    // An object opened as IID_IStorage is expected to implement IStorageObject. Anything else, or
    // a storage without CONTENTS, yields a marker string that fails the comparison with a readable
    // value.
    auto* object = dynamic_cast<IStorageObject*>(opened);
    if (!object) return "<no storage>";
    ole::IStorage* stg = object->Storage();
    ole::STATSTG st;
    // clsid is left untouched when Stat fails, so callers pass it in initialised.
    if (stg->Stat(&st) == ole::S_OK) *clsid = st.clsid;
    ole::IStream* s = nullptr;
    if (stg->OpenStream("CONTENTS", ole::STGM_SHARE_EXCLUSIVE, &s) != ole::S_OK) return "<no CONTENTS>";
    // Reads at most 64 bytes, which is enough for kOleContents, then trims the buffer to the bytes
    // actually read.
    std::string out(64, '\0');
    ole::ULONG got = 0;
    s->Read(out.data(), static_cast<ole::ULONG>(out.size()), &got);
    s->Release();
    out.resize(got);
    return out;
}

void ExpectOleObject(IMessage* msg, ULONG num) {
    Ref<IAttach> attach;
    ASSERT_EQ(msg->OpenAttach(num, nullptr, 0, attach.put()), S_OK);
    Ref<IUnknown> opened;
    // The storage is opened without MAPI_MODIFY, because asking for write access is refused in the
    // case table of the test below.
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IStorage, 0, MAPI_DEFERRED_ERRORS, opened.put()), S_OK);
    ole::CLSID clsid{};
    EXPECT_EQ(StorageContents(opened.get(), &clsid), kOleContents);
    EXPECT_TRUE(clsid == kOleClass);
}

class OleObjectTest : public StoreFixture {
protected:
    void TearDown() override {
        // The refuse knob belongs to the shared Faults() state, so it is cleared before the base
        // teardown and a failed case cannot carry it into later tests.
        Faults().refuseStreamDocfile = false;
        StoreFixture::TearDown();
    }
};

TEST_F(OleObjectTest, DataObjectOpensAsDocfileStreamOrStorage) {
    // OleObjectBytes must return a compound file, because AddOleAttachment writes no data object
    // for empty input.
    const std::string object = OleObjectBytes();
    ASSERT_FALSE(object.empty());
    {
        Ref<IMessage> msg;
        ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
        AddOleAttachment(msg.get(), object);                 // 0: an OLE object
        AddOleAttachment(msg.get(), "not a compound file");  // 1: data of another kind
        AddOleAttachment(msg.get(), "");                     // 2: no data
        ASSERT_EQ(msg->SaveChanges(0), S_OK);
    }
    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
    // Only one message was created, so the contents table holds exactly one row, and its entry id
    // reopens the saved message.
    AllRows rows(table.get(), {PR_ENTRYID});
    ASSERT_EQ(rows.size(), 1u);
    const SBinary& eid = rows.at(0, 0).Value.bin;
    Ref<IMessage> msg;
    // The message is reopened from the store so every case reads saved data, not the object that
    // was just written.
    ASSERT_EQ(store_->OpenEntry(eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, nullptr, msg.putUnknown()), S_OK);

    // Each case picks an attachment, the knob state, an interface and flags, plus the HRESULT
    // OpenProperty must return. Writing, foreign bytes and missing data each fail with their own
    // code.
    struct Case {
        const char* what;
        ULONG attach;
        bool refuseDocfile;
        const IID* iid;
        ULONG flags;
        HRESULT hr;
    } cases[] = {
        {"docfile stream", 0, false, &IID_IStreamDocfile, MAPI_DEFERRED_ERRORS, S_OK},
        {"storage", 0, false, &IID_IStorage, MAPI_DEFERRED_ERRORS, S_OK},
        {"docfile refused by the knob", 0, true, &IID_IStreamDocfile, MAPI_DEFERRED_ERRORS, E_NOINTERFACE},
        {"storage while the docfile is refused", 0, true, &IID_IStorage, MAPI_DEFERRED_ERRORS, S_OK},
        {"storage for writing", 0, false, &IID_IStorage, MAPI_MODIFY, MAPI_E_NO_ACCESS},
        {"storage over data of another kind", 1, false, &IID_IStorage, 0, MAPI_E_CORRUPT_DATA},
        {"storage without data", 2, false, &IID_IStorage, 0, MAPI_E_NOT_FOUND},
        {"docfile without data", 2, false, &IID_IStreamDocfile, 0, MAPI_E_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The knob is set on every case, so each case sees its own setting whatever the previous
        // case left.
        Faults().refuseStreamDocfile = c.refuseDocfile;
        Ref<IAttach> attach;
        ASSERT_EQ(msg->OpenAttach(c.attach, nullptr, 0, attach.put()), S_OK);
        Ref<IUnknown> opened;
        ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_OBJ, c.iid, 0, c.flags, opened.put()), c.hr);
        // On failure no object may be handed back.
        if (c.hr != S_OK) {
            EXPECT_EQ(opened.get(), nullptr);
        } else if (*c.iid == IID_IStreamDocfile) {
            // The docfile stream must return the compound file's bytes unchanged.
            EXPECT_EQ(ReadAll(dynamic_cast<IStream*>(opened.get())), object);
        } else {
            ole::CLSID clsid{};
            EXPECT_EQ(StorageContents(opened.get(), &clsid), kOleContents);
            EXPECT_TRUE(clsid == kOleClass);
        }
    }
}

// Writes the file with 4096-byte sectors, reads it back, copies it with CopyTo at 512-byte
// sectors, and reads the copy. The OLE storage must survive both sector sizes and the copy.
TEST(OleObjectMsgTest, OleStoragesSurviveMsgFiles) {
    char dir[] = "/tmp/ole_msgXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string first = std::string(dir) + "/first.msg", second = std::string(dir) + "/second.msg";
    {
        MsgFile file;
        ASSERT_EQ(file.Create(first, 4096, MAPI_UNICODE), S_OK);
        AddOleAttachment(file.message(), OleObjectBytes());
        ASSERT_EQ(file.message()->SaveChanges(0), S_OK);
    }
    {
        MsgFile back;
        ASSERT_EQ(back.Open(first), S_OK);
        ExpectOleObject(back.message(), 0);
        ASSERT_EQ(CopyToMsgFile(back.message(), second, 512, MAPI_UNICODE), S_OK);
    }
    MsgFile copy;
    ASSERT_EQ(copy.Open(second), S_OK);
    ExpectOleObject(copy.message(), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace mapi::testing
