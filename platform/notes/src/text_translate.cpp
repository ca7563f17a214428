/*
 * Translates text between LMBCS and UTF-16 into a caller's buffer and returns the number of bytes
 * written. The input is first cut to whole characters, and the output is cut so that no LMBCS
 * group or surrogate pair is split. A null buffer, zero capacity, a failed translation or an
 * unknown mode gives 0.
 */
#include <cstring>

#include "notes/notes_lmbcs.h"
#include "notes/notes_api.h"
#include "text_buffer.h"

namespace notes {

WORD TextTranslate(WORD mode, const void* in, WORD inLength, void* out, WORD outCapacity) {
    if (!in || !out || outCapacity == 0) return 0;
    if (mode == TRANSLATE_LMBCS_TO_UNICODE) {
        std::string_view lmbcs(static_cast<const char*>(in), inLength);
        // A text cut short in a group: translate the whole characters.
        lmbcs = lmbcs.substr(0, LmbcsPrefix(lmbcs, lmbcs.size()));
        std::u16string wide;
        if (!LmbcsToUtf16(lmbcs, &wide)) return 0;
        // outCapacity counts bytes, so 7 bytes hold 3 units.
        size_t units = std::min<size_t>(wide.size(), outCapacity / 2);
        // Never split a surrogate pair.
        if (units > 0 && units < wide.size() && wide[units - 1] >= 0xD800 && wide[units - 1] < 0xDC00) --units;
        std::memcpy(out, wide.data(), units * 2);
        return static_cast<WORD>(units * 2);
    }
    if (mode == TRANSLATE_UNICODE_TO_LMBCS) {
        // An odd trailing input byte is dropped.
        std::u16string wide(inLength / 2, u'\0');
        std::memcpy(wide.data(), in, wide.size() * 2);
        std::string lmbcs;
        if (!Utf16ToLmbcs(wide, &lmbcs)) return 0;
        size_t n = LmbcsPrefix(lmbcs, outCapacity);
        std::memcpy(out, lmbcs.data(), n);
        return static_cast<WORD>(n);
    }
    return 0;
}

}  // namespace notes
