// A private work directory for a fuzz target, made on first use and removed
// when the run ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

inline const std::string& FuzzWorkDir(const char* name) {
    struct Dir {
        std::string path;
        explicit Dir(const char* name) {
            std::error_code error;
            const auto dir = std::filesystem::temp_directory_path() /
                             (std::string(name) + "-" + std::to_string(getpid()));
            std::filesystem::create_directories(dir, error);
            if (error) std::abort();
            path = dir.string() + "/";
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Dir dir(name);
    return dir.path;
}
