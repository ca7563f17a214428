/*
 * Makes directory texts end in '/', finds the running program's directory, and turns relative
 * database paths absolute.
 */
#include "dir_paths.h"

#include <filesystem>

namespace sys {

std::string WithTrailingSlash(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

std::string AnchoredDatabasePath(const std::string& database) {
    namespace fs = std::filesystem;
    if (database.empty() || database[0] == '/' || database.find("!!") != std::string::npos ||
        database.find('|') != std::string::npos || database.find("://") != std::string::npos)
        return database;
    std::error_code ec;
    const fs::path path(database);
    // With "mail" a directory here, "mail/ann.pst" becomes the current directory plus
    // "mail/ann.pst" before the file exists; a missing "ann.pst" has no parent path and stays as
    // it is.
    const bool here = fs::exists(path, ec) ||
                      (path.has_parent_path() && fs::is_directory(path.parent_path(), ec));
    if (!here) return database;
    const fs::path absolute = fs::absolute(path, ec);
    // When absolute() fails the text is handed back unchanged rather than as an empty or partial
    // path.
    return ec ? database : absolute.lexically_normal().string();
}

std::string ProgramDirectory(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 && *argv0) program = fs::absolute(argv0, ec);
    // When /proc/self/exe cannot be read and argv0 is missing or empty, ec stays set and the
    // result is empty.
    if (ec) return {};
    return WithTrailingSlash(program.parent_path().string());
}

}  // namespace sys
