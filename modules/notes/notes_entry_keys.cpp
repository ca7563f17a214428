/*
 * Keeps the key of the item being written in gEntryKey, which LookUpEntryKey sets and the other
 * functions only read. LookUpEntryKey must therefore run for an item before its notes are stamped,
 * saved and remembered. Part notes carry the key, a '/', then the part, which lets a later lookup
 * find and purge what an unfinished write left behind.
 */
#include "notes_entry_keys.h"

#include <string>

#include "module.h"
#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_settings.h"
#include "notes_session.h"
#include "notes_written_items.h"
#include "velcore.h"

namespace {

std::string gEntryKey;  // the key of the item being written

// The notes an earlier run saved of the item before it was killed, which
// never got the item's key (the item is written again whole): removed.
// False (logged) when one cannot be.
bool DropLeftoverParts() {
    // Takes the ids stamped through PartKey, whose keys all start with the key and a '/'. The
    // first failing delete stops the removal.
    const std::vector<notes::NOTEID> leftovers = TakeWrittenParts(gEntryKey + "/");
    if (!leftovers.empty())
        com_Log("VL Info: removing %zu notes an unfinished earlier run left of item %s", leftovers.size(),
                gEntryKey.c_str());
    for (notes::NOTEID id : leftovers)
        if (notes::STATUS status = notes::NSFNoteDelete(gSession.db, id, notes::DELETE_PURGE)) {
            LogNotesError("NSFNoteDelete (unfinished item)", status);
            return false;
        }
    return true;
}

}  // namespace

EntryKeyState LookUpEntryKey(notes::NOTEID* Earlier) {
    // Cleared first, so a previous item's key never stamps this item.
    gEntryKey.clear();
    char itemKey[64] = "";
    // Without a velcore key the item counts as new and none of its notes are stamped.
    if (!com_CurrentItemKey(itemKey, sizeof itemKey)) return EntryKeyState::New;
    gEntryKey = itemKey;
    notes::NOTEID earlier = 0;
    switch (FindWrittenNote(gEntryKey, &earlier)) {
        case WrittenLookup::Failed: return EntryKeyState::Failed;
        case WrittenLookup::Found:
            NOTES_DEBUG("debug: the database holds item %s as note %u", gEntryKey.c_str(), earlier);
            if (Earlier) *Earlier = earlier;
            return EntryKeyState::Written;
        case WrittenLookup::Absent: break;
    }
    // When the item is absent, its leftovers are purged before it counts as new.
    return DropLeftoverParts() ? EntryKeyState::New : EntryKeyState::Failed;
}

std::string PartKey(const std::string& Part) { return gEntryKey.empty() ? "" : gEntryKey + "/" + Part; }

notes::STATUS StampPartKey(notes::NOTEHANDLE Note, const std::string& Part) {
    if (gEntryKey.empty()) return notes::NOERROR;
    return notes::NSFItemSetText(Note, kItemKeyItem, PartKey(Part).c_str(), 0xFFFF);
}

notes::STATUS StampEntryKey(notes::NOTEHANDLE Note) {
    if (gEntryKey.empty()) return notes::NOERROR;
    return notes::NSFItemSetText(Note, kItemKeyItem, gEntryKey.c_str(), 0xFFFF);
}

void RememberEntryKey(notes::NOTEID Id) {
    if (!gEntryKey.empty()) RememberWrittenNote(gEntryKey, Id);
}
