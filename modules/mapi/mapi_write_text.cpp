#include "mapi_write_text.h"

#include "module_text.h"
#include "utf8_check.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

std::u16string WideText(const std::string& Utf8, size_t MaxChars) {
    // A text with a byte that is not UTF-8 keeps the rest: that byte alone
    // becomes U+FFFD.
    Utf8Check check;
    check.Feed(Utf8);
    std::string valid;
    if (!check.Valid()) {
        valid.resize(3 * Utf8.size() + 3);
        const long n = com_BytesToUtf8(Utf8.data(), Utf8.size(), CP_UTF8, valid.data(), valid.size(), nullptr);
        valid.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    const std::string& text = check.Valid() ? Utf8 : valid;
    // The conversion reads the UTF-8 text and writes the UTF-16 one over it.
    std::vector<char> buffer(std::max(text.size() + 1, 2 * (MaxChars + 1)), '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    const size_t bytes = Utf8ToWideInPlace(buffer.data(), MaxChars + 1);
    std::u16string wide(bytes / 2, u'\0');
    std::memcpy(wide.data(), buffer.data(), bytes);
    return wide;
}

std::string CodePageText(const std::string& Utf8, int CodePage) {
    if (!CodePage) return Utf8;
    // Room for the shift sequences of the stateful code pages.
    std::vector<char> buffer(2 * Utf8.size() + 16, '\0');
    std::memcpy(buffer.data(), Utf8.data(), Utf8.size());
    if (com_CodepageToWindows(buffer.data(), CP_UTF8, CodePage, buffer.size()) < 0) return Utf8;
    return buffer.data();
}

std::string LowerAscii(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Text;
}

std::string RecordNotes(mdat* Record, const char* WorkDir) {
    for (int i = Record->nparts - 1; i >= 0; --i) {
        const mdat_part* part = Record->PartList[i];
        if (!part || part->PartType != PART_TEXT) continue;
        std::string text(static_cast<size_t>(part->Len) + 1, '\0');
        text.resize(static_cast<size_t>(com_ReadNotes(Record, text.data(), text.size(), WorkDir)));
        return text;
    }
    return "";
}
