// Fuzz target: any bytes as a list file, read line by line and parsed; each
// list read is written out again and must read back the same.
#include "gw_list_file.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    size_t bytes = 0;
    for (std::optional<std::string> line; (line = ReadListLine(file));) {
        bytes += line->size() + 1;
        if (bytes > size + 1) __builtin_trap();  // a line is never read twice
        GwListLine list;
        if (!ParseListLine(*line, &list)) continue;
        std::string again = FormatListLine(list);
        if (again.empty() || again.back() != '\n') __builtin_trap();
        again.pop_back();
        GwListLine reread;
        if (!ParseListLine(again, &reread) || reread.name != list.name || reread.count != list.count ||
            reread.members != list.members)
            __builtin_trap();
    }
    std::fclose(file);
    return 0;
}
