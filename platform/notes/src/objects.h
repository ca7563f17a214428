// What the handles of the API point to.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notes/notes_status.h"
#include "attachment_spool.h"
#include "notes/nsf_store.h"

struct notes::NotesDatabase {
    std::unique_ptr<notes::NsfStore> store;
};

struct notes::NotesNote {
    notes::NotesDatabase* db = nullptr;
    notes::NoteRow row;
    std::vector<notes::StoredItem> items;
    // Files attached since the note was opened: attachment name, content
    // (shared by a copy of the note, never changed).
    std::vector<std::pair<std::string, std::shared_ptr<notes::AttachmentSpool>>> newAttachments;
};

struct notes::NotesCollection {
    notes::NotesDatabase* db = nullptr;
    // Note id and UNID of each entry; category rows carry NOTEID_CATEGORY.
    std::vector<std::pair<notes::NOTEID, notes::UNID>> entries;
};

struct notes::NotesIdTable {
    std::set<notes::NOTEID> ids;
    std::set<notes::NOTEID>::const_iterator scan;
    // An unread table: the database file it was read from, and the highest
    // note id of that file then (the notes above it are new to the table).
    std::string unreadOf;
    notes::NOTEID unreadUpTo = 0;
};

struct notes::NotesMemory {
    std::vector<char> bytes;
};

struct notes::NotesAcl {
    std::vector<notes::NsfStore::AclEntry> entries;
};

namespace notes {

// Runs body for a started client; store errors and memory exhaustion become
// statuses, so no exception leaves the API.
template <typename F>
STATUS Guarded(F&& body) noexcept;

STATUS StoreErrorStatus(int sqliteCode);

// Counts a database call against the compacting knob: ERR_COMPACTING once
// the knob's count of calls is reached.
bool Compacting();

}  // namespace notes

#include "guarded.inl"
