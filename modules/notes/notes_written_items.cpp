/*
 * Keeps in gWritten a map from the key item text of each document in the session's database to its
 * note id. FindWrittenNote builds the map in one pass the first time it runs for a database.
 * RememberWrittenNote adds notes written later, and TakeWrittenParts removes every key with a
 * given prefix. The map counts only while gWritten.db equals gSession.db; otherwise the other
 * calls do nothing, and ForgetWrittenNotes clears it so the next lookup reads it again.
 */
#include "notes_written_items.h"

#include <map>
#include <vector>

#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_session.h"
#include "velcore.h"

namespace {

// An item's key with the name of a further note of it (notes_entry_keys.h).
constexpr size_t kItemKeyCap = 192;

struct WrittenIndex {
    notes::DBHANDLE db = nullptr;  // the database the keys were read from
    std::map<std::string, notes::NOTEID> keys;
};

WrittenIndex gWritten;

// One pass over the documents of db: the key item of each.
bool ReadKeys(notes::DBHANDLE db, std::map<std::string, notes::NOTEID>* keys) {
    // The search only collects ids; the notes are opened afterwards, one at a time.
    std::vector<notes::NOTEID> ids;
    if (notes::STATUS status = notes::NSFSearch(db, nullptr, nullptr, notes::SEARCH_NOTIFYDELETIONS,
                                                notes::NOTE_CLASS_DOCUMENT, nullptr, TakeNoteId, &ids)) {
        LogNotesError("NSFSearch written items", status);
        return false;
    }
    for (notes::NOTEID id : ids) {
        notes::NOTEHANDLE note = nullptr;
        // One note that cannot be opened abandons the whole read. The caller then discards the
        // partial map.
        if (notes::STATUS status = notes::NSFNoteOpen(db, id, 0, &note)) {
            LogNotesError("NSFNoteOpen written items", status);
            return false;
        }
        char key[kItemKeyCap] = "";
        // Notes without a readable key item are skipped. For a duplicate key, emplace keeps the
        // first id seen.
        if (notes::ItemTextRead(note, kItemKeyItem, key, sizeof key) > 0) keys->emplace(key, id);
        notes::NSFNoteClose(note);
    }
    return true;
}

}  // namespace

WrittenLookup FindWrittenNote(const std::string& Key, notes::NOTEID* Id) {
    if (gWritten.db != gSession.db) {
        // The map is read into a local first, so a failed read leaves gWritten.db unchanged and
        // the next lookup tries again.
        std::map<std::string, notes::NOTEID> keys;
        if (!ReadKeys(gSession.db, &keys)) {
            com_Log("VL Error: cannot learn which items the Notes database already holds; the item is not written");
            return WrittenLookup::Failed;
        }
        gWritten.keys = std::move(keys);
        gWritten.db = gSession.db;
    }
    const auto it = gWritten.keys.find(Key);
    if (it == gWritten.keys.end()) return WrittenLookup::Absent;
    *Id = it->second;
    return WrittenLookup::Found;
}

std::vector<notes::NOTEID> TakeWrittenParts(const std::string& Prefix) {
    std::vector<notes::NOTEID> ids;
    if (gWritten.db != gSession.db) return ids;
    // Keys are sorted, so all keys with the prefix lie together from lower_bound on. For example,
    // prefix "A" with keys "A", "A1" and "B" takes "A" and "A1".
    auto it = gWritten.keys.lower_bound(Prefix);
    while (it != gWritten.keys.end() && it->first.compare(0, Prefix.size(), Prefix) == 0) {
        ids.push_back(it->second);
        it = gWritten.keys.erase(it);
    }
    return ids;
}

void RememberWrittenNote(const std::string& Key, notes::NOTEID Id) {
    if (gWritten.db == gSession.db) gWritten.keys[Key] = Id;
}

void ForgetWrittenNotes() { gWritten = WrittenIndex{}; }
