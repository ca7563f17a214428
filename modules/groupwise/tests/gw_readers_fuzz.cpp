// Fuzz target: a field-name file, and after a NUL byte a trusted-application
// key file.
#include "gw_app_key.h"
#include "gw_field_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::FILE* Open(const std::string& text) {
    return fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t first = strnlen(text, size);
    const std::string names(text, first);
    if (!names.empty()) {
        FieldNames table;
        SetEnglishFieldNames(table);
        if (std::FILE* in = Open(names)) {
            ReadFieldNames(in, table);
            std::fclose(in);
        }
        for (const std::string& name : table)
            if (name.size() > kFieldNameMax) __builtin_trap();
    }
    if (first < size) {
        const std::string key(text + first + 1, size - first - 1);
        if (std::FILE* in = key.empty() ? nullptr : Open(key)) {
            TrustedCredentials c;
            if (ReadAppKeyFile(in, &c) && (c.name.size() > kAppKeyLineMax || c.key.size() > kAppKeyLineMax))
                __builtin_trap();
            std::fclose(in);
        }
        const TrustedCredentials c = SplitTrustedPassword(key);
        if (c.name.size() > kTrustedAppMax || c.key.size() > kAppKeyMax) __builtin_trap();
    }
    return 0;
}
