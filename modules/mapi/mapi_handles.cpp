#include "mapi_handles.h"

#include "mapi/mapi_text.h"

std::string PropText(const mapi::SPropValue& value) {
    switch (mapi::PROP_TYPE(value.ulPropTag)) {
        case mapi::PT_STRING8: return value.Value.lpszA ? value.Value.lpszA : "";
        case mapi::PT_UNICODE: return value.Value.lpszW ? mapi::Utf16ToUtf8(value.Value.lpszW) : "";
        default: return "";
    }
}
