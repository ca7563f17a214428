// The calendar folder, the calendar family of the entry points and the
// item-key check of every record written into it.
#include "mapi_calendar_target.h"

#include "entry_guard.h"
#include "mapi_calendar_writer.h"
#include "mapi_handles.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "mapi_written_items.h"
#include "module.h"
#include "velcore.h"

#include <string>

using namespace mapi;

namespace {

struct CalendarTarget {
    MapiRef<IMAPIFolder> folder;
    WrittenItems written;     // the item keys the open folder holds
    std::string group;        // /D219: the group whose folder is open
    int groupsOpened = 0;
};
CalendarTarget& CalendarWriteTarget() {
    static CalendarTarget target;
    return target;
}

// /D219: a record of another group closes the open group's folder and opens
// its own. A folder that does not open leaves none open.
void FollowGroup(const mdat& Record, const char* WorkDir) {
    CalendarTarget& t = CalendarWriteTarget();
    if (Record.AbookName == t.group) return;
    t.group = Record.AbookName;
    if (t.groupsOpened > 0) CloseCalendarFolder();
    if (OpenCalendarFolder(WorkDir) == 0) ++t.groupsOpened;
}

// The calendar folder's name: the logon's, or the open group's.
const std::string& FolderName() {
    const CalendarTarget& t = CalendarWriteTarget();
    return Settings().groupFolders && !t.group.empty() ? t.group : Session().calendarFolder;
}

}  // namespace

int OpenCalendarFolder(const char* /*WorkDir*/) {
    CalendarTarget& t = CalendarWriteTarget();
    const MapiSession& m = Session();
    const std::string name = FolderName();
    if (Settings().debug)
        com_Log("debug: InitConvertCals, calendar_folder=%s, GroupFolder=%s", name.c_str(),
                Settings().rootName.c_str());
    t.folder.reset();
    t.written = WrittenItems{};
    const int found = FindFolder(name, 0);
    HRESULT hr = S_OK;
    if (found < 0) {
        std::string cls = "IPF.Appointment";
        if (CreateRootFolder(1, "root", "") != 0 || MakeNewFolder(name, cls) != 0) {
            com_Log("VL Warning: Unable to create calendar folder: %s", name.c_str());
            return -1;
        }
        const int slot = m.targetSlot;
        t.folder = OpenFolderEntry(slot >= 0 && slot < kMaxStores ? m.folders.slots[slot] : nullptr, m.madeFolder, &hr);
        if (!t.folder) {
            com_Log("VL Warning: Unable to create calendar folder: %s", name.c_str());
            return -1;
        }
        return 0;
    }
    const FolderRecord& record = m.folders.records[static_cast<size_t>(found)];
    IMsgStore* store = record.store >= 0 && record.store < kMaxStores ? m.folders.slots[record.store] : nullptr;
    if (!(t.folder = OpenFolderEntry(store, record.entryId, &hr))) {
        com_Log("VL Warning: Unable to open calendar folder");
        return -1;
    }
    return 0;
}

int CloseCalendarFolder() {
    CalendarWriteTarget().folder.reset();
    CalendarWriteTarget().written = WrittenItems{};
    return 0;
}

int WriteCalendarRecord(mdat* Record, const char* WorkDir) {
    CalendarTarget& t = CalendarWriteTarget();
    if (Settings().groupFolders) FollowGroup(*Record, WorkDir);
    if (!t.folder) {
        com_Log("VL Warning: no calendar folder is open for \"%s\"; the entry \"%s\" is not written",
                Record->AbookName, Record->ApptTitle);
        return WRITE_ITEM_FAILED;
    }
    // A record a killed run saved before velcore recorded it is there.
    const std::string key = CurrentItemKey();
    if (t.written.Holds(t.folder.get(), key)) return WRITE_OK;
    const int result = WriteAppointment(Record, WorkDir, t.folder.get(), key);
    if (result != APPT_WRITTEN) {
        com_Log("VL Warning: calendar entry \"%s\" not written (%d)", Record->ApptTitle, result);
        return WRITE_ITEM_FAILED;
    }
    t.written.Add(key);
    return WRITE_OK;
}

void ResetCalendarTarget() { CalendarWriteTarget() = CalendarTarget{}; }

VEL_EXPORT int InitConvertCals(const char* WorkDir) {
    return EntryGuarded("InitConvertCals", -1, [&] {
        CalendarTarget& t = CalendarWriteTarget();
        t.group.clear();
        t.groupsOpened = 0;
        if (Settings().groupFolders) return 0;
        return OpenCalendarFolder(WorkDir);
    });
}

VEL_EXPORT int WriteCals(mdat* Record, const char* /*Unused*/, const char* WorkDir) {
    return EntryGuarded("WriteCals", WRITE_ITEM_FAILED,
                        [&] { return Record ? WriteCalendarRecord(Record, WorkDir) : WRITE_ITEM_FAILED; });
}

VEL_EXPORT int CloseConvertCals() {
    return EntryGuarded("CloseConvertCals", CLOSE_OK, [] { return CloseCalendarFolder(); });
}
