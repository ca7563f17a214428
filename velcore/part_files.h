// The name of the work-directory file that holds one part of a record.
#pragma once

#include "mdat.h"

#include <charconv>
#include <string>

namespace velcore {

// workDir and PART_FILE_FORMAT's name of the part (Gen and the index are
// never negative). Every part of every item is named this way, often
// several times, so the digits are written without a formatted print.
inline std::string PartFilePath(const std::string& workDir, int gen, int index) {
    const auto appendPadded = [](std::string& out, int value, size_t width) {
        char digits[16];
        const size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        if (length < width) out.append(width - length, '0');
        out.append(digits, length);
    };
    std::string path;
    path.reserve(workDir.size() + 16);
    path += workDir;
    path += "PRT";
    appendPadded(path, gen, 3);
    appendPadded(path, index, 2);
    path += ".TMP";
    return path;
}

}  // namespace velcore
