// velmapi: Exchange mailboxes and PST files through Extended MAPI, as a
// source and as a target. The reading and writing of items come with their
// own files; these are the logon, folder-list and panel entry points.
#include "codec_options.h"
#include "mapi_addr_target.h"
#include "mapi_contact_reader.h"
#include "entry_guard.h"
#include "mapi_calendar_reader.h"
#include "mapi_folder_table.h"
#include "mapi_meeting_db.h"
#include "mapi_read_loop.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_tasks.h"
#include "mapi_write_target.h"
#include "module.h"
#include "velcore.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLogonFieldCap = 256;
// ConvertFolder lowers the caller's MaxRecipients to this cap before storing it in gMaxRecips.
constexpr int kMaxRecipientsCap = 5000;
// Targets that take a .msg copy of every item, and that take the follow-up
// flag and icon as they are.
constexpr int kSystemMsgFiles = 24, kSystemKeepsFollowUp = 22;  // Logon writes at most 255 characters into Database

// Indexed by the panel number 0 to 7; GetLogonParameters maps any other DataType to entry 0.
const char* const kCommonOptions[] = {
    "/D135;/D150;/D217;/MSGSTORE;/OAPROXY",
    "/MAXPST;/OLDPST;/D217;/MSGSTORE;/D224;/OAPROXY2",
    "/CF;/D115",
    "/CF;/D210;/D219",
    "/CAF",
    "/CAF;/D127;/D219",
    "/CAT;",
    "/CAT;/D219",
};

// Null outputs are skipped. cap - 1 leaves room for the terminator, so cap must be nonzero.
void CopyOut(char* out, size_t cap, const char* text) {
    if (out) com_strncpy(out, text, cap - 1);
}

// The default profile, from the first registry value that reads.
std::string DefaultProfileName() {
    char name[LOGON_DEFAULT_CAP] = "";
    // The default user's key is tried first. Only when it does not read are the per-user Outlook
    // and Windows Messaging keys tried, and an empty name is answered when none reads.
    if (com_GetRegString(HKEY_USERS,
                         ".Default\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles",
                         "DefaultProfile", name, sizeof name))
        return name;
    const char* const keys[] = {
        "Software\\Microsoft\\Office\\15.0\\Outlook\\Profiles",
        "Software\\Microsoft\\Office\\16.0\\Outlook\\Profiles",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles"};
    if (com_GetMultiRegValue(HKEY_CURRENT_USER, keys, 3, "DefaultProfile", name, sizeof name)) return name;
    return "";
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int DataType, int, const char*, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel,
                                  char* CheckBoxLabel, char*, char* PasswordDefault,
                                  char* DatabaseDefault, char* MiscDefault, char* BrowseFilter,
                                  int*, char* CommonOptions) {
    return EntryGuarded("GetLogonParameters", 0, [&] {
        // Parsing the switches first makes Settings() reflect them before passwordRow is read
        // below.
        ParseMapiSwitches();
        const int panel = DataType >= 0 && DataType <= 7 ? DataType : 0;
        CopyOut(CommonOptions, LOGON_OPTIONS_CAP, kCommonOptions[panel]);
        CopyOut(UserIdLabel, LOGON_LABEL_CAP, "");
        CopyOut(PasswordLabel, LOGON_LABEL_CAP, Settings().passwordRow ? "Password:" : "");
        CopyOut(DatabaseLabel, LOGON_LABEL_CAP, "Profile, PST or Server Syntax:");
        CopyOut(MiscLabel, LOGON_LABEL_CAP, "");
        CopyOut(CheckBoxLabel, LOGON_LABEL_CAP,
            DataType == DATATYPE_CAL_SOURCE ? "Upcoming events only" : "");
        CopyOut(BrowseFilter, LOGON_FILTER_CAP, "F,Personal Msg Store (*.pst)|*.pst");
        CopyOut(PasswordDefault, LOGON_DEFAULT_CAP, "");
        // MiscDefault is cleared only for panels 2 to 7; for the others the caller's text stays.
        if (DataType >= 2 && DataType <= 7) CopyOut(MiscDefault, LOGON_DEFAULT_CAP, "");
        // The registry profile is filled in only when the caller's Database default is empty, so a
        // profile already given is kept.
        if (DatabaseDefault && !*DatabaseDefault)
            CopyOut(DatabaseDefault, LOGON_DATABASE_CAP, DefaultProfileName().c_str());
        return 0;
    });
}

VEL_EXPORT int Logon(const char* UserId, const char* Password, char* Database, const char* Misc,
                     const char*, const char*, const char*, const char*, const char*, const char*,
                     char* LogonInfo, int CheckValue, int Param, int Reader, int AdrType,
                     const char* Tag, StatusMsgProc StatusMsg) {
    // A user id of "PSTSwitch" marks a roll-over logon. The flag is passed through to MapiLogon
    // rather than used as a user name.
    const bool rollOver = UserId && !std::strcmp(UserId, "PSTSwitch");
    // A zero Param answers LOGON_NOT_DONE at once, before the guard, without logging on or opening
    // the meeting database.
    if (Param == 0) return LOGON_NOT_DONE;
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&] {
        const int rc = MapiLogon(UserId, Password, Database, kLogonFieldCap, Misc, LogonInfo, CheckValue,
                                 Reader, AdrType, Tag, StatusMsg, rollOver);
        // The meeting database opens only after a successful logon with meetingDb set;
        // OpenMeetingDb first closes one that is already open.
        if (rc == LOGON_OK && Settings().meetingDb) OpenMeetingDb();
        return rc;
    });
}

VEL_EXPORT int Logoff(int UI_Shutdown) {
    return EntryGuarded("Logoff", 0, [&] {
        ResetWriteTarget();  // the target folders go before their session
        ResetContactTarget();
        // The meeting database is closed only at a UI shutdown, so a Logoff without shutdown
        // leaves it open for the next logon.
        if (UI_Shutdown) CloseMeetingDb();
        MapiLogoff(UI_Shutdown);
        return 0;
    });
}

VEL_EXPORT int GetFolderNames(const char*, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        FolderTable& table = Session().folders;
        const MapiSettings& s = Settings();
        if (s.debug) com_Log("debug: at GetFolderNames");
        // The table is sorted again on every call, by path when sortByPath is set. Each offered
        // folder is reported as its display name plus a tag; for example, Inbox with 12 items
        // gives "Inbox {VL:12:FCLASS:" followed by its class number and "}".
        SortFolderTable(table, s.sortByPath);
        std::string text;
        for (const FolderRecord& r : table.records) {
            if (!r.IsOffered()) continue;
            text = r.display + " {VL:" + std::to_string(r.items) + ":FCLASS:" +
                   std::to_string(r.fclass) + "}";
            if (FolderName) FolderName(text.c_str());
        }
        if (s.debug) com_Log("debug: end GetFolderNames");
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    return EntryGuarded("GetTrueFolder", -1, [&] {
        const FolderTable& table = Session().folders;
        // An index past the table gives an empty name, but the index is still answered as it is.
        const size_t index = TrueFolderIndex(table, FolderNumber);
        CopyOut(FolderNameOut, FOLDER_NAME_CAP,
            index < table.records.size() ? table.records[index].path.c_str() : "");
        return static_cast<int>(index);
    });
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    // The group folder is the root name, or empty when singleStore is set.
    if (Record)
        com_strncpy(Record->GroupFolder, Settings().singleStore ? "" : Settings().rootName.c_str(),
                    sizeof Record->GroupFolder - 1);
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1,
                             const char* SearchArg2, const char* SearchArg3, int /*MaxAttachSize*/,
                             int MaxRecipients, const FILETIME* DateFilter, const char* WorkDir,
                             int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    // The counts are zeroed before the guard, so they read 0 even when the body never runs or
    // returns early.
    if (ItemCount) *ItemCount = 0;
    if (AttachCount) *AttachCount = 0;
    return EntryGuarded("ConvertFolder", 0, [&] {
        // These target systems switch settings on, and nothing here switches them off again, so
        // they stay on for later folders.
        if (Record && Record->TargetSystem == kSystemMsgFiles) Settings().msgCopies = true;
        if (Record && Record->TargetSystem == kSystemKeepsFollowUp) Settings().keepFollowUp = true;
        // A MaxRecipients below 5000 passes unchanged; a larger one is capped at 5000.
        gMaxRecips = std::min(MaxRecipients, kMaxRecipientsCap);
        if (Settings().debug) com_Log("debug: at ConvertFolder, FolderNumber=%d", FolderNumber);
        FolderTable& table = Session().folders;
        const size_t index = TrueFolderIndex(table, FolderNumber);
        if (index >= table.records.size()) {
            com_Log("VL Warning: no folder number %d in the folder list", FolderNumber);
            return 0;
        }
        const FolderRecord& folder = table.records[index];
        // Contact folders are read first and report only ItemCount; AttachCount stays 0.
        if (folder.fclass == FCLASS_CONTACTS) {
            FolderRun run{Record, OutputMsg, StatusMsg, WriteContext, {SearchArg1, SearchArg2, SearchArg3},
                          Settings().maxAttachSize, DateFilter, WorkDir, folder.display.c_str()};
            mapi::IMsgStore* store =
                folder.store >= 0 && folder.store < kMaxStores ? table.slots[folder.store] : nullptr;
            if (const int end = ReadContactFolder(run, folder, store))
                com_Log("VL Warning: return from ReadContactFolder: %d", end);
            if (ItemCount) *ItemCount = run.ItemCount;
            return 0;
        }
        FolderRun run{Record, OutputMsg, StatusMsg, WriteContext, {SearchArg1, SearchArg2, SearchArg3},
                      Settings().maxAttachSize, DateFilter, WorkDir, folder.display.c_str()};
        mapi::IMsgStore* store = folder.store >= 0 && folder.store < kMaxStores ? table.slots[folder.store] : nullptr;
        if (folder.fclass == FCLASS_CALENDAR || folder.fclass == FCLASS_TASKS) {
            if (folder.fclass == FCLASS_CALENDAR) ReadCalendarFolder(run, folder, store);
            else ReadTaskFolder(run, folder, store);
            // For calendar and task folders, FolderTotal is set from the folder list's item count.
            Record->FolderTotal = folder.items;
        } else if (folder.fclass != FCLASS_MAIL) {
            com_Log("VL Warning: folder %s is not a mail folder and is not read", folder.display.c_str());
            return 0;
        } else {
            ReadMailFolder(run, folder, store, FolderNumber);
        }
        if (ItemCount) *ItemCount = run.ItemCount;
        if (AttachCount) *AttachCount = run.AttachCount;
        return 0;
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }

VEL_EXPORT int TestFile(const char*, char*) { return 0; }
