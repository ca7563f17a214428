// The job's globals: directories, system codes, counts and settings that
// velcore, the job process and the modules share.
#include "velcore.h"

#include "dir_paths.h"
#include "job_state.h"
#include "log_sink.h"
#include "text_util.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <strings.h>
#include <thread>

namespace {

// What a cause's readers take of the first error line and its continuation.
constexpr size_t kFirstErrorCap = 1024;

struct Globals {
    std::string exeDir;
    std::string baseDir;
    std::string tzOffsets;  // empty: those of the local zone now
    std::string workDir;
    std::string meetingDir;
    std::string masterLog;
    std::string extErrorText;
    int convertFrom = 0;
    int convertTo = 0;
    int errors = 0;
    int warnings = 0;
    std::string firstError;  // GLOBAL_FIRSTERROR
    bool firstErrorGoesOn = false;  // the last line counted was the first error or its continuation
    int batchFailed = 0;
    int extError = 0;
    bool debug = false;
};

// The directory this library was loaded from: programs and modules share it.
std::string LibraryDir() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LibraryDir), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Minutes the local clock moves forward in daylight-saving time, and the
// standard-time bias (UTC = local + bias), from the zone's January and July
// offsets of this year.
std::string LocalZoneOffsets() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    long offsets[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        std::tm probe{};
        probe.tm_year = today.tm_year;
        probe.tm_mon = i == 0 ? 0 : 6;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        const std::time_t t = std::mktime(&probe);
        std::tm local{};
        localtime_r(&t, &local);
        offsets[i] = local.tm_gmtoff / 60;
    }
    const long standard = std::min(offsets[0], offsets[1]);
    const long daylight = std::max(offsets[0], offsets[1]) - standard;
    char text[32];
    std::snprintf(text, sizeof text, "%ld %ld", daylight, -standard);
    return text;
}

std::mutex gGlobalsMutex;

Globals& State() {
    static Globals globals = [] {
        Globals g;
        g.exeDir = LibraryDir();
        return g;
    }();
    return globals;
}

std::string* TextGlobal(Globals& g, int number) {
    switch (number) {
    case GLOBAL_EXEDIR: return &g.exeDir;
    case GLOBAL_BASEDIR: return &g.baseDir;
    case GLOBAL_TZOFFSETS: return &g.tzOffsets;
    case GLOBAL_WORKDIR: return &g.workDir;
    case GLOBAL_MEETINGDIR: return &g.meetingDir;
    case GLOBAL_MASTERLOG: return &g.masterLog;
    case GLOBAL_EXTERROR: return &g.extErrorText;
    case GLOBAL_FIRSTERROR: return &g.firstError;
    default: return nullptr;
    }
}

bool IsDirectoryGlobal(int number) {
    return number == GLOBAL_EXEDIR || number == GLOBAL_BASEDIR || number == GLOBAL_WORKDIR ||
           number == GLOBAL_MEETINGDIR;
}

int* NumberGlobal(Globals& g, int number) {
    switch (number) {
    case GLOBAL_CONVERTFROM: return &g.convertFrom;
    case GLOBAL_CONVERTTO: return &g.convertTo;
    case GLOBAL_ERRORS: return &g.errors;
    case GLOBAL_WARNINGS: return &g.warnings;
    case GLOBAL_BATCHFAILED: return &g.batchFailed;
    case GLOBAL_EXTERROR: return &g.extError;
    default: return nullptr;
    }
}

}  // namespace

namespace velcore {

std::string WorkDir() {
    std::lock_guard lock(gGlobalsMutex);
    return State().workDir;
}

std::string ResolveWorkDir(const char* workDir) {
    return workDir && *workDir ? sys::WithTrailingSlash(workDir) : WorkDir();
}

std::string MasterLogPath() {
    std::lock_guard lock(gGlobalsMutex);
    const Globals& g = State();
    if (!g.masterLog.empty()) return g.masterLog;
    return g.workDir.empty() ? std::string() : g.workDir + "vlmaster.log";
}

bool DebugOn() {
    std::lock_guard lock(gGlobalsMutex);
    return State().debug;
}

void SetDebug(bool on) {
    std::lock_guard lock(gGlobalsMutex);
    State().debug = on;
}

void CountLogLine(std::string_view line) {
    std::lock_guard lock(gGlobalsMutex);
    Globals& g = State();
    const bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    if (indented && g.firstErrorGoesOn && !g.firstError.empty()) {
        // A module may log a failure's number and then, indented below it,
        // its words (the file and why): they belong to the cause. A long
        // listing below an error adds no more than a cause's length.
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos && g.firstError.size() < kFirstErrorCap)
            g.firstError.append("; ").append(line.substr(start, kFirstErrorCap - g.firstError.size()));
        return;
    }
    g.firstErrorGoesOn = false;
    if (velcore::StartsWithNoCase(line, "VL Error:")) {
        ++g.errors;
        if (g.firstError.empty()) {
            const std::string_view text = line.substr(9);
            const size_t start = text.find_first_not_of(' ');
            if (start != std::string_view::npos) g.firstError = text.substr(start);
            g.firstErrorGoesOn = true;
        }
    } else if (velcore::StartsWithNoCase(line, "VL Warning:")) {
        ++g.warnings;
    }
}

}  // namespace velcore

VELCORE_API int com_GetGlobal(int Number, char* Out, size_t OutCap) {
    std::lock_guard lock(gGlobalsMutex);
    Globals& g = State();
    if (Number == GLOBAL_DEBUG) return g.debug ? 1 : 0;
    if (Number == GLOBAL_TZOFFSETS && g.tzOffsets.empty()) {
        const std::string offsets = LocalZoneOffsets();
        velcore::CopyOut(offsets, Out, OutCap);
        return static_cast<int>(offsets.size());
    }
    if (const std::string* text = TextGlobal(g, Number)) {
        velcore::CopyOut(*text, Out, OutCap);
        if (Number != GLOBAL_EXTERROR) return static_cast<int>(text->size());
    }
    if (const int* number = NumberGlobal(g, Number)) return *number;
    velcore::CopyOut("", Out, OutCap);
    return 0;
}

VELCORE_API void com_SetGlobal(int Number, int Value, const char* Text) {
    std::lock_guard lock(gGlobalsMutex);
    Globals& g = State();
    if (Number == GLOBAL_DEBUG) g.debug = Value != 0;
    if (std::string* text = TextGlobal(g, Number)) {
        *text = Text ? Text : "";
        if (IsDirectoryGlobal(Number)) *text = sys::WithTrailingSlash(*text);
    }
    if (int* number = NumberGlobal(g, Number)) *number = Value;
}

VELCORE_API void com_SetExtendedError(int Code, int Status, const char* Text) {
    com_SetGlobal(GLOBAL_EXTERROR, Code, Text);
    char line[128];
    std::snprintf(line, sizeof line, "VL Info: extended error %d, status %d: ", Code, Status);
    velcore::JobLogLine(std::string(line) + (Text ? Text : ""));
}

VELCORE_API void com_Pause(int Milliseconds) {
    if (Milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}
