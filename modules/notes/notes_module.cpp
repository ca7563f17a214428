// velnotes: Notes mail databases through the Notes client. This file holds
// the entry points velcore and the console call outside the read and write
// loops, and the two the client calls: MainEntryPoint, when it loads the
// module as an extension-manager add-in, and the password hook.
#include "entry_guard.h"
#include "module.h"
#include "notes_logon.h"
#include "notes_services.h"
#include "notes_settings.h"
#include "velcore.h"

VEL_EXPORT int GetLogonParameters(int DataType, int AdrType, const char* /*Tag*/, char* UserIdLabel,
                                  char* PasswordLabel, char* DatabaseLabel, char* MiscLabel, char* CheckBoxLabel,
                                  char* UserIdDefault, char* PasswordDefault, char* DatabaseDefault,
                                  char* /*MiscDefault*/, char* BrowseFilter, int* CheckValue, char* CommonOptions) {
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
    if (Param == 0) return LOGON_NOT_DONE;
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&] {
        return NotesLogon(UserId, Password, Database, Misc, LogonInfo, CheckValue, Reader, AdrType, Tag);
    });
}

VEL_EXPORT int Logoff(int UI_Shutdown) {
    return EntryGuarded("Logoff", 0, [&] {
        NotesLogoff(UI_Shutdown);
        return 0;
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }
VEL_EXPORT int TestFile(const char*, char*) { return 0; }

VEL_EXPORT int GetUserList(const char* Source, const char* OutputFile) {
    return EntryGuarded("GetUserList", 0, [&] { return WriteNotesUserList(Source, OutputFile); });
}

VEL_EXPORT int com_NSFCheck(const char* Path, int MailWanted, int AddressBookWanted) {
    return EntryGuarded("com_NSFCheck", 0, [&] { return CheckNotesDatabase(Path, MailWanted, AddressBookWanted); });
}

VEL_EXPORT notes::STATUS MainEntryPoint() {
    return static_cast<notes::STATUS>(EntryGuarded("MainEntryPoint", 0, [] { return RegisterPasswordHook(); }));
}

VEL_EXPORT notes::STATUS ExtHandler(notes::EMRECORD* Record) {
    return static_cast<notes::STATUS>(
        EntryGuarded("ExtHandler", notes::ERR_EM_CONTINUE, [&] { return NotesPasswordHook(Record); }));
}
