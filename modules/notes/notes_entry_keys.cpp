#include "notes_entry_keys.h"

#include <string>

#include "module.h"
#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_settings.h"
#include "notes_written_items.h"

namespace {

std::string gEntryKey;  // the key of the item being written

}  // namespace

EntryKeyState LookUpEntryKey(notes::NOTEID* Earlier) {
    gEntryKey.clear();
    char itemKey[64] = "";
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
    return EntryKeyState::New;
}

std::string PartKey(const std::string& Part) { return gEntryKey.empty() ? "" : gEntryKey + "/" + Part; }

notes::STATUS StampEntryKey(notes::NOTEHANDLE Note) {
    if (gEntryKey.empty()) return notes::NOERROR;
    return notes::NSFItemSetText(Note, kItemKeyItem, gEntryKey.c_str(), 0xFFFF);
}

void RememberEntryKey(notes::NOTEID Id) {
    if (!gEntryKey.empty()) RememberWrittenNote(gEntryKey, Id);
}
