// The text of rich text in HTML: escaping, multi-byte LMBCS characters and
// the hex form of ids.
#include <cstdio>

#include "rich_text_html.h"

namespace {

// The number of bytes that follow a group byte: the double-byte groups carry
// two, the others one.
int TrailBytes(unsigned char group) { return group >= 0x10 && group <= 0x14 ? 2 : 1; }

const char* Escape(unsigned char byte) {
    switch (byte) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    default: return nullptr;
    }
}

}  // namespace

void WriteHtml(RichTextHtml& html, std::string_view text) {
    if (text.empty() || !html.out) return;
    if (std::fwrite(text.data(), 1, text.size(), html.out) != text.size()) html.writeFailed = true;
}

void WriteHtmlEscaped(RichTextHtml& html, std::string_view text) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* escaped = Escape(static_cast<unsigned char>(text[i]));
        if (!escaped) continue;
        WriteHtml(html, text.substr(plain, i - plain));
        WriteHtml(html, escaped);
        plain = i + 1;
    }
    WriteHtml(html, text.substr(plain));
}

// The lead bytes ICU's "LMBCS-1" writes: the single-byte groups 0x01-0x06,
// 0x08, 0x0B and 0x0F, the double-byte groups 0x10-0x13 and Unicode 0x14.
bool IsLmbcsGroupByte(unsigned char byte) {
    return (byte >= 0x01 && byte <= 0x06) || byte == 0x08 || byte == 0x0B || byte == 0x0F ||
           (byte >= 0x10 && byte <= 0x14);
}

size_t LmbcsCharacterLength(unsigned char Lead) {
    if (!IsLmbcsGroupByte(Lead)) return 1;
    return Lead >= 0x10 ? 3 : 2;
}

void WriteHtmlChar(RichTextHtml& html, unsigned char byte) {
    if (byte == 0xFF && !html.lmbcsSeen) return;
    const char raw[1] = {static_cast<char>(byte)};
    if (html.rawPending > 0) {
        --html.rawPending;
        WriteHtml(html, std::string_view(raw, 1));
        return;
    }
    if (const char* escaped = Escape(byte)) {
        WriteHtml(html, escaped);
        return;
    }
    if (byte == '\t') {
        WriteHtml(html, "        ");
        return;
    }
    WriteHtml(html, std::string_view(raw, 1));
    if (IsLmbcsGroupByte(byte)) {
        html.rawPending = TrailBytes(byte);
        html.lmbcsSeen = true;
    }
}

void FormatIdHex(const unsigned char* last, char out[17]) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        const unsigned char byte = *(last - i);
        out[2 * i] = kHex[byte >> 4];
        out[2 * i + 1] = kHex[byte & 0x0F];
    }
    out[16] = '\0';
}
