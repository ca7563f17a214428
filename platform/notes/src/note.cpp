// Notes: open, create, update, delete and their information.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "com/fault_knobs.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_attachment_info.h"
#include "objects.h"

namespace notes {

// Loads the stored row and all its items into a new handle. LoadNote does not filter on the
// deleted flag, so a soft-deleted note opens too. The unique_ptr frees the handle on every early
// return, and the caller owns it only after NOERROR. The WORD flags are ignored.
STATUS NSFNoteOpen(DBHANDLE db, NOTEID id, WORD, NOTEHANDLE* note) {
    return Guarded([&]() -> STATUS {
        if (!db || !note) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().busyOnNote)) return ERR_BUSY;
        auto n = std::make_unique<NotesNote>();
        n->db = db;
        if (!db->store->LoadNote(id, &n->row)) return ERR_NOT_FOUND;
        n->items = db->store->LoadItems(id);
        *note = n.release();
        return NOERROR;
    });
}

// Nothing reaches the store here: the handle keeps id 0, which NSFNoteUpdate takes as a new note
// to insert. NewOid still advances the stored unid serial, so a created note that is never updated
// uses up one value.
STATUS NSFNoteCreate(DBHANDLE db, NOTEHANDLE* note) {
    return Guarded([&]() -> STATUS {
        if (!db || !note) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().failCreate)) return ERR_CANT_CREATE;
        auto n = std::make_unique<NotesNote>();
        n->db = db;
        n->row.noteClass = NOTE_CLASS_DOCUMENT;
        n->row.oid = db->store->NewOid();
        *note = n.release();
        return NOERROR;
    });
}

STATUS NSFNoteUpdate(NOTEHANDLE note, WORD) {
    return Guarded([&]() -> STATUS {
        if (!note) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        if (com::TakeFault(Faults().busyOnUpdate)) return ERR_BUSY;
        // The counter moves only while refuseUpdateAt is positive, and exactly one call is
        // refused: with refuseUpdateAt 3, the third update returns ERR_DATABASE and the fourth
        // passes again.
        if (Faults().refuseUpdateAt > 0 && ++Faults().updatesAsked == Faults().refuseUpdateAt) return ERR_DATABASE;
        NsfStore& store = *note->db->store;
        // BEGIN IMMEDIATE takes the write lock before the existence checks, so no other writer can
        // come between the check and the save. Every early return below leaves through the
        // destructor, which rolls back.
        NsfStore::Transaction tx(store);
        NoteRow existing;
        if (note->row.id == 0) {
            // A new note's universal id is the File and Note halves of its originator id, for
            // example one set by NoteInfoSet; if a stored note already holds them, the insert is
            // refused.
            if (store.FindUnid(UNID{note->row.oid.File, note->row.oid.Note}, &existing)) return ERR_UNID_EXISTS;
        } else if (!store.LoadNote(note->row.id, &existing)) {
            return ERR_NOT_FOUND;  // purged meanwhile, by this or another process
        }
        // SaveNote writes the new id and time into this copy, not the handle. When an attachment
        // fails or the commit throws, the handle still has id 0 and its old time, and a later
        // Update inserts again.
        NoteRow row = note->row;
        row.modified = Now();
        store.SaveNote(row, note->items);
        for (const auto& attachment : note->newAttachments) {
            const auto& spool = attachment.second;
            // WriteAttachment returns false when the spool yields fewer or more bytes than its
            // size promised.
            if (!store.WriteAttachment(row.id, attachment.first, spool->size(),
                                       [&](const NsfStore::ByteSink& sink) { return spool->CopyTo(sink); }))
                return ERR_DATABASE;  // the spool could not be read back: nothing is stored
        }
        tx.Commit();
        // A crash right after the save, for the tests of re-runs.
        if (Faults().killAfterUpdate > 0 && --Faults().killAfterUpdate == 0) ::kill(::getpid(), SIGKILL);
        note->row = row;
        // The attachments are now stored; clearing them keeps the next Update from writing them
        // again.
        note->newAttachments.clear();
        return NOERROR;
    });
}

// Frees the handle without saving, so changes since the last NSFNoteUpdate are dropped; delete of
// nullptr does nothing, so a null handle is harmless.
STATUS NSFNoteClose(NOTEHANDLE note) {
    delete note;
    return NOERROR;
}

STATUS NSFNoteDelete(DBHANDLE db, NOTEID id, WORD flags) {
    return Guarded([&]() -> STATUS {
        if (!db) return ERR_INVALID;
        if (Compacting()) return ERR_COMPACTING;
        NoteRow row;
        // LoadNote also finds soft-deleted rows, so deleting one again succeeds; without
        // DELETE_PURGE that just stamps a new modified time.
        if (!db->store->LoadNote(id, &row)) return ERR_NOT_FOUND;
        NsfStore::Transaction tx(*db->store);
        if (flags & DELETE_PURGE) db->store->Purge(id);
        else db->store->SoftDelete(id);
        tx.Commit();
        return NOERROR;
    });
}

STATUS NSFNoteCopy(NOTEHANDLE note, NOTEHANDLE* copy) {
    return Guarded([&]() -> STATUS {
        if (!note || !copy) return ERR_INVALID;
        // The copy starts with the source's items and pending attachments. Id 0 makes the next
        // Update insert it, and a fresh originator id keeps its unid apart from the source's.
        auto n = std::make_unique<NotesNote>(*note);
        n->row.id = 0;
        n->row.deleted = false;
        n->row.oid = note->db->store->NewOid();
        // Stored attachments travel with the copy.
        for (const StoredItem& item : note->items) {
            AttachmentInfo info;
            if (item.type != TYPE_OBJECT || !ReadAttachmentInfo(item.value, &info)) continue;
            if (std::any_of(n->newAttachments.begin(), n->newAttachments.end(),
                            [&](const auto& a) { return a.first == info.name; }))
                continue;  // attached since the open: already carried
            bool found = true;
            // The callback always reports success, so a missing stored attachment still yields a
            // spool; found records the lookup, and only found attachments join the copy.
            auto spool = AttachmentSpool::From([&](const NsfStore::ByteSink& sink) {
                found = note->db->store->ReadAttachment(note->row.id, info.name, sink);
                return true;
            });
            // Returning here frees the half-built copy through its unique_ptr.
            if (!spool) return ERR_NO_MEMORY;
            if (found) n->newAttachments.emplace_back(info.name, std::move(spool));
        }
        *copy = n.release();
        return NOERROR;
    });
}

STATUS NSFNoteDecrypt(NOTEHANDLE note, WORD, void*) {
    // Every non-null handle gets ERR_NOT_ENCRYPTED; nothing is decrypted.
    return Guarded([&]() -> STATUS { return note ? ERR_NOT_ENCRYPTED : ERR_INVALID; });
}

namespace {

// Writes each field whose out-pointer is non-null, so callers pass null for what they do not want.
void FillInfo(const NoteRow& row, NOTEID* id, ORIGINATORID* oid, TIMEDATE* modified, WORD* noteClass) {
    if (id) *id = row.id;
    if (oid) *oid = row.oid;
    if (modified) *modified = row.modified;
    if (noteClass) *noteClass = row.noteClass;
}

}  // namespace

STATUS DatabaseNoteInfo(DBHANDLE db, NOTEID id, ORIGINATORID* oid, TIMEDATE* modified, WORD* noteClass) {
    return Guarded([&]() -> STATUS {
        if (!db) return ERR_INVALID;
        NoteRow row;
        if (!db->store->LoadNote(id, &row)) return ERR_NOT_FOUND;
        FillInfo(row, nullptr, oid, modified, noteClass);
        return NOERROR;
    });
}

STATUS NoteInfoByUnid(DBHANDLE db, const UNID* unid, NOTEID* id, ORIGINATORID* oid, TIMEDATE* modified,
                      WORD* noteClass) {
    return Guarded([&]() -> STATUS {
        if (!db || !unid) return ERR_INVALID;
        NoteRow row;
        if (!db->store->FindUnid(*unid, &row)) return ERR_NOT_FOUND;
        FillInfo(row, id, oid, modified, noteClass);
        return NOERROR;
    });
}

// Returns no status: a null argument or an unknown field leaves value untouched. value must point
// to the type the field names, such as an ORIGINATORID for NOTE_OID.
void NoteInfoGet(NOTEHANDLE note, WORD field, void* value) {
    if (!note || !value) return;
    switch (field) {
    case NOTE_DB: *static_cast<DBHANDLE*>(value) = note->db; break;
    case NOTE_ID: *static_cast<NOTEID*>(value) = note->row.id; break;
    case NOTE_OID: *static_cast<ORIGINATORID*>(value) = note->row.oid; break;
    case NOTE_CLASS: *static_cast<WORD*>(value) = note->row.noteClass; break;
    case NOTE_MODIFIED: *static_cast<TIMEDATE*>(value) = note->row.modified; break;
    default: break;
    }
}

STATUS NoteInfoSet(NOTEHANDLE note, WORD field, const void* value) {
    return Guarded([&]() -> STATUS {
        if (!note || !value) return ERR_INVALID;
        if (field == NOTE_CLASS) {
            // The class changes only in the handle; the store sees it at the next NSFNoteUpdate.
            note->row.noteClass = *static_cast<const WORD*>(value);
            return NOERROR;
        }
        if (field != NOTE_OID) return ERR_INVALID;
        // A stored note keeps its universal id.
        if (note->row.id != 0) return ERR_INVALID;
        ORIGINATORID oid;
        std::memcpy(&oid, value, sizeof oid);
        NoteRow existing;
        // A unid already stored is refused now. NSFNoteUpdate checks again under its transaction,
        // since another note may take the unid in between.
        if (note->db->store->FindUnid(UNID{oid.File, oid.Note}, &existing)) return ERR_UNID_EXISTS;
        note->row.oid = oid;
        return NOERROR;
    });
}

}  // namespace notes
