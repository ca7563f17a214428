/*
 * Works out the console's shared data directory and a per-user temporary directory from the
 * environment, each returned ending in '/' or empty when it cannot be had.
 */
#include "console_paths.h"

#include "config_paths.h"
#include "dir_paths.h"
#include "job_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using sys::WithTrailingSlash;

std::string CommonAppDataDirectory() {
    if (const char* dir = std::getenv("VELMORA_APPDATA"); dir && *dir) return WithTrailingSlash(dir);
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithTrailingSlash(home) + ".local/share/";
    return {};
}

std::string PrivateTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // With TMPDIR unset and effective user 1000, this is /tmp/velmora-1000/.
    const std::string dir = WithTrailingSlash((tmp && *tmp) ? tmp : "/tmp") + "velmora-" +
                            std::to_string(geteuid()) + "/";
    std::string why;
    return EnsurePrivateDirectory(dir, &why) ? dir : std::string();
}
