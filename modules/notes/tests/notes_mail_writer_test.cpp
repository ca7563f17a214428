// The mail note writer against a stand-in mail database: items, recipients,
// dates, attachments, bodies, filing, and the failure paths the client's
// fault knobs open.
#include "notes_mail_writer.h"
#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes_fixture.h"
#include "notes_folder_list.h"
#include "notes_note_probe.h"
#include "notes_record_parts.h"
#include "notes_recipients.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_write_batch.h"
#include "notes_write_folders.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

using notes_probe::List;
using notes_probe::Text;

// Each test starts from a fresh mail database from MailFixture, with an empty read list and reset
// folder-writing state. The record is reset and given a sender, subject, date, and priority and
// importance 1, which the tests then change as they need.
class NotesMailWriterTest : public notes::testing::MailFixture {
protected:
    // MailFixture::SetUp must run first, since it supplies db_. The write folder state is reset
    // before any Folder() call opens a folder for writing.
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gSession.readNotes.clear();
        gWriteFolder = WriteFolderState{};
        ResetWriteFolders(true);
        SetTextDirection(TextDirection::Write);
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
        std::snprintf(record_->SenderName, sizeof record_->SenderName, "Ann Lee");
        std::snprintf(record_->SenderEmail, sizeof record_->SenderEmail, "ann@acme.example");
        std::snprintf(record_->Subject, sizeof record_->Subject, "Quarterly figures");
        com_Create_FileTime(3, 1, 2024, 10, 0, 0, &record_->MsgDate);
        record_->Priority = 1;
        record_->Importance = 1;
    }
    // Puts back every global the tests set: session database, read list, import hook and data,
    // settings and folder state. A later test then starts from the defaults.
    void TearDown() override {
        com_Deallocate_All(record_.get(), dir_.c_str());
        gSession.db = nullptr;
        gSession.readNotes.clear();
        gSession.importHtml = nullptr;
        gSession.importData.clear();
        gNotes = NotesSettings{};
        gWriteFolder = WriteFolderState{};
        MailFixture::TearDown();
    }

    // Must be called before Send. It sets the record's group folder, then opens the named folder
    // for mail writing, and the test stops if that does not answer 0.
    void Folder(const char* group, const char* name) {
        std::snprintf(record_->GroupFolder, sizeof record_->GroupFolder, "%s", group);
        ASSERT_EQ(NotesInitWrite(record_.get(), name, FCLASS_MAIL), 0);
    }
    void Recipient(int type, const char* name, const char* address) {
        notes::testing::AddRecipient(*record_, type, name, address);
    }
    mdat_part* Part(int type, const char* name, const std::string& content, const char* contentId = "") {
        return notes::testing::AddPart(*record_, dir_, type, name, content, contentId);
    }
    // Writes the record as one note. It answers 0 on success, else a SEND_* code.
    int Send() { return SendNotesMsg(record_.get(), "", dir_.c_str(), 1); }

    // Collects document note ids through NSFSearch. With `deleted` the search also reports
    // deletions, and the callback keeps only entries without SE_FMATCH, which are the deletion
    // stubs. Without it, it keeps only matches, the live documents.
    std::vector<notes::NOTEID> Documents(bool deleted = false) {
        struct Found {
            std::vector<notes::NOTEID> ids;
            bool deleted;
        } found{{}, deleted};
        notes::NSFSearch(db_, nullptr, nullptr, deleted ? notes::SEARCH_NOTIFYDELETIONS : 0,
                         notes::NOTE_CLASS_DOCUMENT, nullptr,
                         [](void* context, const notes::SEARCH_MATCH* match) -> notes::STATUS {
                             auto* f = static_cast<Found*>(context);
                             // Keeps an entry when its match flag differs from `deleted`: matched
                             // entries when false, unmatched stubs when true.
                             if (((match->SERetFlags & notes::SE_FMATCH) != 0) != f->deleted) f->ids.push_back(match->NoteID);
                             return notes::NOERROR;
                         },
                         &found);
        return found.ids;
    }
    // Finds the view by name, opens its collection and reads every entry's note id in one call
    // (0xFFFFFFFF entries at most). It copies the ids out of the locked buffer, then unlocks and
    // frees it. An empty folder returns no buffer and gives an empty list.
    std::vector<notes::NOTEID> FolderEntries(const char* folder) {
        notes::NOTEID view = 0;
        EXPECT_EQ(notes::NIFFindDesignNote(db_, folder, notes::NOTE_CLASS_VIEW, &view), notes::NOERROR) << folder;
        notes::HCOLLECTION c = nullptr;
        EXPECT_EQ(notes::NIFOpenCollection(db_, db_, view, 0, nullptr, &c), notes::NOERROR);
        std::vector<notes::NOTEID> ids;
        notes::COLLECTIONPOSITION pos;
        notes::MEMHANDLE buffer = nullptr;
        notes::DWORD returned = 0;
        notes::NIFReadEntries(c, &pos, 0, 1, 0, 0xFFFFFFFF, notes::READ_MASK_NOTEID, &buffer, nullptr, nullptr,
                              &returned, nullptr);
        if (buffer) {
            auto* entries = static_cast<notes::NOTEID*>(notes::MemoryLock(buffer));
            ids.assign(entries, entries + returned);
            notes::MemoryUnlock(buffer);
            notes::MemoryFree(buffer);
        }
        notes::CollectionClose(c);
        return ids;
    }
    // The only document, opened.
    notes::NOTEHANDLE OnlyNote() {
        const std::vector<notes::NOTEID> ids = Documents();
        EXPECT_EQ(ids.size(), 1u);
        if (ids.size() != 1) return nullptr;
        notes::NOTEHANDLE note = nullptr;
        EXPECT_EQ(notes::NSFNoteOpen(db_, ids[0], 0, &note), notes::NOERROR);
        return note;
    }
    // Asks for attachment 0, 1, 2, ... until MessageAttachmentGet answers false, and returns the
    // names in that order.
    static std::vector<std::string> Attachments(notes::NOTEHANDLE note) {
        std::vector<std::string> names;
        notes::BLOCKID item;
        char name[512];
        notes::DWORD size = 0;
        for (notes::WORD i = 0; notes::MessageAttachmentGet(note, i, &item, name, sizeof name, &size, nullptr, nullptr);
             ++i)
            names.push_back(name);
        return names;
    }
    // The attachment names of the only document.
    std::vector<std::string> OnlyNoteAttachments() {
        notes::NOTEHANDLE note = OnlyNote();
        if (!note) return {};
        std::vector<std::string> names = Attachments(note);
        notes::NSFNoteClose(note);
        return names;
    }
    // Exports the body text to body.txt in the work directory and reads it back. An export that
    // fails gives "".
    std::string BodyText(notes::NOTEHANDLE note) {
        const std::string path = dir_ + "body.txt";
        notes::DWORD length = 0;
        if (notes::MailGetMessageBodyText(note, nullptr, 0, path.c_str(), &length) != notes::NOERROR) return "";
        return notes::testing::ReadFile(path);
    }

    std::unique_ptr<mdat> record_;
};

// "Lee, Bob" comes back quoted because of its comma. Only Fay, Dee and Eve have Internet
// addresses. Priority 2 is stored as "High" and importance 2 as "1". Replied plus forwarded gives
// "$RespondedTo" 3. A message not marked unread is filed in $Inbox and its id joins
// gSession.readNotes.
TEST_F(NotesMailWriterTest, AMailNoteCarriesItsItemsAndIsFiled) {
    Folder("root", "Inbox");
    Recipient(RECIP_TO, "Lee, Bob", "CN=Bob Lee/O=Acme");
    Recipient(RECIP_TO, "Cy", "cy");
    Recipient(RECIP_TO, "Fay", "fay@acme.example");
    Recipient(RECIP_CC, "Dee", "dee@acme.example");
    Recipient(RECIP_BCC, "Eve", "eve@acme.example");
    std::snprintf(record_->MessageId, sizeof record_->MessageId, "%s", "<q1@acme.example>");
    // Reply-To is taken from the headers part. Its encoded-word name is decoded, and each address
    // is kept as its own list entry.
    Part(PART_HEADERS, "Internet Headers.txt",
         "Subject: Quarterly figures\r\nReply-To: Desk <desk@acme.example>, =?UTF-8?Q?Gr=C3=BCn?= <gruen@acme.example>\r\n");
    Part(PART_TEXT, "", "The figures are in.\r\n");
    // Three parts share the name a.txt. They are attached as a.txt, a2.txt and a3.txt: a number
    // from 2 goes before the extension.
    for (int i = 0; i < 3; ++i) Part(PART_FILE, "a.txt", "attachment " + std::to_string(i));
    record_->Priority = 2;
    record_->Importance = 2;
    record_->Replied = 1;
    record_->Forwarded = 1;
    record_->Private = 1;
    ASSERT_EQ(Send(), 0);

    notes::NOTEHANDLE note = OnlyNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Text(note, "Form"), "Memo");
    EXPECT_EQ(List(note, "SendTo"), (std::vector<std::string>{"\"Lee, Bob\"", "Cy", "Fay"}));
    // The Internet list pairs with the names: "." holds the place of a name
    // without an address.
    EXPECT_EQ(List(note, "InetSendTo"), (std::vector<std::string>{".", ".", "fay@acme.example"}));
    EXPECT_EQ(List(note, "CopyTo"), std::vector<std::string>{"Dee"});
    EXPECT_EQ(List(note, "InetCopyTo"), std::vector<std::string>{"dee@acme.example"});
    EXPECT_EQ(List(note, "BlindCopyTo"), std::vector<std::string>{"Eve"});
    EXPECT_EQ(List(note, "InetBlindCopyTo"), std::vector<std::string>{"eve@acme.example"});
    EXPECT_EQ(Text(note, "$MessageID"), "<q1@acme.example>");
    std::vector<std::string> replyTo = List(note, "ReplyTo");
    for (std::string& entry : replyTo) entry = NotesTextToUtf8(entry);  // the client's LMBCS
    EXPECT_EQ(replyTo, (std::vector<std::string>{"Desk <desk@acme.example>", "Gr\u00fcn <gruen@acme.example>"}));
    EXPECT_EQ(Text(note, "From"), "Ann Lee");
    EXPECT_EQ(Text(note, "Principal"), "Ann Lee");
    EXPECT_EQ(Text(note, "INetFrom"), "ann@acme.example");
    EXPECT_EQ(Text(note, "Subject"), "Quarterly figures");
    EXPECT_EQ(Text(note, "DeliveryPriority"), "High");
    EXPECT_EQ(Text(note, "Importance"), "1");
    EXPECT_EQ(Text(note, "$RespondedTo"), "3");
    EXPECT_EQ(Text(note, "MigrationPrivate"), "1");
    EXPECT_TRUE(notes::ItemIsPresent(note, "PostedDate"));
    EXPECT_TRUE(notes::ItemIsPresent(note, "DeliveredDate"));
    EXPECT_EQ(Attachments(note), (std::vector<std::string>{"a.txt", "a2.txt", "a3.txt"}));
    EXPECT_NE(BodyText(note).find("The figures are in."), std::string::npos);
    const notes::NOTEID id = Documents()[0];
    notes::NSFNoteClose(note);
    EXPECT_EQ(FolderEntries("$Inbox"), std::vector<notes::NOTEID>{id});
    EXPECT_EQ(gSession.readNotes, std::vector<notes::NOTEID>{id});
    EXPECT_FALSE(std::ifstream(dir_ + "msgtxt.tmp")) << "the body work files are removed";
}

// A subject is kept by its characters: 132 Japanese ones (396 bytes) whole,
// and past 350 characters cut between them, with a warning that gives both
// lengths.
TEST_F(NotesMailWriterTest, SubjectsKeepTheirCharactersOrAreCutWithAWarning) {
    // Sends warnings to a log file the test reads at the end.
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "vlmaster.log").c_str());
    std::string japanese;
    // 132 repeats of a 3-byte sequence make 396 bytes but only 132 characters, under the 350 kept.
    // The log must therefore not report a cut to 132. 400 'x' are 400 characters and are cut to
    // 350.
    for (int i = 0; i < 132; ++i) japanese += "\xe4\xbc\x9a";
    const struct {
        std::string subject, stored;
    } cases[] = {
        {japanese, japanese},
        {std::string(400, 'x'), std::string(350, 'x')},
    };
    Folder("root", "Inbox");
    for (const auto& c : cases) {
        std::snprintf(record_->Subject, sizeof record_->Subject, "%s", c.subject.c_str());
        record_->TextConverted = 0;
        ASSERT_EQ(Send(), 0);
        notes::NOTEHANDLE note = nullptr;
        // Takes the last id the search returns as the note just written.
        ASSERT_EQ(notes::NSFNoteOpen(db_, Documents().back(), 0, &note), notes::NOERROR);
        EXPECT_EQ(NotesTextToUtf8(Text(note, "Subject")), c.stored);
        notes::NSFNoteClose(note);
    }
    const std::string log = notes::testing::ReadFile(dir_ + "vlmaster.log");
    EXPECT_EQ(log.find("cut to 132"), std::string::npos) << log;
    EXPECT_NE(log.find("VL Warning: Subject of 400 characters cut to 350"), std::string::npos) << log;
}

// Sent Items keeps only PostedDate, and Drafts keeps only Principal. Neither is filed in a folder.
TEST_F(NotesMailWriterTest, SystemFoldersDecideDatesPrincipalAndFiling) {
    struct Case {
        const char* folder;
        bool principal, posted, delivered, filed;
    } const cases[] = {
        {"Sent Items", false, true, false, false},
        {"Drafts", true, false, false, false},
    };
    std::vector<notes::NOTEID> saved;
    for (const Case& c : cases) {
        Folder("root", c.folder);
        ASSERT_EQ(Send(), 0) << c.folder;
        const notes::NOTEID id = Documents().back();
        saved.push_back(id);
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
        EXPECT_EQ(notes::ItemIsPresent(note, "Principal"), c.principal) << c.folder;
        EXPECT_EQ(notes::ItemIsPresent(note, "PostedDate"), c.posted) << c.folder;
        EXPECT_EQ(notes::ItemIsPresent(note, "DeliveredDate"), c.delivered) << c.folder;
        notes::NSFNoteClose(note);
    }
    // Saved unfiled, each is selected by the view of its kind, as a mail
    // design's views select them.
    EXPECT_EQ(FolderEntries("$Sent"), std::vector<notes::NOTEID>{saved[0]});
    EXPECT_EQ(FolderEntries("$Drafts"), std::vector<notes::NOTEID>{saved[1]});
}

// A message that came without a date carries the time it was read as its
// date: no note shows that as posted or delivered, while a journal entry
// keeps the dates its views file it by.
TEST_F(NotesMailWriterTest, AMessageWithoutADateIsNeitherPostedNorDelivered) {
    struct Case {
        const char* form;
        const char* folder;
        bool journalDates;
    } const cases[] = {
        {"Memo", "Inbox", false},
        {"Memo", "Sent Items", false},
        {"JournalEntry", "Inbox", true},
    };
    // Set once, so every case writes a record whose date was defaulted. Only the form and the
    // folder change from case to case.
    record_->DateDefaulted = 1;
    for (const Case& c : cases) {
        gNotes.mailForm = c.form;
        Folder("root", c.folder);
        ASSERT_EQ(Send(), 0) << c.form << " in " << c.folder;
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteOpen(db_, Documents().back(), 0, &note), notes::NOERROR);
        EXPECT_FALSE(notes::ItemIsPresent(note, "PostedDate")) << c.form << " in " << c.folder;
        EXPECT_FALSE(notes::ItemIsPresent(note, "DeliveredDate")) << c.form << " in " << c.folder;
        // Only the JournalEntry form gets TimeCreated and DiaryDate.
        EXPECT_EQ(notes::ItemIsPresent(note, "TimeCreated"), c.journalDates) << c.form;
        EXPECT_EQ(notes::ItemIsPresent(note, "DiaryDate"), c.journalDates) << c.form;
        EXPECT_EQ(Text(note, "Subject"), "Quarterly figures");
        notes::NSFNoteClose(note);
    }
}

// A note written to Deleted Items ends as a deletion stub: no live document, one stub, and no
// read-list entry.
TEST_F(NotesMailWriterTest, TrashNotesGoToTheSoftDeletionsAndStayUnmarked) {
    Folder("root", "Deleted Items");
    ASSERT_EQ(Send(), 0);
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(Documents(true).size(), 1u);
    EXPECT_TRUE(gSession.readNotes.empty());
}

// An unread message stays off the read list. The group and the '^'-separated name are filed under
// the view "Migrated\Projects\2024".
TEST_F(NotesMailWriterTest, AnUnreadMessageIsNotListedAsRead) {
    Folder("Migrated", "Projects^2024");
    record_->MsgUnRead = 1;
    ASSERT_EQ(Send(), 0);
    EXPECT_TRUE(gSession.readNotes.empty());
    EXPECT_EQ(FolderEntries("Migrated\\Projects\\2024").size(), 1u);
}

TEST_F(NotesMailWriterTest, InlineImagesStayOutOfTheAttachmentsUnlessForced) {
    Folder("root", "Inbox");
    Part(PART_TEXT, "", "text");
    Part(PART_HTML, "", "<html><body><img src=\"cid:img1\"></body></html>");
    Part(PART_FILE, "logo.gif", "gif bytes", "img1");
    Part(PART_FILE, "report.pdf", "pdf bytes", "img2");
    Part(PART_FILE, "scan.zip", "zip bytes", "img3");
    ASSERT_EQ(Send(), 0);
    gNotes.attachCommonInline = true;
    ASSERT_EQ(Send(), 0);
    // Without a way to store the HTML body its images are attached.
    gNotes.mimeImport = false;
    ASSERT_EQ(Send(), 0);
    const std::vector<std::vector<std::string>> expected = {
        {"report.pdf"}, {"report.pdf", "scan.zip"}, {"logo.gif", "report.pdf", "scan.zip"}};
    const std::vector<notes::NOTEID> ids = Documents();
    ASSERT_EQ(ids.size(), expected.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteOpen(db_, ids[i], 0, &note), notes::NOERROR);
        EXPECT_EQ(Attachments(note), expected[i]) << i;
        notes::NSFNoteClose(note);
    }
}

// Embedded messages are attached by their subjects, made unique like file
// names: none takes the place of another or of a file of that name.
TEST_F(NotesMailWriterTest, AnEmbeddedMessageIsAttachedByItsSubject) {
    Folder("root", "Inbox");
    Part(PART_TEXT, "", "see attached");
    Part(PART_FILE, "Hello.eml", "a file");
    for (int i = 0; i < 2; ++i) {
        // The part's index is taken before it is allocated, and nparts is raised before
        // com_AllocSubMsg attaches the nested message at that index.
        const int index = record_->nparts;
        mdat_part* part = com_AllocPart(record_.get());
        part->PartType = PART_MESSAGE;
        ++record_->nparts;
        mdat* nested = com_AllocSubMsg(record_.get(), index);
        ASSERT_NE(nested, nullptr);
        std::snprintf(nested->Subject, sizeof nested->Subject, "Hello");
        std::snprintf(nested->SenderEmail, sizeof nested->SenderEmail, "bob@acme.example");
    }
    ASSERT_EQ(Send(), 0);
    // Both nested messages are titled Hello, and the file part already holds Hello.eml, so they
    // become Hello2.eml and Hello3.eml.
    EXPECT_EQ(OnlyNoteAttachments(), (std::vector<std::string>{"Hello.eml", "Hello2.eml", "Hello3.eml"}));
}

// The client takes an attachment name for a path and keeps what follows its
// last '/' or '\': those become '_'. A name longer than a part holds in
// LMBCS is cut between characters keeping its extension. Both are logged.
// A sender name holding '@' is quoted, so that it does not read back as a
// Notes "Name@Domain" cut at the '@'.
TEST_F(NotesMailWriterTest, AttachmentAndSenderNamesReadBackAsWritten) {
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "vlmaster.log").c_str());
    std::string emoji;
    // 100 repeats of a 4-byte sequence make 400 bytes, plus ".txt". That name is too long and must
    // be cut to a whole number of 4-byte characters. 100 repeats of a 3-byte sequence, 300 bytes
    // plus ".pdf", must come back whole.
    for (int i = 0; i < 100; ++i) emoji += "\xF0\x9F\x98\x80";
    std::string kanji;
    for (int i = 0; i < 100; ++i) kanji += "\xE6\xBC\xA2";
    std::snprintf(record_->SenderName, sizeof record_->SenderName, "\xE5\xB1\xB1\xE7\x94\xB0@\xE5\x96\xB6\xE6\xA5\xAD");
    std::snprintf(record_->SenderEmail, sizeof record_->SenderEmail, "yamada@example.jp");
    Folder("root", "Inbox");
    Part(PART_TEXT, "", "names");
    Part(PART_FILE, "Report 2024/06: draft.txt", "a");
    Part(PART_FILE, "a\\b.txt", "b");
    Part(PART_FILE, (emoji + ".txt").c_str(), "c");
    Part(PART_FILE, (kanji + ".pdf").c_str(), "d");
    ASSERT_EQ(Send(), 0);
    std::vector<std::string> names = OnlyNoteAttachments();
    ASSERT_EQ(names.size(), 4u);
    for (std::string& name : names) {
        // Each name must be shorter than PartName, so that reading it back into a part does not
        // cut it again.
        EXPECT_LT(name.size(), sizeof mdat_part::PartName) << "read back whole";
        name = NotesTextToUtf8(name);
    }
    // The '/' becomes '_'; the ':' stays.
    EXPECT_EQ(names[0], "Report 2024_06: draft.txt");
    EXPECT_EQ(names[1], "a_b.txt");
    EXPECT_EQ(names[2], emoji.substr(0, names[2].size() - 4) + ".txt");
    EXPECT_EQ((names[2].size() - 4) % 4, 0u) << "cut between characters";
    EXPECT_GT(names[2].size(), 300u);
    EXPECT_EQ(names[3], kanji + ".pdf");
    const std::string log = notes::testing::ReadFile(dir_ + "vlmaster.log");
    EXPECT_NE(log.find("VL Warning: attachment name \"Report 2024/06: draft.txt\" written as \"Report 2024_06: draft.txt\""),
              std::string::npos) << log;
    notes::NOTEHANDLE note = OnlyNote();
    ASSERT_NE(note, nullptr);
    // The sender holding '@' must come back quoted. SplitNotesName then returns it whole instead
    // of cutting it at the '@'.
    const std::string from = NotesTextToUtf8(Text(note, "From"));
    EXPECT_EQ(from, "\"\xE5\xB1\xB1\xE7\x94\xB0@\xE5\x96\xB6\xE6\xA5\xAD\"");
    notes::NSFNoteClose(note);
    std::string name = from, address;
    SplitNotesName(name, address);
    EXPECT_EQ(name, "\xE5\xB1\xB1\xE7\x94\xB0@\xE5\x96\xB6\xE6\xA5\xAD");
}

// With three busy answers to update and to attach, the write still succeeds. Four busy updates are
// more than the retries take, and the send answers SEND_UPDATE_FAILED. Only the first note then
// exists.
TEST_F(NotesMailWriterTest, BusyUpdatesAndAttachesAreRetriedThreeTimes) {
    Folder("root", "Inbox");
    Part(PART_FILE, "a.txt", "a");
    notes::SetFaults("nosleep=1,busyupdate=3,busyattach=3");
    ASSERT_EQ(Send(), 0);
    EXPECT_EQ(OnlyNoteAttachments(), std::vector<std::string>{"a.txt"});

    notes::SetFaults("nosleep=1,busyupdate=4");
    EXPECT_EQ(Send(), SEND_UPDATE_FAILED);
    EXPECT_EQ(Documents().size(), 1u);
}

// The filing knob gives SEND_FILING_FAILED and the id-table knob gives SEND_ID_TABLE_FAILED. In
// both the note is removed completely: no live document, no deletion stub, no read-list entry.
// Once only nosleep is set, the same folder is written and filed.
TEST_F(NotesMailWriterTest, AFailedFilingLeavesNoNote) {
    struct Case {
        const char* knobs;
        int code;
    } const cases[] = {
        {"nosleep=1,folderadd=1", SEND_FILING_FAILED},
        {"nosleep=1,idtable=1", SEND_ID_TABLE_FAILED},
    };
    Folder("Migrated", "Inbox");
    for (const Case& c : cases) {
        notes::SetFaults(c.knobs);
        EXPECT_EQ(Send(), c.code) << c.knobs;
        EXPECT_TRUE(Documents().empty()) << c.knobs;
        EXPECT_TRUE(Documents(true).empty()) << "not left among the soft deletions: " << c.knobs;
        EXPECT_TRUE(gSession.readNotes.empty());
    }
    notes::SetFaults("nosleep=1");
    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(FolderEntries("Migrated\\Inbox").size(), 1u);
}

// A failing item write answers SEND_FORM_FAILED and leaves no document.
TEST_F(NotesMailWriterTest, AFailedItemGivesItsCode) {
    Folder("root", "Inbox");
    notes::SetFaults("nosleep=1,itemset=1");
    EXPECT_EQ(Send(), SEND_FORM_FAILED);
    EXPECT_TRUE(Documents().empty());
}

// A database the disk takes no more of (here a file-size limit that the
// database's log reaches with the second message, and its spool files do
// not): the item fails, and the log names the database and the system's
// error.
TEST_F(NotesMailWriterTest, AFullDiskNamesTheDatabaseAndTheSystemError) {
    // dbPath is the name the error line must give.
    Folder("root", "Inbox");
    gSession.dbPath = "mail/ann.nsf";
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "vlmaster.log").c_str());
    // 256 << 10 = 262144 bytes. The limit is 262144 + 65536 = 327680 bytes: the first unlimited
    // send succeeds, and the second, run under the limit, does not.
    constexpr size_t kAttachment = 256 << 10;
    Part(PART_FILE, "big.bin", std::string(kAttachment, 'x'));
    ASSERT_EQ(Send(), 0);
    const int answer = velmora::testing::UnderFileSizeLimit(kAttachment + (64 << 10), [&] { return Send(); });
    EXPECT_EQ(answer, SEND_UPDATE_FAILED);
    EXPECT_EQ(Documents().size(), 1u);
    const std::string log = notes::testing::ReadFile(dir_ + "vlmaster.log");
    // "File too large" is the system's text for the error a write past the file-size limit raises.
    EXPECT_NE(log.find("VL Error: the Notes database mail/ann.nsf could not be written: File too large"),
              std::string::npos)
        << log;
}

// The HTML part has its charset cleared. logo.png has the Content-ID "<logo>" that "cid:logo"
// names, and the second image has a non-ASCII file name. All of them must appear in the stored
// MIME. No Notes attachment is added, and the MIME work file is removed.
TEST_F(NotesMailWriterTest, MimeModeStoresTheBodyAsNativeMime) {
    Folder("root", "Inbox");
    Part(PART_TEXT, "", "Plain words\r\n");
    Part(PART_HTML, "", "<html><body><p>Rich words</p><img src=\"cid:logo\"></body></html>")->Charset[0] = '\0';
    Part(PART_FILE, "logo.png", "\x89PNG bytes", "<logo>");
    Part(PART_FILE, "gr\xc3\xbcn.gif", "GIF bytes", "green");
    ASSERT_EQ(Send(), 0);
    notes::NOTEHANDLE note = OnlyNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Text(note, "$NoteHasNativeMIME"), "1");
    EXPECT_EQ(Text(note, "$MsgTrackFlags"), "0");
    const std::string mime = dir_ + "body.eml";
    ASSERT_EQ(notes::MimeBodyGet(note, mime.c_str()), notes::NOERROR);
    const std::string message = notes::testing::ReadFile(mime);
    for (const char* text : {"multipart/mixed", "multipart/alternative", "text/plain", "text/html", "image/png",
                             "Content-ID: <logo>", "filename=\"gr\xc3\xbcn.gif\""})
        EXPECT_NE(message.find(text), std::string::npos) << text;
    EXPECT_NE(BodyText(note).find("Plain words"), std::string::npos);
    EXPECT_TRUE(Attachments(note).empty());
    notes::NSFNoteClose(note);
    EXPECT_FALSE(std::ifstream(dir_ + "msgmime.tmp"));
}

// A signed or encrypted message is stored as the MIME that still verifies or
// decrypts: the signed entity byte for byte, the PKCS#7 content as its own
// application/pkcs7-mime body; the text the readers made stays out of it.
TEST_F(NotesMailWriterTest, SmimeMessagesAreStoredAsTheirOwnMime) {
    // The signed entity mixes "\r\n" and "\n" endings and has trailing blanks after "signed
    // words", so an exact compare shows that no byte was changed. The enveloped content is 15
    // binary bytes given as a .p7m file part.
    const std::string entity =
        "Content-Type: multipart/signed; protocol=\"application/x-pkcs7-signature\"; micalg=\"sha-256\";\r\n"
        "\tboundary=\"S\"\r\n\r\n--S\nContent-Type: text/plain\n\nsigned words  \n--S\n"
        "Content-Type: application/x-pkcs7-signature\n\nMIIB\n--S--\n";
    const std::string enveloped("\x30\x80\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03\xA0\x80", 15);
    const struct {
        const char* name;
        int type;
        std::string content;
        std::string body;  // as stored, or a text it holds
        bool whole;
    } kCases[] = {
        {"smime-signed-entity.eml", PART_SKIP, entity, entity, true},
        {"smime.p7m", PART_FILE, enveloped, "application/pkcs7-mime; smime-type=enveloped-data", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Frees the parts of the previous case, so each note holds only this case's text part and
        // its own part.
        com_Deallocate_All(record_.get(), dir_.c_str());
        Folder("root", "Inbox");
        Part(PART_TEXT, "", "signed words\r\n");
        Part(c.type, c.name, c.content);
        ASSERT_EQ(Send(), 0);
        const std::vector<notes::NOTEID> ids = Documents();
        ASSERT_FALSE(ids.empty());
        notes::NOTEHANDLE note = nullptr;
        ASSERT_EQ(notes::NSFNoteOpen(db_, ids.back(), 0, &note), notes::NOERROR);
        const std::string mime = dir_ + "body.eml";
        ASSERT_EQ(notes::MimeBodyGet(note, mime.c_str()), notes::NOERROR);
        const std::string stored = notes::testing::ReadFile(mime);
        // The signed case must match byte for byte. The enveloped one must only begin with its
        // Content-Type header.
        if (c.whole) EXPECT_EQ(stored, c.body);
        else EXPECT_EQ(stored.find("Content-Type: " + c.body), 0u) << stored;
        EXPECT_EQ(Text(note, "$NoteHasNativeMIME"), "1");
        notes::NSFNoteClose(note);
    }
}

// Without the MIME store the body is imported; an HTML body that cannot be
// imported and has no text is attached instead of lost.
TEST_F(NotesMailWriterTest, ABodyIsNeverLost) {
    // mimebody makes storing the MIME body fail, and no import function is set. The HTML-only body
    // is therefore attached as Message.html, and since a file part already holds that name it is
    // written as Message2.html.
    Folder("root", "Inbox");
    Part(PART_HTML, "", "<html><body><p>Only rich</p></body></html>");
    Part(PART_FILE, "Message.html", "<p>a file of that name</p>");
    notes::SetFaults("nosleep=1,mimebody=1");
    ASSERT_EQ(Send(), 0);
    notes::NOTEHANDLE note = OnlyNote();
    EXPECT_EQ(Attachments(note), (std::vector<std::string>{"Message.html", "Message2.html"}));
    EXPECT_FALSE(notes::ItemIsPresent(note, "$NoteHasNativeMIME"));
    notes::NSFNoteClose(note);

    // With the import library the HTML becomes rich text.
    gSession.importHtml = reinterpret_cast<void*>(&notes::ImportHtmlTextFile);
    gSession.importData.assign(sizeof(notes::IMPORTDATA), '\0');
    notes::SetFaults("nosleep=1,mimebody=1");
    ASSERT_EQ(Send(), 0);
    const notes::NOTEID id = Documents().back();
    ASSERT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
    EXPECT_EQ(Attachments(note), std::vector<std::string>{"Message.html"});
    EXPECT_NE(BodyText(note).find("Only rich"), std::string::npos);
    notes::NSFNoteClose(note);
}

// An import that answers success and writes nothing.
notes::STATUS SilentImport(notes::IMPORTDATA*, notes::WORD, notes::WORD, const char*, const char*) {
    return notes::NOERROR;
}

// The first send imports "First note" as rich text. The second uses SilentImport, which answers
// success yet writes nothing. The second note must not take the first note's imported text, and it
// keeps its HTML as the attachment Message.html.
TEST_F(NotesMailWriterTest, AFailedImportAddsNoRichTextOfAnEarlierNote) {
    Folder("root", "Inbox");
    gNotes.mimeImport = false;
    gSession.importHtml = reinterpret_cast<void*>(&notes::ImportHtmlTextFile);
    gSession.importData.assign(sizeof(notes::IMPORTDATA), '\0');
    Part(PART_HTML, "", "<html><body><p>First note</p></body></html>");
    ASSERT_EQ(Send(), 0);
    gSession.importHtml = reinterpret_cast<void*>(&SilentImport);
    ASSERT_EQ(Send(), 0);
    const notes::NOTEID id = Documents().back();
    notes::NOTEHANDLE note = nullptr;
    ASSERT_EQ(notes::NSFNoteOpen(db_, id, 0, &note), notes::NOERROR);
    EXPECT_EQ(BodyText(note).find("First note"), std::string::npos);
    EXPECT_EQ(Attachments(note), std::vector<std::string>{"Message.html"});
    notes::NSFNoteClose(note);
}

TEST_F(NotesMailWriterTest, TheReadListStopsAtItsLimit) {
    Folder("root", "Inbox");
    // The list starts one short of kMaxReadNotes, filled with placeholder id 1. The first send
    // fills it, and the second send's id is not added.
    gSession.readNotes.assign(kMaxReadNotes - 1, 1);
    ASSERT_EQ(Send(), 0);
    ASSERT_EQ(Send(), 0);
    EXPECT_EQ(gSession.readNotes.size(), kMaxReadNotes);
}

// The follow-up date is left as the reset record holds it, the year 1601 of the test name. Text
// and status are written, but no FollowUpDate item.
TEST_F(NotesMailWriterTest, AFollowUpInYear1601HasNoDates) {
    Folder("root", "Inbox");
    std::snprintf(record_->FollowUpText, sizeof record_->FollowUpText, "Call back");
    record_->FollowUpStatus = 1;
    ASSERT_EQ(Send(), 0);
    notes::NOTEHANDLE note = OnlyNote();
    EXPECT_EQ(Text(note, "FollowUpText"), "Call back");
    EXPECT_EQ(Text(note, "FollowUpStatus"), "1");
    EXPECT_FALSE(notes::ItemIsPresent(note, "FollowUpDate"));
    notes::NSFNoteClose(note);
}

// Items are taken until a batch is full; the one that fills it is answered
// once the database is synced, and fails when the sync fails. CloseWrite's
// sync of the last ones fails the same way.
TEST_F(NotesMailWriterTest, ABatchIsAnsweredForByOneSync) {
    // For each knob setting, kItemsPerSync - 1 items are only taken. The next one triggers the
    // sync: it answers WRITE_OK, or WRITE_ITEM_FAILED when failsync is set. Either way nothing is
    // left waiting.
    for (const char* knobs : {"", "failsync=1"}) {
        notes::SetFaults(knobs);
        for (int i = 1; i < kItemsPerSync; ++i) ASSERT_EQ(TakeWrittenItem(), WRITE_TAKEN) << knobs << i;
        EXPECT_EQ(TakeWrittenItem(), *knobs ? WRITE_ITEM_FAILED : WRITE_OK) << knobs;
    }
    EXPECT_TRUE(SyncWrittenItems()) << "nothing waits";
    // One item now waits. With failsync its sync answers false, and the next sync answers true
    // even though the knob is still set, because the failed batch is not kept to be synced again.
    EXPECT_EQ(TakeWrittenItem(), WRITE_TAKEN);
    notes::SetFaults("failsync=1");
    EXPECT_FALSE(SyncWrittenItems());
    EXPECT_TRUE(SyncWrittenItems()) << "the lost batch was reported";
    notes::SetFaults("");
}

// The folders of a user's tree through the writer and back through the
// folder list, written twice as a re-run writes them: each is listed once
// under the name it was written by and holds its mail. Blank edges are
// trimmed, a name wholly in parentheses (hidden in Notes) is bracketed, a
// cut does not end a name on a blank, and source folders that land in one
// Notes folder (a case pair, a deep path past the cut) are named in a warning.
// Sent mail and drafts, saved unfiled, are listed through their views.
TEST_F(NotesMailWriterTest, EveryWrittenFolderIsListedUnderItsNameHoldingItsMail) {
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "vlmaster.log").c_str());
    std::string deep, deeper;
    // Eight '^'-joined levels make a path longer than a folder name keeps. `deeper` differs from
    // it only after the cut, so both land in one folder, and that is the warning the test expects.
    for (int level = 1; level <= 8; ++level) deep += (level > 1 ? "^Level " : "Level ") + std::to_string(level) + " of the tree";
    deeper = deep + " too";
    // The expected listing is the 62 'x' alone: the cut falls in the blank or the words after it,
    // and no blank is left at the end.
    const std::string blankAtCut = std::string(62, 'x') + " and more words";
    const struct {
        const char* group;
        std::string source, listed;
    } cases[] = {
        {"Migrated", " Trailing blank ", "Migrated^Trailing blank"},
        {"Migrated", "Top ^ Inner", "Migrated^Top^Inner"},
        {"root", "(Archive) 2023", "(Archive) 2023"},
        {"root", "(Hidden)", "[Hidden]"},
        {"root", "To Do", "To Do"},
        {"root", "Calendar", "Calendar"},
        {"root", "Junk E-mail", "Junk E-mail"},
        {"root", "Contacts", "Contacts"},
        {"root", "Q1_2024", "Q1_2024"},
        {"Migrated", blankAtCut, "Migrated^" + std::string(62, 'x')},
        {"Migrated", deep, ""},
        {"Migrated", deeper, ""},
        {"root", "Case", "Case"},
        {"root", "case", ""},
        {"root", "Sent Items", ""},  // saved unfiled, listed through $Sent
        {"root", "Drafts", ""},
    };
    // Each run writes the group folder's tree, then (as a job of its own)
    // the root folders.
    for (int run = 0; run < 2; ++run)
        for (const char* group : {"Migrated", "root"}) {
            // Each group is written as a job of its own, so the folder state is reset before it.
            gWriteFolder = WriteFolderState{};
            ResetWriteFolders(true);
            for (const auto& c : cases) {
                // A nonzero strcmp means the case belongs to the other group.
                if (std::strcmp(c.group, group)) continue;
                Folder(c.group, c.source.c_str());
                ASSERT_EQ(Send(), 0) << c.source;
            }
        }
    // Rebuilds the folder list from the database after both runs.
    BuildFolderTable(nullptr);
    for (const auto& c : cases) {
        if (c.listed.empty()) continue;
        int listed = 0;
        for (const NotesFolder& f : FolderTable())
            if (f.note && f.display == c.listed) {
                ++listed;
                EXPECT_EQ(f.fclass, FCLASS_MAIL) << c.listed;
                EXPECT_EQ(f.count, c.listed == "Case" ? 4 : 2) << c.listed;
            }
        EXPECT_EQ(listed, 1) << c.source;
    }
    for (const NotesFolder& f : FolderTable()) {
        // No listed name ends in a blank or has a blank before a '^' separator.
        EXPECT_TRUE(f.display.back() != ' ' && f.display.find(" ^") == std::string::npos) << f.display;
        const bool sentOrDrafts = f.display == "Sent Items" || f.display == "Drafts";
        // Sent Items and Drafts are listed without a note, through their views, and hold one
        // message from each run.
        if (!f.note && sentOrDrafts) {
            EXPECT_EQ(f.count, 2) << f.display;
        }
    }
    const std::string log = notes::testing::ReadFile(dir_ + "vlmaster.log");
    EXPECT_NE(log.find("VL Warning: folders Case and case are written into one target folder, Case"),
              std::string::npos) << log;
    EXPECT_NE(log.find("VL Warning: folders " + deep + " and " + deeper + " are written into one target folder"), std::string::npos)
        << log;
    EXPECT_NE(log.find("VL Warning: folder (Hidden) is written as [Hidden]"), std::string::npos) << log;
    // Clears the master log path so later tests do not write into this file.
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "");
}

}  // namespace
