// Files and paths.
#include "velcore.h"

#include "config_paths.h"
#include "text_util.h"

#include <cerrno>
#include <fcntl.h>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view NameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension starts at the name's last dot; a leading dot starts no
// extension (".profile" has none).
size_t ExtensionDot(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

VELCORE_API long long com_fcopy(const char* From, const char* To) {
    return From && To ? velcore::CopyFile(From, To) : -1;
}

VELCORE_API int com_GetFileSize(const char* Path, int* Size) {
    struct stat st {};
    const bool found = Path && stat(Path, &st) == 0 && S_ISREG(st.st_mode);
    if (Size) *Size = !found ? 0 : st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
    return found ? 1 : 0;
}

VELCORE_API int com_SetFileDate(const char* Path, int Month, int Day, int Year, int Hour, int Minute, int Second) {
    if (!Path) return 0;
    std::tm local{};
    local.tm_year = Year - 1900;
    local.tm_mon = Month - 1;
    local.tm_mday = Day;
    local.tm_hour = Hour;
    local.tm_min = Minute;
    local.tm_sec = Second;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return 0;
    const timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, Path, times, 0) == 0 ? 1 : 0;
}

VELCORE_API void com_AppendSlash(char* Path, size_t PathCap) {
    if (!Path) return;
    const size_t length = std::strlen(Path);
    if (length == 0 || Path[length - 1] == '/' || length + 2 > PathCap) return;
    Path[length] = '/';
    Path[length + 1] = '\0';
}

VELCORE_API void com_AddSystemDir(char* Path, size_t PathCap) {
    if (!Path || !Path[0] || Path[0] == '/') return;
    char dir[4096] = "";
    com_GetGlobal(GLOBAL_EXEDIR, dir, sizeof dir);
    const std::string full = std::string(dir) + Path;
    if (full.size() < PathCap) std::memcpy(Path, full.c_str(), full.size() + 1);
}

VELCORE_API void com_ExtractFileDir(const char* Path, char* Out, size_t OutCap) {
    const std::string_view path = Path ? Path : "";
    const size_t slash = path.rfind('/');
    velcore::CopyOut(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1),
                     Out, OutCap);
}

VELCORE_API void com_ExtractFileName(const char* Path, char* Out, size_t OutCap) {
    velcore::CopyOut(NameOf(Path ? Path : ""), Out, OutCap);
}

VELCORE_API void com_ExtractFileExt(const char* Path, char* Out, size_t OutCap) {
    const std::string_view name = NameOf(Path ? Path : "");
    const size_t dot = ExtensionDot(name);
    velcore::CopyOut(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1), Out,
                     OutCap);
}

VELCORE_API void com_ExtractFileParts(const char* Name, char* Base, size_t BaseCap, char* Ext,
                                      size_t ExtCap) {
    const std::string_view name = NameOf(Name ? Name : "");
    const size_t dot = ExtensionDot(name);
    velcore::CopyOut(name.substr(0, dot), Base, BaseCap);
    velcore::CopyOut(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1), Ext,
                     ExtCap);
}

VELCORE_API int com_ValidateOutputDir(const char* Path, int IsDirectory) {
    if (!Path || !*Path) return 0;
    struct stat st {};
    if (stat(Path, &st) == 0 && S_ISDIR(st.st_mode)) return access(Path, W_OK | X_OK) == 0;
    if (IsDirectory) return 0;
    if (stat(Path, &st) == 0) return S_ISREG(st.st_mode) && access(Path, W_OK) == 0;
    const std::string_view path = Path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
}

VELCORE_API int com_mkdir(const char* Path) {
    return Path && sys::MakePrivateDirs(Path) ? 1 : 0;
}
