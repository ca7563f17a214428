// The read loop of a mail folder over a started client: keep-alive records
// when the clock runs past a minute, and what a refused item leaves behind
// (a failed-id line, its source note kept) next to a written one (deleted
// under /DELETEMSG).
#include "notes/notes_faults.h"
#include "notes/notes_lmbcs.h"
#include "notes_fixture.h"
#include "notes_folder_list.h"
#include "notes_folder_read.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MessagesSeen {
    std::vector<int> objectTypes;
    std::vector<std::string> subjects;
    std::vector<int> statuses;
    std::vector<long long> bodyLengths;  // of part 0
    std::string refuse;  // the subject OutputMsg answers 500 for
};
MessagesSeen* gMessagesSeen = nullptr;
constexpr const char* kSecond = "second\nFolderNumber=9, FolderType=0;Inbox";

int OutputMessage(mdat* r, const char*, const char*, int) {
    gMessagesSeen->objectTypes.push_back(r->ObjectType);
    if (r->ObjectType == OBJ_SKIP) return 0;
    gMessagesSeen->subjects.push_back(r->Subject);
    gMessagesSeen->bodyLengths.push_back(r->nparts > 0 ? r->PartList[0]->Len : -1);
    return gMessagesSeen->refuse == r->Subject ? 500 : 0;
}

int RecordStatus(mdat*, const char*, int status, int*, int*, int*) {
    gMessagesSeen->statuses.push_back(status);
    return 0;
}

class NotesFolderReadTest : public notes::testing::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gMessagesSeen = &seen_;
        work_ = dir_ + "work/";
        std::filesystem::create_directories(work_);
        notes::NOTEID inbox = 0;
        ASSERT_EQ(notes::NIFFindDesignNote(db_, "$Inbox", notes::NOTE_CLASS_VIEW, &inbox), notes::NOERROR);
        notes::DHANDLE table = nullptr;
        ASSERT_EQ(notes::IDCreateTable(sizeof(notes::NOTEID), &table), notes::NOERROR);
        first_ = AddDocument(db_, "Memo", "first");
        notes::IDInsert(table, first_, nullptr);
        // A subject of encoded words that decodes to two lines.
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteCreate(db_, &note), notes::NOERROR);
        notes::NSFItemSetText(note, "Subject", "=?UTF-8?B?c2Vjb25kCkZvbGRlck51bWJlcj05LCBGb2xkZXJUeXBlPTA7SW5ib3g=?=", 0xFFFF);
        ASSERT_EQ(notes::NSFNoteUpdate(note, 0), notes::NOERROR);
        notes::NOTEID id = 0;
        notes::NoteInfoGet(note, notes::NOTE_ID, &id);
        notes::NSFNoteClose(note);
        notes::IDInsert(table, id, nullptr);
        ASSERT_EQ(notes::FolderDocAdd(db_, db_, inbox, table, 0), notes::NOERROR);
        notes::IdTableDestroy(table);
        BuildFolderTable(nullptr);
        ResetReadState();
    }
    void TearDown() override {
        gSession.db = nullptr;
        gSession.failedIdPath.clear();
        gNotes = NotesSettings{};
        gMessagesSeen = nullptr;
        MailFixture::TearDown();
    }

    int Run(const char* searchSubject = "") {
        const NotesFolder* inbox = nullptr;
        for (const NotesFolder& f : FolderTable())
            if (f.display == "Inbox") inbox = &f;
        EXPECT_NE(inbox, nullptr);
        if (!inbox) return -99;
        auto record = std::make_unique<mdat>();
        FolderRun run{record.get(), OutputMessage, RecordStatus, "", {searchSubject, "", ""}, 0, nullptr, work_.c_str(),
                      inbox->display.c_str()};
        const int result = ConvertMailFolder(run, *inbox, 0);
        com_Deallocate_All(record.get(), work_.c_str());
        return result;
    }

    // Stores the open note, closes it and files it in the Inbox.
    void StoreInInbox(notes::NOTEHANDLE note) {
        ASSERT_EQ(notes::NSFNoteUpdate(note, 0), notes::NOERROR);
        notes::NOTEID id = 0;
        notes::NoteInfoGet(note, notes::NOTE_ID, &id);
        notes::NSFNoteClose(note);
        notes::NOTEID inbox = 0;
        ASSERT_EQ(notes::NIFFindDesignNote(db_, "$Inbox", notes::NOTE_CLASS_VIEW, &inbox), notes::NOERROR);
        notes::DHANDLE table = nullptr;
        ASSERT_EQ(notes::IDCreateTable(sizeof(notes::NOTEID), &table), notes::NOERROR);
        notes::IDInsert(table, id, nullptr);
        ASSERT_EQ(notes::FolderDocAdd(db_, db_, inbox, table, 0), notes::NOERROR);
        notes::IdTableDestroy(table);
        BuildFolderTable(nullptr);
    }

    MessagesSeen seen_;
    std::string work_;
    notes::NOTEID first_ = 0;
};

TEST_F(NotesFolderReadTest, AClockPastAMinuteSendsAKeepAliveBeforeTheItem) {
    unsigned long long calls = 0;
    notes::SetClock([&] {
        // Every look at the clock is 61 seconds after the one before.
        notes::TIMEDATE t{};
        const unsigned long long seconds = 61 * calls++;
        t.Innards[0] = static_cast<notes::DWORD>((seconds % 86400) * 100);
        t.Innards[1] = static_cast<notes::DWORD>(2460000 + seconds / 86400);
        return t;
    });
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(seen_.objectTypes.size(), 4u);
    EXPECT_EQ(seen_.objectTypes, (std::vector<int>{OBJ_SKIP, OBJ_MAIL, OBJ_SKIP, OBJ_MAIL}));
    EXPECT_EQ(seen_.subjects, (std::vector<std::string>{"first", kSecond}));
}

TEST_F(NotesFolderReadTest, ARefusedItemIsListedAndKeptAWrittenOneDeleted) {
    gNotes.failedIdFile = dir_ + "failed.txt";
    gNotes.deleteMsg = true;
    gSession.failedIdPath = work_ + "failedIds.tmp";
    seen_.refuse = kSecond;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(seen_.statuses, (std::vector<int>{ITEM_CONVERTED, ITEM_SKIPPED}));
    const std::string failed = notes::testing::ReadFile(gSession.failedIdPath);
    EXPECT_NE(failed.find("FolderNumber=0, FolderType=0;Inbox\n"), std::string::npos) << failed;
    // The subject's line break stays inside its line.
    EXPECT_NE(failed.find(";second FolderNumber=9, FolderType=0;Inbox\nmsgid=;\n"), std::string::npos) << failed;
    // The written note left the folder; the refused one is still in it.
    BuildFolderTable(nullptr);
    seen_ = MessagesSeen{};
    seen_.refuse = kSecond;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(seen_.subjects, (std::vector<std::string>{seen_.refuse}));
}

// A note the reader skips on purpose leaves a line naming it and saying why.
TEST_F(NotesFolderReadTest, ASkippedNoteSaysWhichAndWhy) {
    struct Case {
        const char* what;
        bool conflict;  // a conflict document joins the folder, read under /D305
        const char* search;
        std::vector<int> statuses;
        const char* line;
    } cases[] = {
        {"search text", false, "second", {ITEM_SKIPPED, ITEM_CONVERTED},
         "VL Info: message skipped, it does not hold the search text: first"},
        {"conflict document", true, "", {ITEM_CONVERTED, ITEM_CONVERTED, ITEM_SKIPPED}, "VL Info: conflict document "},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(com_OpenJobLog(work_.c_str(), ++row, 0));
        if (c.conflict) {
            gNotes.d305 = true;
            notes::NOTEHANDLE note = nullptr;
            ASSERT_EQ(notes::NSFNoteOpen(db_, AddDocument(db_, "Memo", "clash"), 0, &note), notes::NOERROR);
            notes::NSFItemSetText(note, "$Conflict", "", 0xFFFF);
            StoreInInbox(note);
        }
        seen_ = MessagesSeen{};
        EXPECT_EQ(Run(c.search), 0);
        EXPECT_EQ(seen_.statuses, c.statuses);
        const std::string log = notes::testing::ReadFile(work_ + "vllog-" + std::to_string(row) + ".txt");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        gNotes = NotesSettings{};
    }
}

// A note a list names that is not in the database, or a line that names no
// note, is an item the reader could not read: failed, never skipped.
TEST_F(NotesFolderReadTest, ANoteThatDoesNotOpenIsAFailedItem) {
    const std::string list = dir_ + "unids.txt";
    std::ofstream(list) << "0123456789ABCDEF0123456789ABCDEF\nnot-a-unid\n";
    gNotes.listText = list;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(seen_.statuses, (std::vector<int>{ITEM_FAILED, ITEM_FAILED}));
    EXPECT_TRUE(seen_.subjects.empty());
}

// A plain body kept as a text item is read whole, past any fixed buffer, and
// a subject longer than the record holds (300 Japanese characters) is cut
// between characters, with a warning that gives both lengths.
TEST_F(NotesFolderReadTest, LongTextBodiesAreReadWholeAndLongSubjectsCutWithAWarning) {
    ASSERT_TRUE(com_OpenJobLog(work_.c_str(), 50, 0));
    std::string body;
    for (int i = 0; body.size() < 50000; ++i) body += "line " + std::to_string(i) + " of a long plain body\n";
    std::string japanese, subject;
    for (int i = 0; i < 300; ++i) japanese += "\xe4\xbc\x9a";
    ASSERT_TRUE(notes::Utf8ToLmbcs(japanese, &subject));
    notes::NOTEHANDLE note = nullptr;
    ASSERT_EQ(notes::NSFNoteCreate(db_, &note), notes::NOERROR);
    notes::NSFItemSetText(note, "Form", "Memo", 0xFFFF);
    notes::NSFItemSetText(note, "Subject", subject.c_str(), 0xFFFF);
    notes::NSFItemSetText(note, "Body", body.c_str(), 0xFFFF);
    StoreInInbox(note);

    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(seen_.subjects.size(), 3u);
    std::string kept;
    ASSERT_TRUE(notes::LmbcsToUtf8(seen_.subjects[2], &kept));
    EXPECT_EQ(kept, japanese.substr(0, kept.size()));
    EXPECT_GE(kept.size(), 450u);
    EXPECT_EQ(seen_.bodyLengths[2], static_cast<long long>(body.size()));
    const std::string log = notes::testing::ReadFile(work_ + "vllog-50.txt");
    EXPECT_NE(log.find("VL Warning: Subject of 900 bytes cut to"), std::string::npos) << log;
}

// A note that holds a subject, a sender, a body or an attachment the reader
// cannot read would arrive without it: it is a failed item with an error,
// and the folder goes on. A note without a body has none to lose.
TEST_F(NotesFolderReadTest, ANoteMissingWhatItHoldsIsAFailedItem) {
    struct Case {
        const char* what;
        const char* line;
    } cases[] = {
        {"a subject that is not text", "VL Error: the subject of the note is not text"},
        {"a sender that is not text", "VL Error: the sender of the note is not text"},
        {"a body of no type the client reads", "VL Error: the body of the note could not be read"},
        {"an attachment that does not extract", "VL Error: attachment part.txt could not be read"},
    };
    const std::string file = dir_ + "part.txt";
    std::ofstream(file) << "the attached text";
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(com_OpenJobLog(work_.c_str(), ++row, 0));
        const notes::NOTEID id = AddDocument(db_, "Memo", "first");
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
        const std::string what = c.what;
        if (what.find("subject") != std::string::npos) {
            notes::ItemDelete(note, "Subject", 7);
            const double number = 7;
            notes::NSFItemAppend(note, 0, "Subject", 7, notes::TYPE_NUMBER, &number, sizeof number);
        } else if (what.find("sender") != std::string::npos) {
            const double number = 7;
            notes::NSFItemAppend(note, 0, "From", 4, notes::TYPE_NUMBER, &number, sizeof number);
        } else if (what.find("body") != std::string::npos) {
            notes::NSFItemAppend(note, 0, "Body", 4, 0x7777, "text", 4);
        } else {
            ASSERT_EQ(notes::NSFNoteAttachFile(note, nullptr, 0, file.c_str(), "part.txt", 0), notes::NOERROR);
            notes::Faults().failExtract = 1;
        }
        // The changed note takes the place of the first in the folder.
        ASSERT_EQ(notes::NSFNoteDelete(db_, first_, 0), notes::NOERROR);
        first_ = id;
        StoreInInbox(note);
        seen_ = MessagesSeen{};
        EXPECT_EQ(Run(), 0);
        // The folder's order is the view's: the changed note's status is one
        // of the two.
        ASSERT_EQ(seen_.statuses.size(), 2u);
        EXPECT_EQ(std::count(seen_.statuses.begin(), seen_.statuses.end(), ITEM_FAILED), 1);
        EXPECT_EQ(std::count(seen_.statuses.begin(), seen_.statuses.end(), ITEM_CONVERTED), 1);
        EXPECT_EQ(seen_.subjects, (std::vector<std::string>{kSecond}));
        const std::string log = notes::testing::ReadFile(work_ + "vllog-" + std::to_string(row) + ".txt");
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        notes::Faults().failExtract = 0;
    }
}

}  // namespace
