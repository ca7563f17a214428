#include "notes_mail_writer.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "codec_options.h"
#include "durable_file.h"
#include "header_part_fields.h"
#include "message_id_field.h"
#include "mime_writer.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes_html_import.h"
#include "notes_log.h"
#include "notes_mime_body.h"
#include "notes_names_time.h"
#include "notes_save.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_write_folders.h"
#include "notes_written_items.h"
#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

constexpr int kBusyRetries = 3;
constexpr notes::DWORD kBusyPauseMs = 3000;
constexpr int kLargeHtml = 64530;
constexpr size_t kAttachedFileNameCap = 1024;
// An attached message's name is read back into a part's name.
constexpr size_t kMessageFileNameMax = sizeof mdat_part::PartName - 1;
constexpr size_t kReplyToTextCap = 1024;
constexpr char kNestedSeed[] = "Next_Item:_(A3CB49KFSA19)/00";
constexpr char kHtmlAttachmentName[] = "Message.html";

// The body flags of the current note.
bool gHtmlFlag = false;  // ghtml_flag
bool gTextFlag = false;
bool gSubMsgFlag = false;
// Names attached to the current note (gnfn is its size).
std::unordered_set<std::string> gAttachedNames;

std::string PartFilePath(const char* workDir, int gen, int index) {
    char path[4096];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, gen, index);
    return path;
}

bool HasAt(const char* text) { return std::strchr(text, '@') != nullptr; }

// A busy client is asked again, at most three more times, three seconds
// apart.
template <typename Call>
notes::STATUS RetryBusy(const char* warning, Call call) {
    notes::STATUS status = call();
    for (int retry = 0; retry < kBusyRetries && (status & notes::ERR_MASK) == notes::ERR_BUSY; ++retry) {
        com_Log("%s", warning);
        notes::Sleep(kBusyPauseMs);
        status = call();
    }
    return status;
}

// The item and the Internet item of one recipient pass.
struct RecipientPass {
    int type;
    const char* item;
    const char* inetItem;
};

void AddToList(notes::NOTEHANDLE note, const char* item, const char* text, bool* started) {
    const auto length = static_cast<notes::WORD>(std::strlen(text));
    if (!*started) notes::ItemListCreate(note, item, text, length);
    else notes::ItemListAppend(note, true, item, static_cast<notes::WORD>(std::strlen(item)), text, length);
    *started = true;
}

bool AnyAddressOfType(const mdat* record, int type) {
    for (int i = 0; i < record->nrecip && i < MAX_RECIPS; ++i)
        if (const mdat_recip* recip = record->RecipList[i]; recip && recip->RecipType == type && HasAt(recip->RecipEmail))
            return true;
    return false;
}

// The Internet list pairs with the names entry by entry: a recipient without
// an address holds its place with ".", which readers pass over, so that no
// address goes to the name before it.
void WriteRecipients(mdat* record, notes::NOTEHANDLE note) {
    static constexpr RecipientPass kPasses[] = {{RECIP_TO, "SendTo", "InetSendTo"},
                                                {RECIP_CC, "CopyTo", "InetCopyTo"},
                                                {RECIP_BCC, "BlindCopyTo", "InetBlindCopyTo"}};
    NOTES_DEBUG("debug: nrecip=%d", record->nrecip);
    for (const RecipientPass& pass : kPasses) {
        bool started = false, inetStarted = false;
        const bool inet = AnyAddressOfType(record, pass.type);
        for (int i = 0; i < record->nrecip && i < MAX_RECIPS; ++i) {
            const mdat_recip* recip = record->RecipList[i];
            if (!recip || recip->RecipType != pass.type) continue;
            FormatNotesAddress(record, i);
            AddToList(note, pass.item, AddressBuffer(), &started);
            if (inet) AddToList(note, pass.inetItem, HasAt(recip->RecipEmail) ? recip->RecipEmail : ".", &inetStarted);
        }
    }
}

// Where replies go, as the message's Reply-To field names them: one
// address each, with its name when it has one.
void WriteReplyTo(const mdat* record, const char* workDir, notes::NOTEHANDLE note) {
    bool started = false;
    for (const ReplyAddress& reply : ReplyToAddresses(record, workDir)) {
        const std::string text = reply.name.empty() ? reply.address : reply.name + " <" + reply.address + ">";
        const std::string lmbcs = Utf8ToNotesText(text, kReplyToTextCap);
        AddToList(note, "ReplyTo", lmbcs.empty() ? text.c_str() : lmbcs.c_str(), &started);
    }
}

// A name with a comma is quoted so that Notes takes it as one name.
void QuoteCommaNames(mdat* record) {
    for (int i = 0; i < record->nrecip && i < MAX_RECIPS; ++i) {
        mdat_recip* recip = record->RecipList[i];
        if (!recip || !std::strchr(recip->RecipName, ',') || recip->RecipName[0] == '"' || recip->RecipName[0] == '\'')
            continue;
        char quoted[sizeof recip->RecipName];
        std::snprintf(quoted, sizeof quoted, "\"%.*s\"", static_cast<int>(sizeof quoted - 3), recip->RecipName);
        std::memcpy(recip->RecipName, quoted, sizeof quoted);
    }
}

void WriteFollowUp(const mdat* record, notes::NOTEHANDLE note) {
    char status[16];
    std::snprintf(status, sizeof status, "%d", record->FollowUpStatus);
    notes::NSFItemSetText(note, "FollowUpStatus", status, 0xFFFF);
    notes::NSFItemSetText(note, "FollowUpText", record->FollowUpText, 0xFFFF);
    FILETIME local{};
    com_FileTimeToLocalFileTime(&record->FollowUpDate, &local);
    if (com_DateIsDST(&record->FollowUpDate, nullptr)) com_OffsetFileTimeVal(&local, std::abs(gSession.daylightBias));
    const SYSTEMTIME parts = FileTimeToSystemTime(local);
    if (parts.wYear == 1601) return;
    const notes::TIMEDATE date =
        NotesTimeFromText(NOTES_TIME_DATE, nullptr, parts.wMonth, parts.wYear, parts.wDay, parts.wHour, parts.wMinute);
    const notes::TIMEDATE time =
        NotesTimeFromText(NOTES_TIME_TIME, nullptr, parts.wMonth, parts.wYear, parts.wDay, parts.wHour, parts.wMinute);
    notes::NSFItemSetTime(note, "FollowUpDate", &date);
    notes::NSFItemSetTime(note, "FollowUpTime", &time);
}

// One note being written: its handle and what a failure has to undo.
class NoteWrite {
public:
    ~NoteWrite() {
        if (table_) notes::IdTableDestroy(table_);
        if (note_) notes::NSFNoteClose(note_);
    }
    notes::NOTEHANDLE& note() { return note_; }
    notes::DHANDLE& table() { return table_; }
    void Close() {
        if (note_) notes::NSFNoteClose(note_);
        note_ = nullptr;
    }
    // Logs the failed step and answers its code.
    int Fail(int code, const char* label, notes::STATUS status) {
        LogNotesError(label, status);
        com_SetExtendedError(code, status & notes::ERR_MASK, LastNotesError().c_str());
        return code;
    }

private:
    notes::NOTEHANDLE note_ = nullptr;
    notes::DHANDLE table_ = nullptr;
};

int SetItemText(NoteWrite& w, const char* item, const char* text, int code, const char* label) {
    if (notes::STATUS status = notes::NSFItemSetText(w.note(), item, text, 0xFFFF)) return w.Fail(code, label, status);
    return 0;
}

int WriteHeaderItems(mdat* record, NoteWrite& w) {
    notes::NOTEHANDLE note = w.note();
    FormatNotesAddress(record, -1);
    const std::string from = AddressBuffer();
    if (int rc = SetItemText(w, "From", from.c_str(), SEND_FROM_FAILED, "NSFItemSetText 4")) return rc;
    if (!gWriteFolder.sentMode)
        if (int rc = SetItemText(w, "Principal", from.c_str(), SEND_PRINCIPAL_FAILED, "NSFItemSetText 5")) return rc;
    if (HasAt(record->SenderEmail)) notes::NSFItemSetText(note, "INetFrom", record->SenderEmail, 0xFFFF);
    if (int rc = SetItemText(w, "Categories", gWriteFolder.folderPath.c_str(), SEND_CATEGORIES_FAILED, "NSFItemSetText 6"))
        return rc;
    if (int rc = SetItemText(w, "Subject", record->Subject, SEND_SUBJECT_FAILED, "NSFItemSetText 7")) return rc;
    if (record->flagged) notes::NSFItemSetText(note, "FollowUpStatus", "2", 0xFFFF);
    const char* priority = record->Priority == 2 ? "High" : record->Priority == 0 ? "Low" : "Normal";
    if (int rc = SetItemText(w, "DeliveryPriority", priority, SEND_PRIORITY_FAILED, "NSFItemSetText 8")) return rc;
    if (record->Importance == 2) notes::NSFItemSetText(note, "Importance", "1", 0xFFFF);
    if (record->Importance == 0) notes::NSFItemSetText(note, "Importance", "3", 0xFFFF);
    if (record->Replied || record->Forwarded) {
        char responded[8];
        std::snprintf(responded, sizeof responded, "%d", (record->Replied ? 1 : 0) + (record->Forwarded ? 2 : 0));
        notes::NSFItemSetText(note, "$RespondedTo", responded, 0xFFFF);
    }
    return 0;
}

int WriteDates(mdat* record, NoteWrite& w) {
    const notes::TIMEDATE date = NotesTimeFromText(NOTES_TIME_DATETIME, &record->MsgDate, 0, 0, 0, 0, 0);
    // A message that came without a date is neither posted nor delivered at
    // the time it was read: without these items the views show the note's
    // creation time, as they do for any mail without a date.
    const bool dated = !record->DateDefaulted;
    notes::STATUS status = notes::NOERROR;
    if (dated && gWriteFolder.postedDate) status = notes::NSFItemSetTime(w.note(), "PostedDate", &date);
    if (dated && gWriteFolder.deliveredDate) status = notes::NSFItemSetTime(w.note(), "DeliveredDate", &date);
    if (status) return w.Fail(SEND_DATE_FAILED, "NSFItemSetTime 1", status);
    // Without a PostedDate the mail design's Drafts view would show this
    // mail too, and a reader would take it twice: once from its folder and
    // once as a draft.
    if (!dated && gWriteFolder.postedDate) {
        if (int rc = SetItemText(w, "ExcludeFromView", "D", SEND_DATE_FAILED, "NSFItemSetText 9")) return rc;
    }
    // A journal entry keeps these even without a date: the journal's views
    // file it by its diary date, and the time it was read is when this
    // entry was made.
    if (strcasecmp(gNotes.mailForm.c_str(), "JournalEntry") == 0) {
        notes::NSFItemSetTime(w.note(), "TimeCreated", &date);
        notes::NSFItemSetTime(w.note(), "DiaryDate", &date);
    }
    return 0;
}

// The HTML body through the client's import library, as rich text; false
// when it cannot be imported.
bool ImportHtmlBody(notes::NOTEHANDLE note, const std::string& htmlPath, const char* workDir) {
    return !gSubMsgFlag && ImportHtmlFile(note, htmlPath, workDir);
}

// Stores the message file at mime (removed afterwards) as the note's native
// MIME body; false when there is none or it could not be stored.
bool StoreMimeFile(notes::NOTEHANDLE note, const std::string& mime) {
    if (mime.empty()) return false;
    const notes::STATUS status = notes::MimeBodySet(note, mime.c_str());
    std::remove(mime.c_str());
    if (status) {
        LogNotesWarning("MimeBodySet", status);
        com_Log("VL Warning: the MIME body could not be stored, importing the body");
        return false;
    }
    notes::NSFItemSetText(note, "$NoteHasNativeMIME", "1", 0xFFFF);
    notes::NSFItemSetText(note, "$MsgTrackFlags", "0", 0xFFFF);
    return true;
}

// An HTML body that could not be imported and has no text to stand in for
// it is kept as the attachment "Message.html" (made unique against a file
// of that name).
void AttachHtmlBody(notes::NOTEHANDLE note, const std::string& htmlPath) {
    char name[kAttachedFileNameCap];
    std::snprintf(name, sizeof name, "%s", kHtmlAttachmentName);
    dupnamecheck(name, sizeof name);
    com_Log("VL Warning: the HTML body is attached as %s", name);
    const notes::STATUS status = RetryBusy("VL Warning: host busy on attach file, retrying", [&] {
        return notes::NSFNoteAttachFile(note, "$FILE", 5, htmlPath.c_str(), name, 0);
    });
    if (status) LogNotesWarning("NSFNoteAttachFile 2", status);
}

void WriteBody(mdat* record, notes::NOTEHANDLE note, const char* workDir, const std::string& textPath,
               const std::string& htmlPath, const char* charset) {
    // A signed or encrypted message is kept as the MIME that verifies or
    // decrypts; its text alone would lose the signature or the content.
    if (gNotes.mimeImport && StoreMimeFile(note, WriteSmimeMimeBody(record, workDir))) return;
    bool htmlDone = false;
    if (!(gNotes.d65 && gTextFlag) && gHtmlFlag) {
        if (gNotes.mimeImport &&
            StoreMimeFile(note, WriteMimeBody(record, workDir, gTextFlag ? textPath : "", htmlPath, charset)))
            return;
        htmlDone = ImportHtmlBody(note, htmlPath, workDir);
        if (htmlDone && !gNotes.d66) return;
    }
    if (gTextFlag) {
        NOTES_DEBUG("debug: at MailAddMessageBodyTextExt");
        if (notes::STATUS status =
                notes::MailAddMessageBodyTextExt(note, nullptr, textPath.c_str(), 0, "\r\n", 0, nullptr))
            LogNotesWarning("MailAddMessageBodyTextExt", status);
    } else if (gHtmlFlag && !htmlDone) {
        AttachHtmlBody(note, htmlPath);
    }
}

// The part names of a nested record, and of the records nested in it, in
// UTF-8 while it is written as a message file, which carries UTF-8; the
// record holds them in the client's LMBCS, as its texts' conversion left
// them, again once this is gone.
class Utf8PartNames {
public:
    explicit Utf8PartNames(mdat* Record) { Convert(Record); }
    ~Utf8PartNames() {
        for (const auto& [name, lmbcs] : kept_) std::memcpy(name, lmbcs.c_str(), lmbcs.size() + 1);
    }
    Utf8PartNames(const Utf8PartNames&) = delete;
    Utf8PartNames& operator=(const Utf8PartNames&) = delete;

private:
    void Convert(mdat* Record) {
        for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
            mdat_part* part = Record->PartList[i];
            if (!part) continue;
            if (part->SubMsg) Convert(part->SubMsg);
            const std::string utf8 = NotesTextToUtf8(part->PartName);
            if (utf8.empty() || utf8 == part->PartName || utf8.size() >= sizeof part->PartName) continue;
            kept_.emplace_back(part->PartName, part->PartName);
            std::memcpy(part->PartName, utf8.c_str(), utf8.size() + 1);
        }
    }
    std::vector<std::pair<char*, std::string>> kept_;
};

void AttachNestedMessage(mdat* record, const char* workDir, notes::NOTEHANDLE note) {
    // A work file of its own: the nested record's part file 0 may be the
    // very part the writer reads.
    const std::string path = std::string(workDir) + "msgnested.tmp";
    {
        const Utf8PartNames names(record);
        if (!WriteMessageFile(record, path.c_str(), kNestedSeed, workDir, "")) return;
    }
    // Named like the note's other attachments: a second embedded message of
    // the same subject, or a file of that name, must not take its place. The
    // nested record's subject is UTF-8; the name is the client's LMBCS.
    char name[kAttachedFileNameCap];
    const std::string utf8Name = std::string(record->Subject) + ".eml";
    const std::string lmbcsName = NotesFileName(utf8Name, kMessageFileNameMax);
    std::snprintf(name, sizeof name, "%s", lmbcsName.empty() ? utf8Name.c_str() : lmbcsName.c_str());
    dupnamecheck(name, sizeof name);
    NOTES_DEBUG("debug: attaching forwarded message %s", name);
    const notes::STATUS status = RetryBusy("VL Warning: host busy on attach file, retrying", [&] {
        return notes::NSFNoteAttachFile(note, "$FILE", 5, path.c_str(), name, 0);
    });
    if (status) LogNotesWarning("NSFNoteAttachFile 3", status);
    gAttachedNames.insert(name);
    std::remove(path.c_str());
}

void AttachPart(mdat* record, int index, const char* workDir, notes::NOTEHANDLE note) {
    mdat_part* part = record->PartList[index];
    NOTES_DEBUG("debug: Gen=%d, PartType=%d, name=%s, Len=%ld, Charset=%s, ContentId=%s", record->Gen, part->PartType,
                part->PartName, static_cast<long>(part->Len), part->Charset, part->ContentId);
    if (gIncludeHeaders && IsMessageHeaderBlock(part)) part->PartType = PART_FILE;
    // An HTML body that is stored carries its own images, and a MIME body
    // the attachments that have a content id; without one they are attached
    // rather than lost.
    const bool htmlStored = gHtmlFlag && (gNotes.mimeImport || (gSession.importHtml && !gSubMsgFlag));
    if (htmlStored && (IsBodyImage(part) || (gNotes.mimeImport && IsContentIdAttachment(part)))) return;
    if (part->PartType != PART_FILE) return;
    dupnamecheck(part->PartName, sizeof part->PartName);
    const std::string file = PartFilePath(workDir, record->Gen, index);
    NOTES_DEBUG("debug: at NSFNoteAttachFile, name=%s", part->PartName);
    const notes::STATUS status = RetryBusy("VL Warning: host busy on attach file, retrying", [&] {
        return notes::NSFNoteAttachFile(note, "$FILE", 5, file.c_str(), part->PartName, 0);
    });
    if (status) {
        LogNotesWarning("NSFNoteAttachFile 1", status);
        if ((status & notes::ERR_MASK) == notes::ERR_NO_SUCH_FILE)
            com_Log("VL Warning: Missing attachment: %s, file=%s", part->PartName, file.c_str());
    }
    gAttachedNames.insert(part->PartName);
}

// The text of the note's folder: the system folder, else the folder path.
int FileNote(NoteWrite& w, notes::NOTEID id) {
    std::string folder = gWriteFolder.folderPath;
    if (!gWriteFolder.systemFolder.empty()) {
        folder = gWriteFolder.systemFolder;
        gWriteFolder.folderCreateType = 0;
    }
    NOTES_DEBUG("debug: CreateFolder=%s, FolderCreateType=%d", folder.c_str(), gWriteFolder.folderCreateType);
    notes::NOTEID folderId = 0;
    notes::STATUS status =
        gWriteFolder.folderCreateType == 1
            ? notes::PrivateDesignNoteFind(gSession.db, folder.c_str(), notes::NOTE_CLASS_VIEW, &folderId)
            : notes::NIFFindDesignNote(gSession.db, folder.c_str(), notes::NOTE_CLASS_VIEW, &folderId);
    if ((status & notes::ERR_MASK) == notes::ERR_NOT_FOUND) {
        NOTES_DEBUG("debug: at FolderCreate for %s", folder.c_str());
        status = notes::FolderCreate(gSession.db, nullptr, 0, nullptr, folder.c_str(),
                                     static_cast<notes::WORD>(folder.size()),
                                     static_cast<notes::DWORD>(gWriteFolder.folderCreateType), 0, &folderId);
        if (status && (status & notes::ERR_MASK) != notes::ERR_FOLDER_EXISTS)
            return w.Fail(SEND_FOLDER_CREATE_FAILED, "FolderCreate 1", status);
    } else if (status) {
        return w.Fail(SEND_FOLDER_LOOKUP_FAILED, "NIFFindDesignNote 1", status);
    }
    if ((status = notes::IDCreateTable(4, &w.table()))) return w.Fail(SEND_ID_TABLE_FAILED, "IDCreateTable 1", status);
    bool inserted = false;
    if ((status = notes::IDInsert(w.table(), id, &inserted)))
        return w.Fail(SEND_ID_INSERT_FAILED, "IDInsert 1", status);
    NOTES_DEBUG("debug: at FolderDocAdd, gSystemFolder=%s", gWriteFolder.systemFolder.c_str());
    if ((status = notes::FolderDocAdd(gSession.db, nullptr, folderId, w.table(), 0)))
        return w.Fail(SEND_FILING_FAILED, "FolderDocAdd 1", status);
    return 0;
}

// Files a saved note where its target folder wants it: deleted into the
// trash, left out of $Sent and $Drafts, else added to its folder. A note
// whose filing fails is removed again when purge is set.
int PlaceNote(NoteWrite& w, notes::NOTEID id, bool purgeOnFailure) {
    if (gWriteFolder.trash) {
        notes::NSFNoteDelete(gSession.db, id, 0);
        return 0;
    }
    if (gWriteFolder.systemFolder == "$Sent" || gWriteFolder.systemFolder == "$Drafts") return 0;
    const int rc = FileNote(w, id);
    if (rc && purgeOnFailure) {
        // The saved note leaves again, so that a later run writes it once.
        if (notes::STATUS status = notes::NSFNoteDelete(gSession.db, id, notes::DELETE_PURGE))
            LogNotesWarning("NSFNoteDelete", status);
    }
    return rc;
}

void RememberRead(const mdat* record, notes::NOTEID id) {
    if (record->MsgUnRead != 0) {
        NOTES_DEBUG("debug: Message is UNREAD");
        return;
    }
    NOTES_DEBUG("debug: Message is READ");
    if (gSession.readNotes.size() < kMaxReadNotes) gSession.readNotes.push_back(id);
}

}  // namespace

void ClearAttachedNames() { gAttachedNames.clear(); }

void dupnamecheck(char* Name, size_t Cap) {
    NOTES_DEBUG("debug: at dupnamecheck: %s", Name);
    char base[kAttachedFileNameCap] = "", extension[kAttachedFileNameCap] = "";
    com_ExtractFileParts(Name, base, sizeof base, extension, sizeof extension);
    NOTES_DEBUG("debug: part1=%s, part2=%s", base, extension);
    for (int counter = 2; gAttachedNames.count(Name); ++counter) {
        if (*extension) std::snprintf(Name, Cap, "%s%d.%s", base, counter, extension);
        else std::snprintf(Name, Cap, "%s%d", base, counter);
    }
}

bool CopyBodyPart(const mdat* Record, const char* WorkDir, const std::string& OutputPath, int Kind, char* CharsetOut,
                  size_t CharsetCap) {
    const int wanted = Kind == BODY_TEXT ? PART_TEXT : PART_HTML;
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part || part->PartType != wanted) continue;
        // A part without a charset of its own (an Outlook store's HTML, in
        // the message's code page) is labelled as the file declares or the
        // record says, not taken for UTF-8.
        if (Kind == BODY_HTML && CharsetOut)
            std::snprintf(CharsetOut, CharsetCap, "%s",
                          HtmlPartCharset(Record, part, PartFilePath(WorkDir, Record->Gen, i).c_str()).c_str());
        if (com_fcopy(PartFilePath(WorkDir, Record->Gen, i).c_str(), OutputPath.c_str()) < 0) {
            com_Log("VL Warning: cannot copy the body part %d to %s", i, OutputPath.c_str());
            return false;
        }
        return true;
    }
    std::FILE* empty = std::fopen(OutputPath.c_str(), "wb");
    return empty && std::fclose(empty) == 0;
}

int ActionRoutine(mdat* Record, int Index, const char* WorkDir, int Function, notes::NOTEHANDLE Note, int SubFlag) {
    mdat_part* part = Record->PartList[Index];
    if (!part) return 0;
    if (Function == WALK_SIZES) {
        NOTES_DEBUG("debug: PartType=%d, Len=%d, Name=%s", part->PartType, part->Len, part->PartName);
        if (part->Len == 0) com_GetFileSize(PartFilePath(WorkDir, Record->Gen, Index).c_str(), &part->Len);
    } else if (Function == WALK_BODY_FLAGS && SubFlag == 0) {
        NOTES_DEBUG("debug: in ActionRoutine, function=%d, subflag=%d, tempname=%s", Function, SubFlag,
                    PartFilePath(WorkDir, Record->Gen, Index).c_str());
        if (part->PartType == PART_HTML) {
            gHtmlFlag = true;
            if (!gNotes.importLargeHtml && part->Len > kLargeHtml) {
                NOTES_DEBUG("VL Warning: HTML size (%d) is too large - converting to binary", part->Len);
                part->PartType = PART_FILE;
                std::snprintf(part->PartName, sizeof part->PartName, "%s", kHtmlAttachmentName);
                gHtmlFlag = false;
            }
        } else if (part->PartType == PART_TEXT) {
            gTextFlag = true;
        }
    } else if (Function == WALK_ATTACH) {
        AttachPart(Record, Index, WorkDir, Note);
    }
    return 0;
}

int Walk_MSG(mdat* Record, const char* WorkDir, int Function, notes::NOTEHANDLE Note, int SubFlag) {
    NOTES_DEBUG("debug: in Walk_MSG, function=%d, subflag=%d", Function, SubFlag);
    if (SubFlag == 1 && Function == WALK_ATTACH) {
        AttachNestedMessage(Record, WorkDir, Note);
        return 0;
    }
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        mdat_part* part = Record->PartList[i];
        if (!part) continue;
        if (part->PartType == PART_MESSAGE) {
            gSubMsgFlag = true;
            if (part->SubMsg) Walk_MSG(part->SubMsg, WorkDir, Function, Note, 1);
        } else {
            ActionRoutine(Record, i, WorkDir, Function, Note, SubFlag);
        }
    }
    NOTES_DEBUG("debug: end Walk_MSG");
    return 0;
}

int SendNotesMsg(mdat* Record, const char* WriteContext, const char* WorkDir, int ItemIndex) {
    (void)WriteContext;
    (void)ItemIndex;
    NOTES_DEBUG("debug: at SendNotesMsg");
    // A note an earlier run saved for this item, dying before velcore
    // recorded it, is filed (again) and kept instead of written twice.
    char itemKey[64] = "";
    const bool keyed = com_CurrentItemKey(itemKey, sizeof itemKey) != 0;
    if (keyed) {
        notes::NOTEID earlier = 0;
        switch (FindWrittenNote(itemKey, &earlier)) {
            case WrittenLookup::Failed: return WRITE_ITEM_FAILED;
            case WrittenLookup::Absent: break;
            case WrittenLookup::Found: {
                NOTES_DEBUG("debug: the database holds item %s as note %u", itemKey, earlier);
                NoteWrite w;
                if (int rc = PlaceNote(w, earlier, false)) return rc;
                if (!gWriteFolder.trash) RememberRead(Record, earlier);
                return 0;
            }
        }
    }
    gHtmlFlag = gTextFlag = gSubMsgFlag = false;
    ConvertRecordText(Record, WorkDir);
    Walk_MSG(Record, WorkDir, WALK_BODY_FLAGS, nullptr, 0);

    NoteWrite w;
    if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &w.note()))
        return w.Fail(SEND_CREATE_FAILED, "NSFNoteCreate 1", status);
    notes::NOTEHANDLE note = w.note();
    if (int rc = SetItemText(w, "Form", gNotes.mailForm.c_str(), SEND_FORM_FAILED, "NSFItemSetText 1")) return rc;
    if (Record->FollowUpText[0]) WriteFollowUp(Record, note);
    if (Record->Private) notes::NSFItemSetText(note, "MigrationPrivate", "1", 0xFFFF);
    if (!gNotes.useAddr) QuoteCommaNames(Record);
    WriteRecipients(Record, note);
    WriteReplyTo(Record, WorkDir, note);
    if (const std::string messageId = WholeMessageId(Record, WorkDir); !messageId.empty())
        notes::NSFItemSetText(note, "$MessageID", messageId.c_str(), 0xFFFF);
    if (int rc = WriteHeaderItems(Record, w)) return rc;
    if (int rc = WriteDates(Record, w)) return rc;

    const std::string textPath = std::string(WorkDir) + "msgtxt.tmp";
    const std::string htmlPath = std::string(WorkDir) + "msghtml.tmp";
    char charset[64] = "";
    if (gTextFlag && !CopyBodyPart(Record, WorkDir, textPath, BODY_TEXT, nullptr, 0)) gTextFlag = false;
    if (!CopyBodyPart(Record, WorkDir, htmlPath, BODY_HTML, charset, sizeof charset)) gHtmlFlag = false;

    Walk_MSG(Record, WorkDir, WALK_ATTACH, note, 0);
    com_Log("debug2: at Walk_MSG 3");
    com_Log("debug2: after Walk_MSG");
    NOTES_DEBUG("debug: gnfn=%d", static_cast<int>(gAttachedNames.size()));

    WriteBody(Record, note, WorkDir, textPath, htmlPath, charset);
    ClearAttachedNames();
    std::remove(textPath.c_str());
    std::remove(htmlPath.c_str());
    if (gNotes.keepFolderName) notes::NSFItemSetText(note, "OriginalFolderName", gWriteFolder.fullPath.c_str(), 0xFFFF);
    if (keyed)
        if (int rc = SetItemText(w, kItemKeyItem, itemKey, WRITE_ITEM_FAILED, "NSFItemSetText item key")) return rc;

    const notes::STATUS updated =
        RetryBusy("VL Warning: host busy on note update, retrying", [&] { return SaveNote(note); });
    if (updated) return w.Fail(SEND_UPDATE_FAILED, "NSFNoteUpdate 2", updated);
    notes::NOTEID id = 0;
    notes::NoteInfoGet(note, notes::NOTE_ID, &id);
    w.Close();
    if (int rc = PlaceNote(w, id, true)) return rc;
    if (keyed) RememberWrittenNote(itemKey, id);
    if (!gWriteFolder.trash) RememberRead(Record, id);
    return 0;
}
