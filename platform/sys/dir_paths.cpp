#include "dir_paths.h"

#include <filesystem>

namespace sys {

std::string WithTrailingSlash(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

std::string ProgramDirectory(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 && *argv0) program = fs::absolute(argv0, ec);
    if (ec) return {};
    return WithTrailingSlash(program.parent_path().string());
}

}  // namespace sys
