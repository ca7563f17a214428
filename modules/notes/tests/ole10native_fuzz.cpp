// Fuzz target: arbitrary bytes as a packaged file's "Ole10Native" stream.
// The data must lie inside the stream and the name be bare.
#include <cstdint>
#include <string>
#include <string_view>

#include "notes_ole.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    OlePackage package;
    if (!ReadOle10Native(stream, &package)) return 0;
    if (package.data.data() < stream.data() || package.data.data() + package.data.size() > stream.data() + size)
        __builtin_trap();
    const std::string name = CleanPackageName(package.label);
    if (name.empty() || name.find_first_of("/\\;") != std::string::npos || name.find("..") != std::string::npos)
        __builtin_trap();
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    return 0;
}
