#include "console_paths.h"

#include "config_paths.h"
#include "job_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string Slashed(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::string ProgramDirectory(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    if (ec) return {};
    return Slashed(exe.parent_path().string());
}

std::string CommonAppDataDirectory() {
    if (const char* dir = std::getenv("VELMORA_APPDATA"); dir && *dir) return Slashed(dir);
    if (const char* home = std::getenv("HOME"); home && *home)
        return Slashed(home) + ".local/share/";
    return {};
}

std::string PrivateTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = Slashed((tmp && *tmp) ? tmp : "/tmp") + "velmora-" +
                            std::to_string(geteuid()) + "/";
    std::string why;
    return EnsurePrivateDirectory(dir, &why) ? dir : std::string();
}
