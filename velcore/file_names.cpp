// File names made from item data: subjects, folder names, attachment names.
// Whatever the input, the result is one safe name inside the directory the
// caller puts it in.
#include "velcore.h"

#include "dir_paths.h"
#include "job_state.h"
#include "text_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves room for the "(n)" and extension callers add.
constexpr size_t kMaxName = 200;

enum class BadChars { Replace, Drop };

bool IsBad(unsigned char c) {
    return c < 0x20 || c == 0x7f || std::strchr("/\\\"*:<>?|", c) != nullptr;
}

std::string CleanName(std::string_view in, BadChars how, bool foldBlanks, size_t limit) {
    std::string name;
    for (const char c : in) {
        char keep = c;
        if (IsBad(static_cast<unsigned char>(c))) {
            if (how == BadChars::Drop) continue;
            keep = '_';
        }
        // Runs of dots never stay: no name holds "..".
        if (keep == '.' && !name.empty() && name.back() == '.') continue;
        if (foldBlanks && keep == ' ' && !name.empty() && name.back() == ' ') continue;
        name += keep;
    }
    const auto trimEnds = [&name] {
        const size_t first = name.find_first_not_of(" .");
        if (first == std::string::npos) return name.clear();
        name.erase(name.find_last_not_of(" .") + 1);
        name.erase(0, first);
    };
    trimEnds();
    if (name.size() > limit) {
        name = velcore::CutFileName(name, limit);
        trimEnds();
    }
    return name.empty() ? "_" : name;
}

void CleanInPlace(char* name, size_t cap, BadChars how, bool foldBlanks) {
    if (!name || cap < 2) return;
    const std::string clean = CleanName(std::string_view(name, strnlen(name, cap)), how, foldBlanks,
                                        std::min(kMaxName, cap - 1));
    std::memcpy(name, clean.c_str(), clean.size() + 1);
}

// The first candidate for `name` in dir that `take` takes: the name itself,
// else "<base>(n).<ext>". `take` answers kTaken, kInUse (the next candidate)
// or kFailed (errno says why). Empty when none was taken.
enum class Candidate { kTaken, kInUse, kFailed };
template <class Take>
std::string FirstFreePath(const std::string& dir, const std::string& name, Take take) {
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string base = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    for (int n = 1; n < 100000; ++n) {
        const std::string path = dir + (n == 1 ? name : base + "(" + std::to_string(n) + ")" + ext);
        const Candidate answer = take(path);
        if (answer == Candidate::kTaken) return path;
        if (answer == Candidate::kFailed) return {};
    }
    return {};
}

// Claims a free name in dir by creating it empty.
std::string ClaimFreePath(const std::string& dir, const std::string& name) {
    return FirstFreePath(dir, name, [](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            return Candidate::kTaken;
        }
        return errno == EEXIST ? Candidate::kInUse : Candidate::kFailed;
    });
}

// Moves `from` to a free name in dir in one step: a rename that never
// replaces. Renaming onto a claimed empty file instead would make ext4 write
// the moved file's data out before the rename completes (auto_da_alloc),
// a wait for every attachment. Empty, with errno, when it could not.
std::string MoveToFreePath(const std::string& from, const std::string& dir, const std::string& name,
                           size_t cap) {
    return FirstFreePath(dir, name, [&](const std::string& path) {
        if (path.size() >= cap) {
            errno = ENAMETOOLONG;
            return Candidate::kFailed;
        }
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return Candidate::kTaken;
        return errno == EEXIST ? Candidate::kInUse : Candidate::kFailed;
    });
}

}  // namespace

VELCORE_API void com_MakeValidDosName(char* Name, size_t NameCap, int /*Folder*/) {
    CleanInPlace(Name, NameCap, BadChars::Replace, false);
}

VELCORE_API void com_Remove_BadChars(char* Name, size_t NameCap) {
    CleanInPlace(Name, NameCap, BadChars::Drop, false);
}

VELCORE_API void com_Normalize(char* Name, size_t NameCap) {
    CleanInPlace(Name, NameCap, BadChars::Replace, true);
}

VELCORE_API int com_Smart_Rename(const char* PartFile, const char* WorkDir, const char* TargetDir,
                                 const char* Wanted, char* Out, size_t OutCap) {
    if (!PartFile || !*PartFile || !TargetDir || !*TargetDir) return 0;
    const std::string from = std::strchr(PartFile, '/') ? std::string(PartFile)
                                                         : velcore::ResolveWorkDir(WorkDir) + PartFile;
    const std::string dir = sys::WithTrailingSlash(TargetDir);
    const std::string name = CleanName(Wanted ? Wanted : "", BadChars::Replace, false, kMaxName);
    std::string to = MoveToFreePath(from, dir, name, OutCap);
    if (to.empty()) {
        // Across file systems, or on one that cannot rename without
        // replacing, the part goes into a claimed name.
        if (errno != EXDEV && errno != EINVAL) return 0;
        to = ClaimFreePath(dir, name);
        if (to.empty()) return 0;
        if (to.size() >= OutCap || std::rename(from.c_str(), to.c_str()) != 0) {
            if (to.size() < OutCap && errno == EXDEV && com_fcopy(from.c_str(), to.c_str()) >= 0) {
                unlink(from.c_str());
            } else {
                unlink(to.c_str());
                return 0;
            }
        }
    }
    velcore::CopyOut(to, Out, OutCap);
    return 1;
}

VELCORE_API int com_Make_Unique_Fname(const char* Dir, const char* Wanted, const char* Ext, char* Out,
                                      size_t OutCap) {
    if (!Dir || !*Dir || !Out || !OutCap) return 0;
    const std::string name =
        CleanName(std::string(Wanted ? Wanted : "") + (Ext ? Ext : ""), BadChars::Replace, false, kMaxName);
    const std::string path = ClaimFreePath(sys::WithTrailingSlash(Dir), name);
    if (path.empty() || path.size() >= OutCap) {
        if (!path.empty()) unlink(path.c_str());
        return 0;
    }
    velcore::CopyOut(path, Out, OutCap);
    return 1;
}
