/*
 * Finds the per-user directories from an environment variable first, else from the home directory,
 * which comes from HOME or else the password database; each result ends in '/' or is empty.
 */
#include "config_paths.h"

#include "dir_paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::string ConfigDir() {
    if (const char* dir = std::getenv("VELMORA_CONFIG_DIR"); dir && *dir) return WithTrailingSlash(dir);
    const std::string home = HomeDir();
    if (home.empty()) return {};
    return WithTrailingSlash(home) + ".config/velmora/";
}

std::string AppDataDir() {
    // Unlike ConfigDir, the variable names the parent directory, so "Velmora/" is still appended
    // to it.
    if (const char* dir = std::getenv("VELMORA_APPDATA"); dir && *dir) return WithTrailingSlash(dir) + "Velmora/";
    const std::string home = HomeDir();
    if (home.empty()) return {};
    return WithTrailingSlash(home) + ".local/share/Velmora/";
}

std::string DocumentsDir() {
    if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir && *dir) return WithTrailingSlash(dir);
    const std::string home = HomeDir();
    if (home.empty()) return {};
    return WithTrailingSlash(home) + "Documents/";
}

bool MakePrivateDirs(const std::string& path) {
    if (path.empty()) return false;
    // Walk the path once, creating each missing level; existing levels keep
    // their own mode.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        // For "/a/b" the levels are "/a" (at is 2) and then, with at at npos, the whole "/a/b";
        // the search starts at index 1 so the root alone is never a level.
        const std::string level = path.substr(0, at);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) break;
    }
    struct stat st {};
    // mkdir also answers EEXIST when a plain file has that name, so only this check tells a
    // directory from a file.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace sys
