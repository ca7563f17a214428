#include "mapi/mapi_text.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <memory>

namespace mapi {
namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// ICU's converter for the Western 8-bit code page, writing '?' for the
// characters the page lacks. ICU's own data always holds the page; should it
// fail to open, the conversions answer empty texts.
Converter OpenWestern() {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open("windows-1252", &status), &ucnv_close);
    if (U_SUCCESS(status)) ucnv_setSubstChars(converter.get(), "?", 1, &status);
    if (U_FAILURE(status)) converter.reset();
    return converter;
}

}  // namespace

std::string AnsiToUtf8(std::string_view text) {
    const Converter converter = OpenWestern();
    if (!converter) return {};
    std::u16string utf16(text.size(), u'\0');  // one UTF-16 unit per byte
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                      text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return {};
    utf16.resize(static_cast<size_t>(length));
    return Utf16ToUtf8(utf16);
}

std::string Utf8ToAnsi(std::string_view text) {
    const Converter converter = OpenWestern();
    if (!converter) return {};
    const std::u16string utf16 = Utf8ToUtf16(text);
    std::string out(utf16.size(), '\0');  // at most one byte per UTF-16 unit
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                           reinterpret_cast<const UChar*>(utf16.data()),
                                           static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string Utf16ToBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::u16string BytesToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                     (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return out;
}

}  // namespace mapi
