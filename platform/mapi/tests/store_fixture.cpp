/*
 * Gives each test a fresh store in its own temporary directory and restores shared state
 * afterwards. SetUp makes the directory, resets the fault knobs, initializes MAPI, then creates
 * and opens mailbox.db so store_ and top_ are ready. TearDown releases those two before
 * uninitializing, clears the knobs and the clock and sleep hooks, and deletes the directory. The
 * free functions build property values and read tables, using EXPECT so that a failed call is
 * reported without stopping the test.
 */
#include "store_fixture.h"

#include <stdlib.h>

#include <filesystem>

namespace mapi::testing {

// On failure this only records the error; size() then reports zero rows if rows_ is still null.
AllRows::AllRows(IMAPITable* table, std::vector<ULONG> columns, const SRestriction* restriction) {
    SPropTagArray tags{static_cast<ULONG>(columns.size()), columns.data()};
    EXPECT_EQ(HrQueryAllRows(table, &tags, restriction, nullptr, 0, &rows_), S_OK);
}

ULONG TableRows(IMAPITable* table) {
    ULONG count = 0;
    EXPECT_EQ(table->GetRowCount(0, &count), S_OK);
    return count;
}

// Splits the 64-bit count into two halves: 0x100000002 gives low 2 and high 1, and Ticks joins
// them back into 0x100000002.
FILETIME MakeTime(std::uint64_t ticks) {
    return FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

std::uint64_t Ticks(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The value points at s rather than copying it, so s must outlive every use of the value.
SPropValue Text(ULONG tag, const char* s) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.lpszA = const_cast<char*>(s);
    return v;
}

SPropValue Long(ULONG tag, LONG n) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.l = n;
    return v;
}

SPropValue Time(ULONG tag, std::uint64_t ticks) {
    SPropValue v{};
    v.ulPropTag = tag;
    v.Value.ft = MakeTime(ticks);
    return v;
}

// mkdtemp fills in the XXXXXX of pattern in place and creates the directory, so dir_ names a
// directory that exists.
void StoreFixture::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mapi-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern + "/";
    // Reset before initializing so that knobs left by an earlier test in the same process cannot
    // affect this one.
    Faults() = FaultKnobs{};
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    path_ = NewStorePath("mailbox.db");
    OpenStore(path_, store_, top_);
}

void StoreFixture::TearDown() {
    // The folder and store are released before MAPIUninitialize, not at fixture destruction.
    top_.put();
    store_.put();
    MAPIUninitialize();
    Faults() = FaultKnobs{};
    SetClock(nullptr);
    SetSleep(nullptr);
    std::filesystem::remove_all(dir_);
}

// A failed create is only an EXPECT, so the path is returned even when no file was written.
std::string StoreFixture::NewStorePath(const std::string& name, bool ansiOnly) {
    std::string path = dir_ + name;
    EXPECT_EQ(CreateStoreFile(path.c_str(), ("Store " + name).c_str(), ansiOnly), S_OK);
    return path;
}

// The session is a local and is released on return, while store and top are handed back to the
// caller.
void StoreFixture::OpenStore(const std::string& path, Ref<IMsgStore>& store, Ref<IMAPIFolder>& top) {
    Ref<IMAPISession> session;
    ASSERT_EQ(MAPILogonEx(0, path.c_str(), nullptr, 0, session.put()), S_OK);
    Ref<IMAPITable> stores;
    ASSERT_EQ(session->GetMsgStoresTable(0, stores.put()), S_OK);
    AllRows rows(stores.get(), {PR_ENTRYID});
    ASSERT_EQ(rows.size(), 1u);
    const SBinary& eid = rows.at(0, 0).Value.bin;
    ASSERT_EQ(session->OpenMsgStore(0, eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, store.put()), S_OK);

    SPropValue* subtree = nullptr;
    ASSERT_EQ(HrGetOneProp(store.get(), PR_IPM_SUBTREE_ENTRYID, &subtree), S_OK);
    BufferGuard free{subtree};
    ULONG type = 0;
    ASSERT_EQ(store->OpenEntry(subtree->Value.bin.cb, subtree->Value.bin.lpb, nullptr, MAPI_BEST_ACCESS,
                               &type, top.putUnknown()),
              S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
}

void StoreFixture::SaveMessage(IMAPIFolder* folder, const std::string& subject, std::uint64_t deliveryTicks) {
    Ref<IMessage> msg;
    ASSERT_EQ(folder->CreateMessage(nullptr, 0, msg.put()), S_OK);
    SPropValue values[] = {Text(PR_SUBJECT_A, subject.c_str()), Time(PR_MESSAGE_DELIVERY_TIME, deliveryTicks)};
    ASSERT_EQ(msg->SetProps(2, values, nullptr), S_OK);
    ASSERT_EQ(msg->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
}

ULONG StoreFixture::RowCount(IMAPIFolder* folder) {
    Ref<IMAPITable> table;
    EXPECT_EQ(folder->GetContentsTable(0, table.put()), S_OK);
    return TableRows(table.get());
}

std::string StoreFixture::Subject(IMAPIProp* obj) {
    SPropValue* v = nullptr;
    if (HrGetOneProp(obj, PR_SUBJECT_A, &v) != S_OK) return "<none>";
    std::string s = v->Value.lpszA;
    MAPIFreeBuffer(v);
    return s;
}

}  // namespace mapi::testing
