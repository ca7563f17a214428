#include "mapi_handles.h"

#include "mapi/mapi_text.h"
#include "velcore_intl.h"

#include <vector>

std::string PropText(const mapi::SPropValue& value) {
    switch (mapi::PROP_TYPE(value.ulPropTag)) {
        case mapi::PT_STRING8: return value.Value.lpszA ? value.Value.lpszA : "";
        case mapi::PT_UNICODE: return value.Value.lpszW ? mapi::Utf16ToUtf8(value.Value.lpszW) : "";
        default: return "";
    }
}

std::string CodePageToUtf8(const std::string& Text, int CodePage) {
    // A character takes at most four bytes in UTF-8.
    std::vector<char> buffer(Text.begin(), Text.end());
    buffer.resize(Text.size() * 4 + 1, '\0');
    if (com_CodepageToWindows(buffer.data(), CodePage, CP_UTF8, buffer.size()) < 0) return Text;
    return buffer.data();
}
