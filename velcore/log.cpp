// The job log and the master log. Several job processes append to one master
// log, so each line goes out in a single write to a file opened for appending.
#include "velcore.h"

#include "config_paths.h"
#include "dir_paths.h"
#include "filetime_text.h"
#include "job_state.h"
#include "log_sink.h"
#include "text_util.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds one log's descriptor, path and format; it has no lock of its own, so every caller holds
// gLogMutex around it.
class LogFile {
public:
    ~LogFile() { Close(); }

    bool Open(const std::string& path, bool html) {
        Close();
        // O_APPEND puts each write at the file's current end even while other processes append to
        // it; the 0600 mode only applies when this call creates the file.
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd_ < 0) return false;
        path_ = path;
        html_ = html;
        struct stat st {};
        // The header is written only into an empty file, so reopening an existing HTML log appends
        // to it without a second header.
        if (html_ && fstat(fd_, &st) == 0 && st.st_size == 0)
            velcore::WriteAll(fd_, "<html><head><meta charset=\"utf-8\">"
                                   "<title>Velmora job log</title></head><body><pre>\n");
        return true;
    }

    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        // Clearing the path makes IsOpenAt false after a close; html_ may stay stale because Open
        // always sets it again.
        path_.clear();
    }

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Whether the file open is still the one at path: a log removed or
    // moved aside while open would take further lines into nowhere.
    bool IsOpenAt(const std::string& path) const {
        struct stat open {}, named {};
        // Device and inode must match, so a log renamed or deleted while open, where stat fails or
        // finds another file, reads as not open here and MasterReady reopens the path.
        return fd_ >= 0 && path_ == path && fstat(fd_, &open) == 0 && stat(path.c_str(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    void WriteLine(std::string_view text) {
        std::string line = Stamp();
        // HTML logs escape the caller's text so it stays literal inside the pre block; the stamp
        // holds only digits, dashes, colons and spaces.
        line += html_ ? velcore::XmlEscape(text, false) : std::string(text);
        line += '\n';
        velcore::WriteAll(fd_, line);
    }

private:
    static std::string Stamp() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        // The stamp is 20 characters including its trailing space, well within the 32-byte buffer.
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
        return stamp;
    }

    int fd_ = -1;
    std::string path_;
    bool html_ = false;
};

// Guards both LogFile objects; MasterReady and WriteMaster expect the caller to hold it already.
std::mutex gLogMutex;
LogFile gJobLog;
LogFile gMasterLog;

// Opens the master log at its current path; the path follows the globals.
bool MasterReady() {
    const std::string path = velcore::MasterLogPath();
    if (path.empty()) return false;
    // Open closes the old descriptor first, so a changed master path switches files.
    return gMasterLog.IsOpenAt(path) || gMasterLog.Open(path, false);
}

// A caller's line without the line end it may carry.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// vsnprintf consumes a va_list, so the length is measured on a copy; for "%d" with 42, length is
// 2, the buffer gets "42" plus its NUL, and the resize drops the NUL. A null format, an empty
// result or an encoding error gives an empty string.
std::string Format(const char* format, va_list args) {
    if (!format) return {};
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

bool IsDebugLine(std::string_view text) {
    // Case-insensitive, so "DEBUG: x" matches, while a 5-character "debug" does not.
    return text.size() >= 6 && strncasecmp(text.data(), "debug:", 6) == 0;
}

void WriteMaster(std::string_view text) {
    if (MasterReady()) gMasterLog.WriteLine(text);
    else std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

namespace velcore {

void JobLogLine(std::string_view text) {
    text = Trimmed(text);
    // Suppressed debug lines return before CountLogLine, so they never count; the counting runs
    // before the log mutex is taken.
    if (IsDebugLine(text) && !DebugOn()) return;
    CountLogLine(text);
    std::lock_guard lock(gLogMutex);
    if (gJobLog.IsOpen()) gJobLog.WriteLine(text);
    else WriteMaster(text);
}

void MasterLogLine(std::string_view text) {
    std::lock_guard lock(gLogMutex);
    WriteMaster(Trimmed(text));
}

}  // namespace velcore

VELCORE_API int com_OpenJobLog(const char* LogDir, int Row, int Html) {
    if (!LogDir || !*LogDir) return 0;
    const std::string dir = sys::WithTrailingSlash(LogDir);
    if (!sys::MakePrivateDirs(dir)) return 0;
    // For example, Row 3 with Html set opens "vllog-3.html" in LogDir; opening replaces any job
    // log already open.
    const std::string path = dir + "vllog-" + std::to_string(Row) + (Html ? ".html" : ".txt");
    std::lock_guard lock(gLogMutex);
    return gJobLog.Open(path, Html != 0) ? 1 : 0;
}

VELCORE_API void com_Log(const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    const std::string text = ::Format(Format, args);
    va_end(args);
    velcore::JobLogLine(text);
}

// Skips the debug filter and CountLogLine; the master copy is always written, prefixed with the
// process id in brackets.
VELCORE_API void com_SLog(const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    const std::string text(Trimmed(::Format(Format, args)));
    va_end(args);
    std::lock_guard lock(gLogMutex);
    if (gJobLog.IsOpen()) gJobLog.WriteLine(text);
    const std::string pid = std::to_string(getpid());
    WriteMaster("[" + pid + "] " + text);
}

// Goes only to the master log, never to the job log.
VELCORE_API void com_Logit(const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    const std::string text = ::Format(Format, args);
    va_end(args);
    velcore::MasterLogLine(text);
}

VELCORE_API void com_LogFileTime(const char* Label, const FILETIME* Date) {
    if (!velcore::DebugOn()) return;
    const std::string date = Date ? velcore::FileTimeText(*Date) : std::string("none");
    // The "debug: " prefix means JobLogLine's debug filter applies as well; a null Label gives an
    // empty label.
    velcore::JobLogLine("debug: " + std::string(Label ? Label : "") + ": " + date);
}
