#include "source_files.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

std::vector<std::string> ListSourceFiles(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    const fs::path full(path);
    const std::string pattern = full.filename().string();
    std::error_code error;
    if (pattern.find_first_of("*?") == std::string::npos) {
        if (!pattern.empty() && pattern[0] != '.' && fs::is_regular_file(full, error))
            files.push_back(path);
        return files;
    }
    const fs::path directory = full.has_parent_path() ? full.parent_path() : fs::path(".");
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        files.push_back((directory / name).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}
