// The writing side's entry points: InitWrite per target folder, WriteMsg
// per item, CloseWrite.
#include "entry_guard.h"
#include "module.h"
#include "notes_api_calendar.h"
#include "notes_cal_writer.h"
#include "notes_contact_writer.h"
#include "notes_entry_keys.h"
#include "notes_mail_writer.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_task_writer.h"
#include "notes_write_batch.h"
#include "notes_write_folders.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// A contact, group, task or calendar record: written once (an item an
// earlier run stored is not written again, but is only answered for once it
// is durable); a record that stored nothing is reported failed, so that it
// stays unmarked and the next run tries again. Complete finishes an item an
// earlier run stored, whose notes after the keyed one a killed job may not
// have saved.
template <typename Writer, typename Completer>
int WriteEntry(Writer write, Completer complete) {
    notes::NOTEID earlier = 0;
    switch (LookUpEntryKey(&earlier)) {
        case EntryKeyState::Failed: return WRITE_ITEM_FAILED;
        case EntryKeyState::Written: return complete(earlier) ? TakeWrittenItem() : WRITE_ITEM_FAILED;
        case EntryKeyState::New: break;
    }
    return write() == 0 ? TakeWrittenItem() : WRITE_ITEM_FAILED;
}

template <typename Writer>
int WriteEntry(Writer write) {
    return WriteEntry(write, [](notes::NOTEID) { return true; });
}

int WriteCalendar(mdat* Record, const char* WriteContext, const char* WorkDir, int ItemIndex) {
    if (gSession.apiCalendar) return WriteAPICalendar(Record, WriteContext, WorkDir, ItemIndex);
    return WriteNotesCal(Record, WorkDir);
}

}  // namespace

VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int /*storenum*/, int FolderType) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int { return NotesInitWrite(Record, FolderName, FolderType); });
}

VEL_EXPORT int WriteMsg(mdat* Record, const char* WriteContext, const char* WorkDir, int ItemIndex) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        if (!Record) return WRITE_ITEM_FAILED;
        if (Record->ObjectType == OBJ_SKIP) return WRITE_OK;
        NOTES_DEBUG("debug: at Notes WriteMsg, object type=%d", Record->ObjectType);
        if (!gSession.db) {
            com_Log("VL Error: no Notes database is open; the item is not written");
            return WRITE_ITEM_FAILED;
        }
        switch (Record->ObjectType) {
            case OBJ_CONTACT: return WriteEntry([&] { return WriteNotesContact(Record, WriteContext, WorkDir); });
            case OBJ_TASK: return WriteEntry([&] { return WriteNotesTask(Record, WriteContext, WorkDir); });
            case OBJ_APPT:
                return WriteEntry([&] { return WriteCalendar(Record, WriteContext, WorkDir, ItemIndex); },
                                  [&](notes::NOTEID keyed) { return CompleteWrittenCal(Record, keyed, WorkDir); });
            default: break;
        }
        com_CharConvert(Record, WorkDir);
        const int sent = SendNotesMsg(Record, WriteContext, WorkDir, ItemIndex);
        return sent == 0 ? TakeWrittenItem() : sent;
    });
}

// The folder's last batch is synced before velcore closes the folder (items
// still taken then would count as failed).
VEL_EXPORT int CloseWrite(int /*FolderType*/) {
    return EntryGuarded("CloseWrite", CLOSE_FAILED, [] { return SyncWrittenItems() ? CLOSE_OK : CLOSE_FAILED; });
}
