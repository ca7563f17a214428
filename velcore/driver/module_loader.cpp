/*
 * Loads a module's shared library, from a private copy when asked, and binds its entry points by
 * name into the module's table; LibraryDirectory gives the directory to load from, and the
 * destructor unloads the library, after which the bound pointers are no longer usable.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace velcore {
namespace {

template <class F>
void Bind(void* handle, const char* symbol, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, symbol));
}

void BindAll(void* h, ModuleEntryPoints& e) {
    Bind(h, "GetLogonParameters", e.GetLogonParameters);
    Bind(h, "Logon", e.Logon);
    Bind(h, "Logoff", e.Logoff);
    Bind(h, "GetFolderNames", e.GetFolderNames);
    Bind(h, "GetTrueFolder", e.GetTrueFolder);
    Bind(h, "InitRead", e.InitRead);
    Bind(h, "ConvertFolder", e.ConvertFolder);
    Bind(h, "CloseRead", e.CloseRead);
    Bind(h, "InitWrite", e.InitWrite);
    Bind(h, "WriteMsg", e.WriteMsg);
    Bind(h, "CloseWrite", e.CloseWrite);
    Bind(h, "TestFile", e.TestFile);
    Bind(h, "InitConvertAddr", e.InitConvertAddr);
    Bind(h, "WriteAddr", e.WriteAddr);
    Bind(h, "CloseConvertAddr", e.CloseConvertAddr);
    Bind(h, "InitConvertCals", e.InitConvertCals);
    Bind(h, "WriteCals", e.WriteCals);
    Bind(h, "CloseConvertCals", e.CloseConvertCals);
    Bind(h, "InitConvertTasks", e.InitConvertTasks);
    Bind(h, "WriteTasks", e.WriteTasks);
    Bind(h, "CloseConvertTasks", e.CloseConvertTasks);
    Bind(h, "GetUserList", e.GetUserList);
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& directory,
                                                 const std::string& name,
                                                 const std::string& privateCopyDir,
                                                 std::string* error) {
    namespace fs = std::filesystem;
    // The directory must end in '/': "lib/" and "m" give "lib/m.so".
    const std::string path = directory + name + ".so";
    std::string loadPath = path;
    if (!privateCopyDir.empty()) {
        // dlopen hands out one handle per file, so the second side loads a
        // copy. The copy is removed once mapped; nothing else may open it.
        loadPath = privateCopyDir + name + "-" + std::to_string(getpid()) + "-copy.so";
        std::error_code ec;
        fs::copy_file(path, loadPath, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            if (error) *error = "cannot copy " + path + ": " + ec.message();
            return nullptr;
        }
    }
    // RTLD_LOCAL keeps each copy's symbols apart, so the two sides do not share globals; RTLD_NOW
    // makes an unresolved symbol fail here rather than mid-job.
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The mapping outlives the unlink, and the copy goes whether or not dlopen succeeded.
    if (loadPath != path) unlink(loadPath.c_str());
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    std::unique_ptr<LoadedModule> m(new LoadedModule);
    m->handle_ = handle;
    m->name_ = name;
    BindAll(handle, m->entry_);
    return m;
}

LoadedModule::~LoadedModule() {
    if (handle_) dlclose(handle_);
}

std::string LibraryDirectory() {
    Dl_info info{};
    // The address of this function finds the file of the library holding it; on failure the empty
    // result leaves the module path relative to the working directory.
    if (!dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) || !info.dli_fname)
        return "";
    std::string dir = std::filesystem::path(info.dli_fname).parent_path().string();
    // A bare file name has an empty parent, hence "./".
    return dir.empty() ? "./" : dir + "/";
}

}  // namespace velcore
