// The UTF-8 of each byte of a single-byte charset, asked of the charset's
// converter once per code page.
#include "single_byte_utf8.h"

#include "velcore_intl.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

bool IsSingleByteCodePage(int CodePage) {
    return (CodePage >= 1250 && CodePage <= 1258) || (CodePage >= 28591 && CodePage <= 28606) ||
           CodePage == 874 || CodePage == 20127 || CodePage == 20866 || CodePage == 21866;
}

}  // namespace

bool SingleByteUtf8::Fill(int CodePage) {
    // NUL cannot pass the converter, which stops at it; it stays NUL.
    length_[0] = 1;
    std::string whole;
    for (int byte = 1; byte < 256; ++byte) {
        char text[16] = {static_cast<char>(byte)};
        const int converted = com_CodepageToWindows(text, CodePage, CP_UTF8, sizeof text);
        if (converted <= 0 || converted > 4) return false;
        // ASCII passes unchanged: the writer copies it without the table.
        if (byte < 0x80 && (converted != 1 || text[0] != static_cast<char>(byte))) return false;
        std::memcpy(utf8_[byte], text, static_cast<size_t>(converted));
        length_[byte] = static_cast<unsigned char>(converted);
        whole.append(text, static_cast<size_t>(converted));
    }
    // The converter must give the same for all the bytes at once: no byte
    // may depend on the ones around it.
    char all[256 * 4];
    for (int byte = 1; byte < 256; ++byte) all[byte - 1] = static_cast<char>(byte);
    all[255] = '\0';
    return com_CodepageToWindows(all, CodePage, CP_UTF8, sizeof all) == static_cast<int>(whole.size()) &&
           whole == all;
}

const SingleByteUtf8* SingleByteUtf8::Of(int CodePage) {
    if (!IsSingleByteCodePage(CodePage)) return nullptr;
    thread_local std::unordered_map<int, std::unique_ptr<SingleByteUtf8>> known;
    auto found = known.find(CodePage);
    if (found == known.end()) {
        auto table = std::make_unique<SingleByteUtf8>();
        if (!table->Fill(CodePage)) table.reset();
        found = known.emplace(CodePage, std::move(table)).first;
    }
    return found->second.get();
}

void SingleByteUtf8::Append(const char* Bytes, size_t Length, std::string& Out) const {
    // Bytes below 0x80 are their own UTF-8 (Fill made sure): runs of them go at once.
    for (size_t i = 0; i < Length;) {
        size_t end = i;
        while (end < Length && static_cast<unsigned char>(Bytes[end]) < 0x80) ++end;
        Out.append(Bytes + i, end - i);
        for (i = end; i < Length && static_cast<unsigned char>(Bytes[i]) >= 0x80; ++i)
            Out.append(utf8_[static_cast<unsigned char>(Bytes[i])], length_[static_cast<unsigned char>(Bytes[i])]);
    }
}
