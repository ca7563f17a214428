/*
 * Converts message bytes to and from BSTR chunks at one byte per UTF-16 unit, so byte 0xE9 becomes
 * unit 0x00E9. AppendSourceBytes rejects any chunk holding a unit above 0xFF.
 */
#include "oeapi/oeapi_source.h"

namespace oeapi {

com::BSTR SourceFromBytes(std::string_view bytes) {
    com::BSTR text = com::SysAllocStringLen(nullptr, static_cast<unsigned>(bytes.size()));
    if (!text) return nullptr;
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<unsigned char>(bytes[i]);
    return text;
}

bool AppendSourceBytes(com::BSTR chunk, std::string* bytes) {
    for (char16_t c : com::View(chunk)) {
        if (c > 0xFF) return false;
        bytes->push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace oeapi
