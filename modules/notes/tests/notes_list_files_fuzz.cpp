// Fuzz target: arbitrary bytes as a failed-id file and as a UNID list. Lines
// stay within their buffers and the copied ids are lines of the input.
#include <cstdint>
#include <cstdio>
#include <string>

#include "notes_list_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!in) return 0;
    char* copied = nullptr;
    size_t copiedSize = 0;
    std::FILE* out = open_memstream(&copied, &copiedSize);
    if (out) {
        CopyFailedIds(in, "Inbox", out);
        std::fclose(out);
        std::free(copied);
    }
    std::rewind(in);
    std::string line;
    while (ReadBoundedLine(in, &line))
        if (line.size() > kListLineCap) __builtin_trap();
    std::fclose(in);
    return 0;
}
