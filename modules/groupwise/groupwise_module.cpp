// velgroupwise: GroupWise mailboxes through the GroupWise Object API. These
// are the panel, logon, folder-list, reading and writing entry points.
#include "entry_guard.h"
#include "gw_address_books.h"
#include "gw_calendar.h"
#include "gw_calendar_writer.h"
#include "gw_contact_writer.h"
#include "gw_doc_library.h"
#include "gw_init_write.h"
#include "gw_logon.h"
#include "gw_mail_writer.h"
#include "gw_mail_folder.h"
#include "gw_sent_trash.h"
#include "gw_session.h"
#include "gw_tasks.h"
#include "gw_settings.h"
#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kMaxRecipientsLimit = 5000;

// Copies at most cap - 1 characters, leaving the last byte for the terminator; a null buffer is
// skipped.
void Put(char* out, size_t cap, const std::string& text) {
    if (out) com_strncpy(out, text.c_str(), cap - 1);
}

// Option text returned to the panel for each data type; other types get an empty string.
const char* CommonOptions(int DataType) {
    switch (DataType) {
        case DATATYPE_MAIL_SOURCE:
        case DATATYPE_MAIL_TARGET: return "/TRUSTED;/RL";
        case DATATYPE_ADDR_SOURCE: return "/D112;/D276";
        case DATATYPE_CAL_SOURCE: return "/D127";
        default: return "";
    }
}

// The source panels, whose check box offers the archive.
bool SourcePanel(int DataType) {
    return DataType == DATATYPE_MAIL_SOURCE || DataType == DATATYPE_ADDR_SOURCE ||
           DataType == DATATYPE_CAL_SOURCE || DataType == DATATYPE_TASK_SOURCE;
}

// GetFolderNames lists the trash after the folders, once per logon.
void ListTrash() {
    GwSession& g = Session();
    // trashListed is set only when AddFolderEntry succeeds, so a failed add is tried again on the
    // next GetFolderNames.
    if (!g.trash || g.trashListed) return;
    if (AddFolderEntry(g.trashName, g.trashName, g.trashCount, FCLASS_MAIL, 0)) g.trashListed = true;
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int DataType, int AdrType, const char*, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel,
                                  char* CheckBoxLabel, char* UserIdDefault, char*,
                                  char* DatabaseDefault, char*, char* BrowseFilter, int*,
                                  char* CommonOptionsOut) {
    return EntryGuarded("GetLogonParameters", 0, [&] {
        // The switches are parsed before Settings() is read for the defaults below.
        ParseGwSwitches();
        const GwSettings& s = Settings();
        Put(UserIdLabel, LOGON_LABEL_CAP, "");
        Put(MiscLabel, LOGON_LABEL_CAP, "");
        Put(PasswordLabel, LOGON_LABEL_CAP, "Password:");
        Put(DatabaseLabel, LOGON_LABEL_CAP, "GroupWise User:");
        Put(BrowseFilter, LOGON_FILTER_CAP, "");
        // The calendar address type is checked first, then the source panels; every other panel
        // gets no check box label.
        Put(CheckBoxLabel, LOGON_LABEL_CAP,
            AdrType == ADRTYPE_CALENDAR ? "Upcoming events only"
            : SourcePanel(DataType)    ? "Use Archive (GW client 5.5 or greater)"
                                       : "");
        Put(CommonOptionsOut, LOGON_OPTIONS_CAP, CommonOptions(DataType));
        // Address types 1 to 98 default the user id to the book name. ADRTYPE_CALENDAR is checked
        // afterwards, so its calendar name replaces the book name when both conditions hold.
        if (AdrType >= 1 && AdrType <= 98) Put(UserIdDefault, LOGON_DEFAULT_CAP, s.bookName);
        if (AdrType == ADRTYPE_CALENDAR) Put(UserIdDefault, LOGON_DEFAULT_CAP, s.calendarName);
        // Only an empty database default is replaced, so a value already in the buffer is kept.
        if (DatabaseDefault && !*DatabaseDefault) Put(DatabaseDefault, LOGON_DATABASE_CAP, "Default");
        return 0;
    });
}

VEL_EXPORT int Logon(const char* UserId, const char* Password, char* Database, const char*,
                     const char*, const char*, const char*, const char*, const char*, const char*,
                     char* LogonInfo, int CheckValue, int Param, int Reader, int AdrType,
                     const char* Tag, StatusMsgProc) {
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&] {
        return GwLogon(UserId, Password, Database, LogonInfo, CheckValue, Param, Reader, AdrType, Tag);
    });
}

VEL_EXPORT int Logoff(int) {
    return EntryGuarded("Logoff", 0, [&] {
        GwLogoff();
        return 0;
    });
}

VEL_EXPORT int GetFolderNames(const char*, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        // The trash is added and the list sorted before listing, so the folder numbers that
        // GetTrueFolder and ConvertFolder take are positions in Session().folders after this sort.
        ListTrash();
        SortFolderList();
        const bool docLib = Settings().docLib;
        for (const GwFolderEntry& e : Session().folders) {
            if (docLib && e.path.empty()) continue;
            // Each line reads "display {VL:count:FCLASS:class}"; a folder of 42 items gives "Inbox
            // {VL:42:FCLASS:<class>}". In document-library mode the path replaces the display
            // name, and entries without a path are not listed.
            const std::string text = (docLib ? e.path : e.display) + " {VL:" + std::to_string(e.count) +
                                     ":FCLASS:" + std::to_string(e.fclass) + "}";
            if (FolderName) FolderName(text.c_str());
        }
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    return EntryGuarded("GetTrueFolder", -1, [&] {
        const auto& folders = Session().folders;
        // An out-of-range number returns -1 with an empty name; otherwise the number itself comes
        // back with the display name.
        if (FolderNumber < 0 || static_cast<size_t>(FolderNumber) >= folders.size()) {
            com_Log("VL Error: Folder number %d is outside the folder list of %zu folders", FolderNumber,
                    folders.size());
            Put(FolderNameOut, FOLDER_NAME_CAP, "");
            return -1;
        }
        Put(FolderNameOut, FOLDER_NAME_CAP, folders[FolderNumber].display);
        return FolderNumber;
    });
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    // Unlike the other entry points, this one is not guarded: it only stores the root folder name
    // as the record's GroupFolder.
    if (Record) com_strncpy(Record->GroupFolder, Settings().rootName.c_str(), sizeof Record->GroupFolder - 1);
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber, const char* WriteContext,
                             const char* SearchArg1, const char* SearchArg2, const char* SearchArg3,
                             int MaxAttachSize, int MaxRecipients, const FILETIME* DateFilter,
                             const char* WorkDir, int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", 1, [&] {
        // The counts are zeroed first, so every early return reports none.
        if (ItemCount) *ItemCount = 0;
        if (AttachCount) *AttachCount = 0;
        const auto& folders = Session().folders;
        // A missing record or callback is logged with the same folder-number message as an
        // out-of-range number.
        if (!Record || !OutputMsg || !StatusMsg || FolderNumber < 0 ||
            static_cast<size_t>(FolderNumber) >= folders.size()) {
            com_Log("VL Error: Folder number %d is outside the folder list of %zu folders", FolderNumber,
                    folders.size());
            return 1;
        }
        const GwFolderEntry& e = folders[FolderNumber];
        const GwSettings& s = Settings();
        // A zero or negative cap means 5000, and larger values are cut to 5000: 0 gives 5000, 7000
        // gives 5000, and 200 stays 200.
        Settings().maxRecipients = std::min(MaxRecipients > 0 ? MaxRecipients : kMaxRecipientsLimit,
                                            kMaxRecipientsLimit);
        // For an address book, e.extra is the book index given to GetAddressBookItems. Its nonzero
        // success becomes 0 here, and its failure becomes 1.
        if (e.fclass == FCLASS_CONTACTS) {
            com_Log("converting GW address book %s", e.path.c_str());
            int count = 0;
            const int done = GetAddressBookItems(e.extra, Record, StatusMsg, OutputMsg, e.path, &count, WorkDir,
                                                 Settings().maxRecipients);
            if (ItemCount) *ItemCount = count;
            Record->FolderTotal = e.count;
            return done ? 0 : 1;
        }
        // FolderRun bundles this call's arguments for the converters, which report their counts
        // back through run.ItemCount and run.AttachCount.
        FolderRun run{Record, OutputMsg, StatusMsg, WriteContext, {SearchArg1, SearchArg2, SearchArg3},
                      MaxAttachSize, DateFilter, WorkDir, e.sortPath.c_str()};
        // In document-library mode, a mail folder is read as the library and always answers 0.
        if (e.fclass == FCLASS_MAIL && s.docLib) {
            ConvertDocLibrary(run, e, FolderNumber);
            if (ItemCount) *ItemCount = run.ItemCount;
            if (AttachCount) *AttachCount = run.AttachCount;
            return 0;
        }
        if (e.fclass == FCLASS_CALENDAR || e.fclass == FCLASS_TASKS) {
            const int answer = e.fclass == FCLASS_CALENDAR ? ConvertCals(run, e, FolderNumber, false)
                                                           : ConvertTasks(run, e, FolderNumber);
            if (ItemCount) *ItemCount = run.ItemCount;
            if (AttachCount) *AttachCount = run.AttachCount;
            Record->FolderTotal = e.count;
            return answer;
        }
        // The Sent Items folder is recognized by its sort path, compared without regard to case.
        // The sent query also runs for any folder when sentQueryAll is set or a query string is
        // given.
        const bool sentFolder = !strcasecmp(e.sortPath.c_str(), s.sentItemsName.c_str());
        const bool sentItems = sentFolder || s.sentQueryAll || !s.query.empty();
        int answer = 0;
        long sentListed = 0;
        // The trash check comes first, so the trash goes to Convert_GWTrash even when a sent query
        // would apply. In the second pass below, ConvertMailFolder gets the sentListed count from
        // Convert_GWSent, and its answer replaces the query's.
        if (Session().trash && e.sortPath == Session().trashName) answer = Convert_GWTrash(run);
        else if (sentItems) answer = Convert_GWSent(run, &sentListed);
        else answer = ConvertMailFolder(run, e, FolderNumber);
        // The query reads the outgoing items; what else the Sent Items
        // folder holds is read from the folder itself.
        if (sentFolder && sentItems && !s.sentQueryAll && s.query.empty())
            answer = ConvertMailFolder(run, e, FolderNumber, sentListed);
        // The counts are copied only after all passes, so they cover both runs over Sent Items.
        if (ItemCount) *ItemCount = run.ItemCount;
        if (AttachCount) *AttachCount = run.AttachCount;
        Record->FolderTotal = e.count;
        return answer;
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }

VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int, int FolderType) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int {
        // Writing needs a logged-on account. Contacts get the work directory from the global
        // setting, calendars and tasks share InitCalendarWrite, and any other class is written as
        // mail.
        if (!Session().account) {
            com_Log("VL Error: No GroupWise session to write into");
            return INITWRITE_FAILED;
        }
        switch (FolderType) {
            case FCLASS_CONTACTS: {
                char workDir[1024] = "";
                com_GetGlobal(GLOBAL_WORKDIR, workDir, sizeof workDir);
                return InitContactWrite(FolderName, workDir);
            }
            case FCLASS_CALENDAR:
            case FCLASS_TASKS: return InitCalendarWrite();
            default: return InitMailWrite(Record, FolderName);
        }
    });
}

VEL_EXPORT int WriteMsg(mdat* Record, const char*, const char* WorkDir, int) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        // A null record and an OBJ_SKIP record both count as written without touching the session.
        if (!Record || Record->ObjectType == OBJ_SKIP) return WRITE_OK;
        const char* workDir = WorkDir ? WorkDir : "";
        // Appointment and task results are mapped from GWITEM_OK, and mail results from GWSEND_OK,
        // to WRITE_OK or WRITE_ITEM_FAILED; the contact answer is returned as it is. Mail passes
        // through com_CharConvert before it is sent.
        switch (Record->ObjectType) {
            case OBJ_CONTACT: return WriteGWContact(Record, workDir);
            case OBJ_APPT: return gwWriteCal(Record, workDir) == GWITEM_OK ? WRITE_OK : WRITE_ITEM_FAILED;
            case OBJ_TASK: return gwWriteTask(Record, workDir) == GWITEM_OK ? WRITE_OK : WRITE_ITEM_FAILED;
            default:
                com_CharConvert(Record, WorkDir);
                return gwSendMessage(Record, workDir) == GWSEND_OK ? WRITE_OK : WRITE_ITEM_FAILED;
        }
    });
}

VEL_EXPORT int WriteCals(mdat* Record, const char*, const char* WorkDir) {
    return EntryGuarded("WriteCals", WRITE_ITEM_FAILED, [&]() -> int {
        // Takes the same path as an OBJ_APPT record in WriteMsg, except that a null record fails.
        if (!Record) return WRITE_ITEM_FAILED;
        return gwWriteCal(Record, WorkDir ? WorkDir : "") == GWITEM_OK ? WRITE_OK : WRITE_ITEM_FAILED;
    });
}

VEL_EXPORT int WriteTasks(mdat* Record, const char*, const char* WorkDir) {
    return EntryGuarded("WriteTasks", WRITE_ITEM_FAILED, [&]() -> int {
        // Takes the same path as an OBJ_TASK record in WriteMsg, except that a null record fails.
        if (!Record) return WRITE_ITEM_FAILED;
        return gwWriteTask(Record, WorkDir ? WorkDir : "") == GWITEM_OK ? WRITE_OK : WRITE_ITEM_FAILED;
    });
}

VEL_EXPORT int CloseWrite(int FolderType) {
    return EntryGuarded("CloseWrite", CLOSE_FAILED, [&]() -> int {
        // Contacts finish through CloseConvertContacts. Calendar and task writing release the
        // message collection the session keeps across writes. Mail needs nothing.
        if (FolderType == FCLASS_CONTACTS) return CloseConvertContacts();
        if (FolderType == FCLASS_CALENDAR || FolderType == FCLASS_TASKS) com::SafeRelease(Session().calendarMessages.p);
        return CLOSE_OK;
    });
}

// Answers 0 for any file without reading it.
VEL_EXPORT int TestFile(const char*, char*) { return 0; }

VEL_EXPORT int GetUserList(const char*, const char* OutputFile) {
    return EntryGuarded("GetUserList", 0, [&] { return GwGetUserList(OutputFile); });
}
