/*
 * Drives the entry readers over a Notes view. scanview finds the view's design note, and WalkView
 * pages through its collection one note id at a time. ReadAndReport hands each id to
 * ReadEntryOfKind, maps the reader's answer to a status for StatusMsg and frees the record. In
 * list mode only the note named by gNotes.listText is read. Reading stops when the reader or
 * StatusMsg sets abort, or when the job is halted.
 */
#include "notes_scanview.h"

#include "notes/notes_api.h"
#include "notes_cal_reader.h"
#include "notes_cal_repeat.h"
#include "notes_contact_reader.h"
#include "notes_log.h"
#include "notes_mail_reader.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_task_reader.h"
#include "velcore.h"

#include <cstring>
#include <functional>

namespace {

// One entry read and reported; false asks the scan to stop.
bool ReadAndReport(const EntryReader& Reader, int Kind, notes::NOTEID Id, int* Converted) {
    // Category rows (NOTEID_CATEGORY bit set) are not read but are still reported as skipped, so
    // StatusMsg is called for every row.
    int status = ITEM_SKIPPED;
    int abort = 0;
    if (!(Id & notes::NOTEID_CATEGORY)) {
        switch (ReadEntryOfKind(Reader, Kind, Id)) {
        // A reader answer of 0 is reported as a duplicate. ENTRY_STOP_JOB also raises abort, which
        // StatusMsg receives by pointer and can still change.
        case 0: status = ITEM_DUPLICATE; break;
        case ENTRY_NOT_WRITTEN: status = ITEM_SKIPPED; break;
        case ENTRY_STOP_JOB: status = ITEM_SKIPPED, abort = 1; break;
        // Every other answer counts as converted; for example, a reader returning 1 adds one to
        // *Converted.
        default: ++*Converted, status = ITEM_CONVERTED; break;
        }
    }
    int skipNext = 0, deleteThis = 0;
    Reader.StatusMsg(Reader.Record, "", status, &skipNext, &deleteThis, &abort);
    // The record is cleared after each entry whatever the outcome, so the next note starts from an
    // empty record.
    com_Deallocate_All(Reader.Record, Reader.WorkDir);
    com_Deallocate(Reader.Record, Reader.WorkDir);
    return !abort;
}

// List mode: the one note the list names, by its universal id.
int ScanListedNote(const EntryReader& Reader, int Kind) {
    notes::UNID unid{};
    notes::NOTEID id = 0;
    if (!ParseUnidText(gNotes.listText, &unid)) {
        com_Log("VL Warning: not a UNID: %s", gNotes.listText.c_str());
        return 0;
    }
    if (notes::STATUS s = notes::NoteInfoByUnid(gSession.db, &unid, &id, nullptr, nullptr, nullptr)) {
        LogNotesError("NoteInfoByUnid", s);
        return 0;
    }
    int converted = 0;
    // The stop answer is not used here, since only one note is read.
    ReadAndReport(Reader, Kind, id, &converted);
    return converted;
}

}  // namespace

int ReadEntryOfKind(const EntryReader& Reader, int Kind, notes::NOTEID Id) {
    switch (Kind) {
    case READ_CONTACT: return ReadNotesContact(Reader.Record, Reader.WorkDir, Id, Reader.OutputMsg);
    case READ_CALENDAR: return ReadNotesCal(Reader.Record, Reader.WorkDir, Id, Reader.OutputMsg, false, 0);
    case READ_TASK: return ReadNotesTask(Reader.Record, Reader.WorkDir, Id, Reader.OutputMsg, Reader.StatusMsg);
    case READ_CALENDAR_REPEAT:
        return ReadNotesCalRepeat(Reader.Record, Reader.WorkDir, Id, Reader.OutputMsg, Reader.StatusMsg);
    default: return 0;
    }
}

bool WalkView(notes::NOTEID View, const char* ViewName, int* EntriesSeen,
              const std::function<bool(notes::NOTEID)>& Visit) {
    notes::HCOLLECTION collection = nullptr;
    if (notes::NIFOpenCollection(gSession.db, gSession.db, View, 0, nullptr, &collection)) {
        com_Log("VL Warning: cannot open collection for view %s", ViewName);
        return false;
    }
    notes::COLLECTIONPOSITION position;
    bool more = true;
    // NotesHalted is checked before each page and each entry, so a halt takes effect between two
    // notes.
    while (more && !NotesHalted()) {
        notes::MEMHANDLE buffer = nullptr;
        notes::WORD length = 0, signal = 0;
        notes::DWORD skipped = 0, returned = 0;
        // Each read skips one entry from position, returns the note ids of up to kAllEntries
        // entries and advances position; signal tells whether another page follows.
        if (notes::STATUS s = notes::NIFReadEntries(collection, &position, 0, 1, 0, kAllEntries, notes::READ_MASK_NOTEID,
                                                    &buffer, &length, &skipped, &returned, &signal)) {
            notes::CollectionClose(collection);
            LogNotesError("NIFReadEntries", s);
            return false;
        }
        com_Log("Entries found for view %s: %ld", ViewName, static_cast<long>(returned));
        if (returned == 0) break;
        if (EntriesSeen) *EntriesSeen += static_cast<int>(returned);
        const auto* bytes = static_cast<const unsigned char*>(notes::MemoryLock(buffer));
        for (notes::DWORD i = 0; i < returned && more && !NotesHalted(); ++i) {
            notes::NOTEID id = 0;
            // The locked buffer holds the returned note ids back to back; memcpy reads the i-th
            // one without assuming its alignment.
            std::memcpy(&id, bytes + i * sizeof id, sizeof id);
            more = Visit(id);
        }
        notes::MemoryUnlock(buffer);
        notes::MemoryFree(buffer);
        // Stops after this page when Visit asked to stop or the collection reports nothing more to
        // read.
        more = more && (signal & notes::SIGNAL_MORE_TO_DO);
    }
    notes::CollectionClose(collection);
    return true;
}

int scanview(mdat* Record, const char* ViewName, const char* WorkDir, int Kind, StatusMsgProc StatusMsg,
             OutputMsgProc OutputMsg, int* EntriesSeen) {
    int seen = 0;
    // Without a caller's counter a local one is used, so the code below can always write through
    // EntriesSeen.
    if (!EntriesSeen) EntriesSeen = &seen;
    *EntriesSeen = 0;
    NOTES_DEBUG("debug: scanview (%s), ReadRoutine=%d", ViewName, Kind);
    const EntryReader reader{Record, WorkDir, OutputMsg, StatusMsg};
    if (!gNotes.listText.empty()) {
        *EntriesSeen = 1;
        return ScanListedNote(reader, Kind);
    }
    notes::NOTEID view = 0;
    // A nonzero status means the view was not found, which ends the scan with 0. "$VIMGroups" is
    // the exception: its scan goes on with view still 0.
    if (notes::NIFFindDesignNote(gSession.db, ViewName, notes::NOTE_CLASS_VIEW, &view) &&
        std::strcmp(ViewName, "$VIMGroups") != 0)
        return 0;
    int converted = 0;
    const bool read = WalkView(view, ViewName, EntriesSeen, [&](notes::NOTEID Id) {
        return ReadAndReport(reader, Kind, Id, &converted);
    });
    // A collection that fails to open or read gives 0, even when entries were converted before a
    // read failed.
    return read ? converted : 0;
}
