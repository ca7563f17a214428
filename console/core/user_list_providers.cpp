/*
 * Builds the table of user-list providers, one lambda per served system, indexed by the UserSystem
 * value. Three entries load a module by its full path for each call, run its GetUserList and close
 * it again through ModuleUserList; the Exchange entry asks the domain directory and converts its
 * result to the table's nonzero-on-success rule. Each lambda captures its module path by value, so
 * the table is independent of the arguments once built. The "Please select" slot is left empty.
 */
#include "user_list_providers.h"

#include "directory_users.h"
#include "module.h"

#include <dlfcn.h>

#include <filesystem>

namespace {

// The enum value is the array slot, so kNotes (3) fills providers[3].
constexpr size_t Index(UserSystem system) { return static_cast<size_t>(system); }

}  // namespace

int ModuleUserList(const std::string& libraryPath, const std::string& source, const std::string& outputFile,
                   std::FILE* report) {
    // RTLD_NOW resolves every symbol at load, so a module with unresolved symbols fails here
    // rather than partway through the call.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (report)
            std::fprintf(report, "Cannot load %s\n", std::filesystem::path(libraryPath).filename().c_str());
        return 0;
    }
    int written = 0;
    // A module without GetUserList writes nothing, and the call answers 0.
    if (const auto list = reinterpret_cast<GetUserList_t>(dlsym(library, "GetUserList")))
        written = list(source.c_str(), outputFile.c_str());
    else if (report)
        std::fputs("Cannot locate GetUserList\n", report);
    // The library is closed once the call returns, so each call loads the module again.
    dlclose(library);
    return written;
}

UserListProviders ConsoleUserListProviders(const std::string& programDirectory, NotesPathReader notesPath) {
    UserListProviders providers;
    // The full module path is built once here and kept in the lambda.
    providers[Index(UserSystem::kOffice365)] = [module = programDirectory + std::string(kOffice365UsersModule)](
                                                   const std::string& source, const std::string& outputFile) {
        return ModuleUserList(module, source, outputFile, nullptr);
    };
    // The domain directory answers 0 for a written list, the modules nonzero.
    providers[Index(UserSystem::kExchange)] = [](const std::string&, const std::string& outputFile) {
        // GetDirectoryUsers returning 0 becomes 1, and any other value becomes 0.
        return GetDirectoryUsers(outputFile) == 0 ? 1 : 0;
    };
    providers[Index(UserSystem::kNotes)] = [module = programDirectory + std::string(kNotesUsersModule),
                                            read = std::move(notesPath)](const std::string& source,
                                                                         const std::string& outputFile) {
        // The Notes directory is added to PATH before each load, ahead of loading the Notes
        // module.
        AddNotesToPath(read);
        return ModuleUserList(module, source, outputFile, nullptr);
    };
    providers[Index(UserSystem::kGroupWise)] = [module = programDirectory + std::string(kGroupWiseUsersModule)](
                                                   const std::string&, const std::string& outputFile) {
        // The edit's text is ignored, and a failed load or missing export is printed on stdout;
        // the other modules pass no report and fail silently.
        return ModuleUserList(module, "", outputFile, stdout);
    };
    return providers;
}
