/*
 * Implements length-prefixed strings and conversion between UTF-8 and UTF-16. Each BSTR points
 * just past a 32-bit length inside one malloc block, so SysStringLen reads that prefix and
 * SysFreeString frees from the prefix rather than from the returned pointer. A module-wide atomic
 * counts the strings alive. The conversions use ICU, size the output for the worst case and then
 * trim it to the length ICU reports.
 */
#include <unicode/ustring.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/com_string.h"

namespace com {
namespace {

std::atomic<long> gLiveStrings{0};

// The length prefix; the characters follow it.
using Prefix = std::uint32_t;

// Valid only for a pointer returned by SysAllocStringLen; any other pointer would be read before
// its start.
Prefix* PrefixOf(BSTR text) { return reinterpret_cast<Prefix*>(text) - 1; }

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, unsigned length) {
    // Room for the prefix, length units and a terminator; the size_t cast keeps length + 1 from
    // wrapping when length is the largest unsigned.
    void* raw = std::malloc(sizeof(Prefix) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR));
    if (!raw) return nullptr;
    auto* prefix = static_cast<Prefix*>(raw);
    *prefix = length;
    auto* chars = reinterpret_cast<OLECHAR*>(prefix + 1);
    if (text) std::memcpy(chars, text, length * sizeof(OLECHAR));
    else std::memset(chars, 0, length * sizeof(OLECHAR));
    // The terminator is written even when the text holds embedded zeros, so the buffer also reads
    // as a zero-ended string.
    chars[length] = 0;
    ++gLiveStrings;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    unsigned n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    if (!text) return;
    --gLiveStrings;
    std::free(PrefixOf(text));
}

unsigned SysStringLen(BSTR text) { return text ? *PrefixOf(text) : 0; }

long LiveStrings() { return gLiveStrings.load(); }

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');  // never more UTF-16 units than bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    // On failure the result is empty rather than a partial conversion.
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');  // at most three bytes per UTF-16 unit
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return out;
}

}  // namespace com
