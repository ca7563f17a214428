// Stores and folders: folder creation, the fault knobs the modules branch
// on, entry ids, deletion, and a store file shared between processes.
#include "store_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace mapi::testing {
namespace {

using StoreTest = StoreFixture;

TEST_F(StoreTest, CreateFolderOpensAnExistingOneOnlyWhenAsked) {
    Ref<IMAPIFolder> first, again, refused;
    // A Unicode name with OPEN_IF_EXISTS on an empty top folder creates the folder.
    ASSERT_EQ(top_->CreateFolder(FOLDER_GENERIC, u"Inbox", nullptr, nullptr, MAPI_UNICODE | OPEN_IF_EXISTS,
                                 first.put()),
              S_OK);
    SPropValue cls = Text(PR_CONTAINER_CLASS_A, "IPF.Note");
    ASSERT_EQ(first->SetProps(1, &cls, nullptr), S_OK);
    ASSERT_EQ(first->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    // The ANSI, upper-case "INBOX" opens the same folder: the container class saved through first
    // is read back through again.
    ASSERT_EQ(top_->CreateFolder(FOLDER_GENERIC, "INBOX", nullptr, nullptr, OPEN_IF_EXISTS, again.put()), S_OK);
    SPropValue* got = nullptr;
    ASSERT_EQ(HrGetOneProp(again.get(), PR_CONTAINER_CLASS_A, &got), S_OK);
    EXPECT_STREQ(got->Value.lpszA, "IPF.Note");
    MAPIFreeBuffer(got);
    // Without OPEN_IF_EXISTS, the name already in use is a collision rather than an open.
    EXPECT_EQ(top_->CreateFolder(FOLDER_GENERIC, u"Inbox", nullptr, nullptr, MAPI_UNICODE, refused.put()),
              MAPI_E_COLLISION);

    Ref<IMAPITable> hierarchy;
    ASSERT_EQ(top_->GetHierarchyTable(0, hierarchy.put()), S_OK);
    AllRows rows(hierarchy.get(), {PR_DISPLAY_NAME_A, PR_CONTAINER_CLASS_A, PR_FOLDER_TYPE});
    // A single row shows that the second call created nothing, and the name keeps the spelling it
    // was first given.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows.at(0, 0).Value.lpszA, "Inbox");
    EXPECT_STREQ(rows.at(0, 1).Value.lpszA, "IPF.Note");
    EXPECT_EQ(rows.at(0, 2).Value.l, static_cast<LONG>(FOLDER_GENERIC));
}

TEST_F(StoreTest, AnAnsiOnlyStoreRefusesUnicodeFolderNames) {
    Ref<IMsgStore> ansi;
    Ref<IMAPIFolder> ansiTop;
    // The true argument makes this store ANSI-only.
    OpenStore(NewStorePath("old.pst.db", true), ansi, ansiTop);
    Ref<IMAPIFolder> folder;
    // OPEN_IF_EXISTS does not help here: a Unicode name is refused by width before any lookup.
    EXPECT_EQ(ansiTop->CreateFolder(FOLDER_GENERIC, u"Caf\u00e9", nullptr, nullptr, MAPI_UNICODE | OPEN_IF_EXISTS,
                                    folder.put()),
              MAPI_E_BAD_CHARWIDTH);
    // The same name as an ANSI byte string is accepted.
    EXPECT_EQ(ansiTop->CreateFolder(FOLDER_GENERIC, "Caf\xE9", nullptr, nullptr, OPEN_IF_EXISTS, folder.put()), S_OK);
    SPropValue* mask = nullptr;
    ASSERT_EQ(HrGetOneProp(ansi.get(), PR_STORE_SUPPORT_MASK, &mask), S_OK);
    // The support mask agrees by leaving the Unicode bit clear.
    EXPECT_EQ(mask->Value.l & static_cast<LONG>(STORE_UNICODE_OK), 0);
    MAPIFreeBuffer(mask);

    // The knob makes every store behave so.
    Faults().ansiOnlyStores = true;
    EXPECT_EQ(top_->CreateFolder(FOLDER_GENERIC, u"Inbox", nullptr, nullptr, MAPI_UNICODE, folder.put()),
              MAPI_E_BAD_CHARWIDTH);
}

TEST_F(StoreTest, CountedFaultsFailTheNextCallsOnly) {
    SaveMessage(top_.get(), "mail", 1);
    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
    AllRows rows(table.get(), {PR_ENTRYID});
    const SBinary& eid = rows.at(0, 0).Value.bin;

    // The message is saved and its id read before the knobs are set, so those calls are not
    // counted against them.
    Faults().networkErrorsOnOpen = 2;
    Faults().failCreateMessage = 1;
    Faults().failSetProps = 1;
    Ref<IMessage> msg;
    EXPECT_EQ(store_->OpenEntry(eid.cb, eid.lpb, nullptr, 0, nullptr, msg.putUnknown()), MAPI_E_NETWORK_ERROR);
    EXPECT_EQ(store_->OpenEntry(eid.cb, eid.lpb, nullptr, 0, nullptr, msg.putUnknown()), MAPI_E_NETWORK_ERROR);
    // Each failing call uses up one count, so two network errors are followed by a success.
    EXPECT_EQ(store_->OpenEntry(eid.cb, eid.lpb, nullptr, 0, nullptr, msg.putUnknown()), S_OK);

    Ref<IMessage> created;
    EXPECT_EQ(top_->CreateMessage(nullptr, 0, created.put()), MAPI_E_CALL_FAILED);
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, created.put()), S_OK);
    SPropValue subject = Text(PR_SUBJECT_A, "x");
    EXPECT_EQ(created->SetProps(1, &subject, nullptr), MAPI_E_CALL_FAILED);
    EXPECT_EQ(created->SetProps(1, &subject, nullptr), S_OK);
}

// An entry id names its store: it opens only in the store that issued it.
TEST_F(StoreTest, EntryIdsNameTheirStore) {
    SaveMessage(top_.get(), "mail", 1);
    SPropValue* eid = nullptr;
    ASSERT_EQ(HrGetOneProp(top_.get(), PR_ENTRYID, &eid), S_OK);
    BufferGuard free{eid};

    Ref<IMsgStore> other;
    Ref<IMAPIFolder> otherTop;
    OpenStore(NewStorePath("other.db"), other, otherTop);
    Ref<IUnknown> obj;
    // top_'s own id, which is valid in store_, is refused by a different store.
    EXPECT_EQ(other->OpenEntry(eid->Value.bin.cb, eid->Value.bin.lpb, nullptr, 0, nullptr, obj.put()),
              MAPI_E_INVALID_ENTRYID);
    BYTE junk[3] = {1, 2, 3};
    EXPECT_EQ(store_->OpenEntry(3, junk, nullptr, 0, nullptr, obj.put()), MAPI_E_INVALID_ENTRYID);
    ULONG type = 0;
    // An empty id opens the root folder, which is not top_.
    EXPECT_EQ(store_->OpenEntry(0, nullptr, nullptr, 0, &type, obj.put()), S_OK);  // the root folder
    EXPECT_EQ(type, MAPI_FOLDER);
}

TEST_F(StoreTest, DeleteMessagesAndEmptyFolder) {
    Ref<IMAPIFolder> sub;
    ASSERT_EQ(top_->CreateFolder(FOLDER_GENERIC, "Sub", nullptr, nullptr, 0, sub.put()), S_OK);
    SaveMessage(top_.get(), "one", 1);
    SaveMessage(top_.get(), "two", 2);
    SaveMessage(sub.get(), "deep", 3);

    Ref<IMAPITable> table;
    ASSERT_EQ(top_->GetContentsTable(0, table.put()), S_OK);
    {
        AllRows rows(table.get(), {PR_ENTRYID});
        // Twenty-eight zero bytes name no message.
        BYTE junk[28] = {};
        SBinary list[2] = {rows.at(0, 0).Value.bin, {28, junk}};
        ENTRYLIST entries{2, list};
        // One id is deleted and one is not found, which yields a partial completion rather than an
        // error.
        EXPECT_EQ(top_->DeleteMessages(&entries, 0, nullptr, 0), MAPI_W_PARTIAL_COMPLETION);
    }
    EXPECT_EQ(RowCount(top_.get()), 1u);

    // EmptyFolder also removes the subfolder Sub and the message inside it, as the empty hierarchy
    // table shows.
    ASSERT_EQ(top_->EmptyFolder(0, nullptr, 0), S_OK);
    EXPECT_EQ(RowCount(top_.get()), 0u);
    Ref<IMAPITable> hierarchy;
    ASSERT_EQ(top_->GetHierarchyTable(0, hierarchy.put()), S_OK);
    EXPECT_EQ(TableRows(hierarchy.get()), 0u);
}

TEST_F(StoreTest, NothingIsWrittenUnderADeletedObject) {
    Ref<IMAPIFolder> sub;
    ASSERT_EQ(top_->CreateFolder(FOLDER_GENERIC, "Sub", nullptr, nullptr, 0, sub.put()), S_OK);
    SaveMessage(sub.get(), "stored", 1);
    Ref<IMessage> pending, stored;
    // Created but never saved, so it exists only in this object.
    ASSERT_EQ(sub->CreateMessage(nullptr, 0, pending.put()), S_OK);
    {
        Ref<IMAPITable> table;
        ASSERT_EQ(sub->GetContentsTable(0, table.put()), S_OK);
        AllRows rows(table.get(), {PR_ENTRYID});
        const SBinary& eid = rows.at(0, 0).Value.bin;
        ASSERT_EQ(store_->OpenEntry(eid.cb, eid.lpb, nullptr, 0, nullptr, stored.putUnknown()), S_OK);
    }
    ASSERT_EQ(top_->EmptyFolder(0, nullptr, 0), S_OK);
    // Emptying top_ deletes Sub, so neither the unsaved message nor the opened saved one can be
    // written back.
    EXPECT_EQ(pending->SaveChanges(0), MAPI_E_OBJECT_DELETED);
    EXPECT_EQ(stored->SaveChanges(0), MAPI_E_OBJECT_DELETED);
    Ref<IMAPIFolder> child;
    // Sub itself still answers calls, but it can no longer take children.
    EXPECT_EQ(sub->CreateFolder(FOLDER_GENERIC, "Child", nullptr, nullptr, 0, child.put()), MAPI_E_OBJECT_DELETED);
}

// After fork the child opens path_ through a session of its own, so the parent reads only what
// reached the file.
TEST_F(StoreTest, AStoreWrittenByOneProcessIsReadByAnother) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes through its own session and leaves without cleanup.
        Ref<IMsgStore> store;
        Ref<IMAPIFolder> top;
        OpenStore(path_, store, top);
        Ref<IMAPIFolder> folder;
        if (top->CreateFolder(FOLDER_GENERIC, "From child", nullptr, nullptr, 0, folder.put()) != S_OK) _exit(1);
        SaveMessage(folder.get(), "written by the child", 42);
        // _exit skips destructors and leaves the store objects unreleased. Failures recorded by
        // the child's EXPECTs and ASSERTs reach the parent only through this exit status.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    Ref<IMAPIFolder> folder;
    // OPEN_IF_EXISTS opens the folder the child made instead of creating a new one.
    ASSERT_EQ(top_->CreateFolder(FOLDER_GENERIC, "From child", nullptr, nullptr, OPEN_IF_EXISTS, folder.put()), S_OK);
    EXPECT_EQ(RowCount(folder.get()), 1u);
}

TEST_F(StoreTest, ReceiveFolderIsSetOnce) {
    ULONG cb = 0;
    BYTE* eid = nullptr;
    // No receive folder has been set yet.
    EXPECT_EQ(store_->GetReceiveFolder(nullptr, 0, &cb, &eid, nullptr), MAPI_E_NOT_FOUND);
    Ref<IMAPIFolder> inbox;
    ASSERT_EQ(top_->CreateFolder(FOLDER_GENERIC, "Inbox", nullptr, nullptr, 0, inbox.put()), S_OK);
    SPropValue* id = nullptr;
    ASSERT_EQ(HrGetOneProp(inbox.get(), PR_ENTRYID, &id), S_OK);
    BufferGuard free{id};
    ASSERT_EQ(store_->SetReceiveFolder(nullptr, 0, id->Value.bin.cb, id->Value.bin.lpb), S_OK);
    char* cls = nullptr;
    ASSERT_EQ(store_->GetReceiveFolder(nullptr, 0, &cb, &eid, &cls), S_OK);
    // The stored entry id comes back byte for byte, with an empty class string. The caller frees
    // both buffers.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(eid), cb),
              std::string(reinterpret_cast<char*>(id->Value.bin.lpb), id->Value.bin.cb));
    EXPECT_STREQ(cls, "");
    MAPIFreeBuffer(eid);
    MAPIFreeBuffer(cls);
}

TEST_F(StoreTest, LogonAndStoreFileErrors) {
    Ref<IMAPISession> session;
    std::string garbage = dir_ + "garbage.db";
    std::ofstream(garbage) << "not a store";
    struct Case {
        const char* what;
        std::string profile;
        HRESULT expected;
    } cases[] = {
        {"missing file", dir_ + "none.db", MAPI_E_LOGON_FAILED},
        {"not a store file", garbage, MAPI_E_LOGON_FAILED},
        {"empty profile", "", MAPI_E_LOGON_FAILED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MAPILogonEx(0, c.profile.c_str(), nullptr, 0, session.put()), c.expected) << c.what;
    // A failed logon on a missing file does not create that file.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "none.db"));

    MAPIUninitialize();
    // Logon requires an initialized library.
    EXPECT_EQ(MAPILogonEx(0, path_.c_str(), nullptr, 0, session.put()), MAPI_E_NOT_INITIALIZED);
    // Initialized again so that the rest of the test and TearDown's MAPIUninitialize find the
    // library running.
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);

    // An existing file is never overwritten.
    EXPECT_EQ(CreateStoreFile(path_.c_str(), "again", false), MAPI_E_COLLISION);
    // A 1024-byte cap is too small for a new store file. The refused file is not left on disk.
    Faults().storeSizeCap = 1024;
    std::string tooBig = dir_ + "capped.db";
    EXPECT_EQ(CreateStoreFile(tooBig.c_str(), "capped", false), MAPI_E_STORE_FULL);
    EXPECT_FALSE(std::filesystem::exists(tooBig));
}

TEST_F(StoreTest, TheRetryWaitIsReplaceable) {
    std::vector<ULONG> waits;
    // While a hook is set, Sleep passes each wait to it instead of pausing.
    SetSleep([&](ULONG ms) { waits.push_back(ms); });
    Sleep(30000);
    Sleep(3000);
    EXPECT_EQ(waits, (std::vector<ULONG>{30000, 3000}));
    // With the hook cleared, noSleep still makes a thirty-second wait return within a second.
    SetSleep(nullptr);
    Faults().noSleep = true;
    auto start = std::chrono::steady_clock::now();
    Sleep(30000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(StoreTest, FileStreamsCopyIntoAttachments) {
    std::string file = dir_ + "part.bin";
    std::ofstream(file, std::ios::binary) << std::string(40000, 'z');
    Ref<IStream> in;
    // The stream reads the file, and Stat reports its full 40000 bytes.
    ASSERT_EQ(OpenStreamOnFile(MAPIAllocateBuffer, MAPIFreeBuffer, STGM_READ, file.c_str(), nullptr, in.put()), S_OK);
    STATSTG st{};
    ASSERT_EQ(in->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize, 40000u);

    Ref<IMessage> msg;
    ASSERT_EQ(top_->CreateMessage(nullptr, 0, msg.put()), S_OK);
    Ref<IAttach> attach;
    ASSERT_EQ(msg->CreateAttach(nullptr, 0, nullptr, attach.put()), S_OK);
    Ref<IStream> out;
    // MAPI_CREATE with MAPI_MODIFY gives a writable stream on an attachment's data that does not
    // exist yet.
    ASSERT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, MAPI_CREATE | MAPI_MODIFY,
                                   reinterpret_cast<IUnknown**>(out.put())),
              S_OK);
    std::uint64_t read = 0, written = 0;
    ASSERT_EQ(in->CopyTo(out.get(), st.cbSize, &read, &written), S_OK);
    EXPECT_EQ(written, 40000u);
    // The size property is read only after Commit and matches the bytes copied.
    ASSERT_EQ(out->Commit(STGC_DEFAULT), S_OK);
    SPropValue* size = nullptr;
    ASSERT_EQ(HrGetOneProp(attach.get(), PR_ATTACH_SIZE, &size), S_OK);
    EXPECT_EQ(size->Value.l, 40000);
    MAPIFreeBuffer(size);

    Ref<IStream> missing;
    // Opening a stream on a missing file reports NOT_FOUND.
    EXPECT_EQ(OpenStreamOnFile(MAPIAllocateBuffer, MAPIFreeBuffer, STGM_READ, (dir_ + "none").c_str(), nullptr,
                               missing.put()),
              MAPI_E_NOT_FOUND);
}

}  // namespace
}  // namespace mapi::testing
