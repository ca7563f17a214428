/*
 * Finds the Notes program directory through a caller-supplied registry reader and appends it to
 * this process's PATH. NotesProgramDirectory tries the newer version keys in order, then the older
 * ones, and a path under an older key overrides any newer one. PathWithDirectory joins the
 * directory onto PATH unless PATH already holds it, and AddNotesToPath does all this once per
 * process.
 */
#include "notes_path.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::array<const char*, 3> kCurrentVersions = {
    "SOFTWARE\\Lotus\\Notes\\8.0", "SOFTWARE\\Lotus\\Notes\\7.0", "SOFTWARE\\Lotus\\Notes\\6.0"};
constexpr std::array<const char*, 2> kOldVersions = {"SOFTWARE\\Lotus\\Notes\\5.0",
                                                     "SOFTWARE\\Lotus\\Notes\\4.0"};

// The value of the first key that holds one.
template <size_t N>
bool FirstPath(const NotesPathReader& read, const std::array<const char*, N>& keys, std::string& value) {
    for (const char* key : keys)
        if (read(key, value)) return true;
    return false;
}

}  // namespace

std::string NotesProgramDirectory(const NotesPathReader& read) {
    std::string directory, old;
    // Cleared because a failing read may still have written into directory; the result must be
    // empty when no key holds a path.
    if (!FirstPath(read, kCurrentVersions, directory)) directory.clear();
    // A 5.0 or 4.0 path replaces any 8.0–6.0 path: with both 7.0 and 4.0 set, 4.0's value is
    // returned.
    if (FirstPath(read, kOldVersions, old)) directory = old;
    return directory;
}

std::string PathWithDirectory(const std::string& path, const std::string& directory) {
    // A plain substring test, so PATH "/a/bc" already counts as holding "/a/b"; an empty directory
    // is found in any PATH, so nothing is added when no key was found.
    if (path.find(directory) != std::string::npos) return path;
    return path.empty() ? directory : path + ":" + directory;
}

void AddNotesToPath(const NotesPathReader& read) {
    static bool added = false;
    if (added) return;
    // Set before the work, so a run that added nothing never tries again either.
    added = true;
    const char* path = std::getenv("PATH");
    const std::string old = path ? path : "";
    const std::string extended = PathWithDirectory(old, NotesProgramDirectory(read));
    if (extended != old) setenv("PATH", extended.c_str(), 1);
}
