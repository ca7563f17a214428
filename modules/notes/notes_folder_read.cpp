/*
 * Reads one mail folder of the session database and hands its notes to the target.
 * ConvertMailFolder picks a source: a failed-id retry list, an all-documents dump list, the job's
 * UNID list, or the folder's view collection read page by page. Each note goes through
 * ReadNotesMsg and then HandOnNote, which sets its status, writes accepted records, reports every
 * item and may delete the source note. A ReadLoop carries the run, the keep-alive deadline and the
 * counts through one folder. The /NITEM counter and the once-only UID list flag last across the
 * job's folders until ResetReadState.
 */
#include "notes_folder_read.h"

#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes_list_files.h"
#include "notes_log.h"
#include "notes_mail_reader.h"
#include "notes_mail_rules.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "unid_list.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// After this many seconds without output, KeepAlive sends a skip record to the target.
constexpr int kKeepAliveSeconds = 60;
// An OutputMsg answer handled like OUTPUT_NOT_WRITTEN: the item becomes skipped and its id is
// logged as failed.
constexpr int kFailedAnswer = 500;

int gItemCounter = 0;   // /NITEM: items met over the job's mail folders
// Set once the /UID list has been handed to a folder, so later folders get nothing from it.
bool gUidListDone = false;

// Whole seconds of the client's clock.
long long ClockSeconds() {
    const notes::TIMEDATE now = notes::Now();
    // Days from the low 24 bits of the second word times 86400, plus the first word, in hundredths
    // of a second, divided by 100; only compared against the deadline.
    return static_cast<long long>(now.Innards[1] & 0xFFFFFF) * 86400 + now.Innards[0] / 100;
}

enum class ItemEnd { Next, EndFolder };

// Lives for one ConvertMailFolder call and refers to its run and folder, which must outlive it.
struct ReadLoop {
    FolderRun& run;
    const NotesFolder& folder;
    // Clock second after which KeepAlive sends a skip record; pushed forward before each output.
    long long deadline = 0;
    // Items sent to output so far; used as the output index and as the folder's message total.
    int itemIndex = 0;
    bool stopJob = false;
    // Returned by FinishRead unless stopJob is set, which gives 99; a failed page read sets it to
    // 3.
    int result = 0;
    int reported = 0;     // items given a status
    bool chosen = false;  // the job's switches chose the items (a list, a range)
};

void KeepAlive(ReadLoop& loop) {
    if (ClockSeconds() <= loop.deadline) return;
    // The record goes out as OBJ_SKIP so the target sees activity, and the deadline restarts from
    // now.
    loop.run.Record->ObjectType = OBJ_SKIP;
    com_Log("VL Info: too much time since last message output, sending NOOP");
    loop.run.OutputMsg(loop.run.Record, loop.run.WriteContext, loop.run.WorkDir, loop.itemIndex);
    loop.deadline = ClockSeconds() + kKeepAliveSeconds;
}

// The record's texts in the job's character set; a subject of encoded words
// is decoded afterwards, so that its UTF-8 is not converted again.
void FinishRecordText(mdat* Record, const char* WorkDir) {
    ConvertRecordText(Record, WorkDir);
    // Only subjects starting with "=?" are decoded.
    if (std::strncmp(Record->Subject, "=?", 2) == 0) com_Decode_iso(Record->Subject, 1, sizeof Record->Subject);
}

// The status a read note gets before the target sees it.
int NoteStatus(ReadLoop& loop, int Read, bool ListMode) {
    FolderRun& run = loop.run;
    // Skip, failed, migrated (reported as duplicate) and encrypted outcomes return before any text
    // conversion; every other outcome goes on to the filters.
    switch (Read) {
    case NOTE_SKIP: com_Log("VL Info: message skipped"); return ITEM_SKIPPED;
    case NOTE_FAILED: com_Log("VL Error: message could not be read whole, it is not migrated"); return ITEM_FAILED;
    case NOTE_MIGRATED: return ITEM_DUPLICATE;
    case NOTE_ENCRYPTED:
        com_Log(gNotes.encryptedOnly ? "VL Info: skipping non-encrypted message" : "VL Info: encrypted message skipped");
        return ITEM_SKIPPED;
    default: break;
    }
    // Text is converted only for notes that go on, before the date and search filters read the
    // record.
    FinishRecordText(run.Record, run.WorkDir);
    // Notes a list names bypass the date and search filters, but not the duplicate check below.
    if (!ListMode) {
        if (!gNotes.noDateCheck && !com_Check_MaxMsgDate(run.DateFilter)) {
            com_Log("VL Info: message skipped due to date out of range");
            return ITEM_OUT_OF_RANGE;
        }
        if (!com_SearchMsg(run.Record, run.WorkDir, run.SearchArgs[0], run.SearchArgs[1], run.SearchArgs[2])) {
            com_Log("VL Info: message skipped, it does not hold the search text: %s", run.Record->Subject);
            return ITEM_SKIPPED;
        }
    }
    run.Record->ObjectType = OBJ_MAIL;
    // DUP_ASK only asks; the record is registered with DUP_RECORD in HandOnNote once the target
    // took it.
    if (com_MsgIsDuplicate(run.Record, run.WorkDir, DUP_ASK, run.DuplicateKey)) return ITEM_DUPLICATE;
    return ITEM_CONVERTED;
}

// Hands one read note on and reports it; the record is released either way.
ItemEnd HandOnNote(ReadLoop& loop, int Read, const NoteRef& Note, bool ListMode) {
    FolderRun& run = loop.run;
    mdat* r = run.Record;
    if (Read == NOTE_STOP_JOB) {
        loop.stopJob = true;
        ReleaseItem(run);
        return ItemEnd::EndFolder;
    }
    // Error and warning totals are taken only when deletion is on; they are compared after
    // handling to decide whether the source note may go.
    const int errorsBefore = gNotes.deleteMsg ? com_GetGlobal(GLOBAL_ERRORS, nullptr, 0) : 0;
    const int warningsBefore = gNotes.deleteMsg ? com_GetGlobal(GLOBAL_WARNINGS, nullptr, 0) : 0;
    int status = NoteStatus(loop, Read, ListMode);
    // A note with an attachment over the job's limit is passed over (velcore
    // logs which one); the folder goes on with the next.
    if (status == ITEM_CONVERTED && com_AttachSize(r, run.WorkDir, loop.itemIndex, run.MaxAttachSize) == -1)
        status = ITEM_SKIPPED;
    bool taken = false;
    if (status == ITEM_CONVERTED) {
        int size = 0, attachments = 0;
        // Size and attachment count come from the record before output; attachments are added to
        // the run's count only when the write succeeds.
        com_CalcMdatSize(r, &size, &attachments);
        r->ObjectType = OBJ_MAIL;
        com_AddressTranslate(r);
        com_OffsetFileTime(&r->MsgDate);
        // The deadline restarts before output, since the write itself shows the target activity.
        loop.deadline = ClockSeconds() + kKeepAliveSeconds;
        const int output = run.OutputMsg(r, run.WriteContext, run.WorkDir, loop.itemIndex);
        // A stop from the target ends the folder at once; this note gets no status report.
        if (output == OUTPUT_STOP_JOB) {
            ReleaseItem(run);
            return ItemEnd::EndFolder;
        }
        // A not-written or 500 answer turns the item to skipped and logs its UNID as failed.
        if (output == OUTPUT_NOT_WRITTEN || output == kFailedAnswer) {
            status = ITEM_SKIPPED;
            LogFailedId(r->UNID, r->Subject);
        } else {
            taken = true;
            com_MsgIsDuplicate(r, run.WorkDir, DUP_RECORD, run.DuplicateKey);
            run.AttachCount += attachments;
            if (gNotes.unid && gNotes.nodups) UnidSeenBefore(Note.unid);
        }
        // Counts every item sent to output, whatever the answer.
        ++loop.itemIndex;
    }
    int countA = 0, countB = 0, stop = 0;
    // Each note that gets here is reported once; a nonzero stop from the report ends the folder
    // after this note.
    run.StatusMsg(r, "", status, &countA, &countB, &stop);
    ++loop.reported;
    ReleaseItem(run);
    // A source note is deleted only once the target took it, and only when
    // its reading and writing logged no error (nor warning, unless /D307).
    if (taken && gNotes.deleteMsg && Note.id &&
        errorsBefore == com_GetGlobal(GLOBAL_ERRORS, nullptr, 0) &&
        (gNotes.d307 || warningsBefore == com_GetGlobal(GLOBAL_WARNINGS, nullptr, 0))) {
        // A failed delete is logged and does not change the item's reported status.
        if (notes::STATUS s = notes::NSFNoteDelete(gSession.db, Note.id, 0)) LogNotesError("NSFNoteDelete", s);
        else com_Log("VL Info: message deleted");
    }
    return stop ? ItemEnd::EndFolder : ItemEnd::Next;
}

// Reads one note a list names and hands it on; a note that cannot be found
// or read is reported failed, never handed on empty.
ItemEnd ListedNote(ReadLoop& loop, const std::string& Text) {
    NoteRef note;
    note.byUnid = true;
    int read = NOTE_FAILED;
    // Text that does not parse as a UNID keeps NOTE_FAILED and is reported as failed.
    if (ParseUnidText(Text, &note.unid)) read = ReadNotesMsg(loop.run.Record, loop.run.WorkDir, note);
    else com_Log("VL Warning: not a UNID: %s", Text.c_str());
    KeepAlive(loop);
    return HandOnNote(loop, read, note, true);
}

void ReadList(ReadLoop& loop, const std::string& List) {
    // A path names a file of UNIDs (absolute here; "X:" where drives are).
    const bool path = !List.empty() && (List[0] == '/' || (List.size() > 1 && List[1] == ':'));
    if (!path) {
        ListedNote(loop, List);
        return;
    }
    std::FILE* in = std::fopen(List.c_str(), "r");
    if (!in) {
        com_Log("VL Warning: Cannot open UNID file");
        return;
    }
    std::string line;
    // Blank lines are skipped; reading stops on halt, at the end of the file, or when a note ends
    // the folder.
    while (!NotesHalted() && ReadBoundedLine(in, &line))
        if (!line.empty() && ListedNote(loop, line) == ItemEnd::EndFolder) break;
    std::fclose(in);
}

// One page of entries; false ends the folder.
bool ReadPage(ReadLoop& loop, notes::HCOLLECTION Collection, notes::COLLECTIONPOSITION& Position, bool ByUnid,
              notes::WORD* Signal) {
    notes::MEMHANDLE buffer = nullptr;
    notes::WORD length = 0;
    notes::DWORD skipped = 0, returned = 0;
    const notes::DWORD mask = ByUnid ? notes::READ_MASK_NOTEUNID : notes::READ_MASK_NOTEID;
    notes::STATUS status = 0;
    // Busy statuses are retried up to kBusyRetries times with a wait between; any other status
    // leaves the loop at once.
    for (int retries = 0;; ++retries) {
        *Signal = 0;
        status = notes::NIFReadEntries(Collection, &Position, 0, 1, 0, kAllEntries, mask, &buffer, &length, &skipped,
                                       &returned, Signal);
        if ((status & notes::ERR_MASK) != notes::ERR_BUSY || retries == kBusyRetries) break;
        com_Log("VL Warning: remote system not responding, retrying");
        notes::Sleep(kBusyWaitMs);
    }
    if (status) {
        LogNotesError("NIFReadEntries", status);
        // A read error left after the retries sets the folder result to 3 and ends the folder.
        loop.result = 3;
        return false;
    }
    com_Log("Mail entries found: %ld", static_cast<long>(returned));
    // A page with no entries ends the folder, even if more was signalled.
    if (returned == 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(notes::MemoryLock(buffer));
    bool more = true;
    // Halting stops between notes; the buffer is still unlocked and freed below.
    for (notes::DWORD i = 0; i < returned && !NotesHalted(); ++i) {
        NoteRef note;
        // UNID reads return packed UNIDs, id reads packed NOTEIDs; each entry is copied from its
        // offset in the buffer.
        if (ByUnid) {
            note.byUnid = true;
            std::memcpy(&note.unid, bytes + i * sizeof(notes::UNID), sizeof note.unid);
        } else {
            std::memcpy(&note.id, bytes + i * sizeof(notes::NOTEID), sizeof note.id);
            // In id reads, category rows are skipped before /NITEM counting.
            if (note.id & notes::NOTEID_CATEGORY) continue;
        }
        // /NITEM counts documents across the job's folders: with start 5 and count 3, items 5, 6
        // and 7 are read and item 8 ends the folder.
        if (gNotes.nitem) {
            ++gItemCounter;
            if (gItemCounter < gNotes.nitemStart) continue;
            if (gItemCounter >= gNotes.nitemStart + gNotes.nitemCount) {
                more = false;
                break;
            }
        }
        if (gNotes.logUuid) com_Log("[UUID:START]");
        const int read = ReadNotesMsg(loop.run.Record, loop.run.WorkDir, note);
        KeepAlive(loop);
        if (HandOnNote(loop, read, note, false) == ItemEnd::EndFolder) {
            more = false;
            break;
        }
    }
    notes::MemoryUnlock(buffer);
    notes::MemoryFree(buffer);
    if (gNotes.logUuid) com_Log("[UUID:END]");
    // With a failed-id file set, an empty id writes a "msgid=;" line after each page and does not
    // add to the failed count.
    LogFailedId("", "");
    return more;
}

void RemoveMimeFiles(const char* WorkDir) {
    DIR* dir = opendir(WorkDir);
    if (!dir) return;
    // Every file whose name starts with MIMEAT is removed; WorkDir is joined straight to the name,
    // so it must end with a separator.
    while (const dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, "MIMEAT", 6) == 0)
            std::remove((std::string(WorkDir) + entry->d_name).c_str());
    closedir(dir);
}

// Under /D328: the folder's failed ids into "unids.tmp"; its path, or empty.
std::string FailedIdList(const NotesFolder& Folder, const char* WorkDir) {
    // A missing source file, an unwritable output or a copy error gives empty, and the folder then
    // falls back to its other sources.
    std::FILE* in = std::fopen(gNotes.failedIdFile.c_str(), "r");
    if (!in) return "";
    const std::string path = std::string(WorkDir) + "unids.tmp";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fclose(in);
        return "";
    }
    NOTES_DEBUG("debug: searching for failed messages");
    // CopyFailedIds picks this folder's entries by its display name.
    const int copied = CopyFailedIds(in, Folder.display, out);
    std::fclose(in);
    if (std::fclose(out) != 0 || copied < 0) {
        com_Log("VL Warning: cannot write %s", path.c_str());
        return "";
    }
    return path;
}

struct DumpList {
    std::FILE* out;
    bool failed = false;
};

notes::STATUS ListDocumentUnid(void* Context, const notes::SEARCH_MATCH* Match) {
    auto* list = static_cast<DumpList*>(Context);
    // Only document notes whose info can be read are listed; the UNID is built from the originator
    // id's File and Note parts.
    if (!(Match->SERetFlags & notes::SE_FMATCH)) return notes::NOERROR;
    notes::WORD noteClass = 0;
    notes::ORIGINATORID oid{};
    if (notes::DatabaseNoteInfo(gSession.db, Match->NoteID, &oid, nullptr, &noteClass) ||
        noteClass != notes::NOTE_CLASS_DOCUMENT)
        return notes::NOERROR;
    const notes::UNID unid{oid.File, oid.Note};
    const std::string text = UnidText(unid);
    com_Log("found UNID=%s", text.c_str());
    // A write failure is remembered and makes AllDocumentsList return empty; the search itself
    // goes on.
    if (std::fprintf(list->out, "%s\n", text.c_str()) < 0) list->failed = true;
    return notes::NOERROR;
}

// "VL DumpAllData": every document's UNID into "unids.tmp"; its path, or
// empty.
std::string AllDocumentsList(const char* WorkDir) {
    const std::string path = std::string(WorkDir) + "unids.tmp";
    // Written in the work directory under the same name FailedIdList uses, replacing any earlier
    // file.
    DumpList list{std::fopen(path.c_str(), "w")};
    if (!list.out) return "";
    if (notes::STATUS s = notes::NSFSearch(gSession.db, nullptr, nullptr, notes::SEARCH_SUMMARY, notes::NOTE_CLASS_ALL,
                                           nullptr, ListDocumentUnid, &list))
        LogNotesError("NSFSearch", s);
    if (std::fclose(list.out) != 0 || list.failed) {
        com_Log("VL Warning: cannot write %s", path.c_str());
        return "";
    }
    return path;
}

int FinishRead(ReadLoop& loop, notes::HCOLLECTION Collection) {
    if (Collection) notes::CollectionClose(Collection);
    // The run's item count is the items sent to output, not the notes read.
    loop.run.ItemCount = loop.itemIndex;
    com_SLog("Total messages: %d", loop.itemIndex);
    com_Log("Messages converted: %d", loop.itemIndex);
    loop.run.Record->FolderTotal = loop.folder.count;
    // Items a list or a range chose are the folder's listing.
    if (loop.chosen) com_FolderListed(loop.reported);
    // MIME work files are removed after each folder that reaches FinishRead.
    RemoveMimeFiles(loop.run.WorkDir);
    return loop.stopJob ? 99 : loop.result;
}

}  // namespace

void ResetReadState() {
    // Restarts /NITEM counting and lets the /UID list be read again.
    gItemCounter = 0;
    gUidListDone = false;
}

void LogFailedId(const char* Unid, const char* Subject) {
    if (gNotes.failedIdFile.empty() || gSession.failedIdPath.empty()) return;
    // A subject's line breaks would start lines of their own.
    std::string subject = Subject;
    for (char& c : subject)
        if (c == '\r' || c == '\n') c = ' ';
    std::FILE* out = std::fopen(gSession.failedIdPath.c_str(), "a");
    // The file is opened for append on each call, so lines from all folders accumulate in one
    // file.
    bool written = out && std::fprintf(out, "msgid=%s;%s\n", Unid, subject.c_str()) >= 0;
    if (out && std::fclose(out) != 0) written = false;
    if (!written) com_Log("VL Warning: cannot write %s", gSession.failedIdPath.c_str());
    // Only a non-empty id counts as a failure.
    if (*Unid) ++gSession.failedIds;
}

int ConvertMailFolder(FolderRun& run, const NotesFolder& Folder, int FolderNumber) {
    // Mail rules are exported once: the flag is cleared after the first mail folder.
    if (gNotes.mailRules) {
        ExportMailRules(run.WorkDir);
        gNotes.mailRules = false;
    }
    com_Log("Converting Notes folder: %s", Folder.display.c_str());
    com_SLog("Converting Notes folder: %s", Folder.display.c_str());
    // A structure-only job lists the folder with zero items and reads nothing.
    if (gNotes.structureOnly) {
        com_Log("VL Warning: messages will not be converted, only folder structure");
        com_FolderListed(0);
        return 0;
    }
    // A header line for each folder in the failed-id file comes before that folder's msgid lines.
    if (!gNotes.failedIdFile.empty() && !gSession.failedIdPath.empty()) {
        std::FILE* out = std::fopen(gSession.failedIdPath.c_str(), "a");
        if (!out || std::fprintf(out, "FolderNumber=%d, FolderType=%d;%s\n", FolderNumber, Folder.fclass,
                                 Folder.display.c_str()) < 0 || std::fclose(out) != 0)
            com_Log("VL Warning: cannot write %s", gSession.failedIdPath.c_str());
    }
    ReadLoop loop{run, Folder};
    loop.deadline = ClockSeconds() + kKeepAliveSeconds;
    loop.chosen = gNotes.nitem;

    // A list the folder sets up for itself ends with the folder; a /UID list
    // is read once, in the first mail folder of the job.
    std::string list;
    if (gNotes.retryFailed && !gNotes.failedIdFile.empty()) list = FailedIdList(Folder, run.WorkDir);
    // Once the /NITEM limit is reached the folder is not opened; FinishRead reports the items
    // counted so far for it, 0.
    if (gNotes.nitem && gItemCounter >= gNotes.nitemStart + gNotes.nitemCount) {
        com_Log("VL Warning: Skipping folder because max recs reached");
        return FinishRead(loop, nullptr);
    }
    // Under exAll these three names are passed over with zero items, even when a retry list was
    // built for them.
    if (gNotes.exAll && (Folder.display == "All Documents" || Folder.display == "Discussion Threads" ||
                         Folder.display == "Message Size")) {
        com_Log("VL Info: folder %s not read: it only shows documents of other folders", Folder.display.c_str());
        com_FolderListed(0);
        return 0;
    }
    // The dump entry always reads its own document list, replacing any retry list.
    if (Folder.display == "VL DumpAllData") list = AllDocumentsList(run.WorkDir);
    // The job's list goes to the first folder without a list of its own; later folders find it
    // used up and end with nothing read.
    if (list.empty() && !gNotes.listText.empty()) {
        loop.chosen = true;
        if (!gUidListDone) list = gNotes.listText;
        gUidListDone = true;
        if (list.empty()) return FinishRead(loop, nullptr);
    }
    if (!list.empty()) {
        loop.chosen = true;
        ReadList(loop, list);
        return FinishRead(loop, nullptr);
    }

    const std::string view = MailFolderView(Folder);
    notes::NOTEID viewId = 0;
    // Returns -1 when the view is not found and -2 when the collection will not open, without
    // FinishRead.
    if (notes::STATUS s = FindFolderView(Folder, view, &viewId)) {
        LogNotesWarning("NIFFindView", s);
        com_Log("VL Warning: NIFFindView failed on folder: %s|", view.c_str());
        return -1;
    }
    notes::HCOLLECTION collection = nullptr;
    if (notes::STATUS s = notes::NIFOpenCollection(gSession.db, gSession.db, viewId, 0, nullptr, &collection)) {
        LogNotesError("NIFOpenCollection 2", s);
        com_Log("VL Error: Cannot open collection");
        return -2;
    }
    if (!gNotes.foldersNotRead) {
        // $SoftDeletions is read by note id even under readByUnid.
        const bool byUnid = gNotes.readByUnid && view != "$SoftDeletions";
        notes::COLLECTIONPOSITION position;
        notes::WORD signal = 0;
        // Pages are read until halt, a page that ends the folder, or no more-to-do signal; under
        // foldersNotRead the collection is opened and closed with nothing read.
        while (!NotesHalted() && ReadPage(loop, collection, position, byUnid, &signal) &&
               (signal & notes::SIGNAL_MORE_TO_DO)) {
        }
    }
    return FinishRead(loop, collection);
}
