// What the Outlook Express store tools share: failures as exceptions with a
// text, and whole small files read in.
#pragma once

#include <string>

#include "com/com_result.h"

namespace oetools {

struct ToolError {
    std::string text;
};

// Throws ToolError "<what> failed: 0x80004005" for a failed result.
void Check(com::HRESULT hr, const std::string& what);

// A file's bytes, or with path "-" the standard input's; throws ToolError.
std::string ReadInput(const std::string& path);

// Lower-case hex digits of bytes.
std::string Hex(const unsigned char* bytes, size_t size);

}  // namespace oetools
