// com_Convert_RTF on arbitrary bytes: no crash, leak or read outside the
// input, whatever its braces, \bin counts and escapes say.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "velcore_rtf.h"

namespace {

const std::string& WorkDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/rtf-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return std::string(pattern) + "/";
    }();
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(WorkDir()); }) == 0;
    (void)removedAtExit;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = WorkDir() + "in.rtf", out = WorkDir() + "out.htm";
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    com_Convert_RTF(in.c_str(), WorkDir().c_str(), out.c_str());
    return 0;
}
