// Writing a file so that a crash never leaves half of it: the text goes to a
// temporary file beside the target, which is renamed over the target once it
// is complete and on disk.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <sys/types.h>

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless Commit went through.
    ~ReplacingFile();

    // Starts the temporary file for path, created with mode (files that hold
    // passwords pass 0600). Empty when it is open; otherwise why not.
    std::string Open(const std::string& path, mode_t mode = 0644);
    // Where the new content goes, in binary mode.
    std::ostream& stream() { return out_; }
    // Puts the temporary file on disk and renames it over the target. Empty
    // when done; otherwise why not, and the target is untouched.
    std::string Commit();
    // The system's error number of the last failure.
    int error() const { return error_; }

private:
    std::string Failure(const char* what, const std::string& path);

    std::string path_, temporary_;
    int error_ = 0;
    std::ofstream out_;
};

// Replaces the file at path with content, as above.
std::string ReplaceFile(const std::string& path, std::string_view content, mode_t mode = 0644);
