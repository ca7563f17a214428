// Databases, notes, items, views and folders through the API; fault knobs.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "notes/notes_faults.h"
#include "notes_fixture.h"
#include "objects.h"

namespace notes::testing {
namespace {

// Adds helpers on the fixture's mail database: View finds a view or folder note by name, and
// Entries lists the note ids of that collection.
class Store : public MailFixture {
protected:
    NOTEID View(const char* name) {
        NOTEID id = 0;
        // A failed lookup is reported under the name and leaves 0 as the id.
        EXPECT_EQ(NIFFindDesignNote(db_, name, NOTE_CLASS_VIEW, &id), NOERROR) << name;
        return id;
    }
    // All note ids of a view, read page by page; pages counts the reads.
    std::vector<NOTEID> Entries(const char* view, int* pages = nullptr) {
        HCOLLECTION c = nullptr;
        EXPECT_EQ(NIFOpenCollection(db_, db_, View(view), 0, nullptr, &c), NOERROR);
        std::vector<NOTEID> ids;
        COLLECTIONPOSITION pos;
        WORD signal = 0;
        int reads = 0;
        // Each read returns one buffer of NOTEIDs. SIGNAL_MORE_TO_DO in signal asks for another
        // read, and a null buffer ends the loop even without it.
        do {
            MEMHANDLE buffer = nullptr;
            DWORD returned = 0;
            EXPECT_EQ(NIFReadEntries(c, &pos, 0, 1, 0, 0xFFFFFFFF, READ_MASK_NOTEID, &buffer, nullptr, nullptr,
                                     &returned, &signal), NOERROR);
            ++reads;
            if (!buffer) break;
            auto* entries = static_cast<NOTEID*>(MemoryLock(buffer));
            // The buffer holds returned ids back to back. It is copied, then unlocked and freed
            // before the next read.
            ids.insert(ids.end(), entries, entries + returned);
            MemoryUnlock(buffer);
            MemoryFree(buffer);
        } while (signal & SIGNAL_MORE_TO_DO);
        CollectionClose(c);
        // pages counts every read, the last one included.
        if (pages) *pages = reads;
        return ids;
    }
};

TEST_F(Store, NothingIsStoredBeforeUpdateAndItemsKeepTheirOrder) {
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
    ASSERT_EQ(NSFItemSetText(note, "Form", "Memo", 0xFFFF), NOERROR);
    ASSERT_EQ(ItemListAppend(note, true, "SendTo", 6, "a@x", 3), NOERROR);  // creates the item
    // A second append adds an entry to the same list rather than making a second item.
    ASSERT_EQ(ItemListAppend(note, true, "SendTo", 6, "b@x", 3), NOERROR);
    const char body[] = "two";
    // Two appends of Body make two items of that name, kept in the order they were added.
    ASSERT_EQ(NSFItemAppend(note, 0, "Body", 4, TYPE_TEXT, "one", 3), NOERROR);
    ASSERT_EQ(NSFItemAppend(note, 0, "Body", 4, TYPE_TEXT, body, 3), NOERROR);
    ASSERT_EQ(NSFItemSetText(note, "Form", "Reply", 0xFFFF), NOERROR);  // replaces
    // Views see only stored notes, and this note's items are not written yet.
    EXPECT_TRUE(Entries("$All").empty());
    ASSERT_EQ(NSFNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    NoteInfoGet(note, NOTE_ID, &id);
    NSFNoteClose(note);

    // Read back through a second connection.
    DBHANDLE other = Open("mail.nsf");
    // Opened through the second handle, which shows the update reached the file.
    ASSERT_EQ(NSFNoteOpen(other, id, 0, &note), NOERROR);
    char text[32];
    EXPECT_EQ(ItemListCount(note, "SendTo"), 2);
    // Entries count from 0, so entry 1 is the second address.
    ASSERT_TRUE(ItemListEntryRead(note, "SendTo", 1, text, sizeof text));
    EXPECT_STREQ(text, "b@x");
    // Item names are matched without regard to case.
    ItemTextRead(note, "form", text, sizeof text);
    EXPECT_STREQ(text, "Reply");
    BLOCKID item;
    WORD type = 0;
    ASSERT_EQ(ItemInfo(note, "Body", 4, &item, &type, nullptr), NOERROR);
    // ItemInfoNext steps from the first Body item to the next one of the same name, which holds
    // two.
    ASSERT_EQ(ItemInfoNext(note, item, "Body", 4, &item, &type, nullptr), NOERROR);
    const void* value = nullptr;
    DWORD length = 0;
    ASSERT_EQ(ItemQuery(note, item, nullptr, 0, nullptr, nullptr, nullptr, &value, &length), NOERROR);
    EXPECT_EQ(std::string(static_cast<const char*>(value), length), "two");
    // There is no third Body item.
    EXPECT_EQ(ItemInfoNext(note, item, "Body", 4, &item, &type, nullptr), ERR_NOT_FOUND);
    // A note that was never encrypted cannot be decrypted.
    EXPECT_EQ(NSFNoteDecrypt(note, 0, nullptr), ERR_NOT_ENCRYPTED);
    NSFNoteClose(note);
    DatabaseClose(other);
}

TEST_F(Store, UniversalIdsAreUniqueAndFindTheirNote) {
    NOTEID first = AddDocument(db_, "Memo", "one");
    ORIGINATORID oid;
    ASSERT_EQ(DatabaseNoteInfo(db_, first, &oid, nullptr, nullptr), NOERROR);
    // The UNID is made of the File and Note parts of the originator id.
    UNID unid{oid.File, oid.Note};
    NOTEID found = 0;
    ASSERT_EQ(NoteInfoByUnid(db_, &unid, &found, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(found, first);
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
    // A new note may not take an originator id whose UNID another note already has.
    EXPECT_EQ(NoteInfoSet(note, NOTE_OID, &oid), ERR_UNID_EXISTS);
    ORIGINATORID fresh = oid;
    // Flipping bits in the Note part makes a UNID that no note uses.
    fresh.Note.Innards[0] ^= 0x5A5A;
    EXPECT_EQ(NoteInfoSet(note, NOTE_OID, &fresh), NOERROR);
    ASSERT_EQ(NSFNoteUpdate(note, 0), NOERROR);
    ORIGINATORID stored;
    NoteInfoGet(note, NOTE_OID, &stored);
    // Only the leading UNID-sized bytes are compared; the rest of the stored originator id is not
    // checked.
    EXPECT_EQ(std::memcmp(&stored, &fresh, sizeof(UNID)), 0);
    NSFNoteClose(note);
}

TEST_F(Store, ViewsPageWithTheMoreSignalAndFoldersHoldWhatWasFiled) {
    std::vector<NOTEID> memos;
    for (int i = 0; i < 7; ++i) memos.push_back(AddDocument(db_, "Memo", "memo " + std::to_string(i)));
    NOTEID person = AddDocument(db_, "Person", "p");
    // With pages of three entries, the eight notes take reads of 3, 3 and 2, so pages comes out as
    // 3.
    SetFaults("nosleep=1,pagesize=3");
    int pages = 0;
    EXPECT_EQ(Entries("$All", &pages).size(), 8u);
    EXPECT_EQ(pages, 3);
    // $People shows only the Person document.
    EXPECT_EQ(Entries("$People"), std::vector<NOTEID>{person});

    NOTEID folder = 0;
    ASSERT_EQ(FolderCreate(db_, db_, 0, db_, "Projects", 8, 0, 0, &folder), NOERROR);
    // Folder names are matched without regard to case, so projects is already taken by Projects.
    EXPECT_EQ(FolderCreate(db_, db_, 0, db_, "projects", 8, 0, 0, &folder), ERR_FOLDER_EXISTS);
    DHANDLE table = nullptr;
    ASSERT_EQ(IDCreateTable(4, &table), NOERROR);
    IDInsert(table, memos[2], nullptr);
    IDInsert(table, memos[5], nullptr);
    // Files the two memos in the table into the folder.
    ASSERT_EQ(FolderDocAdd(db_, nullptr, folder, table, 0), NOERROR);
    IdTableDestroy(table);
    // The folder lists exactly what was filed, memos[2] before memos[5].
    EXPECT_EQ(Entries("Projects"), (std::vector<NOTEID>{memos[2], memos[5]}));

    // A soft-deleted note leaves its folder and shows in $SoftDeletions.
    ASSERT_EQ(NSFNoteDelete(db_, memos[2], 0), NOERROR);
    EXPECT_EQ(Entries("Projects"), std::vector<NOTEID>{memos[5]});
    EXPECT_EQ(Entries("$SoftDeletions"), std::vector<NOTEID>{memos[2]});
    // The soft-deleted memo leaves $All too: eight notes less one.
    EXPECT_EQ(Entries("$All").size(), 7u);
    NOTEHANDLE stale = nullptr;
    // Opened before the purge, so the update below meets a note that is already gone.
    ASSERT_EQ(NSFNoteOpen(db_, memos[2], 0, &stale), NOERROR);
    ASSERT_EQ(NSFNoteDelete(db_, memos[2], DELETE_PURGE), NOERROR);
    EXPECT_EQ(NSFNoteUpdate(stale, 0), ERR_NOT_FOUND);  // never brought back
    NSFNoteClose(stale);
    // A purged note leaves $SoftDeletions and can no longer be opened.
    EXPECT_TRUE(Entries("$SoftDeletions").empty());
    NOTEHANDLE gone = nullptr;
    EXPECT_EQ(NSFNoteOpen(db_, memos[2], 0, &gone), ERR_NOT_FOUND);

    NOTEID id = 0;
    // 0x404 in the low 11 bits is ERR_NOT_FOUND's code, as the run-time tests check.
    EXPECT_EQ(NIFFindDesignNote(db_, "$Nothing", NOTE_CLASS_VIEW, &id) & 0x7FF, 0x404);
    // The folder made by FolderCreate is not found as a private design note.
    EXPECT_EQ(PrivateDesignNoteFind(db_, "Projects", NOTE_CLASS_VIEW, &id) & 0x7FF, 0x404);
}

TEST_F(Store, CategorizedViewsPutACategoryRowBeforeEachGroup) {
    NOTEID rule = 0;
    NOTEHANDLE view = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &view), NOERROR);
    WORD cls = NOTE_CLASS_VIEW;
    NoteInfoSet(view, NOTE_CLASS, &cls);
    NSFItemSetText(view, "$TITLE", "ByCategory", 0xFFFF);
    // The rule's text selects Memo documents and groups them by their Categories item.
    NSFItemSetText(view, "$SelectRule", "forms=Memo;category=Categories", 0xFFFF);
    ASSERT_EQ(NSFNoteUpdate(view, 0), NOERROR);
    NoteInfoGet(view, NOTE_ID, &rule);
    NSFNoteClose(view);
    // b is made first, so the order a before b comes from the categories, not from creation.
    NOTEID b = AddDocument(db_, "Memo", "b");
    NOTEID a = AddDocument(db_, "Memo", "a");
    for (auto [id, category] : {std::pair{a, "Alpha"}, std::pair{b, "Beta"}}) {
        NOTEHANDLE n = nullptr;
        ASSERT_EQ(NSFNoteOpen(db_, id, 0, &n), NOERROR);
        NSFItemSetText(n, "Categories", category, 0xFFFF);
        ASSERT_EQ(NSFNoteUpdate(n, 0), NOERROR);
        NSFNoteClose(n);
    }
    std::vector<NOTEID> rows = Entries("ByCategory");
    ASSERT_EQ(rows.size(), 4u);
    // Rows with the NOTEID_CATEGORY bit set are category rows, one before each group's documents.
    EXPECT_TRUE(rows[0] & NOTEID_CATEGORY);
    EXPECT_EQ(rows[1], a);
    EXPECT_TRUE(rows[2] & NOTEID_CATEGORY);
    EXPECT_EQ(rows[3], b);
}

TEST_F(Store, AttachmentsKeepTheirBareNameAndExtract) {
    Write("payload.bin", std::string("\0\x01\x02zz", 5));
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
    // Only the last part of the given name is stored, so ../../evil.bin is kept as evil.bin.
    ASSERT_EQ(NSFNoteAttachFile(note, "$FILE", 5, (dir_ + "payload.bin").c_str(), "../../evil.bin", 0), NOERROR);
    ASSERT_EQ(NSFNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    NoteInfoGet(note, NOTE_ID, &id);
    NSFNoteClose(note);
    ASSERT_EQ(NSFNoteOpen(db_, id, 0, &note), NOERROR);
    BLOCKID item;
    char name[64];
    DWORD size = 0;
    ASSERT_TRUE(MessageAttachmentGet(note, 0, &item, name, sizeof name, &size, nullptr, nullptr));
    EXPECT_STREQ(name, "evil.bin");
    EXPECT_EQ(size, 5u);
    // There is only one attachment, so index 1 finds none.
    EXPECT_FALSE(MessageAttachmentGet(note, 1, &item, name, sizeof name, &size, nullptr, nullptr));
    std::string out = dir_ + "out.bin";
    ASSERT_EQ(NSFNoteExtractFile(note, item, out.c_str(), nullptr), NOERROR);
    std::FILE* f = std::fopen(out.c_str(), "rb");
    char bytes[8];
    // Asks for up to 8 bytes to show that the file holds exactly the 5 written, zero byte
    // included.
    ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f), 5u);
    std::fclose(f);
    EXPECT_EQ(std::string(bytes, 5), std::string("\0\x01\x02zz", 5));
    SetFaults("extract=1");
    EXPECT_EQ(NSFNoteExtractFile(note, item, out.c_str(), nullptr), ERR_EXTRACT_FAILED);
    NSFNoteClose(note);
}

// Names are LMBCS: its group bytes (below 0x20) stay, and a double-byte
// character ending in the byte of '\' is no path separator.
TEST_F(Store, AttachmentNamesKeepTheirLmbcsCharacters) {
    Write("payload.bin", "x");
    const std::string cyrillic = "\x05\xCE\x05\xF2\x05\xF7\x05\xB8\x05\xF2.txt";  // Отчёт.txt
    const std::string japanese = "\x10\x95\x5C.txt";                                // 表.txt
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
    const std::string path = dir_ + "payload.bin";
    ASSERT_EQ(NSFNoteAttachFile(note, "$FILE", 5, path.c_str(), ("C:\\in\\" + cyrillic).c_str(), 0), NOERROR);
    ASSERT_EQ(NSFNoteAttachFile(note, "$FILE", 5, path.c_str(), japanese.c_str(), 0), NOERROR);
    BLOCKID item;
    char name[64];
    ASSERT_TRUE(MessageAttachmentGet(note, 0, &item, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(name), cyrillic);
    ASSERT_TRUE(MessageAttachmentGet(note, 1, &item, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(name), japanese);
    NSFNoteClose(note);
}

TEST_F(Store, UnreadTablesArePerUser) {
    NOTEID a = AddDocument(db_, "Memo", "a");
    NOTEID b = AddDocument(db_, "Memo", "b");
    DHANDLE table = nullptr;
    // With create false and no table stored, Jane's lookup answers ERR_NOT_FOUND.
    EXPECT_EQ(NSFDbGetUnreadNoteTable(db_, "Jane", 4, false, &table), ERR_NOT_FOUND);
    ASSERT_EQ(NSFDbGetUnreadNoteTable(db_, "Jane", 4, true, &table), NOERROR);
    IDInsert(table, a, nullptr);
    IDInsert(table, b, nullptr);
    ASSERT_EQ(NSFDbSetUnreadNoteTable(db_, "Jane", 4, true, nullptr, table), NOERROR);
    IdTableDestroy(table);
    // Read back, Jane's saved table holds both notes.
    ASSERT_EQ(NSFDbGetUnreadNoteTable(db_, "Jane", 4, false, &table), NOERROR);
    EXPECT_EQ(IdTableCount(table), 2u);
    IdTableDestroy(table);
    // Tables are kept per user, so John gets a new, empty one.
    ASSERT_EQ(NSFDbGetUnreadNoteTable(db_, "John", 4, true, &table), NOERROR);
    EXPECT_EQ(IdTableCount(table), 0u);
    IdTableDestroy(table);
}

TEST_F(Store, EachKnobGivesItsStatus) {
    NOTEID doc = AddDocument(db_, "Memo", "a");
    // Each lambda makes one call that a knob can fail, closes whatever it opened, and returns the
    // call's status.
    auto openNote = [&] {
        NOTEHANDLE n = nullptr;
        STATUS s = NSFNoteOpen(db_, doc, 0, &n);
        NSFNoteClose(n);
        return s;
    };
    auto update = [&] {
        NOTEHANDLE n = nullptr;
        NSFNoteOpen(db_, doc, 0, &n);
        STATUS s = NSFNoteUpdate(n, 0);
        NSFNoteClose(n);
        return s;
    };
    auto openDb = [&] {
        DBHANDLE d = nullptr;
        STATUS s = NSFDBOpenExtended((dir_ + "mail.nsf").c_str(), 128, nullptr, nullptr, &d);
        DatabaseClose(d);
        return s;
    };
    auto read = [&] {
        HCOLLECTION c = nullptr;
        NIFOpenCollection(db_, db_, View("$All"), 0, nullptr, &c);
        COLLECTIONPOSITION pos;
        MEMHANDLE buffer = nullptr;
        STATUS s = NIFReadEntries(c, &pos, 0, 1, 0, 10, READ_MASK_NOTEID, &buffer, nullptr, nullptr, nullptr, nullptr);
        MemoryFree(buffer);
        CollectionClose(c);
        return s;
    };
    auto create = [&] {
        NOTEHANDLE n = nullptr;
        STATUS s = NSFNoteCreate(db_, &n);
        NSFNoteClose(n);
        return s;
    };
    auto itemSet = [&] {
        NOTEHANDLE n = nullptr;
        NSFNoteCreate(db_, &n);
        STATUS s = NSFItemSetText(n, "A", "b", 0xFFFF);
        NSFNoteClose(n);
        return s;
    };
    auto search = [&] {
        return NSFSearch(db_, nullptr, nullptr, 0, NOTE_CLASS_VIEW, nullptr,
                         [](void*, const SEARCH_MATCH*) -> STATUS { return NOERROR; }, nullptr);
    };
    auto folderCreate = [&] {
        NOTEID f = 0;
        return FolderCreate(db_, db_, 0, db_, "F", 1, 0, 0, &f);
    };
    auto idTable = [&] {
        DHANDLE t = nullptr;
        STATUS s = IDCreateTable(4, &t);
        IdTableDestroy(t);
        return s;
    };
    auto attach = [&] {
        Write("a.txt", "x");
        NOTEHANDLE n = nullptr;
        NSFNoteCreate(db_, &n);
        STATUS s = NSFNoteAttachFile(n, "$FILE", 5, (dir_ + "a.txt").c_str(), "a.txt", 0);
        NSFNoteClose(n);
        return s;
    };
    auto sync = [&] { return DatabaseSync(db_); };
    // Pairs a knob with the call it affects and the status that call must then give.
    struct Case {
        const char* knob;
        std::function<STATUS()> call;
        STATUS status;
    };
    const std::vector<Case> cases = {
        {"busyopen=1", openDb, ERR_BUSY},
        {"busyread=1", read, ERR_BUSY},
        {"busynote=1", openNote, ERR_BUSY},
        {"busyupdate=1", update, ERR_BUSY},
        {"busyattach=1", attach, ERR_BUSY},
        {"create=1", create, ERR_CANT_CREATE},
        {"itemset=1", itemSet, ERR_NO_MEMORY},
        {"search=1", search, ERR_SEARCH_FAILED},
        {"foldercreate=1", folderCreate, ERR_CANT_CREATE},
        {"idtable=1", idTable, ERR_NO_MEMORY},
        {"attach=1", attach, ERR_NO_SUCH_FILE},
        {"failsync=1", sync, ERR_DATABASE},
        {"compact=1", openNote, NOERROR},
    };
    // Each knob is set alone beside nosleep=1, then cleared to show that the same call succeeds
    // again.
    for (const Case& c : cases) {
        std::string knobs = "nosleep=1,";
        knobs += c.knob;
        SetFaults(knobs);
        EXPECT_EQ(c.call(), c.status) << c.knob;
        SetFaults("nosleep=1");
        EXPECT_EQ(c.call(), NOERROR) << c.knob << " again";
    }
    // compact=1 lets the first open through and answers ERR_COMPACTING on the second. That is why
    // the table above expects NOERROR for it.
    SetFaults("compact=1");
    EXPECT_EQ(openNote(), NOERROR);
    EXPECT_EQ(openNote(), ERR_COMPACTING);
    // The ID file lock is met on the first open of a run time.
    NotesTerm();
    Start();
    // With the run time started again, both opens after the restart meet the lock.
    SetFaults("locked=2");
    EXPECT_EQ(openDb(), ERR_ID_LOCKED);
    EXPECT_EQ(openDb(), ERR_ID_LOCKED);
}

TEST_F(Store, TwoProcessesWriteOneDatabaseAtOnce) {
    // The child opens its own handle on the same file, while the parent writes through db_ at the
    // same time.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DBHANDLE own = nullptr;
        bool ok = NSFDBOpenExtended((dir_ + "mail.nsf").c_str(), 128, nullptr, nullptr, &own) == NOERROR;
        for (int i = 0; ok && i < 30; ++i) {
            NOTEHANDLE n = nullptr;
            ok = NSFNoteCreate(own, &n) == NOERROR && NSFItemSetText(n, "Form", "Memo", 0xFFFF) == NOERROR &&
                 NSFNoteUpdate(n, 0) == NOERROR;
            NSFNoteClose(n);
        }
        // _exit ends the child without running the test framework's teardown or atexit handlers.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < 30; ++i) AddDocument(db_, "Memo", "parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Thirty notes from each process, and none lost.
    EXPECT_EQ(Entries("$All").size(), 60u);
}

// Updates are committed without a sync of their own: a process killed
// before any sync leaves them, and one killed once a sync is through leaves
// them durable. Another process's open of the file sees every one.
TEST_F(Store, CommittedNotesOutliveAKilledProcessBeforeAndAfterTheSync) {
    for (const char* knobs : {"", "killsync=1"}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Knobs are set only in the child, so the parent's handle is unaffected.
            SetFaults(knobs);
            DBHANDLE own = nullptr;
            if (NSFDBOpenExtended((dir_ + "mail.nsf").c_str(), 128, nullptr, nullptr, &own) != NOERROR) _exit(1);
            for (int i = 0; i < 3; ++i) AddDocument(own, "Memo", knobs);
            // Only the second round syncs. The first child is killed with its updates committed
            // but never synced.
            if (*knobs) DatabaseSync(own);
            ::kill(::getpid(), SIGKILL);
            // Reached only if the kill fails, and the parent then sees a normal exit instead of
            // SIGKILL.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << knobs;
    }
    DBHANDLE other = nullptr;
    ASSERT_EQ(NSFDBOpenExtended((dir_ + "mail.nsf").c_str(), 128, nullptr, nullptr, &other), NOERROR);
    int notes = 0;
    // Counts straight from the store: three notes from each killed child.
    other->store->EachNote(NOTE_CLASS_DOCUMENT, false, [&](const NoteRow&) { ++notes; });
    EXPECT_EQ(notes, 6);
    EXPECT_EQ(DatabaseSync(other), NOERROR) << "a sync with nothing new is harmless";
    DatabaseClose(other);
    // A null handle is refused.
    EXPECT_EQ(DatabaseSync(nullptr), ERR_INVALID);
}

// A database file cut inside a page does not open: SQLite would read the
// missing bytes as zeros, and a note's last bytes would be gone unnoticed.
TEST_F(Store, ADatabaseCutInsideAPageDoesNotOpen) {
    AddDocument(db_, "Memo", "kept");
    // Synced first so that the whole note is in the file before it is copied.
    ASSERT_EQ(DatabaseSync(db_), NOERROR);
    std::ifstream in(dir_ + "mail.nsf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // More than 4096 bytes, so even the largest cut of 1024 bytes leaves most of the file.
    ASSERT_GT(bytes.size(), 4096u);
    for (const size_t cut : {size_t{0}, size_t{100}, size_t{1024}}) {
        SCOPED_TRACE(cut);
        const std::string copy = dir_ + "cut-" + std::to_string(cut) + ".nsf";
        // Each copy loses cut bytes from its end. A cut of 0 is the whole file and must open.
        std::ofstream(copy, std::ios::binary) << bytes.substr(0, bytes.size() - cut);
        DBHANDLE opened = nullptr;
        const STATUS status = NSFDBOpenExtended(copy.c_str(), 128, nullptr, nullptr, &opened);
        // The file opens if and only if nothing was cut.
        EXPECT_EQ(status == NOERROR, cut == 0) << status;
        if (opened) DatabaseClose(opened);
    }
}

// A note whose stored items the file gives with a gap in their numbers (a
// damaged page lost some), or with a text list whose counts disagree with
// its size, does not open: it would read as a note without those items.
TEST_F(Store, ANoteWithItemsLostOrAListCutDoesNotOpen) {
    const char* damages[] = {
        "DELETE FROM items WHERE note = ?1 AND seq = 1",
        "UPDATE items SET value = x'0200030061626364' WHERE note = ?1 AND name = 'SendTo'",
    };
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        NOTEHANDLE note = nullptr;
        ASSERT_EQ(NSFNoteCreate(db_, &note), NOERROR);
        ASSERT_EQ(NSFItemSetText(note, "Subject", "listed", 0xFFFF), NOERROR);
        ASSERT_EQ(NSFItemAppend(note, 0, "SendTo", 6, TYPE_TEXT_LIST, "\x01\x00\x03\x00" "Ann", 7), NOERROR);
        ASSERT_EQ(NSFItemSetText(note, "Body", "text", 0xFFFF), NOERROR);
        ASSERT_EQ(NSFNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        NoteInfoGet(note, NOTE_ID, &id);
        NSFNoteClose(note);
        // The note opens before the damage, so the later failure comes from the damage alone.
        ASSERT_EQ(NSFNoteOpen(db_, id, 0, &note), NOERROR);
        NSFNoteClose(note);

        // A separate SQLite connection changes the file behind the open database handle.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ + "mail.nsf").c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, damage, -1, &st, nullptr), SQLITE_OK);
        // ?1 in each statement is the note's id.
        sqlite3_bind_int64(st, 1, id);
        // SQLITE_DONE shows the statement ran, so the damage is in the file before the reopen.
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(raw);
        // Either damage keeps the note from opening.
        EXPECT_NE(NSFNoteOpen(db_, id, 0, &note), NOERROR);
    }
}

TEST_F(Store, AclEntriesAreStored) {
    ACLHANDLE acl = nullptr;
    ASSERT_EQ(NSFDbReadACL(db_, &acl), NOERROR);
    const unsigned char privileges[10] = {};
    // Stores one entry for the name with level 4, no privileges and flags 184. Both numbers must
    // read back unchanged.
    ASSERT_EQ(AclEntrySet(acl, "CN=Migrator/O=Acme", 4, privileges, 184), NOERROR);
    ASSERT_EQ(AclStore(db_, acl), NOERROR);
    AclFree(acl);
    ASSERT_EQ(NSFDbReadACL(db_, &acl), NOERROR);
    // The ACL read back holds only the entry stored here.
    ASSERT_EQ(acl->entries.size(), 1u);
    EXPECT_EQ(acl->entries[0].level, 4);
    EXPECT_EQ(acl->entries[0].flags, 184);
    AclFree(acl);
}

TEST_F(Store, InjectedSleepAndClock) {
    std::vector<DWORD> waits;
    // Sleep calls go to the hook, which records the wait instead of sleeping.
    SetSleep([&](DWORD ms) { waits.push_back(ms); });
    Sleep(30000);
    EXPECT_EQ(waits, std::vector<DWORD>{30000});
    // Passing nullptr removes the hook again.
    SetSleep(nullptr);
    // Every time stamp now comes from this fixed TIMEDATE.
    SetClock([] { return TIMEDATE{{42, 2460000}}; });
    NOTEID id = AddDocument(db_, "Memo", "x");
    TIMEDATE modified;
    ASSERT_EQ(DatabaseNoteInfo(db_, id, nullptr, &modified, nullptr), NOERROR);
    // The note's modified time is the clock's value.
    EXPECT_EQ(modified.Innards[0], 42u);
}

}  // namespace
}  // namespace notes::testing

namespace notes::testing {
namespace {

class StoreMore : public ClientFixture {};

TEST_F(StoreMore, TextBodiesGoToFilesWrappedAndComeFromFiles) {
    Start();
    CreateDatabase("mail.nsf", true);
    DBHANDLE db = Open("mail.nsf");
    ASSERT_NE(db, nullptr);
    Write("in.txt", "first line\r\nsecond one is longer than ten\r\n");
    NOTEHANDLE note = nullptr;
    ASSERT_EQ(NSFNoteCreate(db, &note), NOERROR);
    ASSERT_EQ(MailAddMessageBodyTextExt(note, nullptr, (dir_ + "in.txt").c_str(), 0, "\r\n", 0, nullptr), NOERROR);
    DWORD length = 0;
    // Reads the body out wrapped at 10 characters. first line is exactly 10 and stays whole, while
    // second one is longer than ten breaks at spaces into second one, is longer and than ten.
    ASSERT_EQ(MailGetMessageBodyText(note, nullptr, 10, (dir_ + "out.txt").c_str(), &length), NOERROR);
    std::FILE* f = std::fopen((dir_ + "out.txt").c_str(), "rb");
    char text[128] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "first line\r\nsecond one\r\nis longer\r\nthan ten\r\n");
    // length is the number of bytes written to the file.
    EXPECT_EQ(length, n);
    // No item named Nothing is on the note.
    EXPECT_EQ(MailGetMessageBodyText(note, "Nothing", 78, (dir_ + "out.txt").c_str(), &length), ERR_NOT_FOUND);
    NSFNoteClose(note);

    // A new database from the template carries its design, no documents.
    AddDocument(db, "Memo", "not copied");
    DBHANDLE copy = nullptr;
    // The copy takes mail.nsf as its template.
    ASSERT_EQ(NSFDbCreateAndCopy((dir_ + "mail.nsf").c_str(), (dir_ + "new.nsf").c_str(), 32766, &copy), NOERROR);
    NOTEID id = 0;
    EXPECT_EQ(NIFFindDesignNote(copy, "$Inbox", NOTE_CLASS_VIEW, &id), NOERROR);
    int documents = 0;
    NSFSearch(copy, nullptr, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr,
              [](void* count, const SEARCH_MATCH*) -> STATUS {
                  ++*static_cast<int*>(count);
                  return NOERROR;
              },
              &documents);
    EXPECT_EQ(documents, 0);
    char info[NSF_INFO_SIZE], field[120];
    DatabaseInfoGet(copy, info);
    DatabaseInfoParse(info, INFOPARSE_DESIGN_CLASS, field, sizeof field);
    // The copy's info carries the design class StdR85Mail.
    EXPECT_STREQ(field, "StdR85Mail");
    // The title is changed in the info buffer only. DatabaseInfoSet writes it to the database, and
    // a fresh DatabaseInfoGet shows it.
    DatabaseInfoModify(info, INFOPARSE_TITLE, "Renamed");
    ASSERT_EQ(DatabaseInfoSet(copy, info), NOERROR);
    DatabaseInfoGet(copy, info);
    DatabaseInfoParse(info, INFOPARSE_TITLE, field, sizeof field);
    EXPECT_STREQ(field, "Renamed");
    DatabaseClose(copy);
    // new.nsf now exists, so a second create at the same path fails.
    EXPECT_EQ(NSFDbCreateAndCopy((dir_ + "mail.nsf").c_str(), (dir_ + "new.nsf").c_str(), 32766, &copy), ERR_EXISTS);
    DatabaseClose(db);
}

}  // namespace
}  // namespace notes::testing
