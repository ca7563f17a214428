// Each fault knob gives its failure, once per count, and the store is left
// as it was; the live counts (checked by the fixture) stay balanced.
#include "store_fixture.h"

namespace oeapi::testing {
namespace {

using com::S_FALSE;
using com::S_OK;

// Both ways CreateStore can fail before opening anything: the library-absent knob, then COM not
// initialized, where the out pointer must stay null.
TEST_F(StoreTest, AbsentLibraryAndNoStartUp) {
    IStore* s = nullptr;
    Faults().libraryAbsent = true;
    EXPECT_EQ(CreateStore(&s), com::REGDB_E_CLASSNOTREG);
    Faults().libraryAbsent = false;
    // Undoes the fixture's CoInitialize so CreateStore sees no initialization; the CoInitialize at
    // the end restores it so TearDown's CoUninitialize stays paired.
    com::CoUninitialize();
    EXPECT_EQ(CreateStore(&s), com::CO_E_NOTINITIALIZED);
    EXPECT_EQ(s, nullptr);
    com::CoInitialize(nullptr);
}

TEST_F(StoreTest, FolderKnobs) {
    LONG inbox = MakeFolder(0, u"Inbox");
    IFolder* f = nullptr;
    // A knob of 1 fails only the next matching call, so the GetFolder right after it succeeds.
    Faults().failGetFolder = 1;
    EXPECT_EQ(store()->GetFolder(inbox, &f), com::E_FAIL);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(store()->GetFolder(inbox, &f), S_OK);
    f->Release();

    Faults().failCreateFolder = 1;
    BSTR name = com::SysAllocString(u"New");
    LONG id = -1;
    EXPECT_EQ(store()->CreateFolder(0, name, &id), com::E_FAIL);
    com::SysFreeString(name);
    // Creating the same name afterwards must succeed, showing the failed CreateFolder left no
    // folder behind and its knob is spent.
    MakeFolder(0, u"New");

    // A walk limit of 2 ends the walk of a tree of four after two folders.
    MakeFolder(inbox, u"Sub");
    MakeFolder(0, u"Last");
    // GetFirstFolder and GetFirstSubFolder are the two folders the limit allows, so the third
    // step, GetNextFolder, gets E_FAIL and a null folder.
    Faults().walkLimit = 2;
    IFolderEnum* folders = nullptr;
    ASSERT_EQ(store()->GetFolderEnum(&folders), S_OK);
    ASSERT_EQ(folders->GetFirstFolder(&f), S_OK);
    IFolder* sub = nullptr;
    ASSERT_EQ(f->GetFirstSubFolder(&sub), S_OK);
    sub->Release();
    f->Release();
    EXPECT_EQ(folders->GetNextFolder(&f), com::E_FAIL);
    EXPECT_EQ(f, nullptr);
    folders->Release();
}

// One row per message knob: which knob, and the step that meets it.
enum class Step { Create, Commit, Copy, CopyCommit, Delete, Chunk };

// One parameter row; knob points at the int member of FaultKnobs to arm, so one test body serves
// every knob through Faults().*knob.
struct MessageKnobCase {
    const char* name;
    int FaultKnobs::*knob;
    Step step;
    HRESULT expected;
    size_t messagesAfter;  // stored in the folder after the failed step
};

// Joins the store fixture with gtest's parameter interface, so each row runs in its own fresh
// store.
class MessageKnobTest : public StoreTest, public ::testing::WithParamInterface<MessageKnobCase> {};

TEST_P(MessageKnobTest, GivesItsFailureOnce) {
    const MessageKnobCase& c = GetParam();
    LONG inbox = MakeFolder(0, u"Inbox");
    AddMessage(inbox, "stored");
    IFolder* f = nullptr;
    ASSERT_EQ(store()->GetFolder(inbox, &f), S_OK);
    Faults().*c.knob = c.step == Step::Chunk ? 2 : 1;  // the chunk knob names the second chunk

    BSTR text = ByteString("new");
    IMessage* created = nullptr;
    // The message is created in every row; for the Create row this is the result checked, and for
    // the Commit rows it is the message committed.
    HRESULT hr = f->CreateMessage(text, 0, &created);
    com::SysFreeString(text);
    LONG done = 0;
    IMessage* stored = nullptr;
    IMessage* copy = nullptr;
    BSTR chunk = nullptr;
    switch (c.step) {
    case Step::Create:
        break;
    case Step::Commit:
        // Both commit rows run here: failCommit gives E_FAIL, while falseCommit gives S_OK with
        // done left at 0, and either way nothing new is stored.
        hr = created->Commit(&done);
        if (hr == S_OK) {
            EXPECT_EQ(done, 0);  // the false success flag
        }
        break;
    case Step::Copy:
    case Step::CopyCommit:
    case Step::Delete:
    case Step::Chunk:
        // The remaining steps act on the committed message "stored", the first in the folder.
        ASSERT_EQ(f->GetFirstMessage(&stored), S_OK);
        if (c.step == Step::Copy) {
            hr = stored->CopyTo(inbox, &copy);
        } else if (c.step == Step::CopyCommit) {
            // For the copycommit row the copy itself must work, so that only its Commit meets the
            // knob.
            ASSERT_EQ(stored->CopyTo(inbox, &copy), S_OK);
            hr = copy->Commit(&done);
        } else if (c.step == Step::Delete) {
            // With the knob armed the delete fails and the message stays, so one message remains.
            hr = stored->Delete(1, &done);
        } else {
            // With chunks of 3 characters the 6-byte source "stored" needs at least two GetSource
            // calls, so the knob armed with 2 lets this first one through and fails the second.
            ASSERT_EQ(stored->GetSource(3, &chunk), S_OK);
            com::SysFreeString(chunk);
            hr = stored->GetSource(3, &chunk);
            EXPECT_EQ(chunk, nullptr);
        }
        break;
    }
    // hr holds the result of whichever step the row targets; the row name labels any failure.
    EXPECT_EQ(hr, c.expected) << c.name;
    com::SafeRelease(copy);
    com::SafeRelease(stored);
    com::SafeRelease(created);
    f->Release();
    // Every row expects exactly one stored message: the uncommitted created message and any failed
    // or uncommitted copy add nothing, and a failed delete removes nothing.
    EXPECT_EQ(Sources(inbox).size(), c.messagesAfter) << c.name;
    EXPECT_EQ(Faults().*c.knob, 0) << c.name;  // spent: the next call works
}

// The lambda makes each row's name the test's suffix, so a failure names its knob, such as commit
// or chunk.
INSTANTIATE_TEST_SUITE_P(
    Knobs, MessageKnobTest,
    ::testing::Values(MessageKnobCase{"createmsg", &FaultKnobs::failCreateMessage, Step::Create, com::E_FAIL, 1},
                      MessageKnobCase{"commit", &FaultKnobs::failCommit, Step::Commit, com::E_FAIL, 1},
                      MessageKnobCase{"commitfalse", &FaultKnobs::falseCommit, Step::Commit, S_OK, 1},
                      MessageKnobCase{"copy", &FaultKnobs::failCopy, Step::Copy, com::E_FAIL, 1},
                      MessageKnobCase{"copycommit", &FaultKnobs::failCopyCommit, Step::CopyCommit, com::E_FAIL, 1},
                      MessageKnobCase{"delete", &FaultKnobs::failDelete, Step::Delete, com::E_FAIL, 1},
                      MessageKnobCase{"chunk", &FaultKnobs::failChunkAt, Step::Chunk, com::STG_E_READFAULT, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oeapi::testing
