/*
 * Runs the converter for a contacts, calendar or tasks folder class, each with 0 as its maximum
 * recipients; any other class converts nothing and returns 0.
 */
#include "notes_entry_folders.h"

#include "notes_cal_reader.h"
#include "notes_contact_reader.h"
#include "notes_task_reader.h"

int ConvertEntryFolder(int FolderClass, int FolderNumber, mdat* Record, OutputMsgProc OutputMsg, const char* WorkDir,
                       int* ItemCount, StatusMsgProc StatusMsg) {
    // FolderTotal is restored after the converter, so the converter's changes to it do not reach
    // the caller.
    const int total = Record->FolderTotal;
    int result = 0;
    switch (FolderClass) {
    case FCLASS_CONTACTS:
        result = ConvertNotesContacts(FolderNumber, Record, OutputMsg, 0, WorkDir, ItemCount, StatusMsg);
        break;
    case FCLASS_CALENDAR:
        result = ConvertNotesCalendar(FolderNumber, Record, OutputMsg, 0, WorkDir, ItemCount, StatusMsg);
        break;
    case FCLASS_TASKS:
        result = ConvertNotesTasks(FolderNumber, Record, OutputMsg, 0, WorkDir, ItemCount, StatusMsg);
        break;
    default: break;
    }
    Record->FolderTotal = total;
    return result;
}
