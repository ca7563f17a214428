/*
 * Decides where a job process keeps its files. IsConsoleJobCopy checks whether the configuration
 * sits under its console name in a marked "VLProc<n>" directory. JobDirectory then either works in
 * that directory or makes a private one with mkdtemp. Its removal methods touch the console's copy
 * only when it is one, and otherwise remove only the directory they made.
 */
#include "job_directory.h"

#include "dir_paths.h"
#include "job_leftovers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

bool IsConsoleJobCopy(const std::string& configurationPath, const std::string& configurationName) {
    const fs::path path(configurationPath);
    if (configurationName.empty() || path.filename() != configurationName) return false;
    const std::string directory = path.parent_path().filename().string();
    constexpr std::string_view kPrefix = "VLProc";
    // The name needs at least one character after the prefix, all decimal digits: "VLProc12"
    // passes, while "VLProc" and "VLProc1a" do not.
    return directory.size() > kPrefix.size() && directory.starts_with(kPrefix) &&
           directory.find_first_not_of("0123456789", kPrefix.size()) == std::string::npos &&
           sys::IsMarkedJobDirectory(path.parent_path().string());
}

JobDirectory::JobDirectory(const std::string& configurationPath, const std::string& configurationName)
    : consoleCopy_(IsConsoleJobCopy(configurationPath, configurationName)) {
    const std::string beside = fs::path(configurationPath).parent_path().string();
    // A bare file name has an empty parent, so results then go to the current directory.
    results_ = sys::WithTrailingSlash(beside.empty() ? "." : beside);
    if (consoleCopy_) {
        work_ = results_;
        return;
    }
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    // Uses /tmp when the temporary directory cannot be found; mkdtemp rewrites the X's in place,
    // hence the writable char copy.
    std::string pattern = (ec ? fs::path("/tmp") : temporary) / "vlproc-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // On failure work_ stays empty, which RemoveOwnDirectory takes as nothing to remove.
    if (!mkdtemp(name.data())) {
        error_ = "unable to create a work directory " + pattern + ": " + std::strerror(errno);
        return;
    }
    work_ = sys::WithTrailingSlash(name.data());
}


void JobDirectory::RemoveConfigurationCopy(const std::string& configurationPath) const {
    if (consoleCopy_) ::unlink(configurationPath.c_str());
}

void JobDirectory::RemoveLeftovers() const {
    if (consoleCopy_) sys::RemoveJobLeftovers(work_, true);
    else RemoveOwnDirectory();
}

void JobDirectory::RemoveOwnDirectory() const {
    if (consoleCopy_ || work_.empty()) return;
    std::error_code ec;
    fs::remove_all(work_, ec);
}
