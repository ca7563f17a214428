// velworkmail: reads and writes Amazon WorkMail mailboxes through Exchange
// Web Services over HTTPS.
#include "entry_guard.h"
#include "calendar_reader.h"
#include "calendar_writer.h"
#include "contact_reader.h"
#include "contact_writer.h"
#include "ews_folders.h"
#include "ews_logon.h"
#include "ews_session.h"
#include "impersonation_token.h"
#include "item_keys.h"
#include "mail_writer.h"
#include "task_reader.h"
#include "task_writer.h"
#include "mail_reader.h"
#include "module.h"
#include "panel_text.h"
#include "target_folders.h"
#include "user_list.h"
#include "velcore.h"
#include "workmail_settings.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The regional EWS servers offered on the panel.
constexpr char kRegionalServers[] =
    "ews.mail.us-east-1.awsapps.com\tews.mail.us-west-2.awsapps.com\tews.mail.eu-west-1.awsapps.com";

// Indexed by DataType 0 to 7; any other value gives "". Example: DataType 3 gives
// "/AUTHAMZD2;/CF;/LASTFIRST;/D219".
const char* CommonOptionsOf(int DataType) {
    static const char* const kOptions[] = {"/AUTHAMZD",      "/AUTHAMZD2;/D251",
                                           "/AUTHAMZD;/CF",  "/AUTHAMZD2;/CF;/LASTFIRST;/D219",
                                           "/AUTHAMZD;/CAF", "/AUTHAMZD2;/CAF",
                                           "/AUTHAMZD;/CAT", "/AUTHAMZD2;/CAT"};
    return DataType >= 0 && DataType < 8 ? kOptions[DataType] : "";
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int DataType, int /*AdrType*/, const char* /*Tag*/, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel,
                                  char* CheckBoxLabel, char* /*UserIdDefault*/, char* /*PasswordDefault*/,
                                  char* DatabaseDefault, char* /*MiscDefault*/, char* BrowseFilter,
                                  int* /*CheckValue*/, char* CommonOptions) {
    return EntryGuarded("GetLogonParameters", 0, [&] {
        SetPanelText(UserIdLabel, LOGON_LABEL_CAP, "User Email:");
        SetPanelText(PasswordLabel, LOGON_LABEL_CAP, "Password:");
        SetPanelText(DatabaseLabel, LOGON_LABEL_CAP, "Server Name:");
        SetPanelText(MiscLabel, LOGON_LABEL_CAP, "");
        // Only DataType 4 gets a checkbox label; every other type gets an empty one.
        SetPanelText(CheckBoxLabel, LOGON_LABEL_CAP, DataType == 4 ? "Upcoming events only" : "");
        SetPanelText(BrowseFilter, LOGON_FILTER_CAP, "");
        // The tab-separated server list is written only when the caller passes an empty default,
        // so a server already entered is kept.
        if (DatabaseDefault && !DatabaseDefault[0])
            SetPanelText(DatabaseDefault, LOGON_DATABASE_CAP, kRegionalServers);
        SetPanelText(CommonOptions, LOGON_OPTIONS_CAP, CommonOptionsOf(DataType));
        return 0;
    });
}

VEL_EXPORT int Logon(const char* UserId, const char* Password, char* Database, const char* Misc,
                     const char*, const char*, const char*, const char*, const char*, const char*,
                     char* LogonInfo, int CheckValue, int Param, int Reader, int AdrType,
                     const char* /*Tag*/, StatusMsgProc StatusMsg) {
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&]() -> int {
        // A call with Param 1 is logged and then goes on to log on. Param 0 stops before any logon
        // and returns LOGON_NOT_DONE.
        if (Param == 1)
            com_Log("Logon for Amazon WorkMail, database=%s, user=%s", Database ? Database : "",
                    UserId ? UserId : "");
        if (Param == 0) return LOGON_NOT_DONE;
        if (LogonInfo) LogonInfo[0] = '\0';
        return WorkmailLogon(UserId, Password, Database, Misc, CheckValue, Reader, AdrType, StatusMsg);
    });
}

VEL_EXPORT int Logoff(int UI_Shutdown) {
    return EntryGuarded("Logoff", 0, [&] {
        WorkmailLogoff(UI_Shutdown);
        return 0;
    });
}

VEL_EXPORT int GetFolderNames(const char* /*Database*/, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        // The table is sorted before listing. GetTrueFolder and ConvertFolder index gFolderTable
        // by FolderNumber, so the numbers refer to this sorted order.
        SortFolderTable();
        WM_DEBUG("debug: at GetFolderNames");
        for (const EwsFolder& f : gFolderTable) FolderName(EwsFolderText(f).c_str());
        WM_DEBUG("debug: end GetFolderNames");
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    return EntryGuarded("GetTrueFolder", 0, [&] {
        const bool known = FolderNumber >= 0 && static_cast<size_t>(FolderNumber) < gFolderTable.size();
        // An out-of-range number gives an empty path but is still returned unchanged.
        SetPanelText(FolderNameOut, LOGON_DATABASE_CAP, known ? gFolderTable[FolderNumber].path.c_str() : "");
        return FolderNumber;
    });
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    // Not wrapped in EntryGuarded; it only copies the configured group folder into the record.
    if (Record) SetPanelText(Record->GroupFolder, sizeof Record->GroupFolder, gWm.groupFolder.c_str());
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber, const char* WriteContext,
                             const char* SearchArg1, const char* SearchArg2, const char* SearchArg3,
                             int MaxAttachSize, int /*MaxRecipients*/, const FILETIME* DateFilter,
                             const char* WorkDir, int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", 0, [&] {
        *ItemCount = 0;
        *AttachCount = 0;
        // The counts are zeroed first, so an unknown folder number returns with zero items and
        // zero attachments.
        if (FolderNumber < 0 || static_cast<size_t>(FolderNumber) >= gFolderTable.size()) return 0;
        const EwsFolder& folder = gFolderTable[FolderNumber];
        WM_DEBUG("At ConvertFolder, folder=%s, total messages=%d", folder.displayPath.c_str(), folder.itemCount);
        FolderRun run{Record,        OutputMsg,  StatusMsg, WriteContext, {SearchArg1, SearchArg2, SearchArg3},
                      MaxAttachSize, DateFilter, WorkDir,   folder.displayPath.c_str()};
        // Any folder class other than mail, tasks or calendar is read as a contact folder.
        if (folder.folderClass == FCLASS_MAIL) ReadMailFolder(run, folder);
        else if (folder.folderClass == FCLASS_TASKS) ReadTaskFolder(run, folder);
        else if (folder.folderClass == FCLASS_CALENDAR) ReadCalendarFolder(run, folder);
        else ReadContactFolder(run, folder);
        *ItemCount = run.ItemCount;
        *AttachCount = run.AttachCount;
        // FolderTotal is the folder's item count from the table, not the number of items this run
        // converted.
        if (Record) Record->FolderTotal = folder.itemCount;
        return 0;
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }

VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int /*storenum*/, int FolderType) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int {
        const std::string name = FolderName ? FolderName : "";
        WM_DEBUG("debug: at InitWrite, FolderName=%s, GroupFolder=%s, Folder Type=%d", name.c_str(),
                 Record ? Record->GroupFolder : "", FolderType);
        switch (FolderType) {
            case FCLASS_CONTACTS:
                // Clearing the created lists here limits list linking in CloseWrite to the lists
                // of this contact run.
                ForgetCreatedLists();
                // With jobFolders set, contacts and calendar go to the folder named by the job;
                // otherwise they go to the configured folder. Tasks always go to taskFolder. Mail
                // always uses the given name, along with Record and levelsToDrop.
                SearchCreateFolder(nullptr, gWm.jobFolders ? name : gWm.contactsFolder, 0, "IPF.Contact");
                break;
            case FCLASS_CALENDAR:
                SearchCreateFolder(nullptr, gWm.jobFolders ? name : gWm.calendarFolder, 0, "IPF.Appointment");
                break;
            case FCLASS_TASKS: SearchCreateFolder(nullptr, gWm.taskFolder, 0, "IPF.Task"); break;
            default:
                ChooseMailClass(name);
                SearchCreateFolder(Record, name, gWm.levelsToDrop, "IPF.Note");
        }
        // Success is judged only by whether SearchCreateFolder left a target folder id.
        if (!gTargetFolderId.empty()) return INITWRITE_READY;
        com_Log("VL Warning: cannot create folder \"%s\"", name.c_str());
        return INITWRITE_FAILED;
    });
}
VEL_EXPORT int WriteMsg(mdat* Record, const char* /*WriteContext*/, const char* WorkDir, int /*ItemIndex*/) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        if (!Record || Record->ObjectType == OBJ_SKIP) return WRITE_OK;
        CheckTokenExpiry();
        // gWm.sleepMs pauses every written item, after the token check and before any request for
        // it.
        if (gWm.sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gWm.sleepMs));
        if (gTargetFolderId.empty()) {
            com_Log("VL Warning: no target folder found");
            return WRITE_TARGET_REFUSES;
        }
        const std::string workDir = WorkDir ? WorkDir : gWorkDir;
        // An item an earlier run created just before it died is not created twice.
        const std::string key = CurrentItemKey();
        if (!key.empty()) {
            std::string partialId;
            const KeyLookup found = FindItemKey(gTargetFolderId, gTargetFolderPath, workDir, key, &partialId);
            // When the lookup cannot tell whether the key is present, the write fails rather than
            // risk a duplicate.
            if (found == KeyLookup::Unknown) return WRITE_ITEM_FAILED;
            if (found == KeyLookup::Held) {
                WM_DEBUG("debug: item %s is in the folder from an earlier run", key.c_str());
                // A held item is not written again; only the leftover partial copies of its key
                // are removed.
                RemovePartialCopies(gTargetFolderId, key, workDir);
                // A list still links the lists among its members.
                if (Record->ObjectType == OBJ_CONTACT && Record->entry_type == ENTRY_DISTLIST)
                    return NoteHeldList(Record, partialId);
                return WRITE_OK;
            }
            // A partial item is deleted before the full write. If the delete fails, the item
            // fails, so no second partial copy is made.
            if (found == KeyLookup::Partial && !RemovePartialItem(partialId, workDir)) return WRITE_ITEM_FAILED;
        }
        // The key goes to each writer; any object type other than appointment, task or contact is
        // written as mail.
        switch (Record->ObjectType) {
            case OBJ_APPT: return WriteCalendarEvent(Record, workDir, key);
            case OBJ_TASK: return WriteTask(Record, workDir, key);
            case OBJ_CONTACT: return WriteContact(Record, workDir, key);
            default: return WriteMailMessage(Record, workDir, key);
        }
    });
}

VEL_EXPORT int CloseWrite(int FolderType) {
    return EntryGuarded("CloseWrite", CLOSE_FAILED, [&] {
        // Lists are linked to their member lists only after all contacts are written, so every
        // member list already exists. Contacts then still return CLOSE_OK.
        if (FolderType == FCLASS_CONTACTS) LinkListsAmongMembers(gWorkDir);
        // Only mail has a bundle to flush, and its result becomes the close result.
        return FolderType == FCLASS_MAIL ? FlushMailBundle() : CLOSE_OK;
    });
}

VEL_EXPORT int TestFile(const char*, char*) { return 0; }

VEL_EXPORT int GetUserList(const char* Source, const char* OutputFile) {
    // WriteUserList's 1 or 0 passes through as this call's result.
    return EntryGuarded("GetUserList", 0, [&] { return WriteUserList(Source, OutputFile); });
}
