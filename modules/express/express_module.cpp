// velexpress: Outlook Express stores (through the store API or, with /OED,
// their DBX and MBX files), contact files, and calendar and task sources
// (files, Kerio stores, Zimbra and CalDAV servers) as sources; Outlook
// Express stores (through the store API) and contact, calendar and task
// files as targets.
#include "caldav_listing.h"
#include "calendar_download.h"
#include "calendar_reader.h"
#include "codec_options.h"
#include "contact_reader.h"
#include "entry_count.h"
#include "entry_guard.h"
#include "express_logon.h"
#include "express_panel.h"
#include "express_state.h"
#include "file_targets.h"
#include "mail_folder_list.h"
#include "mail_reader.h"
#include "module.h"
#include "panel_text.h"
#include "task_reader.h"
#include "unison_reader.h"
#include "velcore.h"
#include "velcore_intl.h"

#include "config_paths.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr char kSearchTitle[] = "Outlook Express Search";

// Logon sets sourceKind to 2 for the CSVZ tag, so only kinds 2 and 10 list a contacts folder.
bool ListsContacts(int sourceKind) { return sourceKind == 2 || sourceKind == 10; }

// Only the entries read at logon whose class matches are added, each with a URL built from the
// source text and its own name; entries beyond the table's capacity are dropped by Add.
void AddZimbraFolders(ExpressState& e, int folderClass) {
    for (const ZimbraFolder& z : e.zimbra) {
        if (z.folderClass != folderClass) continue;
        ExpressFolder folder;
        folder.name = z.name;
        folder.source = ZimbraFolderUrl(e.sourceText, z.name);
        folder.count = z.count;
        folder.folderClass = folderClass;
        e.folders.Add(std::move(folder));
    }
}

// The single folder of a contacts, calendar or task source.
void AddSourceFolder(ExpressState& e, const char* name, int count, int folderClass) {
    ExpressFolder folder;
    folder.name = name;
    folder.source = e.sourceText;
    folder.count = count;
    folder.folderClass = folderClass;
    e.folders.Add(std::move(folder));
}

void ListFolders(ExpressState& e) {
    if (e.sourceKind == ADRTYPE_MAIL) {
        if (e.settings.oed) ListStoreFileFolders(e.oedDir, e.settings.noMessageCounts, e.folders);
        else ListStoreApiFolders(e.store, e.folders);
        return;
    }
    // Any kind that is neither calendar nor tasks is treated as contacts here.
    const int zimbraClass = e.sourceKind == ADRTYPE_CALENDAR ? FCLASS_CALENDAR
                            : e.sourceKind == ADRTYPE_TASKS  ? FCLASS_TASKS
                                                             : FCLASS_CONTACTS;
    if (!e.zimbra.empty()) {
        // A server list of contacts is used only for the kinds ListsContacts accepts; in either
        // case a non-empty server list ends the listing, so no file count is made.
        if (zimbraClass != FCLASS_CONTACTS || ListsContacts(e.sourceKind)) AddZimbraFolders(e, zimbraClass);
        return;
    }
    // A Kerio store's folders were listed at logon instead.
    if (!e.kerioRoot.empty()) return;
    if (e.sourceKind == ADRTYPE_CALENDAR) {
        int count = 0;
        if (IsUnisonFile(e.countPath)) {
            count = CountUnisonEntries(e.countPath);
        } else {
            // countPath is the downloaded copy for an HTTP source; when it turns out to be a
            // CalDAV HTML page, the listing goes to the work directory and the count is the number
            // of files listed.
            count = CountEntries(e.countPath, "VEVENT", e.workDir + kCalDavListName).count;
        }
        AddSourceFolder(e, "Calendar", count, FCLASS_CALENDAR);
    } else if (e.sourceKind == ADRTYPE_TASKS) {
        // Tasks pass an empty list path, so any HTML page they hit is listed with no target name.
        AddSourceFolder(e, "Tasks", CountEntries(e.countPath, "VTODO", "").count, FCLASS_TASKS);
    } else if (ListsContacts(e.sourceKind)) {
        AddSourceFolder(e, "Contacts", CountContacts(e.countPath), FCLASS_CONTACTS);
    }
}

OeWriteOptions MailWriteOptions(const ExpressSettings& s) { return {s.debug, s.singleCopy}; }

int ConvertMail(ExpressState& e, const ExpressFolder& folder, FolderRun& run, int MaxRecipients) {
    const std::string displayPath = folder.DisplayPath();
    com_Log("Converting OE Folder %s", displayPath.c_str());
    gMaxRecips = std::clamp(MaxRecipients, 0, MAX_RECIPS);
    const MailReadOptions options{e.settings.logUuid, e.settings.debug};
    return e.settings.oed ? ReadStoreFileFolder(e.oedDir, folder, run, options)
                          : ReadStoreApiFolder(e.store, folder, run, options);
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int DataType, int AdrType, const char* Tag, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel,
                                  char* CheckBoxLabel, char* /*UserIdDefault*/, char* /*PasswordDefault*/,
                                  char* DatabaseDefault, char* /*MiscDefault*/, char* BrowseFilter,
                                  int* /*CheckValue*/, char* CommonOptions) {
    // Any failure escaping the lambda is expected to become 0 through EntryGuarded, the same value
    // a normal run returns.
    return EntryGuarded("GetLogonParameters", 0, [&] {
        const std::string tag = Tag ? Tag : "";
        com_Log("GetLogonParameters velexpress: DataType=%d, AdrType=%d, Tag=%s", DataType, AdrType,
                tag.c_str());
        const std::string storeRoot = RegisteredStoreRoot();
        // The /UTF8 option is offered only for an address source; every other data type gets an
        // empty options text.
        SetPanelText(CommonOptions, LOGON_OPTIONS_CAP, DataType == DATATYPE_ADDR_SOURCE ? "/UTF8" : "");
        std::string documents = sys::DocumentsDir();
        ExpressSettings settings;
        // Only the /OED switch is read from these settings, so the mail panel can offer a
        // directory instead of a user name.
        ParseExpressSwitches(settings);
        // These three fields are always cleared, because the panels built here use only the
        // database, check box and filter fields.
        for (char* label : {UserIdLabel, PasswordLabel, MiscLabel}) SetPanelText(label, LOGON_LABEL_CAP, "");
        FillExpressPanel(DataType, AdrType, tag, storeRoot, documents,
                         {DatabaseLabel, DatabaseDefault, CheckBoxLabel, BrowseFilter}, settings.oed);
        return 0;
    });
}

VEL_EXPORT int Logon(const char* /*UserId*/, const char* /*Password*/, char* Database,
                     const char* /*Misc*/, const char*, const char*, const char*, const char*,
                     const char*, const char*, char* LogonInfo, int CheckValue, int Param, int Reader,
                     int AdrType, const char* Tag, StatusMsgProc /*StatusMsg*/) {
    return EntryGuarded("Logon", LOGON_BAD_DATABASE, [&]() -> int {
        const std::string database = Database ? Database : "";
        com_Log("Outlook Express logon, Param=%d, AdrType=%d, DB=%s, Checkvalue=%d, Tag=%s", Param,
                AdrType, MaskedSourceText(database).c_str(), CheckValue, Tag ? Tag : "");
        // A call with Param 0 returns before the state is released, so an earlier logon's state is
        // kept.
        if (Param == 0) return LOGON_NOT_DONE;
        SetPanelText(LogonInfo, LOGON_INFO_CAP, "");
        // ExpressLogon first releases any earlier state and then rebuilds it from the database
        // text, the check value, the reader flag, the address type and the tag.
        return ExpressLogon({database, CheckValue, Reader != 0, AdrType, Tag ? Tag : ""});
    });
}

VEL_EXPORT int Logoff(int /*UI_Shutdown*/) {
    // The shared state is dropped, so any folder number used after this refers to an empty table.
    ReleaseExpressState();
    return 0;
}

VEL_EXPORT int GetFolderNames(const char* /*Database*/, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        ExpressState& e = Express();
        // A Kerio store was listed at logon.
        if (e.kerioRoot.empty()) e.folders.Clear();
        ListFolders(e);
        e.folders.Report(FolderName);
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    // This call is not guarded; a number outside the table gives an empty name and still returns
    // 0.
    const ExpressFolder* folder = Express().folders.At(FolderNumber);
    SetPanelText(FolderNameOut, FOLDER_NAME_CAP, folder ? folder->name.c_str() : "");
    return 0;
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    const ExpressSettings& s = Express().settings;
    // The group folder is left empty for a single store; otherwise it is the root name taken from
    // the switches.
    if (Record)
        SetPanelText(Record->GroupFolder, sizeof Record->GroupFolder,
                     s.singleStore ? "" : s.rootName.c_str());
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1, const char* SearchArg2,
                             const char* SearchArg3, int MaxAttachSize, int MaxRecipients,
                             const FILETIME* DateFilter, const char* WorkDir, int* ItemCount,
                             int* AttachCount, StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", 1, [&] {
        ExpressState& e = Express();
        const ExpressFolder* folder = e.folders.At(FolderNumber);
        // An unknown folder number or a missing record fails with 1, the same value the guard
        // returns.
        if (!folder || !Record) return 1;
        int result = 0, items = 0, attachments = 0;
        if (folder->folderClass == FCLASS_MAIL) {
            // The key string must outlive run, because run keeps only its character pointer.
            const std::string key = folder->DisplayPath();
            FolderRun run{Record, OutputMsg, StatusMsg, WriteContext, {SearchArg1, SearchArg2, SearchArg3},
                          MaxAttachSize, DateFilter, WorkDir, key.c_str()};
            result = ConvertMail(e, *folder, run, MaxRecipients);
            items = run.ItemCount;
            attachments = run.AttachCount;
        } else {
            CalendarRun run(Record, OutputMsg, StatusMsg, WorkDir ? WorkDir : "");
            if (folder->folderClass == FCLASS_CONTACTS) {
                // The clamped limit is stored in the shared contact settings, so it also applies
                // to later contact reads.
                e.settings.contacts.maxRecipients = std::clamp(MaxRecipients, 0, MAX_RECIPS);
                result = ReadContacts(folder->source, run, e.settings.contacts, e.settings.calendar);
            } else if (folder->folderClass == FCLASS_CALENDAR) {
                // The results of the calendar and task readers are not used, so these folders
                // always return 0 and report only the counts kept in run.
                ReadCalendar(folder->source, run, e.settings.calendar);
            } else {
                ReadTasks(folder->source, run, e.settings.calendar);
            }
            items = run.itemCount;
            attachments = run.attachCount;
        }
        if (ItemCount) *ItemCount = items;
        if (AttachCount) *AttachCount = attachments;
        // The total is the count made when the folders were listed, not the number of items read
        // just now.
        Record->FolderTotal = folder->count;
        return result;
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }

VEL_EXPORT int TestFile(const char* Path, char* DirOut) {
    return EntryGuarded("TestFile", 0, [&] {
        char name[1024] = "", dir[4096] = "";
        com_ExtractFileName(Path ? Path : "", name, sizeof name);
        // Only the two names are recognised, compared without case; any other file returns 0 at
        // once without asking.
        if (strcasecmp(name, "folders.nch") != 0 && strcasecmp(name, "inbox.dbx") != 0) return 0;
        com_ExtractFileDir(Path, dir, sizeof dir);
        // DirOut is filled before the question is asked, so it holds the directory whatever the
        // user answers.
        SetPanelText(DirOut, FOLDER_NAME_CAP, dir);
        char question[4200];
        std::snprintf(question, sizeof question, "Possible match in:\n\n%s\n\nUse this directory?", dir);
        // The user's answer is returned as the result of the test.
        return com_AskQuestion(kSearchTitle, question);
    });
}

// Contact, calendar and task folders go into the logon's output file, mail
// folders into the store under the source's group folder.
VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int /*storenum*/, int FolderType) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int {
        ExpressState& e = Express();
        switch (FolderType) {
        case FCLASS_CONTACTS:
        case FCLASS_CALENDAR:
        case FCLASS_TASKS:
            // Contact, calendar and task writes all open the logon's output file for their folder
            // type.
            return OpenFileTarget(e, FolderType);
        default:
            // Without a record, the mail folder is placed under the group "root".
            return e.mailWriter.InitFolder(e.store, Record ? Record->GroupFolder : "root",
                                           FolderName ? FolderName : "", MailWriteOptions(e.settings));
        }
    });
}

VEL_EXPORT int WriteMsg(mdat* Record, const char* WriteContext, const char* WorkDir, int /*ItemIndex*/) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        if (!Record) return WRITE_ITEM_FAILED;
        ExpressState& e = Express();
        switch (Record->ObjectType) {
        case OBJ_SKIP:
            // Skipped objects report success without writing anything.
            return WRITE_OK;
        case OBJ_CONTACT:
        case OBJ_APPT:
        case OBJ_TASK:
            return WriteFileTargetRecord(e, *Record, WorkDir);
        default: {
            const std::string workDir = WorkDir ? WorkDir : "";
            // The record's text is converted before the mail write; file targets get the record
            // unchanged.
            com_CharConvert(Record, workDir.c_str());
            return e.mailWriter.Write(e.store, *Record, WriteContext, workDir, MailWriteOptions(e.settings));
        }
        }
    });
}

VEL_EXPORT int CloseWrite(int FolderType) {
    return EntryGuarded("CloseWrite", CLOSE_FAILED, [&]() -> int {
        switch (FolderType) {
        case FCLASS_CONTACTS:
        case FCLASS_CALENDAR:
        case FCLASS_TASKS:
            return CloseFileTarget(Express(), FolderType);
        default:
            // Mail folders need no closing step here.
            return CLOSE_OK;
        }
    });
}
