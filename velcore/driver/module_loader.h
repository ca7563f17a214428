// Loading a conversion module and finding its entry points.
#pragma once

#include "module.h"

#include <memory>
#include <string>

namespace velcore {

// A module's entry points; an entry point the module does not export is null.
struct ModuleEntryPoints {
    GetLogonParameters_t GetLogonParameters;
    Logon_t Logon;
    Logoff_t Logoff;
    GetFolderNames_t GetFolderNames;
    GetTrueFolder_t GetTrueFolder;
    InitRead_t InitRead;
    ConvertFolder_t ConvertFolder;
    CloseRead_t CloseRead;
    InitWrite_t InitWrite;
    WriteMsg_t WriteMsg;
    CloseWrite_t CloseWrite;
    TestFile_t TestFile;
    InitConvertAddr_t InitConvertAddr;
    WriteAddr_t WriteAddr;
    CloseConvertAddr_t CloseConvertAddr;
    InitConvertCals_t InitConvertCals;
    WriteCals_t WriteCals;
    CloseConvertCals_t CloseConvertCals;
    InitConvertTasks_t InitConvertTasks;
    WriteTasks_t WriteTasks;
    CloseConvertTasks_t CloseConvertTasks;
    GetUserList_t GetUserList;
};

class LoadedModule {
public:
    // Loads `name` ("velnotes") from `directory` (ending in '/'). With a
    // `privateCopyDir`, the library is first copied there and the copy is
    // loaded, so that a module serving both sides of a job gets a second set
    // of module globals. Returns null with `*error` set on failure.
    static std::unique_ptr<LoadedModule> Load(const std::string& directory,
                                              const std::string& name,
                                              const std::string& privateCopyDir,
                                              std::string* error);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const std::string& Name() const { return name_; }
    const ModuleEntryPoints& Entry() const { return entry_; }

private:
    LoadedModule() = default;
    void* handle_ = nullptr;
    std::string name_;
    ModuleEntryPoints entry_{};
};

// The directory libvelcore.so was loaded from, ending in '/': the program
// directory, where the modules live beside it.
std::string LibraryDirectory();

}  // namespace velcore
