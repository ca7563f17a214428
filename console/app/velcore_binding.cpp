#include "velcore_binding.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The pointers in the order of kVelcoreEntryNames. VelcoreApi holds nothing
// but function pointers, so its members can be reached as an array of them.
using AnyEntry = void (*)();
static_assert(sizeof(VelcoreApi) == kVelcoreEntryNames.size() * sizeof(AnyEntry));

}  // namespace

VelcoreBinding::VelcoreBinding(const std::string& path) {
    errno = 0;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlopen keeps no error number of its own; errno tells the usual
        // cause (a missing file) and dlerror the rest.
        const long code = errno ? errno : ENOENT;
        char line[64];
        std::snprintf(line, sizeof line, "Unable to load velcore.DLL, error %ld.", code);
        const char* why = dlerror();
        message_ = std::string(line) + "\nReinstall the program so that " +
                   std::string(kVelcoreLibrary) + " and its libraries are in the program directory" +
                   (why ? std::string(" (") + why + ")." : std::string("."));
        return;
    }
    AnyEntry entries[kVelcoreEntryNames.size()];
    for (size_t i = 0; i < kVelcoreEntryNames.size(); ++i) {
        void* symbol = dlsym(handle, std::string(kVelcoreEntryNames[i]).c_str());
        if (!symbol) {
            char line[64];
            std::snprintf(line, sizeof line, "Unable to load procedure %zu from DLL", i + 1);
            message_ = line;
            dlclose(handle);
            return;
        }
        entries[i] = reinterpret_cast<AnyEntry>(symbol);
    }
    std::memcpy(&api_, entries, sizeof api_);
    handle_ = handle;
}

VelcoreBinding::~VelcoreBinding() {
    if (handle_) dlclose(handle_);
}
