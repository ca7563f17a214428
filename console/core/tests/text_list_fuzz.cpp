// The text-list reader on arbitrary bytes: it never reads outside the input,
// and every line it gives is UTF-8 without a line end.
#include "text_buffer.h"
#include "text_list_file.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (const std::string& line : ReadTextListLines(in))
        if (!velcore_intl::IsValidUtf8(line) || line.find('\n') != std::string::npos) std::abort();
    return 0;
}
