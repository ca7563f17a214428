// The name of the work-directory file that holds one part of a record.
#pragma once

#include "mdat.h"

#include <charconv>
#include <string>
#include <string_view>

namespace velcore {

// workDir and PART_FILE_FORMAT's name of the part (Gen and the index are
// never negative), in path. Every part of every item is named this way, often
// several times, so the digits are written without a formatted print, and a
// caller naming many parts keeps one string for them all.
inline void AssignPartFilePath(std::string& path, std::string_view workDir, int gen, int index) {
    const auto appendPadded = [&path](int value, size_t width) {
        char digits[16];
        const size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        if (length < width) path.append(width - length, '0');
        path.append(digits, length);
    };
    path.reserve(workDir.size() + 16);
    path.assign(workDir);
    path += "PRT";
    appendPadded(gen, 3);
    appendPadded(index, 2);
    path += ".TMP";
}

inline std::string PartFilePath(std::string_view workDir, int gen, int index) {
    std::string path;
    AssignPartFilePath(path, workDir, gen, index);
    return path;
}

}  // namespace velcore
