// Searches by class, formula, view, time and deletions; unread tables brought
// up to date; attachments streamed through the database.
#include <cstdio>

#include "notes/notes_faults.h"
#include "notes_fixture.h"
#include "timedate.h"

namespace notes::testing {
namespace {

// Runs searches on the fixture's mail database. Each match is kept as its note id and return
// flags, in the order the search hands them out.
class Search : public MailFixture {
protected:
    struct Found {
        NOTEID id;
        WORD flags;
        bool operator==(const Found&) const = default;
    };
    STATUS Run(const char* formula, const char* view, WORD flags, WORD mask, const TIMEDATE* since,
               std::vector<Found>* found) {
        // Cleared first, so each call's result stands alone when several searches reuse one
        // vector.
        found->clear();
        return NSFSearch(db_, formula, view, flags, mask, since,
                         [](void* out, const SEARCH_MATCH* m) -> STATUS {
                             static_cast<std::vector<Found>*>(out)->push_back({m->NoteID, m->SERetFlags});
                             return NOERROR;
                         },
                         found);
    }
    void SetTime(std::int64_t millis) {
        // Every note stamped after this call gets the given time until the clock is set again.
        SetClock([millis] { return FromUnixMillis(millis, 0, false); });
    }
};

TEST_F(Search, SelectsByFormulaViewTimeAndDeletions) {
    // The two instants are 100,000 ms apart. The since time below, 50,000 ms after the first,
    // falls between them.
    SetTime(1'000'000'000'000);
    NOTEID memo = AddDocument(db_, "Memo", "a");
    NOTEID task = AddDocument(db_, "Task", "b");
    SetTime(1'000'000'100'000);
    NOTEID later = AddDocument(db_, "Task", "c");
    ASSERT_EQ(NSFNoteDelete(db_, memo, 0), NOERROR);  // a change at the later time too
    std::vector<Found> found;

    // No formula, an empty one, @All, and SELECT @ALL in other case with extra spaces all select
    // every document. The deleted memo is left out.
    for (const char* all : {static_cast<const char*>(nullptr), "", "@All", " select  @ALL "}) {
        ASSERT_EQ(Run(all, nullptr, SEARCH_SUMMARY, NOTE_CLASS_DOCUMENT, nullptr, &found), NOERROR) << all;
        EXPECT_EQ(found, (std::vector<Found>{{task, SE_FMATCH}, {later, SE_FMATCH}})) << all;
    }
    // Any other formula fails the search with ERR_SEARCH_FAILED.
    EXPECT_EQ(Run("SELECT Form = \"Memo\"", nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, &found), ERR_SEARCH_FAILED);

    ASSERT_EQ(Run(nullptr, "$ToDo", 0, NOTE_CLASS_DOCUMENT, nullptr, &found), NOERROR);
    EXPECT_EQ(found, (std::vector<Found>{{task, SE_FMATCH}, {later, SE_FMATCH}}));
    ASSERT_EQ(Run(nullptr, "($Calendar)", 0, NOTE_CLASS_DOCUMENT, nullptr, &found), NOERROR);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Run(nullptr, "No such view", 0, NOTE_CLASS_DOCUMENT, nullptr, &found), ERR_NOT_FOUND);

    TIMEDATE since = FromUnixMillis(1'000'000'050'000, 0, false);
    // Only notes changed after since are found: later, but not task, which was stamped before it.
    ASSERT_EQ(Run(nullptr, nullptr, 0, NOTE_CLASS_DOCUMENT, &since, &found), NOERROR);
    EXPECT_EQ(found, (std::vector<Found>{{later, SE_FMATCH}}));
    ASSERT_EQ(Run(nullptr, nullptr, SEARCH_NOTIFYDELETIONS, NOTE_CLASS_DOCUMENT, &since, &found), NOERROR);
    // With SEARCH_NOTIFYDELETIONS, the memo deleted after since comes too, with flags 0 instead of
    // SE_FMATCH.
    EXPECT_EQ(found, (std::vector<Found>{{memo, 0}, {later, SE_FMATCH}}));

    // Design notes by class: the views and folders, no documents.
    ASSERT_EQ(Run(nullptr, nullptr, 0, NOTE_CLASS_VIEW, nullptr, &found), NOERROR);
    // The mail database's design brings more than ten views and folders, and neither document
    // shows among them.
    EXPECT_GT(found.size(), 10u);
    for (const Found& f : found) EXPECT_TRUE(f.id != task && f.id != later);
}

TEST_F(Search, ProcAnswerEndsTheSearch) {
    AddDocument(db_, "Memo", "a");
    AddDocument(db_, "Memo", "b");
    int calls = 0;
    EXPECT_EQ(NSFSearch(db_, nullptr, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr,
                        [](void* n, const SEARCH_MATCH*) -> STATUS {
                            ++*static_cast<int*>(n);
                            return ERR_BUSY;
                        },
                        &calls),
              ERR_BUSY);
    // The proc's ERR_BUSY is returned after its first call, so the second document is never handed
    // out.
    EXPECT_EQ(calls, 1);
}

TEST_F(Search, UnreadUpdateTakesNewDocumentsAndDropsDeletedOnes) {
    NOTEID kept = AddDocument(db_, "Memo", "kept");
    NOTEID deleted = AddDocument(db_, "Memo", "deleted");
    NOTEID purged = AddDocument(db_, "Memo", "purged");
    DHANDLE table = nullptr;
    // True creates Jane's table when she has none. It is then saved with all three notes unread.
    ASSERT_EQ(NSFDbGetUnreadNoteTable(db_, "Jane", 4, true, &table), NOERROR);
    for (NOTEID id : {kept, deleted, purged}) IDInsert(table, id, nullptr);
    ASSERT_EQ(NSFDbSetUnreadNoteTable(db_, "Jane", 4, true, nullptr, table), NOERROR);
    IdTableDestroy(table);

    ASSERT_EQ(NSFDbGetUnreadNoteTable(db_, "Jane", 4, false, &table), NOERROR);
    // Written by another handle of the same file after the table was read.
    DBHANDLE other = Open("mail.nsf");
    ASSERT_NE(other, nullptr);
    NOTEID added = AddDocument(other, "Memo", "new");
    ASSERT_EQ(NSFNoteDelete(other, deleted, 0), NOERROR);
    ASSERT_EQ(NSFNoteDelete(other, purged, DELETE_PURGE), NOERROR);
    NOTEID folder = 0;
    ASSERT_EQ(FolderCreate(other, other, 0, other, "Mine", 4, 0, 0, &folder), NOERROR);  // no document
    DatabaseClose(other);

    // Brings the table up to date with what was written since it was read. added is new, deleted
    // and purged drop out, and the folder, a design note, is not taken.
    ASSERT_EQ(NSFDbUpdateUnread(db_, table), NOERROR);
    std::vector<NOTEID> ids;
    NOTEID id = 0;
    // first is true only on the first call, which starts the scan; later calls continue from
    // there.
    for (bool first = true; IdTableScan(table, first, &id); first = false) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<NOTEID>{kept, added}));
    // A read note stays read: the next update adds only what is newer.
    bool removed = false;
    IDDelete(table, added, &removed);
    ASSERT_EQ(NSFDbUpdateUnread(db_, table), NOERROR);
    // Only kept is left. added, marked read by removing it, is not newer than the last update and
    // stays out.
    EXPECT_EQ(IdTableCount(table), 1u);
    IdTableDestroy(table);

    DHANDLE plain = nullptr;
    ASSERT_EQ(IDCreateTable(4, &plain), NOERROR);
    // A table made by IDCreateTable rather than NSFDbGetUnreadNoteTable is refused.
    EXPECT_EQ(NSFDbUpdateUnread(db_, plain), ERR_INVALID);
    IdTableDestroy(plain);
}

TEST_F(Search, AUserWithoutATableHasEveryDocumentUnread) {
    NOTEID first = AddDocument(db_, "Memo", "first");
    NOTEID second = AddDocument(db_, "Memo", "second");
    DHANDLE table = nullptr;
    ASSERT_EQ(NSFDbGetUnreadNoteTable(db_, "Newcomer", 8, true, &table), NOERROR);
    // A user with no stored table starts empty, and the update then adds every document as unread.
    EXPECT_EQ(IdTableCount(table), 0u);
    ASSERT_EQ(NSFDbUpdateUnread(db_, table), NOERROR);
    EXPECT_TRUE(IdTableTest(table, first));
    EXPECT_TRUE(IdTableTest(table, second));
    IdTableDestroy(table);
}

TEST_F(Search, AttachmentsStreamInAndOutAndTravelWithCopies) {
    // Several chunks and a partial one, every byte value.
    std::string payload;
    // 200,003 bytes. 7 shares no factor with 256, so i * 7 % 256 runs through every byte value.
    for (size_t i = 0; i < 200'003; ++i) payload += static_cast<char>(i * 7 % 256);
    Write("big.bin", payload);
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
    ASSERT_EQ(NSFNoteAttachFile(note, "$FILE", 5, (dir_ + "big.bin").c_str(), "big.bin", 0), NOERROR);
    // Overwriting the source after the attach leaves the attachment as it was, because its bytes
    // were taken at attach time.
    Write("big.bin", "changed after the attach");
    BLOCKID item;
    ASSERT_TRUE(MessageAttachmentGet(note, 0, &item, nullptr, 0, nullptr, nullptr, nullptr));
    // The attachment can be extracted before the note is stored.
    ASSERT_EQ(NSFNoteExtractFile(note, item, (dir_ + "pending.bin").c_str(), nullptr), NOERROR);
    EXPECT_EQ(ReadFile(dir_ + "pending.bin"), payload);
    ASSERT_EQ(NSFNoteUpdate(note, 0), NOERROR);

    NOTEHANDLE copy = nullptr;
    // The copy carries the attachment. The original is closed before the copy is stored.
    ASSERT_EQ(NSFNoteCopy(note, &copy), NOERROR);
    NSFNoteClose(note);
    ASSERT_EQ(NSFNoteUpdate(copy, 0), NOERROR);
    NOTEID copyId = 0;
    NoteInfoGet(copy, NOTE_ID, &copyId);
    NSFNoteClose(copy);

    ASSERT_EQ(NSFNoteOpen(db_, copyId, 0, &note), NOERROR);
    DWORD size = 0;
    ASSERT_TRUE(MessageAttachmentGet(note, 0, &item, nullptr, 0, &size, nullptr, nullptr));
    // The reported size is the full 200,003 bytes.
    EXPECT_EQ(size, payload.size());
    ASSERT_EQ(NSFNoteExtractFile(note, item, (dir_ + "stored.bin").c_str(), nullptr), NOERROR);
    EXPECT_EQ(ReadFile(dir_ + "stored.bin"), payload);
    // A path that cannot be written fails and leaves nothing.
    EXPECT_EQ(NSFNoteExtractFile(note, item, (dir_ + "missing/x.bin").c_str(), nullptr), ERR_EXTRACT_FAILED);
    NSFNoteClose(note);
    ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
    EXPECT_EQ(NSFNoteAttachFile(note, "$FILE", 5, (dir_ + "absent.bin").c_str(), "a.bin", 0), ERR_NO_SUCH_FILE);
    NSFNoteClose(note);
}

}  // namespace
}  // namespace notes::testing
