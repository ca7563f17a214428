// velnotes: Notes mail databases through the Notes client. This file holds
// the entry points velcore and the console call outside the read and write
// loops, and the two the client calls: MainEntryPoint, when it loads the
// module as an extension-manager add-in, and the password hook.
#include "codec_options.h"
#include "entry_guard.h"
#include "module.h"
#include "folder_run.h"
#include "notes_folder_list.h"
#include "notes_folder_read.h"
#include "notes_entry_folders.h"
#include "notes_log.h"
#include "notes_logon.h"
#include "notes_session.h"
#include "notes_services.h"
#include "notes_settings.h"
#include "velcore.h"

#include <algorithm>
#include <string>

VEL_EXPORT int GetLogonParameters(int DataType, int AdrType, const char* /*Tag*/, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel, char* CheckBoxLabel,
                                  char* UserIdDefault, char* PasswordDefault, char* DatabaseDefault,
                                  char* /*MiscDefault*/, char* BrowseFilter, int* CheckValue, char* CommonOptions) {
    // Switches are parsed here, before DescribeLogonPanel fills the labels and defaults.
    return EntryGuarded("GetLogonParameters", 1, [&] {
        NOTES_DEBUG("debug: GetLogonParameters, DataType=%d, AdrType=%d", DataType, AdrType);
        ParseNotesSwitches();
        return DescribeLogonPanel(DataType, UserIdLabel, PasswordLabel, DatabaseLabel, MiscLabel, CheckBoxLabel,
                                  UserIdDefault, PasswordDefault, DatabaseDefault, BrowseFilter, CheckValue,
                                  CommonOptions);
    });
}

VEL_EXPORT int Logon(const char* UserId, const char* Password, char* Database, const char* Misc, const char*,
                     const char*, const char*, const char*, const char*, const char*, char* LogonInfo,
                     int CheckValue, int Param, int Reader, int AdrType, const char* Tag, StatusMsgProc) {
    // A zero Param answers LOGON_NOT_DONE at once, before the guard and before any read state is
    // reset.
    if (Param == 0) return LOGON_NOT_DONE;
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&] {
        // Read state from an earlier session is reset before the new logon.
        ResetReadState();
        return NotesLogon(UserId, Password, Database, Misc, LogonInfo, CheckValue, Reader, AdrType, Tag);
    });
}

VEL_EXPORT int Logoff(int UI_Shutdown) {
    return EntryGuarded("Logoff", 0, [&] {
        NotesLogoff(UI_Shutdown);
        FreeFolderTable();
        return 0;
    });
}

VEL_EXPORT int GetFolderNames(const char*, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        BuildFolderTable(FolderName);
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    return EntryGuarded("GetTrueFolder", 0, [&] {
        const NotesFolder* folder = FolderAt(FolderNumber);
        // An unknown folder number gives an empty name; backslashes become '^', so "Inbox\Work" is
        // returned as "Inbox^Work".
        std::string name = folder ? folder->display : "";
        for (char& c : name)
            if (c == '\\') c = '^';
        // A null output buffer is allowed and receives nothing; at most FOLDER_NAME_CAP - 1
        // characters are copied.
        if (FolderNameOut) com_strncpy(FolderNameOut, name.c_str(), FOLDER_NAME_CAP - 1);
        return 0;
    });
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    // A null Record is ignored and still answers 0.
    if (!Record) return 0;
    std::string group = gNotes.rootName;
    // With includeDbName the session title is appended: rootName "Mail" and title "Archive" give
    // "Mail/Archive", cut to fit GroupFolder.
    if (gNotes.includeDbName) group += "/" + gSession.title;
    com_strncpy(Record->GroupFolder, group.c_str(), sizeof Record->GroupFolder - 1);
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber, const char* WriteContext,
                             const char* SearchArg1, const char* SearchArg2, const char* SearchArg3,
                             int MaxAttachSize, int MaxRecipients, const FILETIME* DateFilter, const char* WorkDir,
                             int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", 0, [&] {
        // Counts are zeroed first so the early returns below report no items.
        if (ItemCount) *ItemCount = 0;
        if (AttachCount) *AttachCount = 0;
        const NotesFolder* folder = FolderAt(FolderNumber);
        // Any missing pointer or an unknown folder number ends the call with -1.
        if (!Record || !OutputMsg || !StatusMsg || !WorkDir || !folder) {
            com_Log("VL Error: Folder number %d is outside the folder list", FolderNumber);
            return -1;
        }
        // While the database is compacting the folder is skipped with 0, not an error.
        if (NotesHalted()) {
            com_Log("Not converting folder %s because database is compacting", folder->display.c_str());
            return 0;
        }
        // A MaxRecipients of zero or less means MAX_RECIPS; a larger one is cut down to
        // MAX_RECIPS.
        gMaxRecips = std::min(MaxRecipients > 0 ? MaxRecipients : MAX_RECIPS, MAX_RECIPS);
        // Non-mail folders go to ConvertEntryFolder with the folder's count as FolderTotal;
        // AttachCount stays zero on that path.
        if (folder->fclass != FCLASS_MAIL) {
            Record->FolderTotal = folder->count;
            return ConvertEntryFolder(folder->fclass, FolderNumber, Record, OutputMsg, WorkDir, ItemCount, StatusMsg);
        }
        // Mail folders bundle the call's arguments into one FolderRun, whose counts are copied
        // back to the caller once the conversion returns.
        FolderRun run{Record, OutputMsg, StatusMsg, WriteContext, {SearchArg1, SearchArg2, SearchArg3},
                      MaxAttachSize, DateFilter, WorkDir, folder->display.c_str()};
        const int result = ConvertMailFolder(run, *folder, FolderNumber);
        if (ItemCount) *ItemCount = run.ItemCount;
        if (AttachCount) *AttachCount = run.AttachCount;
        return result;
    });
}

// Both do nothing and answer 0.
VEL_EXPORT int CloseRead(int) { return 0; }
VEL_EXPORT int TestFile(const char*, char*) { return 0; }

VEL_EXPORT int GetUserList(const char* Source, const char* OutputFile) {
    return EntryGuarded("GetUserList", 0, [&] { return WriteNotesUserList(Source, OutputFile); });
}

VEL_EXPORT int com_NSFCheck(const char* Path, int MailWanted, int AddressBookWanted) {
    return EntryGuarded("com_NSFCheck", 0, [&] { return CheckNotesDatabase(Path, MailWanted, AddressBookWanted); });
}

VEL_EXPORT notes::STATUS MainEntryPoint() {
    // The hook's registration status goes back to the client as a STATUS.
    return static_cast<notes::STATUS>(EntryGuarded("MainEntryPoint", 0, [] { return RegisterPasswordHook(); }));
}

VEL_EXPORT notes::STATUS ExtHandler(notes::EMRECORD* Record) {
    // Every extension-manager record is passed to NotesPasswordHook, whose status goes back to the
    // client.
    return static_cast<notes::STATUS>(
        EntryGuarded("ExtHandler", notes::ERR_EM_CONTINUE, [&] { return NotesPasswordHook(Record); }));
}
