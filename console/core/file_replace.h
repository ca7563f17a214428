// Writing a file so that a crash never leaves half of it: the text goes to a
// temporary file beside the target, which is renamed over the target once it
// is complete and on disk.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Empty when path now holds content; otherwise why not (the old file, if
// any, is then untouched). The file gets mode; files that hold passwords pass
// 0600.
std::string ReplaceFile(const std::string& path, std::string_view content, mode_t mode = 0644);
