// Fuzz target: a switch string for the parser, and after a NUL byte the
// text of a /D294 domain file.
#include "mapi_domains.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t switches = strnlen(text, size);
    // /VLGUI first: a /D54 value in the input must not make directories.
    Settings() = MapiSettings{};
    com_UpdateParams(("/VLGUI^" + std::string(text, switches)).c_str());
    ParseMapiSwitches();
    if (switches < size) {
        const std::string file(text + switches + 1, size - switches - 1);
        if (std::FILE* in = fmemopen(const_cast<char*>(file.data()), file.size(), "r")) {
            const auto domains = ReadDomainList(in);
            std::fclose(in);
            if (domains.size() > kMaxDomains) __builtin_trap();
        }
    }
    return 0;
}
