// The module session the console runs in its own process: logon panels,
// logon tests and folder lists reach a module through these calls. The
// console is single-threaded; the session is still guarded, since velcore's
// other services may be called from any thread.
#include "velcore_console.h"

#include "driver/module_loader.h"
#include "driver/system_modules.h"
#include "job_state.h"
#include "log_sink.h"

#include "config_paths.h"
#include "dir_paths.h"
#include "process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One loaded module per side; assigning {} releases both, which is how com_LoadLibraries and
// com_Terminate drop a session.
struct ConsoleSession {
    std::unique_ptr<velcore::LoadedModule> source, target;
};

// Guards gSession and gTempDir; every session call holds it across the module call it makes, so a
// callback passed through (StatusMsg, OutputMsg, FolderName) must not call back into these
// functions.
std::mutex gSessionMutex;
ConsoleSession gSession;
std::string gTempDir;  // the console's temporary directory, ending in '/'

// Where private copies of a module go, so that a second copy of one module
// keeps module globals of its own: the console's temporary directory, else
// the work directory.
std::string PrivateCopyDirectory() {
    // Reads gTempDir, so the caller holds gSessionMutex; an empty string comes back when the
    // directory cannot be made.
    const std::string dir = gTempDir.empty() ? velcore::WorkDir() : gTempDir;
    return sys::MakePrivateDirs(dir) ? dir : std::string();
}

// An unserved system has no module name and never matches, not even itself.
bool SameModule(int a, int b) {
    const char* nameA = velcore::ModuleNameForSystem(a);
    const char* nameB = velcore::ModuleNameForSystem(b);
    return nameA && nameB && std::string_view(nameA) == nameB;
}

// privateCopyDir goes to Load unchanged; callers pass an empty one except where a second copy of
// the same module must keep its own globals. Failures are written to the master log and give null.
std::unique_ptr<velcore::LoadedModule> LoadSystem(int system, const std::string& privateCopyDir) {
    const char* name = velcore::ModuleNameForSystem(system);
    if (!name) {
        velcore::MasterLogLine("VL Error: system " + std::to_string(system) +
                               " is not served by a module of this system");
        return nullptr;
    }
    std::string why;
    auto module = velcore::LoadedModule::Load(velcore::LibraryDirectory(), name, privateCopyDir, &why);
    if (!module)
        velcore::MasterLogLine(std::string("VL Error: unable to load module ") + name + ": " + why);
    return module;
}

// Reader picks the source module, else the target; null when that side was not requested or failed
// to load. Callers hold gSessionMutex.
const velcore::ModuleEntryPoints* Side(bool reader) {
    const auto& module = reader ? gSession.source : gSession.target;
    return module ? &module->Entry() : nullptr;
}

// Opens a file with the desktop's viewer. Nonzero when the file exists and
// the viewer started.
int OpenWithViewer(const std::string& file) {
    struct stat st {};
    // Only an existing regular file is handed to the viewer; an empty name, a missing path or a
    // directory gives 0.
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const std::string viewer = sys::FindProgramOnPath("xdg-open");
    if (viewer.empty()) {
        velcore::MasterLogLine("VL Warning: no viewer (xdg-open) to show " + file);
        return 0;
    }
    // Nobody waits for the viewer: detached, it leaves no zombie behind.
    int error = 0;
    // The start error code is not used; only success or failure is returned.
    return sys::StartDetached(viewer, {file}, &error) ? 1 : 0;
}

}  // namespace

VELCORE_API int com_Initialize(const char* WorkDir, const char* TempDir, const char* Switches,
                               const char* ProgramDir) {
    // The work directory is set before anything reads it; a null or empty ProgramDir leaves
    // GLOBAL_EXEDIR untouched by this call.
    com_SetGlobal(GLOBAL_WORKDIR, 0, WorkDir);
    if (ProgramDir && *ProgramDir) com_SetGlobal(GLOBAL_EXEDIR, 0, ProgramDir);
    com_UpdateParams(Switches);
    {
        std::lock_guard lock(gSessionMutex);
        gTempDir = sys::WithTrailingSlash(TempDir ? TempDir : "");
    }
    return 0;
}

VELCORE_API const char* com_SystemModule(int System) { return velcore::ModuleNameForSystem(System); }

VELCORE_API int com_LoadLibraries(int SourceSystem, int TargetSystem) {
    std::lock_guard lock(gSessionMutex);
    // The old session goes first, so a failed load leaves no module of the previous session
    // behind.
    gSession = {};
    // Only when both sides use one module does the target get a private copy, keeping its globals
    // apart from the source's; -1 as source skips the comparison.
    const bool sameModule = SourceSystem != -1 && SameModule(SourceSystem, TargetSystem);
    if (SourceSystem != -1) gSession.source = LoadSystem(SourceSystem, {});
    if (TargetSystem != -1)
        gSession.target = LoadSystem(TargetSystem, sameModule ? PrivateCopyDirectory() : std::string());
    // Each requested side must be loaded: with source 3 and target -1, only the source counts. On
    // 1 the side that did load stays in the session.
    const bool loaded = (SourceSystem == -1 || gSession.source) && (TargetSystem == -1 || gSession.target);
    return loaded ? 0 : 1;
}

VELCORE_API int com_Logon(int Reader, const char* UserId, const char* Password, char* Database,
                          const char* Misc, const char* Extra1, const char* Extra2,
                          const char* Extra3, const char* Extra4, const char* Extra5,
                          const char* Extra6, char* LogonInfo, int CheckValue, int Param,
                          int AdrType, const char* Tag, StatusMsgProc StatusMsg) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(Reader != 0);
    // LOGON_NOT_DONE when the side is not loaded or its module has no Logon; the module also
    // receives Reader itself.
    if (!e || !e->Logon) return LOGON_NOT_DONE;
    return e->Logon(UserId, Password, Database, Misc, Extra1, Extra2, Extra3, Extra4, Extra5,
                    Extra6, LogonInfo, CheckValue, Param, Reader, AdrType, Tag, StatusMsg);
}

VELCORE_API int com_Logoff(int UI_Shutdown) {
    std::lock_guard lock(gSessionMutex);
    // Logs both sides off, source first, but keeps them loaded; com_Terminate or the next
    // com_LoadLibraries releases them.
    for (bool reader : {true, false})
        if (const velcore::ModuleEntryPoints* e = Side(reader); e && e->Logoff) e->Logoff(UI_Shutdown);
    return 0;
}

VELCORE_API int com_Terminate() {
    std::lock_guard lock(gSessionMutex);
    gSession = {};
    return 0;
}

VELCORE_API int com_GetFolderNames(const char* Database, FolderNameProc FolderName) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(true);
    // Folder lists come from the source side only; -1 when it is missing.
    if (!e || !e->GetFolderNames) return -1;
    return e->GetFolderNames(Database, FolderName);
}

VELCORE_API int com_GetLogonParameters(int System, int DataType, int AdrType, const char* Tag,
                                       char* UserIdLabel, char* PasswordLabel,
                                       char* DatabaseLabel, char* MiscLabel,
                                       char* CheckBoxLabel, char* UserIdDefault,
                                       char* PasswordDefault, char* DatabaseDefault,
                                       char* MiscDefault, char* BrowseFilter, int* CheckValue,
                                       char* CommonOptions) {
    // A copy of its own, so the panel's module never shares globals with a
    // session's module of the same system.
    std::string copyDir;
    {
        // The lock covers only reading gTempDir; the panel's module is loaded and called outside
        // it and released on return, so every call loads the module anew.
        std::lock_guard lock(gSessionMutex);
        copyDir = PrivateCopyDirectory();
    }
    auto module = LoadSystem(System, copyDir);
    // 1 for an unserved system, a failed load or a module without GetLogonParameters.
    if (!module || !module->Entry().GetLogonParameters) return 1;
    return module->Entry().GetLogonParameters(DataType, AdrType, Tag, UserIdLabel, PasswordLabel,
                                              DatabaseLabel, MiscLabel, CheckBoxLabel,
                                              UserIdDefault, PasswordDefault, DatabaseDefault,
                                              MiscDefault, BrowseFilter, CheckValue, CommonOptions);
}

VELCORE_API int com_GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(true);
    return e && e->GetTrueFolder ? e->GetTrueFolder(FolderNumber, FolderNameOut) : -1;
}

VELCORE_API int com_InitRead(mdat* Record, int Unused1, int Unused2, int Unused3, int Unused4,
                             int Reserved) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(true);
    // The read calls all go to the source side and give -1 when it or the entry point is missing.
    return e && e->InitRead ? e->InitRead(Record, Unused1, Unused2, Unused3, Unused4, Reserved) : -1;
}

VELCORE_API int com_ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                                  const char* WriteContext, const char* SearchArg1,
                                  const char* SearchArg2, const char* SearchArg3,
                                  int MaxAttachSize, int MaxRecipients, const FILETIME* DateFilter,
                                  const char* WorkDir, int* ItemCount, int* AttachCount,
                                  StatusMsgProc StatusMsg) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(true);
    if (!e || !e->ConvertFolder) return -1;
    return e->ConvertFolder(Record, OutputMsg, FolderNumber, WriteContext, SearchArg1, SearchArg2,
                            SearchArg3, MaxAttachSize, MaxRecipients, DateFilter, WorkDir,
                            ItemCount, AttachCount, StatusMsg);
}

VELCORE_API int com_CloseRead(int Unused) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(true);
    return e && e->CloseRead ? e->CloseRead(Unused) : -1;
}

VELCORE_API int com_InitWrite(mdat* Record, const char* FolderName, int storenum, int FolderType) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(false);
    // The write calls go to the target side, with the same -1 when nothing can take them.
    return e && e->InitWrite ? e->InitWrite(Record, FolderName, storenum, FolderType) : -1;
}

VELCORE_API int com_CloseWrite(int FolderType) {
    std::lock_guard lock(gSessionMutex);
    const velcore::ModuleEntryPoints* e = Side(false);
    return e && e->CloseWrite ? e->CloseWrite(FolderType) : -1;
}

VELCORE_API int com_Reconfigure() {
    // Modules read the switch list at Logon through com_GetParm; nothing is
    // cached here that could go stale.
    return 0;
}

VELCORE_API int com_DisplayLog(const char* Path) {
    // A null or empty Path shows the master log.
    const std::string path = (Path && *Path) ? std::string(Path) : velcore::MasterLogPath();
    return OpenWithViewer(path);
}

VELCORE_API int com_HtmlHelp(const char* HelpFile, int Topic) {
    // Topic only reaches the job log; the whole help file is opened.
    velcore::JobLogLine("debug: help topic " + std::to_string(Topic));
    return OpenWithViewer(HelpFile ? HelpFile : "");
}

VELCORE_API int com_UploadFTP(const char* File) {
    velcore::MasterLogLine(std::string("VL Warning: uploading ") + (File ? File : "") +
                           " is not available on this platform");
    // Always 1, after a warning in the master log.
    return 1;
}

VELCORE_API int Check_Notes_Version() {
    // The Notes client of this platform is the velnotes module's own layer:
    // present exactly when the module is.
    const std::string module = velcore::LibraryDirectory() + "velnotes.so";
    // 1 when the velnotes module file in the library directory is readable by this process, else
    // 0.
    return access(module.c_str(), R_OK) == 0 ? 1 : 0;
}
