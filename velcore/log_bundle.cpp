// "Email Log Files": the master log, the job logs and the migration reports
// of one configuration gathered into one .tar.gz in the work directory, and
// handed to the desktop's mail composer when there is one.
#include "velcore_console.h"

#include "job_state.h"
#include "log_sink.h"

#include "dir_paths.h"
#include "process.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kMasterLogName[] = "vlmaster.log";

// The configuration's name without its directory and ".vld".
std::string ConfigurationBase(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (path.size() > 4 && strcasecmp(path.data() + path.size() - 4, ".vld") == 0)
        path.remove_suffix(4);
    return std::string(path);
}

// The /LD directory of the switch list, else the configuration's own folder
// in the work directory: where the jobs write their logs and reports.
std::string LogDirectory(const std::string& workDir, const std::string& base) {
    char token[1024];
    for (int i = 0; com_GetParm(i, token, sizeof token); ++i) {
        if (strcasecmp(token, "/LD") != 0) continue;
        if (com_GetParm(i + 1, token, sizeof token) && *token == '/') return sys::WithTrailingSlash(token);
    }
    return workDir + base + "/";
}

// The job logs ("vllog-<row>") and the reports (".xml") of the log
// directory, sorted; the duplicate stores beside them stay out.
std::vector<std::string> LogAndReportNames(const std::string& logDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(logDir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        if (name.starts_with("vllog-") || name.ends_with(".xml")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the archive through tar into a private file; empty when written,
// else why not.
std::string WriteArchive(const std::string& archive, const std::vector<std::string>& tarArgs) {
    const std::string tar = sys::FindProgramOnPath("tar");
    if (tar.empty()) return "no tar program on PATH";
    const std::string partial = archive + ".part";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot create " + partial;
    int error = 0;
    const int status = sys::RunAndWait(tar, tarArgs, fd, &error);
    const bool synced = fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    std::string problem;
    if (status != 0) problem = "tar failed (exit " + std::to_string(status) + ")";
    else if (!synced || !closed) problem = "cannot write " + partial;
    else if (std::rename(partial.c_str(), archive.c_str()) != 0) problem = "cannot rename " + partial;
    if (!problem.empty()) unlink(partial.c_str());
    return problem;
}

bool HasDesktop() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

VELCORE_API int com_EmailLogFiles(const char* ConfigPath) {
    const std::string workDir = velcore::WorkDir();
    const std::string base = ConfigurationBase(ConfigPath ? ConfigPath : "");
    if (workDir.empty() || base.empty()) {
        velcore::MasterLogLine("VL Error: no work directory or configuration whose log files to gather");
        return 0;
    }
    const std::string logDir = LogDirectory(workDir, base);
    std::vector<std::string> tarArgs = {"-czf", "-"};
    if (access((workDir + kMasterLogName).c_str(), R_OK) == 0)
        tarArgs.insert(tarArgs.end(), {"-C", workDir, kMasterLogName});
    const std::vector<std::string> names = LogAndReportNames(logDir);
    if (!names.empty()) {
        tarArgs.insert(tarArgs.end(), {"-C", logDir});
        tarArgs.insert(tarArgs.end(), names.begin(), names.end());
    }
    if (tarArgs.size() == 2) {
        velcore::MasterLogLine("VL Warning: no log files of " + base + " to gather");
        return 0;
    }
    const std::string archive = workDir + base + " log files.tar.gz";
    if (const std::string problem = WriteArchive(archive, tarArgs); !problem.empty()) {
        velcore::MasterLogLine("VL Error: the log files of " + base + " were not gathered: " + problem);
        return 0;
    }

    const std::string mailer = sys::FindProgramOnPath("xdg-email");
    int error = 0;
    if (!mailer.empty() && HasDesktop() &&
        sys::StartDetached(mailer, {"--subject", "Velmora Migrator log files: " + base, "--attach", archive},
                           &error)) {
        velcore::MasterLogLine("VL Info: log files of " + base + " gathered in " + archive +
                               " and handed to the mail composer");
        return 1;
    }
    const std::string where = "Log files of " + base + " gathered in " + archive;
    std::printf("%s\n", where.c_str());
    std::fflush(stdout);
    velcore::MasterLogLine("VL Info: " + where);
    return 1;
}
