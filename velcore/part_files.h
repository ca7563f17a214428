// The name of the work-directory file that holds one part of a record.
#pragma once

#include "mdat.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace velcore {

// workDir and PART_FILE_FORMAT's name of the part. Every part of every item
// is named this way, often several times, so the usual case (numbers that
// are not negative) writes its digits without a formatted print.
inline std::string PartFilePath(const std::string& workDir, int gen, int index) {
    if (gen < 0 || index < 0) {
        char name[64];
        std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", gen, index);
        return workDir + name;
    }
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
