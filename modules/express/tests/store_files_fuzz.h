// The fuzz targets of the store-file readers: the input written as a file in
// a private work directory.
#pragma once

#include "fuzz_work_dir.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Points the library's work directory at the target's own directory and its master log at
// /dev/null, then writes the input. Any open, write or close failure aborts, so the fuzzer reports
// it instead of fuzzing a short file.
inline std::string WriteFuzzInput(const char* target, const char* name, const uint8_t* data, size_t size) {
    const std::string& workDir = FuzzWorkDir(target);
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/null");
    const std::string path = workDir + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) std::abort();
    return path;
}

inline std::string ReadFuzzFile(const std::string& path) {
    std::string bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) std::abort();
    char buffer[4096];
    // Appends 4096-byte chunks until fread returns 0, which stops the loop on end of file and on
    // error alike.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) != 0;) bytes.append(buffer, got);
    std::fclose(in);
    return bytes;
}
