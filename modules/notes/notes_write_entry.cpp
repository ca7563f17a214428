// The writing side's entry points: InitWrite per target folder, WriteMsg
// per item, CloseWrite.
#include "entry_guard.h"
#include "module.h"
#include "notes_cal_writer.h"
#include "notes_mail_writer.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_write_folders.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// Kinds whose writers this module does not hold: the item is reported
// failed, so that it is not recorded as migrated.
int NoWriterFor(const char* kind) {
    com_Log("VL Error: the Notes module cannot write %s items; the item is not written", kind);
    return WRITE_ITEM_FAILED;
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
        switch (Record->ObjectType) {
            case OBJ_CONTACT: return NoWriterFor("contact");
            case OBJ_TASK: return NoWriterFor("task");
            case OBJ_APPT:
                if (!gSession.db) break;
                return WriteNotesCal(Record, WorkDir) ? WRITE_ITEM_FAILED : WRITE_OK;
            default: break;
        }
        if (!gSession.db) {
            com_Log("VL Error: no Notes database is open; the item is not written");
            return WRITE_ITEM_FAILED;
        }
        com_CharConvert(Record, WorkDir);
        return SendNotesMsg(Record, WriteContext, WorkDir, ItemIndex);
    });
}

VEL_EXPORT int CloseWrite(int /*FolderType*/) { return CLOSE_OK; }
