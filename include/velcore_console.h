// The velcore services the console binds by name when it starts: the module
// session it runs in its own process (logon panels, logon tests, folder lists)
// and the helpers its menus call. A console session holds at most one source
// and one target module at a time, from com_LoadLibraries to com_Terminate.
#pragma once

#include "module.h"
#include "velcore.h"

// Starts velcore in the console: the work, temporary and program directories
// (each ending in '/') and the start-up switch string. Returns 0.
VELCORE_API int com_Initialize(const char* WorkDir, const char* TempDir, const char* Switches,
                               const char* ProgramDir);

// Loads the module serving each system number (-1: that side stays empty),
// replacing the modules of an earlier call. 0 when every named side loaded;
// otherwise the reason is in the master log.
VELCORE_API int com_LoadLibraries(int SourceSystem, int TargetSystem);

// The library name of the module serving a system number ("velnotes"), or
// null when no module of this system serves it (the tables name many more
// systems than there are modules).
VELCORE_API const char* com_SystemModule(int System);

// Calls the loaded module's Logon: Reader 1 the source side, 0 the target.
// The arguments are the module's own (module.h); LOGON_NOT_DONE when that
// side has no module.
VELCORE_API int com_Logon(int Reader, const char* UserId, const char* Password, char* Database,
                          const char* Misc, const char* Extra1, const char* Extra2,
                          const char* Extra3, const char* Extra4, const char* Extra5,
                          const char* Extra6, char* LogonInfo, int CheckValue, int Param,
                          int AdrType, const char* Tag, StatusMsgProc StatusMsg);

// Logoff of every loaded module. 0.
VELCORE_API int com_Logoff(int UI_Shutdown);

// Lets the loaded modules go. 0.
VELCORE_API int com_Terminate();

// The source module's folder list, each folder handed to FolderName. The
// module's result, or -1 without a source module.
VELCORE_API int com_GetFolderNames(const char* Database, FolderNameProc FolderName);

// A logon panel description for System: loads its module for the call only,
// so it never disturbs a logon test's modules. 0 when the buffers were filled
// (capacities as module.h's LOGON_*_CAP).
VELCORE_API int com_GetLogonParameters(int System, int DataType, int AdrType, const char* Tag,
                                       char* UserIdLabel, char* PasswordLabel,
                                       char* DatabaseLabel, char* MiscLabel,
                                       char* CheckBoxLabel, char* UserIdDefault,
                                       char* PasswordDefault, char* DatabaseDefault,
                                       char* MiscDefault, char* BrowseFilter, int* CheckValue,
                                       char* CommonOptions);

// The source module's entry points of the same names, for callers that drive
// a conversion step by step. -1 when the side has no module or the module
// lacks the entry point.
VELCORE_API int com_GetTrueFolder(int FolderNumber, char* FolderNameOut);
VELCORE_API int com_InitRead(mdat* Record, int Unused1, int Unused2, int Unused3, int Unused4,
                             int Reserved);
VELCORE_API int com_ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                                  const char* WriteContext, const char* SearchArg1,
                                  const char* SearchArg2, const char* SearchArg3,
                                  int MaxAttachSize, int MaxRecipients, const FILETIME* DateFilter,
                                  const char* WorkDir, int* ItemCount, int* AttachCount,
                                  StatusMsgProc StatusMsg);
VELCORE_API int com_CloseRead(int Unused);
// The target module's.
VELCORE_API int com_InitWrite(mdat* Record, const char* FolderName, int storenum, int FolderType);
VELCORE_API int com_CloseWrite(int FolderType);

// Re-reads the switch string given to com_Initialize or com_UpdateParams into
// the loaded modules' session. 0.
VELCORE_API int com_Reconfigure();

// Shows a log: Path, or the master log when Path is empty. Nonzero when the
// log exists and a viewer was started for it.
VELCORE_API int com_DisplayLog(const char* Path);

// Opens the help file at a topic. Nonzero when a viewer was started.
VELCORE_API int com_HtmlHelp(const char* HelpFile, int Topic);

// Sending log files needs a mail client this platform does not have: the
// master log says so. 0.
VELCORE_API int com_EmailLogFiles(const char* ConfigPath);

// Uploading needs an FTP client this platform does not have: the master log
// says so. Nonzero (failed).
VELCORE_API int com_UploadFTP(const char* File);

// The Lotus Notes client version, or 0 when no Notes client is installed.
VELCORE_API int Check_Notes_Version();
