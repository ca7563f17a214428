#include "file_targets.h"

#include "express_state.h"
#include "module.h"

int OpenFileTarget(ExpressState& e, int folderClass) {
    FileTargets& files = e.files;
    int failed = 0;
    switch (folderClass) {
        case FCLASS_CONTACTS: failed = files.contacts.Open(e.outputPath, e.settings.contactOutput); break;
        case FCLASS_CALENDAR: failed = files.calendar.OpenCalendar(e.outputPath, e.settings.calendarOutput); break;
        case FCLASS_TASKS: failed = files.calendar.OpenTasks(e.outputPath); break;
        default: failed = 1; break;
    }
    return failed ? INITWRITE_FAILED : INITWRITE_READY;
}

int WriteFileTargetRecord(ExpressState& e, mdat& record, const char* workDir) {
    const std::string dir = workDir ? workDir : "";
    switch (record.ObjectType) {
        case OBJ_CONTACT: return e.files.contacts.Write(record, dir);
        case OBJ_APPT: return e.files.calendar.WriteEvent(record, dir);
        case OBJ_TASK: return e.files.calendar.WriteTask(record, dir);
        default: return WRITE_ITEM_FAILED;
    }
}

int CloseFileTarget(ExpressState& e, int folderClass) {
    if (folderClass == FCLASS_CONTACTS) return e.files.contacts.Close() == 0 ? CLOSE_OK : CLOSE_FAILED;
    return e.files.calendar.Close();
}
