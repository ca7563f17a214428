// The store through its API: the folder tree and its ids, messages kept byte
// for byte only after Commit, copies, deletes, walks over snapshots, and a
// store shared by several processes.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "store_fixture.h"

namespace oeapi::testing {
namespace {

using com::S_FALSE;
using com::S_OK;

// Names of the top-level folders in walk order; the loop stops at the first answer other than
// S_OK, which is S_FALSE at the end.
std::vector<std::string> TopNames(IStore* store) {
    std::vector<std::string> names;
    IFolderEnum* folders = nullptr;
    EXPECT_EQ(store->GetFolderEnum(&folders), S_OK);
    IFolder* f = nullptr;
    for (HRESULT hr = folders->GetFirstFolder(&f); hr == S_OK; hr = folders->GetNextFolder(&f)) {
        names.push_back(Name(f));
        com::SafeRelease(f);
    }
    folders->Release();
    return names;
}

size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    // Counts entries other than the folder metadata file, so a folder holding no messages counts
    // zero.
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename() != "folder";
    return n;
}

TEST_F(StoreTest, FolderTreeIdsAndNamesThatDifferOnlyInCase) {
    LONG inbox = MakeFolder(0, u"Inbox");
    LONG sent = MakeFolder(0, u"Gr\u00fc\u00dfe \U0001F4E7");
    EXPECT_GT(inbox, 0);
    EXPECT_NE(inbox, sent);
    // A name that differs only in case under the same parent gives back the existing folder's id
    // instead of a new folder.
    EXPECT_EQ(MakeFolder(0, u"INBOX"), inbox);
    LONG sub = MakeFolder(inbox, u"inbox");  // the same name under another parent is another folder
    EXPECT_NE(sub, inbox);
    // The same rule under Inbox: "Inbox" matches the existing child "inbox".
    EXPECT_EQ(MakeFolder(inbox, u"Inbox"), sub);
    // Only top-level folders appear, each with the spelling it was first created with and its name
    // in UTF-8.
    EXPECT_EQ(TopNames(store()), (std::vector<std::string>{"Inbox", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\xA7"}));

    IFolder* f = nullptr;
    ASSERT_EQ(store()->GetFolder(inbox, &f), S_OK);
    LONG id = 0;
    EXPECT_EQ(f->GetId(&id), S_OK);
    EXPECT_EQ(id, inbox);
    IFolder* child = nullptr;
    ASSERT_EQ(f->GetFirstSubFolder(&child), S_OK);
    EXPECT_EQ(Name(child), "inbox");
    com::SafeRelease(child);
    EXPECT_EQ(f->GetNextSubFolder(&child), S_FALSE);
    EXPECT_EQ(child, nullptr);
    f->Release();

    // Id 0 is the top of the tree and has an empty name.
    ASSERT_EQ(store()->GetFolder(0, &f), S_OK);  // the top
    EXPECT_EQ(Name(f), "");
    f->Release();
    EXPECT_EQ(store()->GetFolder(999, &f), OE_E_NOTFOUND);
    EXPECT_EQ(f, nullptr);

    BSTR name = com::SysAllocString(u"x");
    EXPECT_EQ(store()->CreateFolder(999, name, &id), OE_E_NOTFOUND);
    // A null name is refused as an invalid argument rather than taken as empty.
    EXPECT_EQ(store()->CreateFolder(0, nullptr, &id), com::E_INVALIDARG);
    com::SysFreeString(name);
}

TEST_F(StoreTest, NamesOfAnyTextReadBackFromDisk) {
    // The name holds a percent sign, a newline, a tab, an accented letter, a surrogate pair,
    // slashes and dots, and each must come back unchanged from the metadata file.
    const std::u16string odd = u"50% off\n\tnow \u00e9 \U0001F4E7 a/b\\..";
    LONG id = MakeFolder(0, odd);
    IStore* again = nullptr;  // a fresh store object reads the metadata files
    ASSERT_EQ(OpenStore(root(), &again), S_OK);
    IFolder* f = nullptr;
    ASSERT_EQ(again->GetFolder(id, &f), S_OK);
    EXPECT_EQ(Name(f), com::Utf16ToUtf8(odd));
    f->Release();
    again->Release();
}

TEST_F(StoreTest, EveryByteComesBackAndOnlyCommittedMessagesExist) {
    LONG inbox = MakeFolder(0, u"Inbox");
    std::string all;
    // Three rounds of every byte value from 0 to 255, 768 characters, so zero and high bytes each
    // appear at several offsets.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 256; ++c) all += static_cast<char>(c);

    IFolder* f = nullptr;
    ASSERT_EQ(store()->GetFolder(inbox, &f), S_OK);
    BSTR text = ByteString(all);
    IMessage* m = nullptr;
    ASSERT_EQ(f->CreateMessage(text, 1, &m), S_OK);
    LONG count = -1;
    EXPECT_EQ(f->GetMessageCount(&count), S_OK);
    // A created message is not counted until it is committed.
    EXPECT_EQ(count, 0);
    m->Release();  // released without Commit: nothing stored
    EXPECT_EQ(f->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    // Nothing but the metadata file is left in the folder's directory.
    EXPECT_EQ(FilesIn(root() + std::to_string(inbox)), 0u);

    ASSERT_EQ(f->CreateMessage(text, 1, &m), S_OK);
    LONG done = 0;
    ASSERT_EQ(m->Commit(&done), S_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(m->Commit(&done), S_OK);  // once stored, again a no-op
    m->Release();
    com::SysFreeString(text);
    EXPECT_EQ(f->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 1);

    // A character above 255 is not a byte.
    BSTR wide = com::SysAllocString(u"\u0100");
    EXPECT_EQ(f->CreateMessage(wide, 0, &m), com::E_INVALIDARG);
    com::SysFreeString(wide);

    ASSERT_EQ(f->GetFirstMessage(&m), S_OK);
    LONG flags = 0;
    EXPECT_EQ(m->GetState(&flags), S_OK);
    // The 1 passed to CreateMessage set the unread flag.
    EXPECT_EQ(flags & OE_MSG_UNREAD, OE_MSG_UNREAD);
    // At 7 characters a piece the 768 bytes come back in 110 pieces, the last holding 5, although
    // 64000 is asked for.
    Faults().chunkSize = 7;  // chunk joins at odd places
    std::string back;
    EXPECT_EQ(ReadSource(m, 64000, &back), S_FALSE);
    EXPECT_EQ(back, all);
    m->Release();
    EXPECT_EQ(f->GetNextMessage(&m), S_FALSE);
    f->Release();
}

TEST_F(StoreTest, CopyCommitThenDeleteLeavesTheCopy) {
    LONG inbox = MakeFolder(0, u"Inbox");
    LONG other = MakeFolder(0, u"Other");
    AddMessage(inbox, "Subject: one\r\n\r\nbody\r\n", true);
    IFolder* f = nullptr;
    ASSERT_EQ(store()->GetFolder(inbox, &f), S_OK);
    IMessage* m = nullptr;
    ASSERT_EQ(f->GetFirstMessage(&m), S_OK);
    IMessage* copy = nullptr;
    // CopyTo a folder id that does not exist gives OE_E_NOTFOUND.
    EXPECT_EQ(m->CopyTo(12345, &copy), OE_E_NOTFOUND);
    ASSERT_EQ(m->CopyTo(inbox, &copy), S_OK);
    LONG count = 0, done = 0;
    EXPECT_EQ(f->GetMessageCount(&count), S_OK);
    EXPECT_EQ(count, 1);  // the copy is not stored yet
    // The copy is committed before the original is deleted, so the inbox keeps one message, the
    // copy.
    ASSERT_EQ(copy->Commit(&done), S_OK);
    ASSERT_EQ(m->Delete(1, &done), S_OK);
    EXPECT_EQ(done, 1);
    LONG flags = 0;
    EXPECT_EQ(copy->GetState(&flags), S_OK);
    // The copy keeps the unread state the original was added with.
    EXPECT_EQ(flags, OE_MSG_UNREAD);
    // A copy of the copy into another folder, never committed, stores nothing.
    IMessage* second = nullptr;
    ASSERT_EQ(copy->CopyTo(other, &second), S_OK);
    // Deleting a message that was never committed answers S_FALSE with done at 0.
    EXPECT_EQ(second->Delete(1, &done), S_FALSE);
    EXPECT_EQ(done, 0);
    second->Release();
    copy->Release();
    m->Release();
    f->Release();
    // The inbox ends with only the copy's bytes, and the other folder is empty.
    EXPECT_EQ(Sources(inbox), (std::vector<std::string>{"Subject: one\r\n\r\nbody\r\n"}));
    EXPECT_TRUE(Sources(other).empty());
}

TEST_F(StoreTest, AWalkSeesTheMessagesPresentWhenItBegan) {
    LONG inbox = MakeFolder(0, u"Inbox");
    for (const char* text : {"a", "b", "c"}) AddMessage(inbox, text);
    IFolder* f = nullptr;
    ASSERT_EQ(store()->GetFolder(inbox, &f), S_OK);
    IMessage* m = nullptr;
    ASSERT_EQ(f->GetFirstMessage(&m), S_OK);
    std::string bytes;
    // Chunks of 10 characters read these one-byte messages in a single piece.
    ReadSource(m, 10, &bytes);
    EXPECT_EQ(bytes, "a");
    AddMessage(inbox, "d");  // added during the walk: not seen
    LONG done = 0;
    {  // "b" deleted through a second walk before the first reaches it
        IFolder* g = nullptr;
        ASSERT_EQ(store()->GetFolder(inbox, &g), S_OK);
        IMessage* n = nullptr;
        ASSERT_EQ(g->GetFirstMessage(&n), S_OK);
        n->Release();
        // The second message of the second walk is "b".
        ASSERT_EQ(g->GetNextMessage(&n), S_OK);
        ASSERT_EQ(n->Delete(1, &done), S_OK);
        n->Release();
        g->Release();
    }
    std::vector<std::string> seen{bytes};
    m->Release();
    for (HRESULT hr = f->GetNextMessage(&m); hr == S_OK; hr = f->GetNextMessage(&m)) {
        ReadSource(m, 10, &bytes);
        seen.push_back(bytes);
        com::SafeRelease(m);
    }
    f->Release();
    // The first walk misses "d", added after it began, and skips "b", deleted before it got there.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "c"}));
    // A fresh walk sees the folder as it is now.
    EXPECT_EQ(Sources(inbox), (std::vector<std::string>{"a", "c", "d"}));
}

// Several processes (two jobs, or both sides of one) create the same folder
// and add messages at once; each sees the others' work afterwards.
TEST_F(StoreTest, ProcessesShareOneStore) {
    constexpr int kWriters = 4, kEach = 5;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each child runs the writer body and leaves through _exit, so it never returns into gtest
        // or runs the parent's TearDown.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IStore* s = nullptr;
            // rc stays 1 unless every step works; the exit status carries it to the parent.
            int rc = 1;
            if (OpenStore(root(), &s) == S_OK) {
                BSTR name = com::SysAllocString(u"Shared");
                LONG id = 0;
                // All writers create "Shared" at once, and each must get S_OK with the id of the
                // one folder rather than making another.
                rc = s->CreateFolder(0, name, &id) == S_OK ? 0 : 1;
                com::SysFreeString(name);
                IFolder* f = nullptr;
                if (rc == 0 && s->GetFolder(id, &f) == S_OK) {
                    for (int k = 0; k < kEach && rc == 0; ++k) {
                        BSTR text = ByteString("writer " + std::to_string(w) + " message " + std::to_string(k));
                        IMessage* m = nullptr;
                        LONG done = 0;
                        // A message counts only when Commit both succeeds and reports done.
                        rc = f->CreateMessage(text, 0, &m) == S_OK && m->Commit(&done) == S_OK && done ? 0 : 1;
                        if (m) m->Release();
                        com::SysFreeString(text);
                    }
                    f->Release();
                }
                s->Release();
            }
            _exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Exactly one top folder exists after the race.
    EXPECT_EQ(TopNames(store()), (std::vector<std::string>{"Shared"}));
    // Asking for "shared" in lowercase gives back the existing folder's id by the case rule,
    // instead of making a new folder.
    LONG shared = MakeFolder(0, u"shared");
    auto sources = Sources(shared);
    // 4 writers of 5 messages each give 20 sources, and all 20 differ, so none was lost or written
    // twice.
    EXPECT_EQ(sources.size(), static_cast<size_t>(kWriters * kEach));
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), sources.size());
}

TEST_F(StoreTest, StoreRootFromTheRegistryElseTheApplicationData) {
    // The fixture registered root(), so StoreRoot reads it back from the registry.
    EXPECT_EQ(StoreRoot(), root());
    // Removing this file takes away the registered values, so StoreRoot falls back to the
    // application data folder under dir().
    std::filesystem::remove(dir() + "HKU.ini");
    EXPECT_EQ(StoreRoot(), dir() + "appdata/Velmora/Outlook Express/");
}

}  // namespace
}  // namespace oeapi::testing
