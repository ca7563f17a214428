/*
 * Converts text between UTF-8, UTF-16 and LMBCS with ICU's LMBCS-1 converter, and finds where a
 * text may be cut without splitting a character. Each conversion opens its own converter set to
 * stop at an invalid sequence, so bad input fails instead of gaining substitute characters. UTF-8
 * and LMBCS convert to each other through UTF-16. CopyText takes a prefix function to fill a
 * NUL-terminated buffer with whole characters only.
 */
#include "notes/notes_lmbcs.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "text_buffer.h"

namespace notes {
namespace {

// This deleter closes each converter on every return path.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at an invalid sequence instead of substituting.
Converter OpenStrict() {
    UErrorCode e = U_ZERO_ERROR;
    Converter c(ucnv_open("LMBCS-1", &e));
    if (U_FAILURE(e)) return nullptr;
    // ICU calls do nothing once e holds a failure, so the single check at the end covers the open
    // and both callback calls.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    return U_SUCCESS(e) ? std::move(c) : nullptr;
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string* out) {
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = 0;
    // The first call, with no buffer, only measures: it sets n and reports
    // U_BUFFER_OVERFLOW_ERROR, which is expected here. e must be reset before the real call, or
    // that call would do nothing.
    u_strFromUTF8(nullptr, 0, &n, utf8.data(), static_cast<int32_t>(utf8.size()), &e);
    if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return false;
    e = U_ZERO_ERROR;
    out->resize(static_cast<size_t>(n));
    u_strFromUTF8(reinterpret_cast<UChar*>(out->data()), n, &n, utf8.data(),
                  static_cast<int32_t>(utf8.size()), &e);
    // The buffer is sized exactly, with no room for a terminator, so the not-terminated warning
    // still counts as success.
    return U_SUCCESS(e) || e == U_STRING_NOT_TERMINATED_WARNING;
}

bool Utf16ToUtf8(std::u16string_view utf16, std::string* out) {
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = 0;
    const UChar* src = reinterpret_cast<const UChar*>(utf16.data());
    u_strToUTF8(nullptr, 0, &n, src, static_cast<int32_t>(utf16.size()), &e);
    if (e != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(e)) return false;
    e = U_ZERO_ERROR;
    out->resize(static_cast<size_t>(n));
    u_strToUTF8(out->data(), n, &n, src, static_cast<int32_t>(utf16.size()), &e);
    return U_SUCCESS(e) || e == U_STRING_NOT_TERMINATED_WARNING;
}

}  // namespace

bool Utf16ToLmbcs(std::u16string_view utf16, std::string* lmbcs) {
    Converter c = OpenStrict();
    if (!c) return false;
    UErrorCode e = U_ZERO_ERROR;
    // An LMBCS character takes at most 3 bytes per UTF-16 unit.
    lmbcs->resize(utf16.size() * 3 + 1);
    int32_t n = ucnv_fromUChars(c.get(), lmbcs->data(), static_cast<int32_t>(lmbcs->size()),
                                reinterpret_cast<const UChar*>(utf16.data()),
                                static_cast<int32_t>(utf16.size()), &e);
    // A buffer that turns out too small also fails here, so the size estimate above must hold.
    if (U_FAILURE(e)) return false;
    lmbcs->resize(static_cast<size_t>(n));
    return true;
}

bool LmbcsToUtf16(std::string_view lmbcs, std::u16string* utf16) {
    Converter c = OpenStrict();
    if (!c) return false;
    UErrorCode e = U_ZERO_ERROR;
    utf16->resize(lmbcs.size() * 2 + 1);
    int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(utf16->data()),
                              static_cast<int32_t>(utf16->size()), lmbcs.data(),
                              static_cast<int32_t>(lmbcs.size()), &e);
    if (U_FAILURE(e)) return false;
    utf16->resize(static_cast<size_t>(n));
    return true;
}

bool Utf8ToLmbcs(std::string_view utf8, std::string* lmbcs) {
    std::u16string wide;
    return Utf8ToUtf16(utf8, &wide) && Utf16ToLmbcs(wide, lmbcs);
}

bool LmbcsToUtf8(std::string_view lmbcs, std::string* utf8) {
    std::u16string wide;
    return LmbcsToUtf16(lmbcs, &wide) && Utf16ToUtf8(wide, utf8);
}

// Steps back from max past UTF-8 continuation bytes (10xxxxxx) so the cut falls just before a
// character start. In "aé" (61 C3 A9) with max 2, byte 2 is a continuation byte, so the prefix is
// 1 byte, "a".
size_t Utf8Prefix(std::string_view utf8, size_t max) {
    if (utf8.size() <= max) return utf8.size();
    size_t at = max;
    while (at > 0 && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) --at;
    return at;
}

size_t LmbcsPrefix(std::string_view lmbcs, size_t max) {
    if (lmbcs.size() <= max) return lmbcs.size();
    // The converter tells where each character begins.
    Converter c = OpenStrict();
    if (!c) return 0;
    std::vector<UChar> units(lmbcs.size() + 1);
    std::vector<int32_t> offsets(lmbcs.size() + 1);
    UChar* target = units.data();
    const char* source = lmbcs.data();
    UErrorCode e = U_ZERO_ERROR;
    ucnv_toUnicode(c.get(), &target, units.data() + units.size(), &source, lmbcs.data() + lmbcs.size(),
                   offsets.data(), true, &e);
    size_t cut = 0;
    size_t produced = static_cast<size_t>(target - units.data());
    for (size_t i = 0; i < produced; ++i) {
        // Negative offsets mark units not taken from the source, so they are skipped.
        if (offsets[i] < 0) continue;
        auto begin = static_cast<size_t>(offsets[i]);
        // Each character start at or below max ends a prefix of whole characters, and the last
        // such start is the cut. With characters starting at bytes 0, 1, 3 and 4 and max 3, the
        // cut is 3.
        if (begin > max) break;
        cut = begin;
    }
    // A valid text decoded to its end: the start of the character after max
    // is also a boundary; otherwise stop where decoding stopped.
    if (U_FAILURE(e)) cut = std::min(cut, static_cast<size_t>(source - lmbcs.data()));
    return cut;
}

size_t CopyText(std::string_view text, char* buffer, size_t capacity,
                size_t (*prefix)(std::string_view, size_t)) {
    // When there is no room, nothing is written, not even a terminator. Otherwise at most capacity
    // - 1 bytes and a NUL are written, and the byte count is returned: ASCII "hello" in 4 bytes
    // becomes "hel" and 3.
    if (capacity == 0 || !buffer) return 0;
    size_t n = prefix(text, capacity - 1);
    text.copy(buffer, n);
    buffer[n] = '\0';
    return n;
}

}  // namespace notes
