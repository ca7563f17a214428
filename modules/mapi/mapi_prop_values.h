// Property values for SetProps and ModifyRecipients, built over texts and
// bytes the caller keeps alive until the call (never over temporaries).
#pragma once

#include "mapi/mapi.h"

#include <string>
#include <vector>

inline mapi::SPropValue PropLong(mapi::ULONG tag, mapi::LONG value) {
    mapi::SPropValue v{tag, 0, {}};
    v.Value.l = value;
    return v;
}

inline mapi::SPropValue PropBool(mapi::ULONG tag, bool value) {
    mapi::SPropValue v{tag, 0, {}};
    v.Value.b = value;
    return v;
}

inline mapi::SPropValue PropTime(mapi::ULONG tag, FILETIME value) {
    mapi::SPropValue v{tag, 0, {}};
    v.Value.ft = value;
    return v;
}

// The text field of SPropValue is not const, hence the cast; the value only points at the text, so
// the text must live until SetProps or ModifyRecipients has run.
inline mapi::SPropValue PropText(mapi::ULONG tag, const char* text) {
    mapi::SPropValue v{tag, 0, {}};
    v.Value.lpszA = const_cast<char*>(text);
    return v;
}
inline mapi::SPropValue PropText(mapi::ULONG tag, const std::string& text) { return PropText(tag, text.c_str()); }
// Deleted so a temporary string, whose buffer would be gone before the call, cannot be passed.
mapi::SPropValue PropText(mapi::ULONG tag, std::string&& text) = delete;

inline mapi::SPropValue PropWide(mapi::ULONG tag, const std::u16string& text) {
    mapi::SPropValue v{tag, 0, {}};
    v.Value.lpszW = const_cast<char16_t*>(text.c_str());
    return v;
}
mapi::SPropValue PropWide(mapi::ULONG tag, std::u16string&& text) = delete;

// Takes a non-const vector because bin.lpb points at its data; resizing the vector before the call
// leaves the value pointing at freed bytes.
inline mapi::SPropValue PropBinary(mapi::ULONG tag, std::vector<mapi::BYTE>& bytes) {
    mapi::SPropValue v{tag, 0, {}};
    v.Value.bin = {static_cast<mapi::ULONG>(bytes.size()), bytes.data()};
    return v;
}
